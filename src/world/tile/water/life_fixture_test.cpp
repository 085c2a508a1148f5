// The water-life fixture built through the driver: the bascule bridge's leaves in
// tile.i3d and its lines in tile.xml, the lines of every water-life step with the ground
// the ramp cut, the nodes of tile.i3d, and the same files on one and four workers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <fstream>
#include <string>
#include <vector>

#include "world/tile/gen2/gen2_core.h"
#include "world/tile/driver/build_driver.h"
#include "world/tile/fixture_memo_test_util.h"
#include "world/tile/same_bytes_test_util.h"
#include "world/tile/stage_fixture_test_util.h"
#include "world/tile/test_util.h"
#include "world/tile/water/life_lines_test_util.h"
namespace ov::tile {
namespace {
namespace fs = std::filesystem;
using namespace testutil;

TEST(WaterLifeFixture, BasculeBridgeThroughTheDriver) {
  wtTileIn t = testutil::fixtureTile("water_life");
  t.NoShare = true;
  const auto files = testutil::expectSameFilesOnWorkers([&](const fs::path& dir) { buildTileFiles(t, dir, 0.25); }, {1, 4});
  // OV_WATER_LIFE_KEEP=<folder> keeps the tile for a look with the tile viewer.
  if (const char* keep = std::getenv("OV_WATER_LIFE_KEEP")) {
    for (const auto& [rel, bytes] : files) {
      fs::create_directories((fs::path(keep) / rel).parent_path());
      std::ofstream(fs::path(keep) / rel, std::ios::binary) << bytes;
    }
  }
  const std::string& xml = files.at("tile.xml");
  const std::string& i3d = files.at("tile.i3d");
  const auto span = linesOf(xml, "drawSpan");
  ASSERT_EQ(span.size(), 1u) << xml.substr(0, 2000);
  EXPECT_EQ(span[0].rfind("  <drawSpan id=\"12\" k=\"bascule\" x0=\"30.00\" y0=\"", 0), 0u) << span[0];
  EXPECT_NE(span[0].find("z0=\"40.00\" x1=\"90.00\" y1=\""), std::string::npos) << span[0];
  EXPECT_NE(span[0].find("z1=\"40.00\" hw=\"6.0\" leaves=\"2\" toll=\"2\" name=\"Lift &amp; Co\"/>"), std::string::npos);
  const auto gates = linesOf(xml, "drawGate");
  ASSERT_EQ(gates.size(), 2u);
  EXPECT_EQ(gates[0].rfind("  <drawGate id=\"12\" x=\"18.00\" y=\"", 0), 0u) << gates[0];
  EXPECT_NE(gates[0].find("z=\"45.40\" ax=\"0.0000\" az=\"-1.0000\" len=\"7.00\"/>"), std::string::npos) << gates[0];
  const auto stops = linesOf(xml, "drawStop");
  ASSERT_EQ(stops.size(), 4u);
  EXPECT_EQ(stops[0], "  <drawStop id=\"12\" x=\"12.00\" z=\"43.00\" r=\"2.5\"/>");
  EXPECT_EQ(stops[1], "  <drawStop id=\"12\" x=\"12.00\" z=\"37.00\" r=\"2.5\"/>");
  EXPECT_TRUE(linesOf(xml, "waterAssets").empty());  // not with NoShare
  for (const char* node : {"ovwDraw_12_0_roads_asphalt3", "ovwDraw_12_1_roads_asphalt3", "wa3Tender"})
    EXPECT_NE(i3d.find(std::string("name=\"") + node + "\""), std::string::npos) << node;
}

// With the shared sheets, the paint on the movable span takes the road paint's sheets and
// their wet look, as the paint beside it does: each leaf's paint splits into white and
// yellow parts on the paint sheets.
TEST(WaterLifeFixture, SpanPaintLooksLikeTheRoadPaint) {
  TempDir d;
  fixtureBuild("water_life", 3, d / "t");
  const std::string xml = readBytes(d / "t" / "tile.xml"), i3d = readBytes(d / "t" / "tile.i3d");
  const struct {
    const char* part;
    const char* sheet;
  } wet[] = {{"street3pw", "m3_paintw"},          {"ovwDraw_12_0_street3pw", "m3_paintw"},
             {"ovwDraw_12_1_street3pw", "m3_paintw"}, {"street3py", "m3_painty"},
             {"ovwDraw_12_0_street3py", "m3_painty"}, {"ovwDraw_12_1_street3py", "m3_painty"}};
  for (const auto& w : wet) {
    const std::string want = std::string("<part n=\"") + w.part + "\" d=\"[^\"]*/" + w.sheet + "_wd\\.dds\"";
    EXPECT_TRUE(std::regex_search(xml, std::regex(want))) << w.part;
  }
  for (const char* leaf : {"ovwDraw_12_0_street3pw", "ovwDraw_12_1_street3py"})
    EXPECT_NE(i3d.find(std::string("name=\"") + leaf + "\""), std::string::npos) << leaf;
}

// The lines the water-life steps write for the fixture, in their order, and the ground
// the ramp cut leaves along its line (sampled every 8 m).
TEST(WaterLifeFixture, LinesOfEveryStepAndTheCutGround) {
  wtTileIn t = testutil::fixtureTile("water_life");
  std::vector<double> cut;
  testutil::StageHook hook("wl2Build", [&](wtBuildCtx& c, const auto& orig) {
    orig(c);
    for (double x : {112.0, 128.0, 136.0}) cut.push_back(c.grid.at(x, 104));
  });
  bool extras = false;
  StageHook after("wl3Extras", [&](wtBuildCtx& c, const auto& orig) {
    orig(c);
    ASSERT_TRUE(c.out);
    extras = true;
    // The stage's nodes with their flags (the sand's textures depend on the program's
    // sand switch; the end-to-end tile request checks its pictures).
    const struct {
      const char* name;
      const char* tex;
      bool isStatic, shadows;
    } nodes[] = {{"wa3Solid", "wa3_atlas.dds", true, true},
                 {"wa3Trees", "lm3_atlas.dds", false, true},  // the swamp's cypresses and the mangroves
                 {"wa3Kit", "lm3_atlas.dds", true, true},     // the camp's fire ring
                 {"ovwWaterIce", "wa3_atlas.dds", true, false}};
    for (const auto& w : nodes) {
      const wl2Node* n = nullptr;
      for (const auto& x : c.out->nodes)
        if (x.mesh && x.mesh->Name == w.name) n = &x;
      ASSERT_TRUE(n) << w.name;
      EXPECT_EQ(n->tex, w.tex) << w.name;
      EXPECT_EQ(n->isStatic, w.isStatic) << w.name;
      EXPECT_EQ(n->shadows, w.shadows) << w.name;
      EXPECT_FALSE(n->mesh->Idx.empty()) << w.name;
    }
    EXPECT_TRUE(c.out->texs.count("lm3_atlas"));
    EXPECT_GT(c.out->street3["wa3_wetTrees"], 0);
  });
  testutil::TempDir d;
  buildTileFiles(t, d / "t", 0.25);
  EXPECT_TRUE(extras);
  ASSERT_EQ(cut.size(), 3u);
  EXPECT_NEAR(cut[0], 101.00, 0.005);
  EXPECT_NEAR(cut[1], 100.05, 0.005);
  EXPECT_NEAR(cut[2], 98.81, 0.005);
  const std::string xml = testutil::readBytes(d / "t" / "tile.xml");
  expectWaterLifeLines(xml, true);
  const auto assets = linesOf(xml, "waterAssets");
  ASSERT_EQ(assets.size(), 2u);
  for (const auto& a : assets) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(a, m, std::regex(R"re(  <waterAssets dir="([^"]+)" i3d="wa3_models.i3d"/>)re"))) << a;
    EXPECT_TRUE(fs::exists(d / m[1].str() / "wa3_models.i3d")) << m[1].str();
  }
  // Each of the two stages ends its lines with its asset line: the water life's after
  // its ferry, the movable bridges' right after their last stop.
  const size_t first = xml.find("  <waterAssets "), second = xml.find("  <waterAssets ", first + 1);
  const size_t stop = xml.rfind("  <drawStop ");
  ASSERT_NE(stop, std::string::npos);
  const size_t afterStops = xml.find('\n', stop) + 1;
  EXPECT_TRUE(afterStops == first || afterStops == second);
  EXPECT_GT(afterStops == first ? second : first, xml.find("  <ferry "));
}

// The fixture with its shared set: the tile folder and the set folder beside it below p.
void buildWithSet(const fs::path& p) {
  wtTileIn t = testutil::fixtureTile("water_life");
  buildTileFiles(t, p / "tile", 0.25);
}

TEST(WaterLifeFixture, SameTileAndSetFoldersOnOneAndFourWorkers) {
  const auto files = expectSameFilesOnWorkers(buildWithSet, {1, 4});
  size_t set = 0;
  for (const auto& [rel, bytes] : files) set += rel.find("wa3_models.i3d") != std::string::npos;
  EXPECT_EQ(set, 2u);  // the models file and its shapes, in the set folder
}

constexpr const char* kLifeChild = "OV_TEST_WATER_LIFE_CHILD_DIR";

TEST(WaterLifeFixture, ChildBuild) { childBuild(kLifeChild, buildWithSet); }

// The second process always paints every shared sheet afresh: its set folder shows that
// the whole set paints the same in another process.
TEST(WaterLifeFixture, SameTileAndSetFoldersFromASecondProcess) {
  expectSameFilesFromASecondProcess(kLifeChild, "WaterLifeFixture.ChildBuild", buildWithSet, /*paintAfresh=*/true);
}

// The same tile on row 13000 (34.8 degrees north) has open water all year: no ice.
TEST(WaterLifeFixture, NoLakeIceOnRow13000) {
  wtTileIn t = testutil::fixtureTile("water_life");
  t.Y = 13000;
  t.NoShare = true;
  testutil::TempDir d;
  buildTileFiles(t, d / "t", 0.25);
  const std::string xml = testutil::readBytes(d / "t" / "tile.xml");
  EXPECT_EQ(xml.find("<lakeIce "), std::string::npos);
  EXPECT_NE(xml.find("  <fishSpot x=\"150.00\""), std::string::npos);  // the stage ran
  EXPECT_EQ(testutil::readBytes(d / "t" / "tile.i3d").find("ovwWaterIce"), std::string::npos);
}

}  // namespace
}  // namespace ov::tile
