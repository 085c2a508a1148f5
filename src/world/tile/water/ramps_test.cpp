// Boat ramps and ferry landings: the plan's widths, caps, edges and reaches, and the cut.
#include <gtest/gtest.h>

#include <cmath>

#include "world/tile/kit/ground.h"
#include "world/tile/water/life.h"
#include "world/tile/water/model.h"
#include "world/tile/water/stages.h"
#include "world/tile/water/water_test_util.h"
namespace ov::tile {
namespace {


using testutil::rampTile;
using testutil::rampLine;
wa3Line route(int64_t id, wtPts p) {
  wa3Line l;
  l.ID = id, l.P = std::move(p);
  return l;
}

TEST(WaterRamps, WidthsGiveHalfWidths) {
  for (auto [w, hw] : {std::pair{3.0, 2.4}, {0.0, 2.4}, {10.0, 5.0}, {20.0, 6.0}, {1e9, 6.0}}) {
    rampTile rt;
    rt.t.WX->Ramp = {rampLine(60, w)};
    auto m = rt.prep();
    ASSERT_EQ(m->ramps.size(), 1u) << w;
    EXPECT_DOUBLE_EQ(m->ramps[0].hw, hw) << w;
  }
}

TEST(WaterRamps, SlabMeetsTheShoreAndTheBank) {
  rampTile rt;
  rt.t.WX->Ramp = {rampLine(60)};
  auto m = rt.prep();
  ASSERT_EQ(m->ramps.size(), 1u);
  const wa3Ramp& r = m->ramps[0];
  EXPECT_EQ(r.kind, "ramp");
  EXPECT_NEAR(r.shore[0], 64, 0.01);
  EXPECT_DOUBLE_EQ(r.shore[1], 60);
  EXPECT_EQ(r.dir, (wtPt{1, 0}));
  EXPECT_DOUBLE_EQ(r.lvl, 100);
  EXPECT_DOUBLE_EQ(r.s1, 1.3 / 0.13);
  EXPECT_DOUBLE_EQ(r.s0, -7.5);  // 100 + 0.13 * 7.5 reaches the bank at 101 within 5 cm
  EXPECT_NEAR(r.land[0], 64 - 13.5, 0.01);
  // The strip joins the model's roads, so the carving leaves it alone.
  ASSERT_EQ(m->roads.size(), 1u);
  EXPECT_DOUBLE_EQ(m->roadHW[0], 2.4 + 1.5);
  EXPECT_NEAR(m->roads[0][0][0], 64 - 8.5, 0.01);
  EXPECT_NEAR(m->roads[0][1][0], 64 + 11, 0.01);
}

TEST(WaterRamps, LinesThatFindNoWaterOrAreMalformedAreDropped) {
  rampTile rt;
  rt.t.WX->Ramp = {rampLine(60, 3, {{10, 60}}),  // one point 54 m from the water
                   rampLine(60, 3, {}), rampLine(60, 3, {{0, 0}}), rampLine(60, 3, {{2, 2}, {3, 3}})};
  rt.t.WX->Ramp[1].P.clear();
  auto m = rt.prep();
  // The single point finds the lake by the ring search; the others find no room in the tile.
  ASSERT_EQ(m->ramps.size(), 1u);
  EXPECT_NEAR(m->ramps[0].shore[0], 64, 0.01);
}

TEST(WaterRamps, TheSeventhRampIsIgnoredAndDroppedLinesDoNotCount) {
  rampTile rt;
  rt.t.WX->Ramp.push_back(rampLine(60, 3, {{2, 2}, {3, 3}}));  // dropped: its slab leaves the tile
  for (int i = 0; i < 7; ++i) rt.t.WX->Ramp.push_back(rampLine(20 + 12 * i));
  auto m = rt.prep();
  ASSERT_EQ(m->ramps.size(), 6u);
  EXPECT_DOUBLE_EQ(m->ramps[5].shore[1], 80);
}

TEST(WaterRamps, ADirectionlessLineUsesTheNearestWaterAroundItsFirstPoint) {
  rampTile rt;
  wa3Line l = rampLine(60, 3, {{50, 60}, {50, 10}});
  l.A = 1;
  rt.t.WX->Ramp = {l};
  auto m = rt.prep();
  ASSERT_EQ(m->ramps.size(), 1u);
  EXPECT_EQ(m->ramps[0].dir, (wtPt{1, 0}));
  EXPECT_DOUBLE_EQ(m->ramps[0].shore[1], 60);
}

TEST(WaterRamps, FarBankCutsTheReach) {
  rampTile rt(64, 66.5);
  rt.t.WX->Ramp = {rampLine(60)};
  auto m = rt.prep();
  ASSERT_EQ(m->ramps.size(), 1u);
  EXPECT_DOUBLE_EQ(m->ramps[0].s1, 2);
}

TEST(WaterRamps, FerryRoutesLandWhileFewerThanTenSlabsExist) {
  struct Case {
    int ramps, oneEnded;
    size_t want;
  };
  // A lake 64..90 m with land beyond: a route across lands at both ends; one leaving the
  // tile lands at its first end only.
  for (const Case c : {Case{6, 3, 11}, Case{6, 4, 10}, Case{0, 0, 2}}) {
    rampTile rt(64, 90);
    for (int i = 0; i < c.ramps; ++i) rt.t.WX->Ramp.push_back(rampLine(22 + 8 * i));
    for (int i = 0; i < c.oneEnded; ++i) rt.t.WX->Ferry.push_back(route(i + 1, {{30, 74.0 + 6 * i}, {200, 74.0 + 6 * i}}));
    rt.t.WX->Ferry.push_back(route(9, {{30, 100}, {108, 100}}));
    auto m = rt.prep();
    ASSERT_EQ(m->ramps.size(), c.want) << c.ramps << " " << c.oneEnded;
    if (c.want % 10 == 0) continue;  // the crossing route added none
    const wa3Ramp& a = m->ramps[c.want - 2];
    const wa3Ramp& b = m->ramps[c.want - 1];
    EXPECT_EQ(a.kind, "ferry");
    EXPECT_EQ(a.id, 9);
    EXPECT_EQ(a.end, 0);
    EXPECT_EQ(b.end, 1);
    EXPECT_DOUBLE_EQ(a.hw, 4.5);
    EXPECT_NEAR(a.shore[0], 64, 0.01);
    EXPECT_NEAR(b.shore[0], 90, 0.01);
    EXPECT_EQ(b.dir, (wtPt{-1, 0}));
    EXPECT_DOUBLE_EQ(a.s1, 1.6 / 0.08);
    EXPECT_DOUBLE_EQ(a.s0, -12);
  }
}

TEST(WaterRamps, FerryEndsKeepTwentyMetresFromTheEdgeAndUseNearTerminals) {
  for (auto [x, want] : {std::pair{19.0, 0u}, {20.0, 1u}}) {
    rampTile rt;
    rt.t.WX->Ferry = {route(1, {{x, 60}, {200, 60}})};
    EXPECT_EQ(rt.prep()->ramps.size(), want) << x;
  }
  // A terminal within 180 m sets where the search starts and its direction.
  for (auto [tz, dirZ] : {std::pair{40.0, 0.6}, {-200.0, 0.0}}) {
    rampTile rt;
    rt.t.WX->Ferry = {route(1, {{40, 60}, {120, 100}})};
    wa3Pt tp;
    tp.U = 40, tp.V = tz;
    rt.t.WX->Term = {tp};
    auto m = rt.prep();
    ASSERT_EQ(m->ramps.size(), 1u) << tz;
    const double want = tz == 40 ? 60.0 / 100.0 : 40.0 / std::hypot(80.0, 40.0);
    EXPECT_NEAR(m->ramps[0].dir[1], want, 1e-12) << tz << " " << dirZ;
  }
}

TEST(WaterRamps, CutDigsTheStripAndNeverRaises) {
  rampTile rt;
  rt.t.WX->Ramp = {rampLine(60)};
  auto m = rt.prep();
  ASSERT_EQ(m->ramps.size(), 1u);
  const auto h = [&](int x, int z) { return rt.g.h[size_t((z / 2) * 65 + x / 2)]; };
  // Dry nodes: 15 cm under the slab, never below 5 cm above the water.
  EXPECT_NEAR(h(56, 60), 100 + 0.13 * 7.5 - 0.15, 1e-12);  // along −8: clamped to the slab's top
  EXPECT_NEAR(h(62, 60), 100 + 0.13 * 2 - 0.15, 1e-4);  // the shore lies a fraction of a mm out
  EXPECT_NEAR(h(62, 56), 100 + 0.13 * 2 - 0.15, 1e-4);  // 4 m across: inside hw + 1.5 cells
  EXPECT_NEAR(h(64, 60), 100.05, 1e-12);                  // the shore node is dry: 5 cm above the water
  EXPECT_DOUBLE_EQ(h(56, 52), 101);                         // 8 m across: outside
  EXPECT_DOUBLE_EQ(h(50, 60), 101);                         // above the slab's top by more than a cell
  // Wet nodes: down to the slab surface minus 15 cm or the carved bed, whichever is lower.
  EXPECT_LE(h(70, 60), 100 - 0.13 * 6 - 0.15 + 1e-4);
}

TEST(WaterRamps, NearestWaterSearchesRingsInSixteenDirections) {
  const auto water = [](double x, double) { return std::pair{x > 5 ? -(x - 5) : 5 - x, x > 5 ? 1.0 : kWaterNaN}; };
  const wa3Near n = wa3NearestWater(water, 60, 0, 0);
  EXPECT_TRUE(n.found);
  EXPECT_DOUBLE_EQ(n.r, 6);
  EXPECT_DOUBLE_EQ(n.dx, 1);
  EXPECT_FALSE(wa3NearestWater(water, 5, 0, 0).found);
  EXPECT_FALSE(wa3NearestWater(water, 60, -1e9, 0).found);
}

}  // namespace
}  // namespace ov::tile
