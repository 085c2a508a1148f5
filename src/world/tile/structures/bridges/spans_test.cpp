#include "world/tile/structures/bridges/spans.h"
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <string>
#include "world/tile/water/water_test_util.h"
namespace ov::tile {
namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(L3BridgeStyle, Table) {
  struct Case {
    bool water, big;
    const char* tag;
    double L, clear;
    const char* style;
  } cases[] = {
      {false, false, "suspension", 19.9, 10, "slab"},  // short spans are slabs whatever the tag
      {true, false, "suspension", 25, 10, "steel"},    // the tag counts only from 30 m
      {true, false, "", 60, 10, "truss"},
      {true, true, "", 60, 10, "steel"},
      {true, true, "", 35, 10, "girder"},
      {false, false, "", 35, 10, "girder"},
      {false, false, "arch", 100, 15, "deckarch"},
      {false, false, "arch", 100, 12, "arch"},
      {false, false, "beam", 40, 10, "girder"},
      {true, false, "beam", 40, 10, "steel"},
      {true, true, "girder", 39, 10, "girder"},
      {false, false, "cantilever", 60, 10, "truss"},
      {false, false, "simple-suspension", 200, 10, "susp"},
      {false, false, "cable-stayed", 250, 10, "stay"},
      {false, false, "Suspension", 200, 10, "girder"},  // tags are exact texts
  };
  for (const auto& c : cases)
    EXPECT_EQ(l3BridgeStyle(c.water, c.big, c.tag, c.L, c.clear), c.style) << c.tag << " " << c.L;
}

TEST(L3Bridge, Depth) {
  struct Case {
    const char* style;
    double L, clear, clrHwy, depth;
  } cases[] = {
      {"girder", 36, 20, kInf, 2.35},
      {"girder", 36, 1.5, kInf, 1.2},
      {"slab", 15, 0.5, kInf, 0.8},     // a slab ignores the clearance
      {"girder", 36, 20, 6.2, 1.2},     // motorway below
      {"slab", 15, 20, 5.5, 0.9},       // the limit never goes below 0.9, even deepening a slab
      {"girder", 36, 20, 0, 2.35},      // no limit at zero
      {"girder", 36, 20, -3, 2.35},
      {"steel", 88, 20, kInf, 3.4},     // 0.4 + min(3, 4)
      {"truss", 60, 20, kInf, 1.0},
      {"susp", 200, 40, kInf, 1.4},
      {"girder", 10, 20, kInf, 1.55},   // base never below 1.2
  };
  for (const auto& c : cases) {
    l3Bridge b;
    b.style = c.style, b.L = c.L, b.clear = c.clear, b.clrHwy = c.clrHwy;
    EXPECT_NEAR(b.depth(), c.depth, 1e-9) << c.style << " " << c.L << " " << c.clrHwy;
  }
  l3Bridge b;
  for (auto [L, h] : {std::pair{30.0, 5.5}, {72.0, 8.0}, {200.0, 9.0}}) {
    b.L = L;
    EXPECT_DOUBLE_EQ(b.trussH(), h);
  }
}

wtRoadIn spRoad(wtPts p, std::vector<double> y, double w = 8, int64_t br = 1) {
  wtRoadIn r;
  r.Kind = "primary", r.Name = "Old Bridge", r.Width = w, r.Lanes = 2, r.Pts = std::move(p), r.Y = std::move(y);
  r.Bridge = br;
  return r;
}

TEST(L3Bridges, LineStationsAndClearance) {
  wtTileIn t = testutil::waterTile();
  t.HMin = 90;
  t.Roads = {spRoad({{10, 20}, {30, 20}, {50, 20}}, {100, 101, 100})};
  t.BrH = {12};
  wtGround g = testutil::flatGrid(0);
  auto spans = l3Bridges(t, g, nullptr, 1.0);
  ASSERT_EQ(spans.size(), 1u);
  const auto& b = spans[0];
  EXPECT_EQ(b.cl.size(), 21u);  // 2 m steps, the last point kept
  EXPECT_DOUBLE_EQ(b.L, 40);
  EXPECT_DOUBLE_EQ(b.s[5], 10);
  EXPECT_NEAR(b.top[0], 10 + 0.05 + 0.016, 1e-9);
  EXPECT_NEAR(b.top[10], 11 + 0.066, 1e-9);
  EXPECT_NEAR(b.clear, 10.4 + 0.066, 1e-9);  // the lowest deck of the middle 60 %, at 8 and 32 m
  EXPECT_FALSE(b.water);
  EXPECT_EQ(b.wlvl, kInf);
  EXPECT_EQ(b.towerH, 12);
  EXPECT_EQ(b.style, "girder");
  EXPECT_EQ(b.clrHwy, kInf);
  // Station query: clamped, y-free direction.
  auto [p0, d0] = b.at(-5);
  EXPECT_DOUBLE_EQ(p0[0], 10);
  auto [p1, d1] = b.at(45);
  EXPECT_DOUBLE_EQ(p1[0], 50);
  EXPECT_EQ(d1[1], 0);
  auto [pm, dm] = b.at(5);
  EXPECT_NEAR(pm[0], 15, 1e-12);
  EXPECT_NEAR(pm[1], b.top[0] + 0.25, 1e-9);
  EXPECT_DOUBLE_EQ(dm[0], 1);
}

TEST(L3Bridges, ShortRoadKeepsEndsAndNoClearance) {
  wtTileIn t = testutil::waterTile();
  t.Roads = {spRoad({{10, 20}, {11.5, 20}}, {5, 5})};
  wtGround g = testutil::flatGrid(0);
  auto spans = l3Bridges(t, g, nullptr, 1.0);
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].cl.size(), 2u);
  EXPECT_EQ(spans[0].clear, kInf);
  EXPECT_EQ(spans[0].style, "slab");
}

TEST(L3Bridges, RoadsBelowAddOnePairPerPoint) {
  wtTileIn t = testutil::waterTile();
  t.Roads = {spRoad({{0, 20}, {40, 20}}, {10, 10}), spRoad({{20, 0}, {20, 60}}, {0, 0}, 4, 0)};
  wtGround g = testutil::flatGrid(0);
  auto spans = l3Bridges(t, g, nullptr, 1.0);
  ASSERT_EQ(spans.size(), 1u);
  // Points at 18, 20 and 22 m lie within 0.5 + 2 m of the road's line.
  ASSERT_EQ(spans[0].under.size(), 3u);
  EXPECT_EQ(spans[0].under[0], (std::array<double, 2>{18, 2}));
  EXPECT_EQ(spans[0].under[2], (std::array<double, 2>{22, 2}));
}

// Spans over the lake: the road's kind and lanes decide what a long span becomes, and
// a short span of a big road stays a girder.
TEST(L3Bridges, OverWater) {
  struct Case {
    const char* kind;
    int64_t lanes;
    double x0, x1;
    const char* style;
  } cases[] = {
      {"primary", 2, 70, 130, "truss"},
      {"trunk", 2, 70, 130, "steel"},
      {"trunk", 2, 80, 115, "girder"},
      {"trunk_link", 2, 70, 130, "truss"},  // only the kind itself is big
      {"primary", 4, 70, 130, "steel"},
      {"primary", 2, 80, 115, "steel"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.x1 - c.x0));
    testutil::rampTile rt;
    rt.t.Roads = {spRoad({{c.x0, 60}, {c.x1, 60}}, {110, 110})};
    rt.t.Roads[0].Kind = c.kind, rt.t.Roads[0].Lanes = c.lanes;
    auto w = rt.prep();
    ASSERT_TRUE(w);
    auto spans = l3Bridges(rt.t, rt.g, w.get(), 1.0);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_TRUE(spans[0].water);
    EXPECT_DOUBLE_EQ(spans[0].wlvl, 100);
    EXPECT_NEAR(spans[0].clear, 110.066 - 100.5, 1e-9);  // the floor is raised to the level + 0.5
    EXPECT_DOUBLE_EQ(spans[0].L, c.x1 - c.x0);
    EXPECT_EQ(spans[0].style, c.style);
  }
}

TEST(L3Bridges, BadRecordsYieldNoSpan) {
  const double nan = std::nan("");
  struct Case {
    const char* what;
    wtRoadIn r;
  } cases[] = {
      {"one point", spRoad({{1, 1}}, {1})},
      {"heights short", spRoad({{1, 1}, {9, 1}}, {1})},
      {"width 0", spRoad({{1, 1}, {9, 1}}, {1, 1}, 0)},
      {"width 60.1", spRoad({{1, 1}, {9, 1}}, {1, 1}, 60.1)},
      {"width NaN", spRoad({{1, 1}, {9, 1}}, {1, 1}, nan)},
      {"coincident", spRoad({{1, 1}, {1, 1}}, {1, 1})},
      {"NaN point", spRoad({{1, 1}, {nan, 1}}, {1, 1})},
      {"NaN height", spRoad({{1, 1}, {9, 1}}, {1, nan})},
      {"too long to sample", spRoad({{0, 0}, {1e9, 0}}, {1, 1})},
      {"not a bridge", spRoad({{1, 1}, {9, 1}}, {1, 1}, 8, 0)},
  };
  wtGround g = testutil::flatGrid(0);
  for (auto& c : cases) {
    wtTileIn t = testutil::waterTile();
    t.Roads = {c.r};
    t.BrH = {nan};
    EXPECT_TRUE(l3Bridges(t, g, nullptr, 1.0).empty()) << c.what;
  }
  wtTileIn t = testutil::waterTile();
  t.Roads = {spRoad({{1, 1}, {9, 1}}, {1, 1}, 60)};
  t.Roads[0].BrS = std::string(1 << 20, 'x');
  t.BrH = {1e308};
  auto spans = l3Bridges(t, g, nullptr, 1.0);
  ASSERT_EQ(spans.size(), 1u);  // 60 m wide still qualifies; an odd tag keeps the default
  EXPECT_EQ(spans[0].style, "slab");
}

}  // namespace
}  // namespace ov::tile
