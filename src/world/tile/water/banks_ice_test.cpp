// Bank fishing spots, ferry routes and lake ice.
#include <gtest/gtest.h>

#include <string>

#include "world/tile/kit/mesh_inspect.h"
#include "world/tile/water/life.h"
#include "world/tile/water/stages.h"
#include "world/tile/water/water_test_util.h"
namespace ov::tile {
namespace {

using testutil::rampTile;

// The tests share a small ramp tile with one lake, whose inputs each test changes before calling
// run. run prepares the water first and hands it to the life step together with the tile and the
// ground. The results are then read back as xml lines, counters and mesh nodes. The latitude test
// needs none of this and calls its function directly.
struct lifeTile : testutil::lifeOut {
  rampTile rt;
  lifeTile() { rt.t.Z = 15, rt.t.Y = 12000; }
  void run() {
    auto w = rt.prep();
    lifeOut::run(rt.t, rt.g, w.get());
  }
};
// A straight road along z, 8 m wide, so its edge lies 4 m from the given x.
wtRoadIn road(double x) {
  wtRoadIn r;
  r.Width = 8, r.Pts = {{x, 0}, {x, 128}};
  r.Y = {0, 0};
  return r;
}

TEST(WaterIce, LatitudeOfTheCentreRow) {
  wtTileIn t;
  struct Case {
    int64_t z, y;
    double lat;
  };
  // Zoom 0 must answer like zoom 15, and zoom 64 is held to 30. Rows 12696 and 12697 fall on
  // either side of the 37.5 degree limit.
  for (const Case c : {Case{15, 12000, 43.3212}, {15, 13000, 34.8093}, {0, 12000, 43.3212}, {64, 0, 85.0511},
                       {15, 12696, 37.5054}, {15, 12697, 37.4967}}) {
    t.Z = c.z, t.Y = c.y;
    EXPECT_NEAR(wa3TileLat(t), c.lat, 1e-4) << c.z << " " << c.y;
  }
}

TEST(WaterIce, NorthernLakesGetIceInWholeAndQuarterCells) {
  struct Case {
    int64_t row;
    std::string kind;
    double x1;
    int64_t quads;
  };
  // Deep cells from x 66 on are whole quads (31 × 64); the shore cells at 64..66 keep their
  // quarter cells from x 65 on (8 each).
  for (const Case c : {Case{12696, "lake", 300, 31 * 64 + 64 * 8}, {12697, "lake", 300, -1},
                       {12000, "reservoir", 300, 31 * 64 + 64 * 8}, {12000, "river", 300, -1},
                       {12000, "lake", 20000, -1}}) {
    lifeTile l;
    l.rt.t.Y = c.row;
    l.rt.t.WaterL[0].K = c.kind;
    l.rt.t.WaterL[0].Pts = testutil::rectPts(64, -50, c.x1, 300);
    l.run();
    EXPECT_EQ(l.stat("iceQuads"), c.quads) << c.row << " " << c.kind << " " << c.x1;
    EXPECT_EQ(l.lines("lakeIce").size(), c.quads > 0 ? 1u : 0u);
    const wl2Node* ice = testutil::nodeNamed(l.out, "ovwWaterIce");
    EXPECT_EQ(ice != nullptr, c.quads > 0);
    if (!ice) continue;
    EXPECT_TRUE(ice->isStatic);
    EXPECT_FALSE(ice->shadows);
    EXPECT_EQ(ice->spec, "0.6 1 0");
    EXPECT_EQ(ice->clip, 2500);
    // The lake level of 100 plus the 0.07 lift of the sheet.
    for (const auto& p : ice->mesh->P) EXPECT_FLOAT_EQ(p[1], 100.07f);
  }
}

TEST(WaterIce, FerryRoutesAreWrittenWhole) {
  // The route with a single point is dropped. The far point shows that routes are not cut at the
  // tile's edge, and -3.04 rounds to -3.0.
  lifeTile l;
  wa3Line a, one;
  a.ID = 3, a.Nm = "A & B", a.Dur = 12.5, a.Car = 1, a.P = {{200, 150}, {250, 150}, {1e6, -3.04}};
  one.P = {{1, 1}};
  l.rt.t.WX->Ferry = {one, a};
  l.run();
  EXPECT_EQ(l.lines("ferry"), std::vector<std::string>{"  <ferry id=\"3\" name=\"A &amp; B\" dur=\"12.5\" car=\"1\" "
                                                       "p=\"200.0,150.0 250.0,150.0 1000000.0,-3.0\"/>"});
  EXPECT_EQ(l.stat("ferries"), 1);
}

TEST(WaterBanks, SpotsNeedARoadWithinEightyMetresOfTheirEdge) {
  struct Case {
    double roadX;
    size_t spots;
  };
  // The spot is at x 63 and the reach is 80 m plus the 4 m half width. A road at -20.5 is 83.5 m
  // away and counts; one at -22.5 is 85.5 m away and does not.
  for (const Case c : {Case{40, 1}, {-20.5, 1}, {-22.5, 0}, {-1000, 0}}) {
    lifeTile l;
    l.rt.t.Roads = {road(c.roadX)};
    l.run();
    const auto s = l.lines("fishSpot");
    ASSERT_EQ(s.size(), c.spots) << c.roadX;
    // The first 21 characters end after x, and the rest starts at z, which leaves the ground
    // height out of the comparison.
    if (!s.empty()) EXPECT_EQ(s[0].substr(0, 21) + s[0].substr(s[0].find(" z=")), "  <fishSpot x=\"63.00\" z=\"6.00\" yaw=\"1.571\" bank=\"1\"/>");
  }
}

// The water stands at 100, so a bank must rise at least 0.05 and at most 1.5 above it.
TEST(WaterBanks, NoSpotOnHighOrLowBanks) {
  // Ground at the spot is what the shaping leaves of 101 (a low bank); 1.6 m up has none.
  for (auto [h, spots] : {std::pair{101.0, 1u}, {101.6, 0u}, {100.02, 0u}}) {
    lifeTile l;
    l.rt.g = testutil::flatGrid(h, 65, 2);
    l.rt.t.Roads = {road(40)};
    l.run();
    EXPECT_EQ(l.lines("fishSpot").size(), spots) << h;
  }
}

}  // namespace
}  // namespace ov::tile
