#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "world/tile/streets/parking/grid_in.h"
namespace ov::tile {
namespace {
using Poly = std::vector<std::array<double, 2>>;

struct Walk {
  std::vector<std::array<double, 2>> pts;
  std::array<double, 2> f{};
};
Walk walkOf(const Poly& q, double a, double b, double m, size_t stopAfter = SIZE_MAX) {
  Walk w;
  gridIn(
      q,
      [&](double x, double z, std::array<double, 2> f) {
        w.pts.push_back({x, z});
        w.f = f;
        return w.pts.size() < stopAfter;
      },
      a, b, m);
  return w;
}

TEST(GridIn, RowsAlongTheLongestEdge) {
  struct C {
    const char* what;
    Poly q;
    double a, b, m;
    size_t stopAfter, points;
  } cases[] = {
      {"40 m square, 7 by 8, margin 4", {{0, 0}, {40, 0}, {40, 40}, {0, 40}}, 7, 8, 4, SIZE_MAX, 25},
      {"the walk ends when visit says so", {{0, 0}, {40, 0}, {40, 40}, {0, 40}}, 7, 8, 4, 12, 12},
      {"too narrow for the margin", {{0, 0}, {40, 0}, {40, 6}, {0, 6}}, 7, 8, 4, SIZE_MAX, 0},
      {"two points", {{0, 0}, {40, 0}}, 7, 8, 4, SIZE_MAX, 0},
      {"all points at one place", {{5, 5}, {5, 5}, {5, 5}}, 7, 8, 0, SIZE_MAX, 0},
      {"over 40000 grid points", {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}, 2, 2, 0, SIZE_MAX, 0},
      {"a sliver with a tiny step", {{0, 0}, {1e6, 0}, {0, 0}}, 1e-3, 8, 0, SIZE_MAX, 0},
      {"zero step", {{0, 0}, {40, 0}, {40, 40}, {0, 40}}, 0, 8, 4, SIZE_MAX, 0},
      {"a point that is not a number", {{0, 0}, {40, 0}, {std::nan(""), 40}, {0, 40}}, 7, 8, 4, SIZE_MAX, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(walkOf(c.q, c.a, c.b, c.m, c.stopAfter).pts.size(), c.points);
  }
}

TEST(GridIn, PointsKeepTheMarginFromAConcaveOutline) {
  // An L: the corner notch must get no points within 3 m of its edges.
  const Poly L{{0, 0}, {60, 0}, {60, 20}, {20, 20}, {20, 60}, {0, 60}};
  const Walk w = walkOf(L, 2, 2, 3);
  ASSERT_FALSE(w.pts.empty());
  for (const auto& p : w.pts) {
    const bool inArm = (p[0] >= 3 && p[0] <= 57 && p[1] >= 3 && p[1] <= 17) ||
                       (p[0] >= 3 && p[0] <= 17 && p[1] >= 3 && p[1] <= 57);
    EXPECT_TRUE(inArm) << p[0] << " " << p[1];
  }
  // The longest edges are the two 60 m ones; the first (along +x) sets the rows.
  EXPECT_DOUBLE_EQ(w.f[0], 0);
  EXPECT_DOUBLE_EQ(w.f[1], 1);
  EXPECT_DOUBLE_EQ(w.pts[0][0], 3);
  EXPECT_DOUBLE_EQ(w.pts[0][1], 3);
  EXPECT_DOUBLE_EQ(w.pts[1][0], 5);  // along first, then the next row
}

TEST(GridIn, RowsTurnWithATiltedLongestEdge) {
  // A 30 × 10 rectangle turned 30 degrees: every point lies on the turned grid.
  const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
  auto at = [&](double u, double v) { return std::array<double, 2>{100 + u * c - v * s, 50 + u * s + v * c}; };
  const Poly q{at(0, 0), at(30, 0), at(30, 10), at(0, 10)};
  const Walk w = walkOf(q, 5, 4, 1);
  // 6 along × 3 rows, less those of the outer ring that rounding puts a hair inside the margin.
  EXPECT_GE(w.pts.size(), 4u);
  EXPECT_LE(w.pts.size(), 18u);
  EXPECT_NEAR(w.f[0], -s, 1e-12);
  EXPECT_NEAR(w.f[1], c, 1e-12);
  for (const auto& p : w.pts) {
    const double u = (p[0] - 100) * c + (p[1] - 50) * s, v = -(p[0] - 100) * s + (p[1] - 50) * c;
    EXPECT_NEAR(std::remainder(u - 1, 5), 0, 1e-9);
    EXPECT_NEAR(std::remainder(v - 1, 4), 0, 1e-9);
  }
}

}  // namespace
}  // namespace ov::tile
