// The fixture tiles of the detail-3 stages' tests, and a hook around one build step.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "world/tile/build_driver.h"
#include "world/tile/test_util.h"
#include "world/tile/tile_input.h"
namespace ov::tile::testutil {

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
