// Shared set-up of the custom wear tests: a fake Hub with a game folder known to the
// state, the DDS writer hooked in, pictures and Hub design records.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>
#include "content/content_hooks.h"
#include "hub/kinds_test_util.h"
#include "shell/state.h"
#include "world/tile/kit/png_writer.h"
#include "world/tile/kit/dds.h"

// The content tests run with the hooks the program fills at start-up. Only the program
// may include its wiring header; the test binary links it, so the one function is named here.
namespace ov::app {
void wireFeatures();
}
namespace ov::content::testing {
using fakehub::Reply;
using nlohmann::json;

// A red picture with every third pixel transparent.
inline std::string cwTestPNG(int w, int h) {
  std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
  for (size_t i = 0; i < px.size(); i += 4) {
    px[i] = 200;
    px[i + 1] = 40;
    px[i + 2] = 40;
    px[i + 3] = (i / 4) % 3 ? 255 : 0;
  }
  return tile::rgbaPNG(w, h, px.data());
}

// An approved design of the player's as the Hub sends it.
inline json cwDesign(const std::string& id, const std::string& kind, bool mine = true) {
  return {{"id", id},         {"name", "Design " + id}, {"ownerName", "Anna"}, {"kind", kind},   {"mode", ""},
          {"zone", ""},       {"placement", "front"},    {"color", "#FF8800"},  {"status", "approved"},
          {"note", ""},       {"ver", "0a0b0c0d"},       {"mine", mine},        {"saved", false}, {"w", 100},
          {"h", 50}};
}

struct CustomWearTest : hub::testing::KindTest {
  fs::path designs;
  void SetUp() override {
    KindTest::SetUp();
    designs = shell::vornFolder(G) / "designs";
    {
      std::scoped_lock l(shell::state().mu);
      shell::state().game = G.string();
      shell::state().gameOK = true;
      shell::state().log.clear();
    }
    app::wireFeatures();  // the hooks as the program fills them
    hub.on("GET", "/api/designs/img", Reply::make(200, cwTestPNG(300, 100), "image/png"));
  }
  void TearDown() override {
    std::scoped_lock l(shell::state().mu);
    shell::state().game.clear();
    shell::state().gameOK = false;
  }
  size_t logLines(const std::string& part) const {
    std::scoped_lock l(shell::state().mu);
    size_t n = 0;
    for (const auto& line : shell::state().log)
      if (line.find(part) != std::string::npos) ++n;
    return n;
  }
};
}  // namespace ov::content::testing
