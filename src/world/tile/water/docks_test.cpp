// Docks and marinas: pier parts, bollards, pier-head spots, fingers and slips near
// marinas, generated marina piers and the pier spine.
#include <gtest/gtest.h>

#include <string>

#include "world/tile/kit/mesh_inspect.h"
#include "world/tile/water/life.h"
#include "world/tile/water/stages.h"
#include "world/tile/water/water_test_util.h"
namespace ov::tile {
namespace {

using testutil::rampTile;

struct dockRun : testutil::lifeOut {
  rampTile rt;
  explicit dockRun(double x1 = 300) : rt(64, x1) {}
  void run() {
    auto w = rt.prep();
    lifeOut::run(rt.t, rt.g, w.get());
  }
};
wa3Line pier(wtPts p, double w = 2) {
  wa3Line l;
  l.P = std::move(p), l.W = w;
  return l;
}
wa3Area marina(wtPts p) {
  wa3Area a;
  a.P = std::move(p);
  return a;
}

TEST(WaterDocks, ThirtyMetrePierWithoutMarina) {
  dockRun d;
  d.rt.t.WX->Dock = {pier({{80, 20}, {80, 50}})};
  d.run();
  EXPECT_EQ(d.stat("docks"), 1);
  EXPECT_EQ(d.stat("slips"), 0);
  EXPECT_EQ(d.lines("fishSpot"), std::vector<std::string>{"  <fishSpot x=\"80.00\" y=\"100.35\" z=\"49.20\" yaw=\"0.000\"/>"});
  EXPECT_EQ(d.lines("bp"), (std::vector<std::string>{
                               "  <bp k=\"bollard\" v=\"0\" x=\"79.30\" y=\"100.35\" z=\"24.00\" ry=\"-1.571\"/>",
                               "  <bp k=\"bollard\" v=\"0\" x=\"80.70\" y=\"100.35\" z=\"36.00\" ry=\"1.571\"/>",
                               "  <bp k=\"bollard\" v=\"0\" x=\"79.30\" y=\"100.35\" z=\"48.00\" ry=\"-1.571\"/>"}));
  // Deck, frame and six piles (at 1, 13 and 25 m on both sides), five quads each.
  EXPECT_EQ(testutil::nodeNamed(d.out, "wa3Solid")->mesh->Idx.size(), 8u * 5 * 6);
}

TEST(WaterDocks, MarinaWithinOneHundredFiftyMetresGivesFingersAndSlips) {
  for (auto [cx, slips] : {std::pair{220.0, 10}, {230.0, 0}}) {
    dockRun d;
    d.rt.t.WX->Dock = {pier({{80, 20}, {80, 50}})};
    d.rt.t.WX->Marina = {marina(testutil::rectPts(cx - 10, 25, cx + 10, 45))};
    d.run();
    EXPECT_EQ(d.stat("slips"), slips) << cx;
    EXPECT_EQ(d.stat("marinaDocks"), -1) << cx;  // the marina is outside the tile: none generated
    const auto s = d.lines("slip");
    ASSERT_EQ(s.size(), size_t(slips));
    if (!slips) continue;
    EXPECT_EQ(s[0], "  <slip x=\"85.00\" y=\"99.95\" z=\"28.50\" yaw=\"1.5708\"/>");
    EXPECT_EQ(s[1], "  <slip x=\"75.00\" y=\"99.95\" z=\"28.50\" yaw=\"-1.5708\"/>");
    EXPECT_EQ(s[9], "  <slip x=\"75.00\" y=\"99.95\" z=\"48.50\" yaw=\"-1.5708\"/>");
  }
}

TEST(WaterDocks, TheEleventhPierHeadHasNoFishingSpot) {
  dockRun d;
  for (int i = 0; i < 11; ++i) d.rt.t.WX->Dock.push_back(pier({{70, 5.0 + 10 * i}, {78, 5.0 + 10 * i}}));
  d.run();
  EXPECT_EQ(d.stat("docks"), 11);
  EXPECT_EQ(d.lines("fishSpot").size(), 10u);
  EXPECT_EQ(d.stat("fishSpots"), 10);
}

TEST(WaterDocks, SegmentsOverNoWaterOrOffTheTileAreSkipped) {
  dockRun d;
  d.rt.t.WX->Dock = {pier({{10, 10}, {20, 10}}), pier({{80, 127}, {80, 140}}), pier({{80, 20}}), pier({{60, 60}, {70, 60}})};
  d.run();
  EXPECT_EQ(d.stat("docks"), 1);  // the last: its first point is dry, its second has the level
  EXPECT_EQ(d.lines("fishSpot"), std::vector<std::string>{"  <fishSpot x=\"69.20\" y=\"100.35\" z=\"60.00\" yaw=\"1.571\"/>"});
}

TEST(WaterDocks, GeneratedMarinaPierNeedsFourteenMetresOfDeepWater) {
  for (auto [x1, want] : {std::pair{300.0, 1}, {76.0, -1}}) {
    dockRun d(x1);
    d.rt.t.WX->Marina = {marina(testutil::rectPts(30, 90, 50, 110))};
    d.run();
    EXPECT_EQ(d.stat("marinaDocks"), want) << x1;
    if (want < 0) continue;
    // From 1.5 m on the land side of the edge at 64.5 out to 58 m; its head 0.8 m back.
    EXPECT_EQ(d.lines("fishSpot"), std::vector<std::string>{"  <fishSpot x=\"121.70\" y=\"100.35\" z=\"100.00\" yaw=\"1.571\"/>"});
    EXPECT_GT(d.stat("slips"), 0);
  }
}

TEST(WaterDocks, AreaPierRunsAlongItsLongestDiagonal) {
  const auto sp = wa3Spine(testutil::rectPts(0, 0, 20, 4));
  EXPECT_EQ(sp[0], (wtPt{0, 0}));
  EXPECT_EQ(sp[1], (wtPt{20, 4}));
  const auto one = wa3Spine({{3, 4}});
  EXPECT_EQ(one[0], one[1]);
}

TEST(WaterDocks, CourtesyDockNeedsDeepWaterAlongItsStrip) {
  // A lake 5 m wide: the sample 5 m out lies on the far bank.
  dockRun d(69);
  d.rt.t.WX->Ramp = {testutil::rampLine(60)};
  d.run();
  EXPECT_EQ(d.stat("ramps"), 1);
  EXPECT_EQ(d.stat("courtesyDocks"), -1);
  EXPECT_EQ(d.lines("boatRamp")[0].find(" dock="), std::string::npos);
}

}  // namespace
}  // namespace ov::tile
