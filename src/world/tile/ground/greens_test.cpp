#include "world/tile/ground/greens.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "world/tile/ground/ground_test_util.h"
#include "world/tile/ground/stages.h"

namespace ov::tile {
namespace {
using testutil::GroundWorld;

// A 300 m tile below detail 3 asked for with greens, its picture all lawn.
GroundWorld greensTile(int64_t detail = 2) {
  GroundWorld w(300, 31, 0);
  w.t.Detail = detail;
  w.t.BaseTex["_green"] = "1";
  w.t.Img = testutil::jpegText(testutil::flatPicture(64, 64, 80, 130, 60));
  return w;
}

TEST(Greens, GrassLineAndLawnBelowDetailThree) {
  GroundWorld w = greensTile();
  wl2Green(w.t, w.g, w.newMesh, w.out, 1);
  ASSERT_EQ(w.out.xmlMore.size(), 1u);
  std::string rows;
  for (int r = 0; r < 75; ++r) rows += std::string(r ? ";" : "") + "0,75";
  EXPECT_EQ(w.out.xmlMore[0], "  <grass cell=\"4.00\" n=\"75\" r=\"" + rows + "\"/>");
  ASSERT_EQ(w.out.nodes.size(), 1u);
  const wl2Node& n = w.out.nodes[0];
  EXPECT_EQ(n.mesh->Name, "lawn");
  EXPECT_EQ(n.tex, "lawn.dds");
  EXPECT_EQ(n.spec, "0.1 1 0");
  EXPECT_EQ(n.clip, 350);
  EXPECT_FALSE(n.isStatic || n.shadows);
  EXPECT_EQ(n.mesh->Idx.size(), 30u * 30 * 2 * 3);
  EXPECT_EQ(w.out.texs.at("lawn").W, 128);

  struct Case {
    const char* what;
    int64_t detail;
    const char* flag;
    double units;
  } none[] = {{"detail 3", 3, "1", 300}, {"no greens", 2, "", 300}, {"flag 2", 2, "2", 300}, {"past 20 km", 2, "1", 20001}};
  for (const auto& c : none) {
    GroundWorld q = greensTile(c.detail);
    q.t.Units = c.units;
    if (std::string(c.flag).empty())
      q.t.BaseTex.erase("_green");
    else
      q.t.BaseTex["_green"] = c.flag;
    wl2Green(q.t, q.g, q.newMesh, q.out, 1);
    EXPECT_TRUE(q.out.xmlMore.empty()) << c.what;
    EXPECT_TRUE(q.out.nodes.empty()) << c.what;
  }
}

TEST(Greens, ContextQueries) {
  GroundWorld w = greensTile();
  w.road("residential", {{0, 100}, {300, 100}}, 6);
  w.road("residential", {{0, 200}, {300, 200}}, 0);   // no width: ignored
  w.road("residential", {{0, 250}, {300, 250}}, 61);  // too wide: ignored
  w.road("residential", {{-1e9, -1e9}, {-1e9, 1e9}}, 6);  // far west of the tile
  wtBldIn cw;
  cw.Kind = "house", cw.Pts = {{20, 20}, {20, 30}, {30, 30}, {30, 20}};  // clockwise in x–y
  w.t.Bld.push_back(cw);
  const wgCtx c = wgNewCtx(w.t, w.g, 1);
  ASSERT_EQ(c.roads.size(), 2u);
  EXPECT_EQ(c.rb.count({-31250000, 0}), 0u);
  EXPECT_LE(c.rb.size(), size_t(12 * 12));  // filed only near the tile
  EXPECT_NEAR(c.roadGap(50, 105), 2, 1e-9);
  EXPECT_TRUE(std::isinf(c.roadGap(50, 110)));  // outside the road's box (grown by hw + 4)
  EXPECT_NEAR(c.roadGap(50, 101), -2, 1e-9);
  EXPECT_EQ(c.nearRoad(0, 50, 110).first, -1);
  EXPECT_EQ(c.nearRoad(5, 50, 110), (std::pair<int, double>{0, 7}));
  ASSERT_EQ(c.blds.size(), 1u);
  EXPECT_EQ(c.blds[0].area, 100);
  EXPECT_TRUE(c.inBuilding(0, 25, 25));
  EXPECT_FALSE(c.inBuilding(0, 31, 25));
  EXPECT_TRUE(c.inBuilding(1.5, 31, 25));
  EXPECT_TRUE(c.grassy(150, 150));
  EXPECT_FALSE(c.grassy(-10, 150));  // past the picture (−1 m still truncates to column 0)
  EXPECT_TRUE(c.freeB(1, 1, 150, 150));
  EXPECT_FALSE(c.freeB(1, 1, 0.4, 150));
  const auto box = wgBox({}, 1);
  EXPECT_TRUE(std::isinf(box[0]));

  // Lawn grid points within 0.3 m of the road edge (z 103 ± 0.3) are not lawn.
  wl2Green(w.t, w.g, w.newMesh, w.out, 1);
  ASSERT_FALSE(w.out.nodes.empty());
  for (const auto& p : w.out.nodes[0].mesh->P) EXPECT_FALSE(p[2] > 96.7f && p[2] < 103.3f) << p[0] << "," << p[2];
}

// Outlines of 2 and 2 001 points are skipped, 2 000 are used; roads of width 0 and 61
// are no roads to the greens.
TEST(Greens, HostileOutlinesAndRoads) {
  struct Case {
    size_t points;
    bool beds;
  } cases[] = {{2, false}, {2000, true}, {2001, false}};
  for (const auto& c : cases) {
    GroundWorld w = greensTile();
    w.road("residential", {{0, 20}, {300, 20}}, 0);
    w.road("residential", {{0, 280}, {300, 280}}, 61);
    wtGreenIn g;
    g.K = "park";
    for (size_t k = 0; k < c.points; k++) {
      const double a = 2 * M_PI * double(k) / double(c.points);
      g.Pts.push_back({150 + 60 * std::cos(a), 150 + 60 * std::sin(a)});
    }
    w.t.Green.push_back(g);
    wl2Green(w.t, w.g, w.newMesh, w.out, 1);
    bool beds = false;
    for (const auto& n : w.out.nodes) beds = beds || n.tex == "flowerbed.dds";
    EXPECT_EQ(beds, c.beds) << c.points;
  }
}

}  // namespace
}  // namespace ov::tile
