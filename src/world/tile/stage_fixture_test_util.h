// The fixture tiles of the detail-3 stages' tests, and a hook around one build step.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>

#include "world/tile/driver/build_driver.h"
#include "world/tile/test_util.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile::testutil {

// The scenes (.i3d files) of a built folder's files, one after the other.
inline std::string sceneOf(const std::map<std::string, std::string>& files) {
  std::string scene;
  for (const auto& [name, bytes] : files)
    if (std::filesystem::path(name).extension() == ".i3d") scene += bytes;
  return scene;
}
// The scene line of the shape with that name in a tile.i3d, or "".
inline std::string sceneShapeLine(const std::string& i3d, const std::string& name) {
  std::regex re("<Shape [^\n]*name=\"" + name + "\"[^\n]*");
  std::smatch m;
  return std::regex_search(i3d, m, re) ? m.str() : "";
}

// tests/fixtures/tile/input/<name>.json, to be built at `detail`.
inline wtTileIn fixtureTile(const std::string& name, int64_t detail = 3) {
  auto t = wtDecodeTileIn(readBytes(std::filesystem::path(OV_SOURCE_DIR) / "tests/fixtures/tile/input" / (name + ".json")));
  t.Detail = detail;
  t.DetailSet = true;
  return t;
}

// Wraps the build step `name` for the hook's lifetime: `wrap` gets the context and the
// step as it was, and decides when to call it.
struct StageHook {
  std::string name;
  std::function<void(wtBuildCtx&)> saved;
  StageHook(const std::string& n, std::function<void(wtBuildCtx&, const std::function<void(wtBuildCtx&)>&)> wrap)
      : name(n), saved(wtBuildStage(n)) {
    auto orig = saved;
    wtBuildStage(n) = [orig, wrap](wtBuildCtx& c) { wrap(c, orig); };
  }
  ~StageHook() { wtBuildStage(name) = saved; }
};

}  // namespace ov::tile::testutil
