// Barrier records of the motorway model: medians, embankment rails, sound walls,
// bridge rails, mapped barriers winning and the runs they are cut into.
#include "world/tile/streets/markings/motorway_barriers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ov::tile {
namespace {

wtRoadIn carriageway(const std::string& kind, wtPts pts, double w, int64_t lanes = 3, bool oneWay = true) {
  wtRoadIn r;
  r.Kind = kind, r.Pts = std::move(pts), r.Width = w, r.Lanes = lanes, r.OneWay = oneWay;
  r.Y.assign(r.Pts.size(), 0);
  return r;
}
wtTileIn tile() {
  wtTileIn t;
  t.V = 2, t.Detail = 3, t.DetailSet = true, t.Units = 1000;
  return t;
}
wtGround flat() {
  wtGround g;
  g.n = 2, g.cell = 1000, g.h = {0, 0, 0, 0};
  return g;
}
wtBldIn house(double x, double z) {
  wtBldIn b;
  b.Kind = "house";
  b.Pts = {{x, z}, {x + 10, z}, {x + 10, z + 8}, {x, z + 8}};
  return b;
}
std::vector<std::string> kinds(const std::vector<wl3BarIn>& v) {
  std::vector<std::string> k;
  for (auto& r : v) k.push_back(r.K);
  return k;
}
// An eastbound carriageway on z 300 and a westbound one `gap` metres away between the
// pavement edges, on the eastbound's left.
wtTileIn dual(double gap, double len = 300) {
  auto t = tile();
  t.Roads = {carriageway("motorway", {{100, 300}, {100 + len, 300}}, 17),
             carriageway("motorway", {{100 + len, 300 - 17 - gap}, {100, 300 - 17 - gap}}, 17)};
  return t;
}

TEST(MotorwayBarriers, MedianKindsByGapAndPlace) {
  auto g = flat();
  struct C {
    const char* what;
    double gap;
    bool town, house;
    std::vector<std::string> want;
  } cases[] = {
      {"6 m", 6, false, false, {"hw_jersey"}},
      {"15 m open", 15, false, false, {"hw_cable"}},
      {"15 m with a house 50 m off", 15, false, true, {"hw_jersey"}},
      {"15 m in town", 15, true, false, {"hw_jersey"}},
      {"30 m", 30, false, false, {}},
  };
  for (auto& c : cases) {
    auto t = dual(c.gap, 100);
    t.Roads[1].Town = c.town;
    if (c.house) t.Bld.push_back(house(145, 300 - 17 / 2.0 - c.gap / 2 - 50 - 8));
    auto made = hw3Barriers(t, &g, 1);
    std::vector<std::string> medians;
    for (auto& r : made)
      if (r.K == "hw_jersey" || r.K == "hw_cable") medians.push_back(r.K);
    EXPECT_EQ(medians, c.want) << c.what;
    for (auto& r : made) {
      EXPECT_TRUE(r.hw);
      if (r.K == "hw_jersey" || r.K == "hw_cable")
        for (auto& p : r.Pts) EXPECT_NEAR(p[1], 300 - 8.5 - c.gap / 2, 1e-6) << c.what;
    }
  }
  // A median lasting 18 m of stations (2 … 20) gives nothing; 20 m (2 … 22) gives one.
  for (auto [len, n] : {std::pair{20.5, 0}, std::pair{22.5, 1}}) {
    auto t = dual(6, len);
    EXPECT_EQ(int(hw3Barriers(t, &g, 1).size()), n) << len;
  }
  EXPECT_TRUE(hw3Barriers(dual(6), nullptr, 1).empty());
}

TEST(MotorwayBarriers, RunsEmbankmentsAndTheOppositeSide) {
  using R = std::vector<std::array<double, 2>>;
  EXPECT_EQ(hw3Runs({100}, 2, 30, 8, 16, 300), (R{{92, 108}}));
  EXPECT_EQ(hw3Runs({100, 102, 134, 136}, 2, 30, 8, 16, 300), (R{{92, 144}}));
  EXPECT_EQ(hw3Runs({100, 102, 135}, 2, 30, 8, 16, 300), (R{{92, 110}, {127, 143}}));
  EXPECT_EQ(hw3Runs({2}, 2, 30, 8, 16, 300), (R{}));  // 0 … 10 is too short
  EXPECT_EQ(hw3Runs({}, 2, 30, 8, 16, 300), (R{}));

  auto g = flat();
  // A lone carriageway raised 5 m over the middle 40 m: a rail on each side.
  auto t = tile();
  t.Roads = {carriageway("motorway", {{100, 300}, {200, 300}, {240, 300}, {400, 300}}, 17)};
  t.Roads[0].Y = {0, 5, 5, 0};
  auto made = hw3Barriers(t, &g, 1);
  EXPECT_EQ(kinds(made), (std::vector<std::string>{"guard_rail", "guard_rail"}));
  ASSERT_FALSE(made.empty());
  EXPECT_NEAR(made[0].Pts[0][1], 300 - 8.5 - 0.7, 1e-9);
  // With an opposite carriageway 25 m away the left side gets none; at 25.5 m it does.
  for (auto [gap, rails] : {std::pair{25.0, 2}, std::pair{25.5, 4}}) {
    auto d = dual(gap);
    d.Roads[0].Y = {5, 5}, d.Roads[1].Y = {5, 5};
    int n = 0;
    for (auto& r : hw3Barriers(d, &g, 1)) n += r.K == "guard_rail";
    EXPECT_EQ(n, rails) << gap;
  }
}

TEST(MotorwayBarriers, SoundWallsBesideHouses) {
  auto g = flat();
  auto t = tile();
  t.Roads = {carriageway("motorway", {{100, 300}, {500, 300}}, 16.98)};
  for (double x = 200; x < 320; x += 15) t.Bld.push_back(house(x, 300 + 8.49 + 12));   // right: 12 m off
  for (double x = 200; x < 320; x += 15) t.Bld.push_back(house(x, 300 - 8.49 - 20));  // left
  auto made = hw3Barriers(t, &g, 1);
  ASSERT_EQ(kinds(made), (std::vector<std::string>{"hw_sound"}));
  const auto& w = made[0];
  EXPECT_EQ(w.H, 4.5);
  double len = std::hypot(w.Pts.back()[0] - w.Pts.front()[0], w.Pts.back()[1] - w.Pts.front()[1]);
  EXPECT_GE(len, 50);
  // Houses 15 m from the lane edge: F = 15 − 3 (shoulder) − 3 = 9, so 5 m beyond the pavement.
  double mid = w.Pts[w.Pts.size() / 2][1] - 300;
  EXPECT_NEAR(mid, 8.49 + 5, 1e-6);
  EXPECT_NEAR(w.Pts.front()[1] - 300, 8.49 + 5, 1e-6);
  // Houses 4 m off the pavement: F = 7 − 3 − 3 = 1, so the wall stands 1.5 m beyond it.
  auto near = tile();
  near.Roads = t.Roads;
  for (double x = 200; x < 320; x += 15) near.Bld.push_back(house(x, 300 + 8.49 + 4));
  auto m2 = hw3Barriers(near, &g, 1);
  ASSERT_EQ(m2.size(), 1u);
  EXPECT_NEAR(m2[0].Pts[m2[0].Pts.size() / 2][1] - 300, 8.49 + 1.5, 1e-6);
}

TEST(MotorwayBarriers, BridgeRailsMappedBarriersAndTheTileCopy) {
  auto g = flat();
  auto t = tile();
  t.Roads = {carriageway("motorway", {{100, 300}, {500, 300}}, 17), carriageway("secondary", {{300, 260}, {300, 300}, {300, 340}}, 9, 2, false),
             carriageway("residential", {{300, 200}, {300, 260.5}}, 7, 2, false),
             carriageway("residential", {{300, 340.5}, {300, 360}}, 7, 2, false)};
  t.Roads[1].Bridge = 1;
  auto plan = hw3PlanOf(&t, 1);
  auto rails = hw3BridgeRails(t, *plan, 1);
  ASSERT_EQ(rails.size(), 4u);
  EXPECT_NEAR(rails[0].Pts.front()[1], 230.5, 1e-9);  // the last 30 m of the road ending at the bridge
  EXPECT_NEAR(rails[0].Pts.front()[0], 300 + 3.95, 1e-9);
  EXPECT_NEAR(rails[1].Pts.front()[0], 300 - 3.95, 1e-9);
  EXPECT_NEAR(rails[2].Pts.back()[1], 360, 1e-9);  // a 19.5 m road: its whole length
  EXPECT_NEAR(rails[2].Pts.front()[1], 340.5, 1e-9);

  // A mapped fence 2 m from a made rail cuts it; pieces of one point vanish.
  wl3BarIn fence;
  fence.K = "fence", fence.Pts = {{290, 220}, {310, 220}};
  wl3BarIn rail;
  rail.K = "guard_rail", rail.hw = true, rail.Pts = {{302, 200}, {302, 210}, {302, 220}, {302, 230}};
  auto cut = hw3NotMapped({rail}, {fence}, 1);
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0].Pts, (wtPts{{302, 200}, {302, 210}}));
  EXPECT_EQ(hw3NotMapped({rail}, {}, 1)[0].Pts.size(), 4u);

  t.Bar = {fence};
  auto c = wl3HwyBarTile(t, &g, 1);
  ASSERT_GT(c.Bar.size(), 1u);
  EXPECT_EQ(c.Bar[0].K, "fence");
  EXPECT_FALSE(c.Bar[0].hw);
  EXPECT_EQ(t.Bar.size(), 1u);
  auto none = tile();
  EXPECT_EQ(wl3HwyBarTile(none, &g, 1).Bar.size(), 0u);
}

TEST(MotorwayBarriers, BoxTestAgreesWithMeasuringEveryOutline) {
  auto t = tile();
  for (int i = 0; i < 300; i++) t.Bld.push_back(house(37.0 * (i % 20), 41.0 * (i / 20)));
  hw3Homes homes(t, 1);
  for (double x = 0; x < 800; x += 7)
    for (double z = 0; z < 700; z += 11) {
      double a = homes.dist({x, z}, 40), b = homes.distAll({x, z});
      EXPECT_EQ(a <= 40, b <= 40);
      if (b <= 40) EXPECT_EQ(a, b);
    }
}

}  // namespace
}  // namespace ov::tile
