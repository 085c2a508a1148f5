/*
 * Checks docks, fire escapes and dumpsters on small tiles put together by hand. Each test that
 * needs a street world fills it with roads and buildings first and then calls bare() for the
 * state, since the state is made from what the tile holds. The shape tests call the edge, dock and
 * fire escape functions directly and judge them by vertex counts and extents. The selection tests
 * run the whole streetFx pass and read its counters and XML lines.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "world/tile/streets/furniture/street_extras.h"
#include "world/tile/streets/furniture/street_nodes.h"
#include "world/tile/streets/street_test_util.h"
namespace ov::tile {
namespace {
using testutil::StreetWorld;

// Puts the tile at a place of the world (zoom 15).
void placeAt(wtTileIn& t, double lon, double lat) {
  // Web Mercator tile numbering with 2^Z tiles to a side, X growing east and Y growing south. At
  // zoom 15, longitude −87.6 gives 92.4 / 360 × 32768, so X is 8410. The region tests behind the
  // fire escapes depend on this position.
  const double n = std::ldexp(1.0, int(t.Z));
  t.X = int64_t(std::floor((lon + 180) / 360 * n));
  t.Y = int64_t(std::floor((1 - std::asinh(std::tan(lat * M_PI / 180)) / M_PI) / 2 * n));
}

// The first two cases are the same wall walked in opposite directions, so one of them needs its
// normal flipped. The closing edge checks that the index after the last wraps to 0.
TEST(BuildingExtras, EdgeRecordsFaceOut) {
  struct C {
    const char* what;
    std::vector<wl2P> poly;
    size_t i;
    double L;
    wl2P n, m;
  } cases[] = {
      {"counter-clockwise", {{0, 0}, {10, 0}, {10, 6}, {0, 6}}, 0, 10, {0, -1}, {5, 0}},
      {"clockwise", {{0, 0}, {0, 6}, {10, 6}, {10, 0}}, 3, 10, {0, -1}, {5, 0}},
      {"closing edge", {{0, 0}, {10, 0}, {10, 6}, {0, 6}}, 3, 6, {-1, 0}, {0, 3}},
      {"repeated vertex: all zero", {{0, 0}, {10, 0}, {10, 0}, {0, 6}}, 1, 0, {0, 0}, {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const w3Edge e = w3EdgeOut(c.poly, c.i);
    EXPECT_DOUBLE_EQ(e.L, c.L);
    EXPECT_DOUBLE_EQ(e.n[0], c.n[0]);
    EXPECT_DOUBLE_EQ(e.n[1], c.n[1]);
    EXPECT_DOUBLE_EQ(e.m[0], c.m[0]);
    EXPECT_DOUBLE_EQ(e.m[1], c.m[1]);
  }
}

// A dock door's plinth is the only part in the static mesh: 16 vertices each.
constexpr size_t kPlinthVerts = 16;

// The door count is the whole part of (length − 6) / 4.5, capped at 8: 24 m gives exactly 4. A 19
// m wall fails the 20 m minimum before any doors are counted.
TEST(BuildingExtras, LoadingDoorsOnTheLongestClearWall) {
  struct C {
    const char* what;
    double len, deep;
    bool blockSouth;  // a shed 5 m off the south wall
    size_t doors;
    double wallZ;  // the wall the doors stand on
  } cases[] = {
      {"19 m wall: none", 19, 15, false, 0, 0},
      {"20 m wall: 3 doors", 20, 15, false, 3, 100},
      {"24 m wall: 4 doors", 24, 15, false, 4, 100},
      {"60 m wall: 8 doors", 60, 30, false, 8, 100},
      {"yard blocked: the other long wall", 60, 30, true, 8, 130},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StreetWorld w;
    w.bld("warehouse", StreetWorld::rect(60, 100, 60 + c.len, 100 + c.deep));
    // The south yard is tested at (90, 88), only 2 from this shed, so that wall is refused. Both
    // long walls have the same length; without the shed the first one found wins.
    if (c.blockSouth) w.bld("shed", StreetWorld::rect(80, 90, 90, 95));
    auto st = w.bare();
    auto& s = w3PoleNode(*st);
    auto& d = w3FitNode(*st);
    EXPECT_EQ(w3DockSide(*st, s, d, *st->bl[0]), c.doors > 0);
    // Counting the vertices of s gives the number of doors, because the other door parts go into
    // d.
    ASSERT_EQ(s.P.size(), c.doors * kPlinthVerts);
    if (c.doors == 0) continue;
    // The row is centred on the wall and the plinths stand out from it.
    float lo = 1e9f, hi = -1e9f;
    for (const auto& p : s.P) {
      lo = std::min(lo, p[0]), hi = std::max(hi, p[0]);
      // A door frame stands 0.04 off the wall and the plinth is 0.35 deep; the rest is room for
      // float rounding.
      EXPECT_LE(std::abs(p[2] - c.wallZ), 0.04 + 0.35 + 1e-4);
    }
    EXPECT_NEAR(lo - 60, 60 + c.len - hi, 1e-4);
    // Door centres are 4.5 apart and a plinth is 3.2 wide, so 8 doors span 7 × 4.5 + 3.2 = 34.7.
    EXPECT_NEAR(hi - lo, 4.5 * double(c.doors) - 4.5 + 3.2, 1e-4);
  }
}

// One floor of a fire escape: platform, six rails, three posts and the stair.
constexpr size_t kFloorVerts = 20 + 6 * 16 + 3 * 16 + 16;

// Floors come every 3.3 m, below the level count and at least 1.5 m under the top. With 5 levels
// and no usable height the top is taken as 16.5, which leaves room for all four.
TEST(BuildingExtras, FireEscapeFloors) {
  struct C {
    const char* what;
    int64_t levels;
    double height;
    size_t floors;
  } cases[] = {
      {"5 levels, 10 m: 3.3 and 6.6 m", 5, 10, 2},
      {"5 levels, no height: four", 5, 0, 4},
      {"5 levels, height not a number: four", 5, std::nan(""), 4},
      {"2 levels, 6.6 m: one", 2, 6.6, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StreetWorld w;
    w.road("residential", {{0, 80}, {256, 80}}, 8);
    w.bld("apartments", StreetWorld::rect(100, 100, 120, 110), 20, c.levels);
    auto st = w.bare();
    // in is a copy, so the height under test reaches only w3FireEscape, while the level count
    // comes from the state made before.
    wtBldIn in = w.t.Bld[0];
    in.Height = c.height;
    auto& d = w3FitNode(*st);
    EXPECT_EQ(w3FireEscape(*st, d, *st->bl[0], in), c.floors > 0);
    EXPECT_EQ(d.P.size(), c.floors * kFloorVerts);
    // On the back wall, away from the street to the south.
    for (const auto& p : d.P) EXPECT_GE(p[2], 110 - 1e-4);
    float top = 0;
    for (const auto& p : d.P) top = std::max(top, p[1]);
    // The upper rail runs 1.0 above the platform and is 0.04 thick, so half of that lies above its
    // axis. Two floors give 6.6 + 1.02 = 7.62.
    EXPECT_NEAR(top, 3.3 * double(c.floors) + 1.0 + 0.02, 1e-4);  // the upper rail's top face
  }
}

// Each refused case breaks one condition of w3BldFx and keeps the others, so a failure points at
// its rule. Year 0 stands for unknown and is accepted only for a shop whose Est is 0 too.
TEST(BuildingExtras, WhoGetsAFireEscape) {
  struct C {
    const char* what;
    double lon, lat;
    const char* kind;
    int64_t levels, yr, est;
    bool escape;
  } cases[] = {
      {"1920, 5 levels, Chicago", -87.6, 41.9, "apartments", 5, 1920, 0, true},
      {"built 1940", -87.6, 41.9, "apartments", 5, 1940, 0, false},
      {"built in year -5", -87.6, 41.9, "apartments", 5, -5, 0, false},
      {"2 levels", -87.6, 41.9, "apartments", 2, 1920, 0, false},
      {"8 levels", -87.6, 41.9, "apartments", 8, 1920, 0, false},
      {"2^62 levels", -87.6, 41.9, "apartments", int64_t(1) << 62, 1920, 0, false},
      {"shop of no known year", -87.6, 41.9, "retail", 4, 0, 0, true},
      {"shop of no known year with es", -87.6, 41.9, "retail", 4, 0, 3, false},
      {"sun belt", -80.2, 25.8, "apartments", 5, 1920, 0, false},
      {"Paris", 2.35, 48.86, "apartments", 5, 1920, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StreetWorld w;
    placeAt(w.t, c.lon, c.lat);
    w.road("residential", {{0, 80}, {256, 80}}, 8);
    // The footprint is 20 by 10, so its area of 200 lies between the limits of 120 and 3000 and
    // never decides a case.
    auto& b = w.bld(c.kind, StreetWorld::rect(100, 100, 120, 110), 16.5, c.levels);
    b.Yr = c.yr, b.Est = c.est;
    auto st = w.bare();
    st->streetFx();
    EXPECT_EQ(w.counter("fire escapes"), c.escape ? 1 : 0);
  }
}

// The area must be above 1200: 40 by 25 is 1000 and fails, 60 by 30 is 1800 and passes. The retail
// case is large enough, so only its kind rules it out.
TEST(BuildingExtras, DocksOnlyOnLargeWarehouses) {
  struct C {
    const char* kind;
    double len, deep;
    int64_t docks;
  } cases[] = {{"warehouse", 40, 25, 0}, {"warehouse", 60, 30, 1}, {"industrial", 60, 30, 1}, {"retail", 60, 30, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.len * c.deep));
    StreetWorld w;
    w.bld(c.kind, StreetWorld::rect(60, 100, 60 + c.len, 100 + c.deep), 9, 1);
    auto st = w.bare();
    st->streetFx();
    EXPECT_EQ(w.counter("loading docks"), c.docks);
  }
}

// The back wall is at z = 60 and the dumpster stands 2.2 behind it, at 62.20. It faces (0, −1),
// back to the wall, which is written as 3.142. The two houses added first make the shop index 2.
TEST(BuildingExtras, DumpsterLines) {
  struct C {
    const char* what;
    bool road;
    bool neighbour;  // a building just behind the shop
    std::string want;
  } cases[] = {
      {"behind the shop, facing its back wall", true, false,
       "  <bp k=\"dumpster\" v=\"2\" x=\"50.00\" y=\"0.00\" z=\"62.20\" ry=\"3.142\"/>"},
      {"no road: no back", false, false, ""},
      {"a building within 1 m", true, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StreetWorld w;
    if (c.road) w.road("residential", {{0, 20}, {256, 20}}, 8);
    w.bld("house", StreetWorld::rect(150, 150, 160, 160));
    w.bld("house", StreetWorld::rect(180, 150, 190, 160));
    w.bld("retail", StreetWorld::rect(40, 40, 60, 60));
    // The shed starts at z = 63, only 0.8 from the dumpster's place at 62.20, so the spot is
    // refused.
    if (c.neighbour) w.bld("shed", StreetWorld::rect(45, 63, 55, 70));
    auto st = w.bare();
    st->streetFx();
    std::vector<std::string> got;
    // xmlMore can hold lines from other parts of the pass, so only the bp lines are compared.
    for (const auto& l : w.out.xmlMore)
      if (l.find("<bp ") != std::string::npos) got.push_back(l);
    if (c.want.empty()) {
      EXPECT_TRUE(got.empty());
      EXPECT_EQ(w.counter("dumpsters"), 0);
      continue;
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], c.want);
    EXPECT_EQ(w.counter("dumpsters"), 1);
  }
}

TEST(BuildingExtras, HostileFootprints) {
  StreetWorld w;
  placeAt(w.t, -87.6, 41.9);
  w.road("residential", {{0, 20}, {256, 20}}, 8);
  w.bld("retail", {{40, 40}, {60, 40}});                                       // two points
  // Five points with one edge of length zero: the area is still 400 and the other walls are
  // usable, so this shop must get its fire escape in spite of the bad edge.
  w.bld("retail", {{40, 40}, {60, 40}, {60, 40}, {60, 60}, {40, 60}}, 12, 4);   // a repeated vertex
  w.bld("warehouse", {{100, 100}, {100, 100}, {100, 100}, {100, 100}}, 9, 1);  // no area
  // The year, area and region would all allow an escape here; the limit of 7 levels alone keeps
  // this building out.
  w.bld("apartments", StreetWorld::rect(100, 150, 120, 160), 100, int64_t(1) << 62).Yr = 1920;
  auto st = w.bare();
  st->streetFx();
  // A node may be absent when nothing was added to it, so each one is looked up before its points
  // are tested.
  for (const auto* n : {"street3s", "street3"})
    if (const wl2Node* node = w.node(n))
      for (const auto& p : node->mesh->P) EXPECT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]));
  EXPECT_EQ(w.counter("fire escapes"), 1);  // the repeated-vertex shop of no known year
}

}  // namespace
}  // namespace ov::tile
