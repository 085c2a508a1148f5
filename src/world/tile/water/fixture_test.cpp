// The water fixtures built through the driver: the carved ground as the tile.xml
// ground line shows it, the water nodes and material of tile.i3d, and the same bytes
// on one and four workers.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "world/tile/driver/build_driver.h"
#include "world/tile/fixture_memo_test_util.h"
#include "world/tile/same_bytes_test_util.h"
#include "world/tile/stage_fixture_test_util.h"
#include "world/tile/test_util.h"
namespace ov::tile {
namespace {
namespace fs = std::filesystem;

// The 33 x 33 heights of the ground line, as printed.
std::vector<std::string> groundLine(const std::string& xml) {
  // The key ends inside the step attribute, so any spacing matches, but a grid of another size is
  // not found and gives an empty list.
  const std::string key = "<ground n=\"33\" step=\"";
  auto at = xml.find(key);
  if (at == std::string::npos) return {};
  // Searched from the ground element onward, so an h attribute earlier in the file is not picked
  // up. The 3 skips the attribute's name, equals sign and opening quote.
  at = xml.find("h=\"", at) + 3;
  std::istringstream s(xml.substr(at, xml.find('"', at) - at));
  std::vector<std::string> v;
  // The heights stay text, so the tests compare the printed digits and need no tolerance.
  for (std::string w; s >> w;) v.push_back(w);
  return v;
}
// The printed height at the node (x, z) metres of a 64 m tile.
std::string node(const std::vector<std::string>& g, int x, int z) {
  // Rows run along x, 33 nodes to a row and 2 m apart: (20, 32) is 16 * 33 + 10 = 538. A list that
  // is too short or empty gives "?", which fails the comparison instead of reading past the end.
  const size_t i = size_t(z / 2) * 33 + size_t(x / 2);
  return i < g.size() ? g[i] : "?";
}

struct Built {
  std::string xml, i3d;
};
// Both files are read into strings before the temporary folder goes out of scope, so the result
// can outlive it.
Built build(const std::string& name, int64_t detail = 3) {
  testutil::TempDir d;
  testutil::fixtureBuild(name, detail, d / "t", {.noShare = true, .mpu = 0.25});
  return {testutil::readBytes(d / "t" / "tile.xml"), testutil::readBytes(d / "t" / "tile.i3d")};
}

struct HeightCase {
  const char* fixture;
  int x, z;
  const char* want;
  const char* what;
};

TEST(WaterFixtures, GroundLineShowsCarvedBedsBanksAndBeaches) {
  // The coordinates are all even and so fall on nodes. Several cases pair a changed node with an
  // untouched one: around the lake over 99 the bank is raised to 100.30 at 1 m but is back at
  // 99.00 at 3 m, and the bridge's clearing stops between x = 8 and 10 and between 28 and 30.
  const HeightCase cases[] = {
      {"water_lake101", 32, 40, "99.70", "lake over 101, 1 m inside"},
      {"water_lake101", 52, 52, "96.50", "lake over 101, 21 m inside"},
      {"water_lake101", 30, 40, "101.00", "lake over 101, 1 m outside"},
      {"water_lake99", 30, 40, "100.30", "lake over 99, 1 m outside"},
      {"water_lake99", 40, 30, "100.05", "lake over 99, on the shore node"},
      {"water_lake99", 28, 40, "99.00", "lake over 99, 3 m outside"},
      {"water_river", 20, 32, "98.80", "river on its line"},
      {"water_river", 20, 36, "99.70", "river 4 m off its line"},
      {"water_sea", 32, 32, "5.00", "inside the island"},
      {"water_sea", 18, 32, "1.90", "sea 2 m from the island's shore"},
      {"water_bridge", 20, 32, "8.90", "mid-deck"},
      {"water_bridge", 10, 32, "9.35", "1 m from the deck's start"},
      {"water_bridge", 28, 32, "9.35", "1 m from the deck's end"},
      {"water_bridge", 8, 32, "12.00", "the node before the deck"},
      {"water_bridge", 30, 32, "12.00", "the node after the deck"},
      {"water_beach", 16, 10, "10.48", "4 m inland on sand"},
      {"water_beach", 16, 50, "10.72", "4 m inland on shingle"},
      {"water_beach", 40, 10, "8.60", "20 m offshore"},
      {"water_road", 32, 32, "101.00", "under the road"},
      {"water_road", 32, 36, "101.00", "4 m from the road's centre line"},
      {"water_road", 32, 40, "96.50", "beyond the road's protection"},
  };
  std::map<std::string, std::vector<std::string>> lines;
  for (const auto& c : cases) {
    // Each fixture is built once, at its first case, and later cases reuse its heights.
    if (!lines.count(c.fixture)) lines[c.fixture] = groundLine(build(c.fixture).xml);
    EXPECT_EQ(node(lines[c.fixture], c.x, c.z), c.want) << c.what << " (" << c.fixture << ")";
  }
}

TEST(WaterFixtures, BelowDetailThreeOnlyTheShallowClearingChangesTheGround) {
  auto g = groundLine(build("water_bridge", 0).xml);
  // At detail 3 the same node is at 8.90, so the clearing under the deck is still made here, but
  // less deep.
  EXPECT_EQ(node(g, 20, 32), "9.85");
  auto lake = build("water_lake101", 0);
  EXPECT_EQ(node(groundLine(lake.xml), 52, 40), "101.00");
  // Searched without the closing quote, so this rules out the sea, river and collision nodes as
  // well.
  EXPECT_EQ(lake.i3d.find("ovwWater"), std::string::npos);
}

TEST(WaterFixtures, TidalFlatChangesNoNode) {
  auto g = groundLine(build("water_wet").xml);
  // Stops the test if the line is missing or cut short, which would otherwise show up as hundreds
  // of failed nodes below.
  ASSERT_EQ(g.size(), 33u * 33u);
  for (int z = 0; z <= 64; z += 2)
    for (int x = 0; x <= 28; x += 2) EXPECT_EQ(node(g, x, z), "100.00") << x << "," << z;
}

TEST(WaterFixtures, SceneCarriesTheWaterNodesAndMaterial) {
  auto lake = build("water_lake101").i3d;
  EXPECT_NE(lake.find("name=\"ovwWater\""), std::string::npos);
  EXPECT_NE(lake.find("name=\"ovwWaterCol\""), std::string::npos);
  // The lake's nodes carry no suffix, while sea and river water have their own. A tile with one
  // kind of water must not hold nodes of another.
  EXPECT_EQ(lake.find("ovwWater_sea"), std::string::npos);
  EXPECT_EQ(lake.find("ovwWater_river"), std::string::npos);
  EXPECT_NE(lake.find("wt3_water"), std::string::npos);
  EXPECT_NE(lake.find("$data/shaders/oceanShader.xml"), std::string::npos);
  EXPECT_NE(lake.find("0.09 0.14 0.11 1"), std::string::npos);
  EXPECT_NE(lake.find("collisionFilterGroup=\"0x80000000\""), std::string::npos);
  auto river = build("water_river").i3d;
  EXPECT_NE(river.find("name=\"ovwWater_river\""), std::string::npos);
  EXPECT_NE(river.find("name=\"ovwWaterCol_river\""), std::string::npos);
  // The closing quote matters: without it this would also match ovwWater_river, which the tile
  // does hold.
  EXPECT_EQ(river.find("name=\"ovwWater\""), std::string::npos);
  auto sea = build("water_sea").i3d;
  EXPECT_NE(sea.find("name=\"ovwWater_sea\""), std::string::npos);
  EXPECT_NE(sea.find("name=\"ovwWaterCol_sea\""), std::string::npos);
  EXPECT_EQ(sea.find("name=\"ovwWater\""), std::string::npos);
}

TEST(WaterFixtures, SameFilesOnOneAndFourWorkers) {
  for (const char* name : {"water_lake99", "water_sea", "water_beach", "water_wet"}) {
    // Compares every file of the builds on one and four workers, so a result that depends on the
    // order in which jobs finish fails here.
    testutil::expectSameFilesOnWorkers(
        [&](const fs::path& dir) { testutil::fixtureBuildFresh(name, 3, dir, {.noShare = true, .mpu = 0.25}); }, {1, 4});
  }
}

// The sea fixture with pools in its photo (set in-process), built in a second process.
void buildSeaWithPhoto(const fs::path& dir) {
  wtTileIn t = testutil::fixtureTile("water_sea");
  t.NoShare = true;
  t.Aer = ddsImage(64, 64);
  // Four bytes to a pixel: the whole photo is filled with one opaque green.
  for (size_t i = 0; i < t.Aer.Pix.size(); i += 4)
    t.Aer.Pix[i] = 70, t.Aer.Pix[i + 1] = 120, t.Aer.Pix[i + 2] = 50, t.Aer.Pix[i + 3] = 255;
  // A patch of 9 by 4 pixels turned blue, x 28 to 36 and y 30 to 33. Only the three colour bytes
  // change, so the alpha stays at 255.
  for (int y = 30; y < 34; ++y)
    for (int x = 28; x < 37; ++x) {
      uint8_t* p = t.Aer.at(x, y);
      p[0] = 60, p[1] = 170, p[2] = 200;
    }
  buildTileFiles(t, dir, 0.25);
}
// Both tests below must pass this same name, as it links the second process to the build it has to
// make.
constexpr const char* kWaterChild = "OV_TEST_WATER_CHILD_DIR";

// The half that runs in the second process. The next test names it as a string, so a rename has to
// be made in both places.
TEST(WaterFixtures, ChildBuild) { testutil::childBuild(kWaterChild, buildSeaWithPhoto); }

TEST(WaterFixtures, SameBytesFromASecondProcess) {
  auto files = testutil::expectSameFilesFromASecondProcess(kWaterChild, "WaterFixtures.ChildBuild", buildSeaWithPhoto);
  // Must hold before the lookup below, since operator[] would add an empty entry for a missing
  // file.
  ASSERT_TRUE(files.count("tile.i3d"));
  // Shows that the photo's pools reached the scene, so the comparison covered them and not just
  // the plain sea.
  EXPECT_NE(files["tile.i3d"].find("pool3w"), std::string::npos);
  EXPECT_TRUE(files.count("pool3.dds"));
}

}  // namespace
}  // namespace ov::tile
