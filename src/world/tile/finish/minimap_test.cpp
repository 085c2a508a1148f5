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
