// Which tile builds a building: the one whose square holds the footprint's centroid,
// each square holding its west and north edges, so that of two neighbours given the same
// building (at positions a tile edge apart) exactly one holds it.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "world/tile/kit/footprints.h"

namespace ov::tile {
namespace {

wtTileIn tileOf(double units) {
  wtTileIn t;
  t.Units = units;
  return t;
}

wtPts box(double x0, double z0, double x1, double z1) { return {{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}}; }

TEST(HoldsFootprint, TheCentroidDecidesOnHalfOpenSquares) {
  const wtTileIn t = tileOf(1024);
  struct Case {
    const char* what;
    wtPts pts;
    bool held;
  } cases[] = {
      {"inside", box(100, 100, 148, 140), true},
      {"crossing the east edge, centroid inside", box(1000, 500, 1040, 540), true},
      {"centroid on the west edge", box(-24, 500, 24, 540), true},
      {"centroid on the north edge", box(500, -24, 540, 24), true},
      {"centroid on the east edge", box(1000, 500, 1048, 540), false},
      {"centroid on the south edge", box(500, 1000, 540, 1048), false},
      {"crossing the west edge, centroid outside", box(-30, 500, 10, 540), false},
      {"wholly in the neighbour", box(1200, 500, 1248, 540), false},
      // A square with a thin arm past the edge drawn with many points: the points' mean
      // lies outside the square, the area's centroid inside.
      {"an arm of many points past the edge",
       {{700, 0}, {1100, 0}, {1200, 0}, {1300, 0}, {1300, 4}, {1200, 4}, {1100, 4}, {1000, 4}, {1000, 300}, {700, 300}},
       true},
      {"clockwise, centroid inside", {{100, 140}, {148, 140}, {148, 100}, {100, 100}}, true},
      {"no area: the points' mean", {{1010, 10}, {1030, 10}, {1040, 10}}, false},
      {"a point that is no number", {{100, 100}, {NAN, 100}, {140, 140}}, false},
      {"far off every tile", box(1e12, 0, 1e12 + 40, 40), false},
      {"no points", {}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(wtHoldsFootprint(t, c.pts), c.held) << c.what;
}

// A position as the Hub writes it: a decimal of thousandths of a unit, read back.
double hubDecimal(int64_t millis) {
  const int64_t a = millis < 0 ? -millis : millis;
  return std::stod((millis < 0 ? "-" : "") + std::to_string(a / 1000) + "." + std::to_string(1000 + a % 1000).substr(1));
}

TEST(HoldsFootprint, ExactlyOneOfTwoNeighboursHoldsEachBuilding) {
  // The same footprints written for two neighbours, east-west and north-south, in
  // thousandths of a unit a tile edge apart, with centroids around the shared edge and on it.
  const int64_t U = 1024;
  const wtTileIn t = tileOf(double(U));
  int shared = 0;
  for (int64_t i = 0; i <= 400; ++i) {
    const int64_t c = (U - 3) * 1000 + 15 * i;  // on the edge at i = 200
    const int64_t w = 3000 + 370 * (i % 11), h = 5000 + 210 * (i % 7), skew = i % 16 == 0 ? 0 : 13 * (i % 5);
    const std::array<std::array<int64_t, 2>, 4> q{{{c - w, 300000}, {c + w, 300000 + skew}, {c + w + skew, 300000 + h}, {c - w, 300000 + h}}};
    wtPts mine, theirs, below, above;
    for (const auto& p : q) {
      mine.push_back({hubDecimal(p[0]), hubDecimal(p[1])});
      theirs.push_back({hubDecimal(p[0] - U * 1000), hubDecimal(p[1])});
      below.push_back({hubDecimal(p[1]), hubDecimal(p[0])});
      above.push_back({hubDecimal(p[1]), hubDecimal(p[0] - U * 1000)});
    }
    const bool here = wtHoldsFootprint(t, mine), there = wtHoldsFootprint(t, theirs);
    EXPECT_NE(here, there) << "east-west, centroid near " << double(c) / 1000;
    EXPECT_NE(wtHoldsFootprint(t, below), wtHoldsFootprint(t, above)) << "north-south, centroid near " << double(c) / 1000;
    shared += here;
  }
  EXPECT_GT(shared, 0);
  EXPECT_LT(shared, 401);
  // Slanted footprints whose centroid lies on the shared edge exactly, found where
  // centroids worked out in each tile's own floating-point frame both fall inside: the
  // east tile holds them, the west one does not.
  const std::array<std::array<int64_t, 4>, 5> onEdge{{{15881, 3340, 299646, 665},
                                                      {20343, 10054, 887192, 793},
                                                      {10677, 9161, 472747, -797},
                                                      {9249, 14292, 269140, -858},
                                                      {4201, 17908, 365279, -71}}};
  for (const auto& [w, h, z0, dx] : onEdge) {
    const int64_t c = U * 1000;
    const std::array<std::array<int64_t, 2>, 4> q{{{c - w + dx, z0}, {c + w - dx, z0}, {c + w + dx, z0 + h}, {c - w - dx, z0 + h}}};
    wtPts west, east;
    for (const auto& p : q) {
      west.push_back({hubDecimal(p[0]), hubDecimal(p[1])});
      east.push_back({hubDecimal(p[0] - U * 1000), hubDecimal(p[1])});
    }
    EXPECT_FALSE(wtHoldsFootprint(t, west)) << "the west tile, footprint " << w << " " << h << " " << dx;
    EXPECT_TRUE(wtHoldsFootprint(t, east)) << "the east tile, footprint " << w << " " << h << " " << dx;
  }
}

TEST(HoldsFootprint, MarkHeldSetsBuildingsAndParts) {
  wtTileIn t = tileOf(1024);
  t.Bld.resize(2), t.Bp.resize(1);
  t.Bld[0].Pts = box(10, 10, 50, 50);
  t.Bld[1].Pts = box(1030, 10, 1050, 50);
  t.Bp[0].Pts = box(-60, 10, -20, 50);
  wtMarkHeld(t);
  EXPECT_TRUE(t.Bld[0].Held);
  EXPECT_FALSE(t.Bld[1].Held);
  EXPECT_FALSE(t.Bp[0].Held);
}

}  // namespace
}  // namespace ov::tile
