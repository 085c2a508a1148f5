// Damaged tile inputs run through everything the input feeds here: the decoder,
// the checks, the height grid, the ground and the generation-1 content. Each
// must end in a clear error or a normal result, never a crash.
#include <filesystem>
#include <gtest/gtest.h>
#include "base/error.h"
#include "world/tile/kit/gen1_content.h"
#include "world/tile/kit/ground.h"
#include "world/tile/test_util.h"
#include "world/tile/kit/tile_input.h"

namespace ov::tile {
namespace {

// Every stage gets its own catch, so where an Error comes from decides what it means. A refusal by
// the decoder or the range check ends the run quietly, while height and grid errors must carry one
// exact text. The mesh builders after them stand outside any try, so an Error thrown there fails
// the test.
void buildOwnParts(const std::string& body) {
  wtTileIn t;
  try {
    wtDecodeTileIn(body, t);
    wtCheckTileIn(t);
  } catch (const Error&) {
    return;
  }
  std::string bytes;
  try {
    bytes = wtHeightBytes(t);
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "bad height data");
    return;
  }
  // Ground size uses the same 0.25 factor passed to the roads, buildings and water below, so all
  // share one scale: 256 units give 64.
  double size = t.Units * 0.25;
  wtGround g;
  try {
    g = wtHeightGrid(t, bytes, size);
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "not a tile this Vorn understands");
    return;
  }
  auto ground = wtGroundMesh(g, 1);
  checkMesh(*ground);
  checkMesh(*wtGroundSkirt(*ground, g.n, 2));
  (void)wtGroundLine(g, size);
  std::map<std::string, std::shared_ptr<wsMesh>> own;
  auto lines = wtGen1Roads(t, g, 0.25, [&](const std::string& n) {
    auto& m = own[n];
    if (!m) m = std::make_shared<wsMesh>(n, 3);
    return m;
  });
  wsMesh walls, roofs, water, trees;
  wtGen1Buildings(t, g, 0.25, walls, roofs);
  wtGen1Water(t, g, 0.25, water);
  try {
    (void)decodeGroundJPEG(t.Img);
  } catch (const Error&) {
  }
  (void)wtSourceCopy(t);
}

TEST(TileInputHostile, MutatedFixtures) {
  for (const char* name : {"gen1.json", "gen2.json"}) {
    const std::string base =
        testutil::readBytes(std::filesystem::path(OV_SOURCE_DIR) / "tests/fixtures/tile/input" / name);
    ASSERT_FALSE(base.empty());
    buildOwnParts(base);
    uint32_t s = 12345;
    // The fixed seed makes a failing mutation repeat on the next run. Unsigned overflow wraps by
    // definition, and the shift drops the low bits, which cycle quickly in this kind of generator.
    auto rnd = [&] { return s = s * 1664525u + 1013904223u, s >> 8; };
    const char junk[] = "0123456789-.eE,:[]{}\"\\ntruefalsenull\x01\xff";
    for (int i = 0; i < 400; i++) {
      std::string b = base;
      int edits = 1 + int(rnd() % 4);
      for (int k = 0; k < edits; k++) {
        // The modulo needs a non-empty string, which the refill after each edit guarantees.
        size_t at = rnd() % b.size();
        switch (rnd() % 4) {
          // The minus one keeps the literal's closing NUL out of the draw.
          case 0: b[at] = junk[rnd() % (sizeof junk - 1)]; break;
          case 1: b.erase(at, 1 + rnd() % 8); break;
          case 2: b.insert(at, 1, junk[rnd() % (sizeof junk - 1)]); break;
          case 3: b.resize(at); break;  // cut short
        }
        if (b.empty()) b = "{";
      }
      buildOwnParts(b);
    }
  }
}

// No outcome is asserted per case: a refusal and a full build both pass.
TEST(TileInputHostile, ExtremeValuesStayBounded) {
  const char* cases[] = {
      R"({"v":1,"n":2,"units":1e308,"hq":1e300,"h":"AAAAAAAAAAA=","roads":[{"w":5,"p":[[0,0],[1e308,-1e308]]}]})",
      R"({"v":1,"n":2,"units":1e-300,"hq":1,"h":"//////////8=","bld":[{"h":5,"p":[[0,0],[1e308,0],[0,1e308]]}]})",
      R"({"v":1,"n":2,"units":256,"hq":-1e10,"h":"AAAAAAAAAAA=","water":[{"p":[[0,0],[0,0],[0,0]]}]})",
      R"({"v":2,"n":2,"units":256,"hq":1,"h":"AAAAAAAAAAA=","trees":[[1e308,1e308,1e308,1e308]],"lk":[-9223372036854775808]})",
  };
  for (auto* c : cases) buildOwnParts(c);
}

}  // namespace
}  // namespace ov::tile
