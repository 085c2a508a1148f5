/*
 * Checks the terrain normals, light and polygon fill, then the slope field and the colours and
 * regions built on it. Height grids come from small formulas, so the expected normals, pass counts
 * and mountain flags can be worked out by hand. Most cases go from a grid through lx3TerrOf to
 * lx3SlopeOf; the grid is a named local because the terrain keeps a pointer to it.
 */
#include "world/tile/ground/slope.h"

#include <gtest/gtest.h>

#include <cmath>

#include "world/tile/kit/ground.h"
#include "world/tile/kit/climate.h"
#include "world/tile/ground/raster.h"
#include "world/tile/ground/terrain.h"

namespace ov::tile {
namespace {

// Heights are stored with x running fastest, the order in which the terrain indexes them. The
// formula is a plain function pointer, so the lambdas passed here cannot capture.
wtGround slopeGrid(int64_t n, double cell, double (*h)(double, double)) {
  wtGround g;
  g.n = n, g.cell = cell;
  for (int64_t j = 0; j < n; ++j)
    for (int64_t i = 0; i < n; ++i) g.h.push_back(h(double(i) * cell, double(j) * cell));
  return g;
}

TEST(TerrainKit, NormalsRasterAndLight) {
  const wtGround flat = slopeGrid(5, 10, [](double, double) { return 0.0; });
  const lx3Terr t = lx3TerrOf(flat, 200);
  for (const auto& v : t.nrm) EXPECT_EQ(v[1], 1.f);
  // On level ground the shade is 0.5 · 0.8 + 0.55 = 0.95.
  const auto a = t.at(17, 23);
  EXPECT_EQ(a[0], 200);
  EXPECT_EQ(a[1], 1);
  EXPECT_NEAR(a[2], 0.95, 1e-12);
  // A ramp rising east: normals lean west; beyond the grid the last cell holds.
  const wtGround ramp = slopeGrid(5, 10, [](double x, double) { return x; });
  // A rise of 1 m per metre gives the normal (-1, 1, 0) / √2. The point asked for lies far outside
  // the 40 m grid.
  const lx3Terr r = lx3TerrOf(ramp, 0);
  const auto n = r.nAt(500, -20);
  EXPECT_NEAR(n[0], -std::sqrt(0.5), 1e-6);
  EXPECT_NEAR(n[1], std::sqrt(0.5), 1e-6);

  std::vector<uint8_t> m(16, 0);
  // The 2 × 2 square holds the centres 0.5 and 1.5 on both axes, so exactly four cells, with index
  // 5 being column 1, row 1.
  lx3Raster(m, 4, {{0, 0}, {2, 0}, {2, 2}, {0, 2}}, 7, 1);
  int filled = 0;
  for (int k = 0; k < 16; ++k) filled += m[size_t(k)] == 7;
  EXPECT_EQ(filled, 4);
  EXPECT_EQ(m[0], 7);
  EXPECT_EQ(m[5], 7);
  // Two points enclose nothing, so the value 9 must never appear.
  lx3Raster(m, 4, {{0, 0}, {4, 4}}, 9, 1);
  lx3Raster(m, 4, {{-1e300, -1e300}, {1e300, -1e300}, {1e300, 1e300}}, 3, 1);  // no crash on extreme points
  for (auto v : m) EXPECT_NE(v, 9);
  // 0.95 gives 0.951 from the formula; 0 would give 0.6185 and is held at 0.86.
  EXPECT_EQ(lx3SnowLight(0.95), 0.35 * (0.95 - 0.89) + 0.93);
  EXPECT_EQ(lx3SnowLight(0), 0.86);
}

TEST(SlopeField, RockFootPassesAndMountain) {
  // The relief ramps span 32 · 30 = 960 m at about 9°, too gentle for rock, so the 150 m limit
  // alone decides. The cliff rises only 140 m and counts through its rock: two steep columns of 33
  // samples, 66 of 1089.
  struct Case {
    const char* what;
    int64_t n;
    double cell;
    double (*h)(double, double);
    bool mtn;
    int passes;
  } cases[] = {
      {"flat", 33, 3, [](double, double) { return 0.0; }, false, 30},
      {"2 m cells", 33, 2, [](double, double) { return 0.0; }, false, 40},
      {"relief 150", 33, 30, [](double x, double) { return x * 150 / 960; }, true, 3},
      {"relief 149", 33, 30, [](double x, double) { return x * 149 / 960; }, false, 3},
      {"cliff", 33, 3, [](double x, double) { return x < 48 ? 0.0 : 140.0; }, true, 30},
  };
  for (const auto& c : cases) {
    const wtGround g = slopeGrid(c.n, c.cell, c.h);
    const lx3Slope s = lx3SlopeOf(lx3TerrOf(g, 200), 2000);
    EXPECT_EQ(s.mtn, c.mtn) << c.what;
    EXPECT_EQ(s.passes, c.passes) << c.what;
    if (std::string(c.what) == "flat") {
      for (size_t k = 0; k < s.rock.size(); ++k) EXPECT_EQ(s.rock[k] + s.foot[k], 0) << k;
    }
  }
  // Below a cliff the talus carries downhill and fades; above it there is none.
  const wtGround g = slopeGrid(33, 3, [](double x, double) { return x < 48 ? 0.2 * x : 140.0; });
  const lx3Slope s = lx3SlopeOf(lx3TerrOf(g, 200), 2000);
  const double atFoot = s.at(42, 48)[1], below = s.at(20, 48)[1], top = s.at(80, 48)[1];
  EXPECT_GT(atFoot, 0.5);
  EXPECT_GT(atFoot, below);
  EXPECT_GT(below, 0);
  EXPECT_EQ(top, 0);
  // A corner's curvature is from its three offset samples inside the grid.
  const wtGround bump = slopeGrid(5, 10, [](double x, double z) { return x == 0 && z == 0 ? 6.0 : 0.0; });
  EXPECT_EQ(lx3SlopeOf(lx3TerrOf(bump, 0), 2000).curv[0], 6.f);
}

TEST(SlopeField, ColoursRegionsAndShift) {
  // Flat ground: no streaks or cracks, so the normal's direction does not matter.
  const lx3Col base{120, 116, 110};
  // The horizontal parts, 0.14 and 0.11, are both under the 0.2 from which streaks and cracks are
  // drawn.
  const auto a = lx3RockCol(10, 20, 500, 0.1, 0.1, 1, 1, base), b = lx3RockCol(10, 20, 500, -0.1, 0.05, 1, 1, base);
  EXPECT_EQ(a, b);
  int changed = 0;  // on slopes, streaks and cracks change some points
  for (int k = 0; k < 40; ++k)
    changed += lx3RockCol(3.7 * k, 20, 500, 0.6, 0.3, 1, 1, base) != lx3RockCol(3.7 * k, 20, 500, 0.1, 0.1, 1, 1, base);
  EXPECT_GT(changed, 0);
  // Both normals lean less than 0.05, where the altitude is not used, so 100 and 900 must agree.
  EXPECT_EQ(lx3Tongue(5, 6, 100, 0.01, 0.02), lx3Tongue(5, 6, 900, 0.03, 0.0));
  const auto sc = lx3ScreeCol(3, 4, 1, 0);
  for (double v : sc) EXPECT_TRUE(v > 60 && v < 200);
  // Negative and very distant points check that the id stays in range when cell indices are
  // negative or exceed ten bits.
  for (double x : {-1e7, -40000.5, -1.0, 0.0, 39.9, 1e7})
    for (double z : {-1e7, -3.0, 0.0, 80000.0}) {
      const int id = lx3RegionOf(x, z);
      EXPECT_GE(id, 0);
      EXPECT_LE(id, 1048575);
    }
  const wg3Ground none;
  // A default ground has no world offset, so tile and world coordinates coincide.
  EXPECT_EQ(lx3RegionAt(none, 12, 30), lx3RegionOf(12, 30));
  const auto uv = lx3UVRegion(77, true, 1, 0), uv2 = lx3UVRegion(77, true, 1, 0);
  EXPECT_EQ(uv, uv2);
  EXPECT_DOUBLE_EQ(lx3SnowShift(0, 0.2, 0, 0), -44);  // latitude 0 counts as north
  EXPECT_EQ(lx3SnowShift(0, 0, 45, 4.4), -110);
  EXPECT_EQ(lx3SnowShift(0, 0, 45, -4.4), 110);
}

}  // namespace
}  // namespace ov::tile
