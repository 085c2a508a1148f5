// Test set-up of the social apps: the phone's Hub dispatcher chain with a fixed clock,
// pictures made and read back by Pillow, and the fake Hub's pictures.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>
#include <gtest/gtest.h>
#include "base/files.h"
#include "phone/phone_test_util.h"
#include "phone/social/social_common.h"
#include "shell/state.h"
namespace ov::phone::testing {

// Runs make_pictures.py; its standard output.
inline std::string pillow(const std::string& args) {
  const std::string cmd = "/usr/bin/python3 " + std::string(OV_SOURCE_DIR) + "/tests/tools/make_pictures.py " + args;
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    if (pclose(p) != 0) ADD_FAILURE() << "failed: " << cmd;
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}
// "W H MODE" as Pillow reads the file.
inline std::string pillowInfo(const fs::path& p) { return pillow("info " + p.string()); }

struct SocialTest : PhoneKindTest {
  void SetUp() override {
    PhoneKindTest::SetUp();
    setenv("TZ", "UTC", 1);
    tzset();
    social::socialClock() = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)); };
    std::scoped_lock l(shell::state().mu);
    shell::state().game = G.string();
  }
  void TearDown() override {
    social::socialClock() = [] { return std::chrono::system_clock::now(); };
    std::scoped_lock l(shell::state().mu);
    shell::state().game.clear();
  }
  // A one-colour picture file made by Pillow, its bytes.
  std::string flatPicture(int w, int h, const char* format = "PNG", int r = 90, int g = 120, int b = 30) {
    const fs::path p = env.dir.path() / ("flat_" + std::to_string(w) + "x" + std::to_string(h) + "." + format);
    if (!fs::exists(p))
      pillow("flat " + p.string() + " " + std::to_string(w) + " " + std::to_string(h) + " " + std::to_string(r) + " " +
             std::to_string(g) + " " + std::to_string(b) + " " + format);
    auto bytes = readFile(p);
    return bytes ? *bytes : std::string();
  }
  fs::path photos() const { return shell::modDataFolder(G) / "camera"; }
};
}  // namespace ov::phone::testing
