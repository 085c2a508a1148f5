// The bridge fixture tile through the whole build: the spans and their styles, the
// structure node in place of the core's simple bridges (and the reverse below detail 3),
// the girder's piers, the lamps and the same bytes on every run and in a second process.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "world/tile/driver/build_driver.h"
#include "world/tile/fixture_memo_test_util.h"
#include "world/tile/same_bytes_test_util.h"
#include "world/tile/stage_fixture_test_util.h"
#include "world/tile/structures/bridges/build.h"
#include "world/tile/test_util.h"
namespace ov::tile {
namespace {
using namespace testutil;
namespace fs = std::filesystem;

TEST(BridgesFixture, SpansStylesPiersAndLamps) {
  bool seen = false;
  StageHook hook("wl3Extras", [&](wtBuildCtx& c, const auto& orig) {
    seen = true;
    const auto spans = l3Bridges(c.t, c.grid, c.water.get(), c.mpu);
    const char* styles[] = {"slab",  "girder", "girder", "deckarch", "arch",  "susp",
                            "stay",  "stay",   "truss",  "girder",   "girder", "girder"};
    ASSERT_EQ(spans.size(), std::size(styles));  // the road of 3 points and 2 heights gives none
    for (size_t i = 0; i < spans.size(); ++i) EXPECT_EQ(spans[i].style, styles[i]) << spans[i].name;
    EXPECT_EQ(spans[4].towerH, 200);
    EXPECT_EQ(l3PierStations(spans[1]), (std::vector<double>{25, 61.5, 75}));
    EXPECT_EQ(l3LampStations(spans[9]), (std::vector<double>{12, 42}));
    EXPECT_TRUE(l3LampStations(spans[10]).empty());
    EXPECT_NEAR(spans[11].clrHwy, 6.2, 1e-9);
    EXPECT_NEAR(spans[11].depth(), 1.2, 1e-9);
    orig(c);
    ASSERT_TRUE(c.out);
    int bridges = 0, bridges3 = 0;
    for (const auto& n : c.out->nodes) {
      bridges += n.mesh->Name == "bridges";
      if (n.mesh->Name != "bridges3") continue;
      ++bridges3;
      EXPECT_EQ(n.tex, "lm3_atlas.dds");
      EXPECT_EQ(n.spec, "0.3 1 0");
      EXPECT_TRUE(n.isStatic && n.shadows);
      EXPECT_EQ(n.clip, 2000);
    }
    EXPECT_EQ(bridges, 0);
    EXPECT_EQ(bridges3, 1);
    ASSERT_TRUE(c.out->texs.count("lm3_atlas"));
    EXPECT_EQ(c.out->texs.at("lm3_atlas").W, 512);
  });
  TempDir d;
  auto t = fixtureTile("d3_bridges", 3);
  buildTileFiles(t, d / "t", t.MPU);
  EXPECT_TRUE(seen);
  const std::string i3d = readBytes(d / "t" / "tile.i3d");
  // The clip table of the writer sets the distance of every "bridges" shape.
  const std::string line = sceneShapeLine(i3d, "bridges3");
  EXPECT_NE(line.find("static=\"true\""), std::string::npos) << line;
  EXPECT_NE(line.find("castsShadows=\"true\""), std::string::npos) << line;
  EXPECT_EQ(sceneShapeLine(i3d, "bridges"), "");
  EXPECT_TRUE(fs::exists(d / "t" / "lm3_atlas.dds"));
}

TEST(BridgesFixture, DetailTwoKeepsTheSimpleBridges) {
  TempDir d;
  auto t = fixtureTile("d3_bridges", 2);
  buildTileFiles(t, d / "t", t.MPU);
  const std::string i3d = readBytes(d / "t" / "tile.i3d");
  EXPECT_EQ(i3d.find("lm3_atlas.dds"), std::string::npos);
  EXPECT_NE(sceneShapeLine(i3d, "bridges"), "");
  EXPECT_FALSE(fs::exists(d / "t" / "lm3_atlas.dds"));
}

void bfBuild(const fs::path& dir) { fixtureBuildFresh("d3_bridges", 3, dir); }
constexpr const char* kBridgeChild = "OV_TEST_BRIDGES_CHILD_DIR";

TEST(BridgesFixture, SameBytesOnOneAndFourWorkers) { expectSameFilesOnWorkers(bfBuild, {1, 4}); }
TEST(BridgesFixture, ChildBuild) { childBuild(kBridgeChild, bfBuild); }
TEST(BridgesFixture, SameBytesFromASecondProcess) {
  const auto files = expectSameFilesFromASecondProcess(kBridgeChild, "BridgesFixture.ChildBuild", bfBuild);
  EXPECT_TRUE(files.count("lm3_atlas.dds"));
}

}  // namespace
}  // namespace ov::tile
