// Shared helpers of the social document tests: fixtures, a seeded picture cache and
// golden-file comparison.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include "base/files.h"
#include "hub/hub_pictures.h"
#include "hub/hub_request.h"
#include "platform/test_env.h"
namespace ov::hub::testing {
namespace fs = std::filesystem;

inline fs::path fixtureDir() { return fs::path(OV_SOURCE_DIR) / "tests" / "fixtures" / "hub"; }

inline nlohmann::json fixtureJSON(const std::string& name) {
  auto text = readFile(fixtureDir() / name);
  if (!text) throw std::runtime_error("missing fixture " + name);
  return nlohmann::json::parse(*text);
}

// The Hub's feature switched on after a fresh successful connection, or off.
inline void setHubFeature(const std::string& name, bool on) {
  auto& s = hubStatusRecord();
  std::scoped_lock l(s.mu);
  s.features[name] = on;
  s.error.clear();
  s.lastSync = on ? std::chrono::system_clock::now() : std::chrono::system_clock::time_point{};
}

inline void touch(const fs::path& p, const std::string& data = "x") {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << data;
}

// An Ogg-like file whose Theora identification header gives num/den frames per second.
inline std::string theoraHeader(uint32_t num, uint32_t den) {
  std::string h = "OggS" + std::string(24, '\0');
  std::string id = "\x80theora";
  id += std::string("\x03\x02\x01", 3);
  id += std::string(12, '\0');  // frame and picture sizes, offsets
  for (uint32_t v : {num, den})
    for (int s = 24; s >= 0; s -= 8) id.push_back(char((v >> s) & 0xff));
  id += std::string(16, '\0');
  return h + id;
}

// Compares with the golden file; OV_UPDATE_GOLDEN=1 rewrites it instead.
inline void expectGolden(const std::string& name, const std::string& got) {
  const fs::path p = fixtureDir() / name;
  if (const char* u = std::getenv("OV_UPDATE_GOLDEN"); u && std::string(u) == "1") {
    std::ofstream(p, std::ios::binary) << got;
    return;
  }
  auto want = readFile(p);
  ASSERT_TRUE(want) << "missing golden " << name;
  EXPECT_EQ(got, *want) << "golden " << name << " differs";
}

// An address where nothing listens, so an unexpected download fails at once.
inline constexpr const char* kDeadHub = "http://127.0.0.1:1";
}  // namespace ov::hub::testing
