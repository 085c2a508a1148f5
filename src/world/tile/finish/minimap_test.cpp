#include "world/tile/finish/minimap.h"

#include <cmath>

#include <gtest/gtest.h>

#include "world/tile/finish/build_passes.h"
#include "world/tile/kit/stage_types.h"
#include "world/tile/kit/stroke_font.h"

namespace ov::tile {
namespace {

// An axis-aligned rectangle of w × h metres at (x, z), in tile units at mpu 1.
wtPts rect(double x, double z, double w, double h) { return {{x, z}, {x + w, z}, {x + w, z + h}, {x, z + h}}; }

TEST(MiniMap, Simplify) {
  EXPECT_EQ(lxSimplify({{0, 0}, {1, 0}, {2, 0}}, 0.5).size(), 3u) << "fewer than 4 points stay";
  EXPECT_EQ(lxSimplify({{0, 0}, {1, 0}, {2, 0}, {3, 0}}, 0.5), (wtPts{{0, 0}, {3, 0}}));
  EXPECT_EQ(lxSimplify({{0, 0}, {1, 2}, {2, 0}, {3, 0}}, 0.5), (wtPts{{0, 0}, {1, 2}, {2, 0}, {3, 0}}));
  EXPECT_EQ(lxSimplify({{0, 0}, {1, 0.5}, {2, 0}, {3, 0}}, 0.5), (wtPts{{0, 0}, {3, 0}})) << "exactly the tolerance goes";
  // The deepest nesting there is: in a zigzag every span splits off only its first inner
  // point (ties go to the first), so the spans nest as deep as the line is long.
  wtPts zig;
  for (int i = 0; i < 20001; ++i) zig.push_back({double(i), (i % 2) * 10.0});
  EXPECT_EQ(lxSimplify(zig, 1).size(), zig.size());
  // A million points on a bend: every dropped point stays within the tolerance of the
  // kept line, and the ends stay.
  wtPts bend;
  for (int i = 0; i < 1000000; ++i) bend.push_back({double(i), 1e-6 * double(i - 500000) * double(i - 500000)});
  auto kept = lxSimplify(bend, 1);
  ASSERT_GE(kept.size(), 3u);
  EXPECT_EQ(kept.front(), bend.front());
  EXPECT_EQ(kept.back(), bend.back());
  double worst = 0;
  for (size_t i = 0, k = 0; i < bend.size(); ++i) {
    if (bend[i] == kept[k + 1]) ++k;
    if (k + 1 < kept.size())
      worst = std::max(worst, w3SegDist(bend[i][0], bend[i][1], kept[k][0], kept[k][1], kept[k + 1][0], kept[k + 1][1]));
  }
  EXPECT_LE(worst, 1.0);
}

TEST(MiniMap, Outlines) {
  EXPECT_EQ(lxMiniPoly(rect(0, 0, 10, 10), true, 1, 0.8, 30), "0,0 10,0 10,10 0,10");
  auto closedTwice = rect(0, 0, 10, 10);
  closedTwice.push_back({0, 0});
  EXPECT_EQ(lxMiniPoly(closedTwice, true, 1, 0.8, 30), "0,0 10,0 10,10 0,10");
  EXPECT_EQ(lxMiniPoly(rect(0, 0, 20, 20), true, 0.5, 0.8, 30), "0,0 10,0 10,10 0,10") << "scaled first";
  EXPECT_EQ(lxMiniPoly({{0, 0}, {0.2, 0.2}, {0.3, 0.1}, {10, 0}}, true, 1, 0.01, 0), "") << "collapses to two places";
  EXPECT_EQ(lxMiniPoly({{0, 0}, {1, 0}, {2, 0}}, false, 1, 1.5, 0), "0,0 1,0 2,0");
  EXPECT_EQ(lxMiniPoly({{0, 0}, {1, 0}, {2, 0}, {3, 0}}, false, 1, 1.5, 0), "0,0 3,0");
  EXPECT_EQ(lxMiniPoly({{-0.5, 2.5}, {3, 0}}, false, 1, 1.5, 0), "-1,3 3,0") << "halves away from zero";
  EXPECT_EQ(lxMiniPoly({{1, 1}}, false, 1, 1, 0), "");
  EXPECT_EQ(lxMiniPoly({{0, 0}, {std::nan(""), 1}, {1e300, 1}}, false, 1, 1, 0), "");
  EXPECT_TRUE(lxMiniLines("mw", "", {}).empty());
  std::vector<std::string> many(121, "0,0 1,0 1,1");
  auto lines = lxMiniLines("mw", "", many);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(std::count(lines[0].begin(), lines[0].end(), '|'), 119);
  EXPECT_EQ(lines[1], "  <mw p=\"0,0 1,0 1,1\"/>");
}

TEST(MiniMap, LayerThresholdsAndOrder) {
  wtTileIn t;
  t.V = 2;
  // Areas just below and at each threshold: 39/40, 79/80, 199/200, 29/30 m².
  t.Water = {{rect(0, 0, 3, 13)}, {rect(0, 100, 4, 10)}};
  wl3WaterIn river;
  river.Line = 1;
  river.W = 0.5;
  river.Pts = {{0, 0}, {50, 3}, {100, 0}};
  wl3WaterIn wide = river;
  wide.W = 75;
  t.WaterL = {river};
  t.Sea = {wide};
  wtGreenIn g79{"park", rect(0, 0, 7.9, 10)}, g80{"park", rect(0, 10, 8, 10)}, bed{"flowerbed", rect(0, 20, 100, 1)};
  t.Green = {g79, g80, bed};
  lx3In lx;
  lx3Area c199, c200, range;
  c199.K = c200.K = "course";
  range.K = "driving_range";
  c199.P = rect(0, 0, 19.9, 10);
  c200.P = rect(0, 10, 20, 10);
  range.P = rect(0, 20, 30, 10);
  lx.Golf = {c199, c200, range};
  t.LX = lx;
  wtBldIn b29, b30;
  b29.Pts = rect(0, 0, 2.9, 10);
  b30.Pts = rect(0, 10, 3, 10);
  t.Bld = {b29, b30};
  wl2Out out;
  out.xmlMore = {"  <before/>"};
  wl3MiniMap(t, out, 1);
  EXPECT_EQ(out.xmlMore, (std::vector<std::string>{
                             "  <before/>",
                             "  <mw p=\"0,100 4,100 4,110 0,110\"/>",
                             "  <mr w=\"2\" p=\"0,0 50,3 100,0\"/>",
                             "  <mr w=\"60\" p=\"0,0 50,3 100,0\"/>",
                             "  <mg p=\"0,10 8,10 8,20 0,20|0,10 20,10 20,20 0,20\"/>",
                             "  <mb p=\"0,10 3,10 3,20 0,20\"/>",
                         }));
  t.V = 1;
  wl2Out none;
  wl3MiniMap(t, none, 1);
  EXPECT_TRUE(none.xmlMore.empty()) << "generation 1 has no minimap";
}

TEST(MiniMap, AtMost2500Buildings) {
  for (int n : {2500, 2501}) {
    wtTileIn t;
    t.V = 2;
    for (int i = 0; i < n; ++i) {
      wtBldIn b;
      // Areas 40, 41, … except two equal smallest of 35 at 7 and 9.
      double w = i == 7 || i == 9 ? 35 : 40 + i;
      b.Pts = rect(0, i * 2, w, 1);
      t.Bld.push_back(b);
    }
    wl2Out out;
    wl3MiniMap(t, out, 1);
    std::string all;
    for (auto& l : out.xmlMore) all += l;
    EXPECT_EQ(std::count(all.begin(), all.end(), '|') + int64_t(out.xmlMore.size()), 2500);
    if (n == 2501) {
      EXPECT_NE(all.find("0,14 35,14"), std::string::npos) << "the earlier of the two smallest stays";
      EXPECT_EQ(all.find("0,18 35,18"), std::string::npos) << "the later one goes";
      EXPECT_EQ(out.xmlMore[0].substr(0, 30), "  <mb p=\"0,5000 2540,5000 2540") << "largest first";
    } else {
      EXPECT_EQ(out.xmlMore[0].substr(0, 22), "  <mb p=\"0,0 40,0 40,1") << "input order";
    }
  }
}

}  // namespace
}  // namespace ov::tile

#include <algorithm>
#include <stdexcept>

#include "world/tile/driver/build_driver.h"
#include "world/tile/gen2/gen2_fixture.h"
#include "world/tile/stage_fixture_test_util.h"
#include "world/tile/test_util.h"
#include "world/tile/tile_build_test_util.h"
namespace ov::tile {
namespace {

// Through the tile build, up to the minimap: the layer outlines the footprints the
// buildings stand on, after the street fitting has pushed them off the roads, as the 3D
// buildings do. A house 14 m from a residential road keeps its footprint; one reaching
// into the road's corridor is outlined where the fitting put it, not where the input had it.
TEST(MiniMapBuild, OutlinesTheFootprintsTheBuildingsStandOn) {
  using namespace testutil;
  auto t = makeTile(2, 17294, 11390, 65);
  t.Units = 1024;  // 256 m
  t.Detail = 3;
  t.DetailSet = true;
  const double k = 4;  // units per metre
  t.Roads = {road("residential", {{100 * k, 50 * k}, {250 * k, 50 * k}}, 6, 103)};
  t.Roads[0].Town = 1;
  auto house = [&](double x, double z, double w, double h) {
    wtBldIn b;
    b.Pts = {{x * k, z * k}, {(x + w) * k, z * k}, {(x + w) * k, (z + h) * k}, {x * k, (z + h) * k}};
    b.Kind = "house", b.Height = 8, b.Levels = 2;
    t.Bld.push_back(b);
  };
  house(200, 30, 10, 6);   // 14 m north of the road
  house(150, 52, 10, 8);   // its south edge 2 m from the road's middle
  struct Stop : std::runtime_error {
    Stop() : std::runtime_error("the rest of the build is not looked at") {}
  };
  bool seen = false;
  StageHook hook("wl3MiniMap", [&](wtBuildCtx& c, const auto& orig) {
    orig(c);
    seen = true;
    std::string layer;
    for (const auto& l : c.out->xmlMore)
      if (l.rfind("  <mb ", 0) == 0) layer += l;
    EXPECT_NE(layer.find("200,30 210,30 210,36 200,36"), std::string::npos) << layer;
    EXPECT_EQ(layer.find("150,52 "), std::string::npos) << "outlined where the input had it: " << layer;
    // The fitted footprint is the one the walls of the second house stand on.
    ASSERT_EQ(c.t.Bld.size(), 2u);
    double fittedZ = INFINITY;
    for (const auto& p : c.t.Bld[1].Pts) fittedZ = std::min(fittedZ, p[1] / k);
    EXPECT_GT(fittedZ, 53) << "the fitting pushed the house off the road";
    EXPECT_NE(layer.find(lxMiniPoly(c.t.Bld[1].Pts, true, 0.25, 0.8, 30)), std::string::npos) << layer;
    double wallZ = INFINITY;
    for (const auto& n : c.out->nodes)
      if (n.mesh && n.mesh->Name.rfind("bld3_", 0) == 0)
        for (const auto& p : n.mesh->P)
          if (p[0] > 151 && p[0] < 159 && p[2] > 45 && p[2] < 70) wallZ = std::min(wallZ, double(p[2]));
    // Its 3D parts (eaves and steps reach a little beyond the walls) moved with it.
    EXPECT_GT(wallZ, 52.5) << "the 3D house stands where the input had it";
    EXPECT_LT(wallZ, fittedZ + 0.5);
    throw Stop();
  });
  TempDir d;
  EXPECT_THROW(buildTileFiles(t, d / "t", 0.25), Stop);
  EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace ov::tile
