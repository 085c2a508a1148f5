// Which tile builds a building: the one whose square holds the footprint's centroid,
// each square holding its west and north edges, so that of two neighbours given the same
// building (at positions a tile edge apart) exactly one holds it.
#include <gtest/gtest.h>

#include <cmath>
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

TEST(HoldsFootprint, ExactlyOneOfTwoNeighboursHoldsEachBuilding) {
  // The same footprints in the frames of two neighbours, east-west and north-south, as
  // the Hub writes them (decimals a tile edge apart), near and on the shared edge.
  const double U = 1024;
  const wtTileIn t = tileOf(U);
  int shared = 0;
  for (int i = 0; i < 400; ++i) {
    const double c = U - 3 + 0.015625 * i;  // centroids around the edge, on it among them
    const double w = 3 + 0.37 * (i % 11), h = 5 + 0.21 * (i % 7), skew = 0.013 * (i % 5);
    const wtPts mine{{c - w, 300}, {c + w, 300 + skew}, {c + w + skew, 300 + h}, {c - w, 300 + h}};
    wtPts theirs = mine, below = mine, above;
    for (auto& p : theirs) p[0] -= U;
    for (auto& p : below) std::swap(p[0], p[1]);
    above = below;
    for (auto& p : above) p[1] -= U;
    const bool here = wtHoldsFootprint(t, mine), there = wtHoldsFootprint(t, theirs);
    EXPECT_NE(here, there) << "east-west, centroid near " << c;
    EXPECT_NE(wtHoldsFootprint(t, below), wtHoldsFootprint(t, above)) << "north-south, centroid near " << c;
    shared += here;
  }
  EXPECT_GT(shared, 0);
  EXPECT_LT(shared, 400);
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
