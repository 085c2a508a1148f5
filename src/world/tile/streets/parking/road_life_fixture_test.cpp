// The road-life fixture tile through the whole detail-3 build: road lines with their
// attributes, the lane closure, billboards, the bus stop, the roadside sites, graves,
// waste carts, the road-life nodes and their sheets, and the same bytes on any number of
// workers.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <regex>
#include <string>

#include "world/tile/driver/build_driver.h"
#include "world/tile/fixture_memo_test_util.h"
#include "world/tile/same_bytes_test_util.h"
#include "world/tile/stage_fixture_test_util.h"
#include "world/tile/test_util.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {
namespace {
using namespace testutil;
namespace fs = std::filesystem;

size_t rlfCount(const std::string& s, const std::string& re) {
  const std::regex r(re);
  return size_t(std::distance(std::sregex_iterator(s.begin(), s.end(), r), std::sregex_iterator()));
}
std::vector<std::string> rlfLines(const std::string& xml, const std::string& start) {
  std::vector<std::string> out;
  for (size_t at = xml.find(start); at != std::string::npos; at = xml.find(start, at + 1))
    out.push_back(xml.substr(at, xml.find('\n', at) - at));
  return out;
}
double rlfAttr(const std::string& line, const std::string& name) {
  const std::string key = " " + name + "=\"";
  const size_t at = line.find(key);
  return at == std::string::npos ? NAN : std::stod(line.substr(at + key.size()));
}

struct RlfBuilt {
  std::map<std::string, std::string> files;
  std::vector<wl2Node> nodes;
};
const RlfBuilt& rlfBuilt() {
  static const RlfBuilt built = [] {
    RlfBuilt b;
    StageHook stage("wl3RoadLife", [&](wtBuildCtx& c, const auto& orig) {
      orig(c);
      if (c.out) b.nodes = c.out->nodes;
    });
    b.files = expectSameFilesOnWorkers(
        [](const fs::path& d) {
          auto t = fixtureTile("d3_roadlife");
          buildTileFiles(t, d, t.MPU);
        },
        {1, 4});
    return b;
  }();
  return built;
}

TEST(RoadLifeFixture, LinesOfRoadsWorksStopsAndSites) {
  const std::string& xml = rlfBuilt().files.at("tile.xml");
  // Road lines: the motorway (road 3) carries br, cz and rs in that order, its link br only.
  EXPECT_EQ(rlfCount(xml, " br=\"A\" cz=\"1\" rs=\"1\""), 1u) << xml.substr(0, 4000);
  EXPECT_EQ(rlfCount(xml, " br=\"B\""), 1u);
  EXPECT_EQ(rlfCount(xml, " br=\"B\"[^\n]* rs="), 0u);
  // One lane closure on the 500 m primary: stations 140 and 360, 220 m apart along x.
  const auto work = rlfLines(xml, "<rlWork ");
  ASSERT_EQ(work.size(), 1u);
  EXPECT_NEAR(rlfAttr(work[0], "x1") - rlfAttr(work[0], "x0"), 220, 0.02) << work[0];
  EXPECT_NEAR(rlfAttr(work[0], "x0"), 146, 0.02) << work[0];
  EXPECT_NE(work[0].find("k=\"roadworks\"/>"), std::string::npos);
  // Billboards: only the one facing +x; none for the zero direction or past the edge.
  const auto bb = rlfLines(xml, "<billboard ");
  ASSERT_EQ(bb.size(), 1u);
  EXPECT_NE(bb[0].find("yaw=\"1.571\" r=\"5\"/>"), std::string::npos) << bb[0];
  // The bus stop, escaped, on the right of Main Street, with a bench and a bin beside it.
  const auto bus = rlfLines(xml, "<busStop ");
  ASSERT_EQ(bus.size(), 1u);
  EXPECT_NE(bus[0].find("n=\"Main &amp; &quot;Central&quot;\" r=\"12 &amp; 14\""), std::string::npos) << bus[0];
  EXPECT_NE(bus[0].find("side=\"1\"/>"), std::string::npos) << bus[0];
  EXPECT_EQ(rlfCount(xml, "<bp k=\"bench\" v=\"[01]\" x=\"2[45][0-9]\\."), 1u);  // the mapped bench stands at 300 m
  // Sites: the rest area with three tables and two bins, only a line for "Rest", 16 semi
  // stalls from three lots, the weigh station.
  EXPECT_EQ(rlfCount(xml, "<rlSite k=\"rest\""), 1u);
  EXPECT_EQ(rlfCount(xml, "<rlSite k=\"Rest\""), 1u);
  EXPECT_EQ(rlfCount(xml, "<bp k=\"table\" v=\"[0-9]+\" x=\"1[456]0.00\""), 3u);
  EXPECT_EQ(rlfCount(xml, "<bp k=\"table\" v=\"0\" x=\"200.00\""), 0u);
  EXPECT_EQ(rlfCount(xml, "<bp k=\"trash\" v=\"0\""), 3u);  // two at the tables, one at the stop
  EXPECT_EQ(rlfCount(xml, "<rlSemi "), 16u);
  EXPECT_EQ(rlfCount(xml, "<rlSite k=\"weigh\""), 1u);
  // Property props: 220 graves in each cemetery, carts of Elm Street on its weekday.
  size_t west = 0, east = 0;
  for (const auto& g : rlfLines(xml, "<bp k=\"grave\"")) (rlfAttr(g, "x") < 110 ? west : east)++;
  EXPECT_EQ(west, 220u);
  EXPECT_EQ(east, 220u);
  const auto carts = rlfLines(xml, "<bp k=\"cart\"");
  size_t elm = 0;
  for (const auto& c : carts)
    if (rlfAttr(c, "z") < 340) {
      ++elm;
      EXPECT_NE(c.find(" wd=\"2\"/>"), std::string::npos) << c;
    }
  EXPECT_GT(elm, 0u);
  EXPECT_EQ(rlfCount(xml, "<rlTrail "), 0u);  // 25 m from the nearest road
  EXPECT_EQ(rlfCount(xml, "<bp k=\"table\" v=\"1\" x=\"310"), 1u);  // the mapped picnic table
}

TEST(RoadLifeFixture, NodesAndSheets) {
  const auto& b = rlfBuilt();
  const auto find = [&](const char* n) -> const wl2Node* {
    for (const auto& x : b.nodes)
      if (x.mesh && x.mesh->Name == n) return &x;
    return nullptr;
  };
  const wl2Node *kit = find("rl3Kit"), *kitC = find("rl3KitC"), *decal = find("rl3Decal"), *slush = find("rlSlush");
  const wl2Node *open = find("rlWeighOpen"), *closed = find("rlWeighClosed");
  ASSERT_TRUE(kit && kitC && decal && slush && open && closed);
  EXPECT_TRUE(kit->tex == "rl3_atlas.dds" && kit->shadows && kit->isStatic && kit->clip == 1200);
  EXPECT_TRUE(decal->tex == "rl3_decal.dds" && decal->blend && slush->blend);
  EXPECT_TRUE(open->tex == "rl3_lit.dds" && open->glow == "rl3_lit.dds" && closed->glow == "rl3_lit.dds");
  const std::string& i3d = b.files.at("tile.i3d");
  EXPECT_NE(sceneShapeLine(i3d, "rl3KitC").find("nonRenderable=\"true\""), std::string::npos);
  const std::string slushLine = sceneShapeLine(i3d, "rlSlush");
  EXPECT_NE(slushLine, "");
  EXPECT_NE(slushLine.find("visibility=\"false\""), std::string::npos) << slushLine;
  // With the shared set the textures live in the set folder, not in the tile.
  if (i3d.find("../_s3_") != std::string::npos && i3d.find("rl3_atlas.dds") != std::string::npos) {
    EXPECT_EQ(b.files.count("rl3_atlas.dds"), 0u);
    EXPECT_NE(rlfCount(i3d, "\"\\.\\./_s3_[a-z0-9]+/rl3_atlas\\.dds\""), 0u);
  } else {
    EXPECT_EQ(b.files.count("rl3_atlas.dds"), 1u);
  }
}

// A second process builds the same files.
void rlfBuildFresh(const fs::path& d) { fixtureBuildFresh("d3_roadlife", 3, d); }
constexpr const char* kRlfChild = "OV_TEST_ROADLIFE_CHILD_DIR";
TEST(RoadLifeFixture, ChildBuild) { childBuild(kRlfChild, rlfBuildFresh); }
TEST(RoadLifeFixture, SameBytesFromASecondProcess) {
  const auto files = expectSameFilesFromASecondProcess(kRlfChild, "RoadLifeFixture.ChildBuild", rlfBuildFresh);
  ASSERT_TRUE(files.count("tile.xml"));
  EXPECT_NE(files.at("tile.xml").find("<rlWork "), std::string::npos);
}

}  // namespace
}  // namespace ov::tile
