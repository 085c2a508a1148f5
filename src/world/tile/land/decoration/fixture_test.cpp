// The decoration fixture built through the driver: a dressed tile, the same files on one
// worker here and on four in a second process (which paints its own sheets); and its
// crowded variant, whose houses put the tile's tier plan at 3.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "world/tile/driver/build_driver.h"
#include "world/tile/ground/stages.h"
#include "world/tile/land/stages.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/same_bytes_test_util.h"
#include "world/tile/stage_fixture_test_util.h"
#include "world/tile/test_util.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {
namespace {
namespace fs = std::filesystem;
using testutil::sceneOf;

wtTileIn decoTile(const char* name) {
  wtTileIn t = wtDecodeTileIn(testutil::readBytes(fs::path(OV_SOURCE_DIR) / "tests/fixtures/tile/input" / name));
  t.Detail = 3, t.DetailSet = true, t.NoShare = true;
  t.X = 17294, t.Y = 11390;  // a temperate lowland: the lawns stay green
  return t;
}
size_t countOf(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

void buildDeco(const fs::path& dir) { buildTileFiles(decoTile("deco_d3.json"), dir, 0.25); }
constexpr const char* kDecoChild = "OV_TEST_DECO_CHILD_DIR";
TEST(DecoFixture, ChildBuild) {
  testutil::childBuild(kDecoChild, [](const fs::path& dir) {
    wtSetWorkers(4);
    buildDeco(dir);
    wtSetWorkers(0);
  });
}

TEST(DecoFixture, DressedAndSameFilesOnOneAndFourWorkers) {
  // One worker here, four in a second process that paints its own sheets.
  wtSetWorkers(1);
  const auto a = testutil::expectSameFilesFromASecondProcess(kDecoChild, "DecoFixture.ChildBuild", buildDeco);
  wtSetWorkers(0);
  for (const char* sheet : {"deco3.dds", "deco3_fall.dds", "deco3_winter.dds", "deco3_snow.dds", "deco3_dust.dds"})
    EXPECT_TRUE(a.count(sheet)) << sheet;
  EXPECT_NE(sceneOf(a).find("deco3.dds"), std::string::npos);
  EXPECT_TRUE(a.count("tile.xml"));
}

// The crowded variant: no lawn stripes or patches ("lawnP"), yard trees still planted,
// still dressed by "deco3".
TEST(DecoFixture, CrowdedTileKeepsToTheCrowdedRules) {
  const wtTileIn t = decoTile("deco_d3_crowded.json");
  ASSERT_TRUE(wd3Crowded(t, 0.25));
  const testutil::TempDir d;
  buildTileFiles(t, d.path / "t", 0.25);
  const auto a = testutil::folderFiles(d.path / "t");
  const std::string scene = sceneOf(a);
  EXPECT_NE(scene.find("deco3.dds"), std::string::npos);
  EXPECT_EQ(scene.find("name=\"lawnP\""), std::string::npos);
  EXPECT_GT(countOf(a.at("tile.xml"), "  <tree "), t.Trees.size());  // yard trees added
}

}  // namespace
}  // namespace ov::tile
