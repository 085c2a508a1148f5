// The parking pass's occupancy grid and sites: what each kind of ground marks, the free
// and access tests, the candidate sites beside shops and the rectangle of a polygon.
#include "world/tile/streets/parking/occupancy.h"

#include <gtest/gtest.h>

#include "world/tile/streets/street_test_util.h"
namespace ov::tile {
namespace {
using testutil::StreetWorld;

// Marks small worlds into an occupancy grid, then asks the grid and the site functions about
// points and rectangles whose answers can be worked out by hand. Roads, buildings and trees are
// added first, bare() turns them into the street state, and occupancy() takes its picture of that
// state, so later additions would not show in the grid. The helper's sites lie along the axes with
// the aisle already set, which the end accesses need. The last test fits rectangles to polygons
// and needs no world.
w3Site siteAt(double x, double z, double L, double D) {
  w3Site s;
  s.o = {x, z}, s.U = {1, 0}, s.V = {0, 1}, s.L = L, s.D = D, s.aisle = w3SiteAisle(D);
  return s;
}

TEST(ParkingOccupancy, EachKindOfGroundMarksItsCells) {
  StreetWorld w;
  w.road("residential", {{10, 100}, {246, 100}}, 8);
  w.bld("retail", StreetWorld::rect(50, 20, 70, 40));
  // The centre of the cell at 151.5, 60.5 is 1.58 m from the tree, inside its 2.2 m; the next one
  // at 152.5 is 2.55 m away and stays free.
  w.t.Trees.push_back({150, 60});
  auto st = w.bare();
  auto g = st->occupancy();
  ASSERT_TRUE(g);
  EXPECT_EQ(g->n, 256);
  const w3Rd& rd = *st->rds[0];
  // Repeats the sum in roadReach, so the test holds with or without a walk: 4 + 3.8 = 7.8 or 4 +
  // 1.2 = 5.2.
  const double r = rd.hw + (st->rds[0]->hasWalk(*st, 100) ? 3.8 : 1.2);
  struct Case {
    const char* what;
    double x, z;
    uint8_t want;
  } cases[] = {
      {"border band", 1.5, 50, kOccBlocked},   {"inside the band's edge", 3.5, 50, kOccFree},
      {"far border band", 253.5, 50, kOccBlocked}, {"outside the grid", -1, 50, kOccBlocked},
      {"road corridor", 120.5, 100.5 + r - 1, kOccRoad}, {"past the corridor", 120.5, 100.5 + r + 0.6, kOccFree},
      {"building", 60.5, 30.5, kOccBuilding},  {"building margin", 49.5, 30.5, kOccBuilding},
      {"past the margin", 48.5, 30.5, kOccFree}, {"tree", 151.5, 60.5, kOccTree},
      {"past the tree", 152.5, 60.5, kOccFree},
  };
  for (const auto& c : cases) EXPECT_EQ(g->at(c.x, c.z), c.want) << c.what;
  // A claimed site blocks its ground and a 1.5 m margin; clearing trees touches only trees.
  w3Site s = siteAt(140, 55, 20, 10);
  // Clearing comes first, because mark would turn the tree's cells into blocked ones that unmark
  // leaves alone.
  st->unmark(*g, s);
  EXPECT_EQ(g->at(151.5, 60.5), kOccFree);
  st->mark(*g, s);
  EXPECT_EQ(g->at(139, 56), kOccBlocked);
  // The claim starts at 140 - 1.5 = 138.5: the cell centred on 139.5 is inside it, the one on
  // 137.5 outside.
  EXPECT_EQ(g->at(137.5, 56), kOccFree);

  StreetWorld huge;
  auto big = huge.bare();
  big->size = 5000;  // too large for a grid: no off-street parking at all
  EXPECT_FALSE(big->occupancy());
  big->size = NAN;
  EXPECT_FALSE(big->occupancy());
}

TEST(ParkingOccupancy, AccessRaysFindTheNearestRoad) {
  struct Case {
    const char* what;
    std::vector<std::pair<double, bool>> roads;  // z of a road along x, bridge
    std::vector<std::array<double, 4>> blds;
    bool endsOnly;
    bool ok;
    int acc;
    // Distance from the site to the road's edge: 100 - 4 - 70 = 26 on the far side, and 60 - (40 +
    // 4) = 16 for the road at 40.
    double len;
  } cases[] = {
      {"the far side reaches the road", {{100, false}}, {}, false, true, 3, 26},
      {"end accesses only find nothing", {{100, false}}, {}, true, false, 0, 0},
      {"a building beside the ray ends it", {{100, false}}, {{112, 80, 120, 90}}, false, false, 0, 0},
      {"a bridge is stepped over", {{85, true}, {100, false}}, {}, false, true, 3, 26},
      {"equal distances: the earlier access", {{100, false}, {30, false}}, {}, false, true, 2, 26},
      {"the nearer road wins", {{100, false}, {40, false}}, {}, false, true, 2, 16},
  };
  for (const auto& c : cases) {
    StreetWorld w;
    for (auto [z, br] : c.roads) w.road("service", {{10, z}, {246, z}}, 8, 0, br);
    for (auto b : c.blds) w.bld("house", StreetWorld::rect(b[0], b[1], b[2], b[3]));
    auto st = w.bare();
    auto g = st->occupancy();
    // The side rays leave from x = 110 and the end rays run along z = 65, parallel to the roads,
    // so the ends find nothing. A building from x = 112 is met by the probe at 113.2.
    w3Site s = siteAt(100, 60, 20, 10);
    EXPECT_TRUE(st->siteFree(*g, s)) << c.what;
    EXPECT_EQ(st->siteAccess(*g, s, c.endsOnly), c.ok) << c.what;
    // Without an access the road pointer stays null, and the checks below would read through it.
    if (!c.ok) continue;
    EXPECT_EQ(s.acc, c.acc) << c.what;
    EXPECT_NEAR(s.accLen, c.len, 1e-6) << c.what;
    EXPECT_TRUE(s.accRd && !s.accRd->l.brid) << c.what;
    EXPECT_EQ(s.accSide, s.accRd->project(s.at(s.L / 2, c.acc == 3 ? s.D : 0)).side >= 0 ? 1 : -1) << c.what;
  }
}

TEST(ParkingOccupancy, FreeGroundAndAisles) {
  StreetWorld w;
  w.road("service", {{10, 100}, {246, 100}}, 8);
  auto st = w.bare();
  auto g = st->occupancy();
  EXPECT_TRUE(st->siteFree(*g, siteAt(100, 60, 20, 10)));
  EXPECT_FALSE(st->siteFree(*g, siteAt(1, 60, 20, 10)));    // touches the border band
  // The site ends at z = 95, while the road's corridor starts at 94.8 without a walk and at 92.2
  // with one.
  EXPECT_FALSE(st->siteFree(*g, siteAt(100, 85, 20, 10)));  // on the road corridor
  // A NaN side is refused outright; otherwise the sampling loop would not run and the site would
  // pass as free.
  EXPECT_FALSE(st->siteFree(*g, siteAt(100, 60, NAN, 10)));
  struct Case {
    double D, aisle;
  } cases[] = {{13, 6.5}, {18.5, 9.25}, {20, 9.25}, {27.9, 9.25}, {28, 14}, {36, 18}};
  for (auto c : cases) EXPECT_DOUBLE_EQ(w3SiteAisle(c.D), c.aisle) << c.D;
  EXPECT_DOUBLE_EQ(st->siteBase(siteAt(100, 60, 20, 10)), 0.12);
}

TEST(ParkingOccupancy, CandidateSitesBesideShopsLargestFirst) {
  StreetWorld w;
  w.road("service", {{10, 128}, {246, 128}}, 8);
  w.bld("retail", StreetWorld::rect(100, 80, 140, 100));
  w.bld("house", StreetWorld::rect(40, 40, 60, 60));  // not a shop: no sites
  auto st = w.bare();
  auto g = st->occupancy();
  // The deeper size ends at 100 + 1.6 + 18.5 = 120.1, just short of the corridor, which starts at
  // 120.2 even with a walk.
  auto got = st->sites(*g, {{18, 13}, {30, 18.5}}, false);
  ASSERT_FALSE(got.empty());
  for (size_t i = 1; i < got.size(); i++) EXPECT_GE(got[i - 1]->L * got[i - 1]->D, got[i]->L * got[i]->D);
  // 30 × 18.5 = 555 m² goes before 18 × 13 = 234 m².
  EXPECT_EQ(got[0]->L, 30);
  for (const auto& s : got) {
    // Candidates are tested against one grid and none is claimed, so they may overlap; whoever
    // builds one has to test the rest again.
    EXPECT_TRUE(st->siteFree(*g, *s));
    EXPECT_TRUE(s->accRd);
  }
}

TEST(ParkingOccupancy, RectangleOfAPolygon) {
  struct Case {
    const char* what;
    std::vector<wl2P> poly;
    bool ok;
    double L, D;
  } cases[] = {
      {"60 × 40", {{0, 0}, {60, 0}, {60, 40}, {0, 40}}, true, 60, 40},
      {"clockwise", {{0, 0}, {0, 40}, {60, 40}, {60, 0}}, true, 60, 40},
      {"all on one line", {{0, 0}, {6, 0}, {3, 0}}, true, 6, 0},
      {"longest edge under 5 m", {{0, 0}, {4, 0}, {4, 2}}, false, 0, 0},
      {"one point", {{1, 1}}, false, 0, 0},
      {"NaN", {{0, 0}, {NAN, 0}, {0, 9}}, false, 0, 0},
  };
  for (const auto& c : cases) {
    w3Site s;
    EXPECT_EQ(w3RectOf(c.poly, s), c.ok) << c.what;
    if (!c.ok) continue;
    EXPECT_NEAR(s.L, c.L, 1e-9) << c.what;
    EXPECT_NEAR(s.D, c.D, 1e-9) << c.what;
    // Every point lies inside the rectangle.
    for (auto p : c.poly) {
      // The inverse of w3Site::at; it works on any fitted frame, whichever edge was longest and
      // whichever way the outline winds.
      const double u = (p[0] - s.o[0]) * s.U[0] + (p[1] - s.o[1]) * s.U[1];
      const double v = (p[0] - s.o[0]) * s.V[0] + (p[1] - s.o[1]) * s.V[1];
      EXPECT_TRUE(u > -1e-9 && u < s.L + 1e-9 && v > -1e-9 && v < s.D + 1e-9) << c.what;
    }
  }
}

}  // namespace
}  // namespace ov::tile
