// The ground fixtures built through the driver: the same files on one worker and on four,
// and in a second process; the climate fixtures' rocks, snow and season pictures; the
// greens tile.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "world/tile/driver/build_driver.h"
#include "world/tile/kit/dds.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/texture_rows.h"
#include "world/tile/same_bytes_test_util.h"
#include "world/tile/stage_fixture_test_util.h"
#include "world/tile/test_util.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {
namespace {
namespace fs = std::filesystem;
using testutil::sceneOf;

TEST(GroundFixture, SameFilesOnOneAndFourWorkers) {
  wtTileIn t = wtDecodeTileIn(testutil::readBytes(fs::path(OV_SOURCE_DIR) / "tests/fixtures/tile/input/ground_d3_plain.json"));
  t.Detail = 3, t.DetailSet = true, t.NoShare = true;
  const testutil::TempDir d;
  const fs::path dir = d.path;
  wtSetWorkers(1);
  buildTileFiles(t, dir / "one", 0.25);
  wtSetWorkers(4);
  buildTileFiles(t, dir / "four", 0.25);
  wtSetWorkers(0);
  const auto a = testutil::folderFiles(dir / "one"), b = testutil::folderFiles(dir / "four");
  ASSERT_TRUE(a.count("ground_17294_11390.dds"));
  // The lawn wears the shared lawn material sheet, so its small stand-in picture is pruned.
  EXPECT_FALSE(a.count("lawn3_1.dds"));
  std::string scene;
  for (const auto& [name, bytes] : a)
    if (fs::path(name).extension() == ".i3d") scene += bytes;
  EXPECT_NE(scene.find("m3_lawn_a.dds"), std::string::npos) << [&] {
    std::string names;
    for (const auto& [name, bytes] : a) names += name + " ";
    return names;
  }();
  EXPECT_NE(a.at("tile.xml").find("<grass cell=\"1.00\" n=\"300\""), std::string::npos);
  EXPECT_EQ(a.size(), b.size());
  for (const auto& [name, bytes] : a) {
    ASSERT_TRUE(b.count(name)) << name;
    EXPECT_TRUE(bytes == b.at(name)) << name;
  }
}

// A fixture of tests/fixtures/tile/input at detail 3, without the shared set.
wtTileIn groundFixture(const char* name) {
  wtTileIn t = wtDecodeTileIn(testutil::readBytes(fs::path(OV_SOURCE_DIR) / "tests/fixtures/tile/input" / name));
  t.Detail = 3, t.DetailSet = true, t.NoShare = true;
  return t;
}
int ddsWidth(const std::string& dds) { return dds.size() > 18 ? uint8_t(dds[16]) | (uint8_t(dds[17]) << 8) : 0; }
std::map<std::string, std::string> buildOnce(const wtTileIn& t) {
  const testutil::TempDir d;
  buildTileFiles(t, d.path / "t", 0.25);
  return testutil::folderFiles(d.path / "t");
}
// Lines of tile.xml that begin (after their indent) with `start`.
size_t linesWith(const std::string& xml, const std::string& start) {
  size_t n = 0;
  for (size_t p = xml.find(start); p != std::string::npos; p = xml.find(start, p + 1)) ++n;
  return n;
}

// The mountain fixture on one worker here and on four in a second process.
void buildMountain(const fs::path& dir) { buildTileFiles(groundFixture("mountain_d3.json"), dir, 0.25); }
constexpr const char* kMountainChild = "OV_TEST_MOUNTAIN_CHILD_DIR";
TEST(GroundFixture, MountainChildBuild) {
  testutil::childBuild(kMountainChild, [](const fs::path& dir) {
    wtSetWorkers(4);
    buildMountain(dir);
    wtSetWorkers(0);
  });
}

TEST(GroundFixture, MountainRocksSnowAndSameBytesOnFourWorkersInASecondProcess) {
  wtSetWorkers(1);
  const auto a = testutil::expectSameFilesFromASecondProcess(kMountainChild, "GroundFixture.MountainChildBuild",
                                                             buildMountain);
  wtSetWorkers(0);
  const std::string N = "ground_17100_11664";
  ASSERT_TRUE(a.count(N + ".dds"));
  // A mountain tile: 512-pixel season pictures, and the weather pictures at their size.
  for (const char* s : {"_fall", "_winter", "_snow", "_dust", "_frost"}) {
    ASSERT_TRUE(a.count(N + s + ".dds")) << s;
    EXPECT_EQ(ddsWidth(a.at(N + s + ".dds")), 512) << s;
  }
  const std::string scene = sceneOf(a);
  EXPECT_NE(scene.find("name=\"rocks3\""), std::string::npos);
  EXPECT_NE(scene.find("name=\"rocks3c\""), std::string::npos);
  // The rock look: its stand-in picture, or the shared rock sheet in its place.
  EXPECT_TRUE(scene.find("lawn3_7.dds") != std::string::npos || scene.find("m3_rock") != std::string::npos);
  EXPECT_EQ(scene.find("rocksR3"), std::string::npos);
  // Snow on the summit (3270 m, over the summer line of 3050 m): near white where the
  // painted ground was (120, 118, 104). The picture is read at the painted row, wherever
  // the ground family stores it.
  const ddsImage g = decodeDDS(a.at(N + ".dds"));
  ASSERT_EQ(g.W, 1024);
  const uint8_t* top = g.at(580, wtStoresReversed(wtTex::ground) ? g.H - 1 - 580 : 580);
  EXPECT_GT(std::min({top[0], top[1], top[2]}), 170) << int(top[0]) << "," << int(top[1]) << "," << int(top[2]);
}

// The mountain where the tile pictures draw it (latitude 48): the lower edge of the snow
// thins over the alpine meadow on the north face, but no grass cover grows on it.
TEST(GroundFixture, NoGrassCoverWhereSnowShowsThroughTheMeadow) {
  auto t = groundFixture("mountain_d3.json");
  t.X = 17230, t.Y = 11390;
  const std::string scene = sceneOf(buildOnce(t));
  EXPECT_NE(scene.find("name=\"lawnRock\""), std::string::npos);
  for (const char* grass : {"lawnA", "lawnB", "lawnP", "lawnS"})
    EXPECT_EQ(scene.find("name=\"" + std::string(grass) + "\""), std::string::npos) << grass;
}

// The red-rock butte wears the red rocks; the flat lowland runs no pass, has no slope
// field (256-pixel seasons) and no rocks.
TEST(GroundFixture, RedRockAndLowland) {
  {
    const auto a = buildOnce(groundFixture("redrock_d3.json"));
    const std::string scene = sceneOf(a);
    EXPECT_NE(scene.find("name=\"rocksR3\""), std::string::npos);
    // The red rock look: its stand-in picture, or the shared red-rock sheet in its place.
    EXPECT_TRUE(scene.find("lawn3_8.dds") != std::string::npos || scene.find("m3_rockr") != std::string::npos);
    EXPECT_EQ(scene.find("name=\"rocks3\""), std::string::npos);
  }
  const auto a = buildOnce(groundFixture("lowland_d3.json"));
  const std::string N = "ground_17294_11390";
  for (const char* s : {"_fall", "_winter", "_snow", "_dust", "_frost"}) {
    ASSERT_TRUE(a.count(N + s + ".dds")) << s;
    EXPECT_EQ(ddsWidth(a.at(N + s + ".dds")), 256) << s;
  }
  EXPECT_EQ(sceneOf(a).find("rocks"), std::string::npos);
  EXPECT_GE(linesWith(a.at("tile.xml"), "  <tree "), 5u);  // no tree thinned (a yard may add one)
}

// The greens tile (green 1) on one worker here and on four in a second process.
wtTileIn greensFixtureTile() {
  wtTileIn t = groundFixture("greens_d3.json");
  t.BaseTex["_green"] = "1";
  return t;
}
void buildGreens(const fs::path& dir) { buildTileFiles(greensFixtureTile(), dir, 0.25); }
constexpr const char* kGreensChild = "OV_TEST_GREENS_CHILD_DIR";
TEST(GroundFixture, GreensChildBuild) {
  testutil::childBuild(kGreensChild, [](const fs::path& dir) {
    wtSetWorkers(4);
    buildGreens(dir);
    wtSetWorkers(0);
  });
}

TEST(GroundFixture, GreensPotsAndBedsSameBytesOnFourWorkersInASecondProcess) {
  wtSetWorkers(1);
  const auto a = testutil::expectSameFilesFromASecondProcess(kGreensChild, "GroundFixture.GreensChildBuild", buildGreens);
  wtSetWorkers(0);
  const std::string& xml = a.at("tile.xml");
  // Detail 3: no grass line of the greens and no lawn node, but pots along both squares.
  EXPECT_EQ(xml.find("<grass cell=\"4.00\""), std::string::npos);
  EXPECT_EQ(sceneOf(a).find("name=\"lawn\""), std::string::npos);
  EXPECT_GE(linesWith(xml, "  <pot "), 13u) << xml;
  EXPECT_NE(sceneOf(a).find("flowerbed.dds"), std::string::npos);
}

}  // namespace
}  // namespace ov::tile
