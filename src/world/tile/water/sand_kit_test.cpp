// The sand's clearance grid and polygon kit.
#include "world/tile/water/sand_kit.h"

#include <gtest/gtest.h>

#include "world/tile/water/life.h"
#include "world/tile/water/water_test_util.h"
namespace ov::tile {
namespace {
using testutil::flatGrid;
using testutil::rectPts;
using testutil::waterTile;

// Checks the clearance grid against distances worked out by hand, then the clip, triangulation and
// cut on small shapes whose corner counts and areas are known. The grid is built from an output
// filled in directly with one road, one building and one spot.
TEST(WaterSandKit, ClearanceToRoadsBuildingsAndSpots) {
  const wtTileIn t = waterTile();
  wtGround g = flatGrid(0);
  wa3Out o(t, g, nullptr, 1);
  o.roads = {{{0, 10}, {60, 10}}};
  o.roadHW = {4};
  o.bld = {rectPts(100, 100, 110, 110)};
  o.taken = {{{200, 200, 5}}};
  const wa3Clr c = wa3ClrGrid(o);
  struct Case {
    double x, z, want;
  };
  // On the road axis the result is 0 - 4 = -4. At (30, 60) the road edge is 46 m off, so the cap
  // of 16 shows. The spot of radius 5 is 6 m from (206, 200), leaving 1.
  for (const Case& k : {Case{30, 10, -4}, Case{30, 14, 0}, Case{30, 60, 16}, Case{105, 102, -2}, Case{206, 200, 1},
                        Case{112, 105, 2}}) {
    EXPECT_NEAR(c.at(k.x, k.z), k.want, 1e-9) << k.x << "," << k.z;
  }
}

TEST(WaterSandKit, ClipTriangulateAndCut) {
  // A square holding the whole (clockwise) triangle returns it counter-clockwise.
  const wtPts sq = rectPts(-10, -10, 10, 10);
  const wtPts in = wa3ClipTri(sq, {0, 0}, {0, 4}, {4, 0});
  ASSERT_EQ(in.size(), 3u);
  double s = 0;
  for (size_t i = 0; i < 3; ++i) s += in[i][0] * in[(i + 1) % 3][1] - in[(i + 1) % 3][0] * in[i][1];
  EXPECT_GT(s, 0);
  EXPECT_TRUE(wa3ClipTri(rectPts(20, 20, 30, 30), {0, 0}, {4, 0}, {0, 4}).empty());
  // Half of a square over the triangle's corner.
  EXPECT_EQ(wa3ClipTri(rectPts(-1, -1, 1, 1), {0, 0}, {4, 0}, {0, 4}).size(), 4u);

  // The repeated corner must be dropped, leaving four corners and so two triangles.
  wtPts closed = rectPts(0, 0, 4, 4);
  closed.push_back(closed.front());
  EXPECT_EQ(wa3Tris(closed).size(), 2u);
  EXPECT_TRUE(wa3Tris({{0, 0}, {1, 1}, {2, 2}}).empty());
  const wtPts ell{{2, 2}, {2, 4}, {0, 4}, {0, 0}, {4, 0}, {4, 2}};  // from the inner corner
  const auto tris = wa3Tris(ell);
  ASSERT_EQ(tris.size(), 4u);
  // The areas are summed with their sign, so a flipped triangle would lower the total below 12.
  double area = 0;
  for (const auto& t : tris)
    area += ((t[1][0] - t[0][0]) * (t[2][1] - t[0][1]) - (t[2][0] - t[0][0]) * (t[1][1] - t[0][1])) / 2;
  EXPECT_NEAR(area, 12, 1e-9);

  // The first value changes sign halfway between (4, 0) and (0, 4), so the new corner is (2, 2)
  // and its second value is the mean of 20 and 30.
  std::vector<wa3SV> tri(3);
  tri[0].p = {0, 0}, tri[0].f = {1, 10, 0};
  tri[1].p = {4, 0}, tri[1].f = {1, 20, 0};
  tri[2].p = {0, 4}, tri[2].f = {-1, 30, 0};
  const auto cut = wa3Cut(tri, 0, true);
  ASSERT_EQ(cut.size(), 4u);
  EXPECT_EQ(cut[2].f[0], 0.0);
  EXPECT_EQ(cut[3].f[0], 0.0);
  EXPECT_NEAR(cut[2].f[1], 25, 1e-12);
  EXPECT_NEAR(cut[2].p[0], 2, 1e-12);
  EXPECT_EQ(wa3Cut(tri, 1, true).size(), 3u);   // all inside: the list itself
  EXPECT_TRUE(wa3Cut(tri, 1, false).empty());  // none inside
  EXPECT_EQ(wa3Cut(tri, 0, false).size(), 3u);
}

}  // namespace
}  // namespace ov::tile
