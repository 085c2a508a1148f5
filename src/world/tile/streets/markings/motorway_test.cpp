// Motorway model and paint: resampling, gores, opposite carriageways, clearance, the
// lanes test, gore marks and paint, delineators and rumble spans.
#include <gtest/gtest.h>

#include <cmath>

#include "world/tile/streets/markings/lane_plans.h"
#include "world/tile/streets/markings/motorway_model.h"
#include "world/tile/streets/markings/motorway_paint.h"
#include "world/tile/streets/street_test_util.h"
namespace ov::tile {
namespace {
using testutil::StreetWorld;

wtRoadIn hwyRec(const std::string& kind, wtPts pts, double w, int64_t lanes, bool oneWay = true) {
  wtRoadIn r;
  r.Kind = kind, r.Pts = std::move(pts), r.Width = w, r.Lanes = lanes, r.OneWay = oneWay;
  // Heights must match the points in number, or hw3PlanOf skips the road.
  r.Y.assign(r.Pts.size(), 0);
  return r;
}
wtTileIn d3() {
  wtTileIn t;
  t.V = 2, t.Detail = 3, t.DetailSet = true;
  return t;
}

TEST(MotorwayModel, PlanResamplesAndSkipsBadRoads) {
  auto t = d3();
  // Only the first road should survive: the second is wider than 60 and the third is not a
  // motorway kind.
  t.Roads = {hwyRec("motorway", {{0, 0}, {5, 0}, {9, 0}, {9, 0}}, 16, 3), hwyRec("motorway", {{0, 10}, {50, 10}}, 60.5, 3),
             hwyRec("primary", {{0, 20}, {50, 20}}, 10, 2)};
  auto bad = hwyRec("motorway", {{0, 30}, {50, 30}}, 16, 3);
  // One height short of its points, so this road must be rejected as well.
  bad.Y.pop_back();
  t.Roads.push_back(bad);
  auto plan = hw3PlanOf(&t, 1);
  ASSERT_TRUE(plan);
  ASSERT_EQ(plan->lns.size(), 1u);
  const auto& ln = *plan->lns[0];
  ASSERT_EQ(ln.p.size(), 6u);  // 5 m → 3 pieces, 4 m → 2, the repeated point dropped
  EXPECT_NEAR(ln.s[1], 5.0 / 3, 1e-12);
  EXPECT_NEAR(ln.s[4], 7, 1e-12);
  EXPECT_EQ(ln.L, 9);
  EXPECT_NEAR(ln.y[0], 0.05 + 0.002 * 16, 1e-12);
  EXPECT_EQ(ln.hw, 8);

  // A motorway road that is rejected still yields a plan, only an empty one, unlike the null
  // result for detail 2 or a null tile.
  auto only = d3();
  only.Roads = {hwyRec("motorway", {{0, 10}, {50, 10}}, 60.5, 3)};
  plan = hw3PlanOf(&only, 1);
  ASSERT_TRUE(plan);
  EXPECT_TRUE(plan->lns.empty() && plan->gores.empty());
  only.Detail = 2;
  EXPECT_FALSE(hw3PlanOf(&only, 1));
  EXPECT_FALSE(hw3PlanOf(nullptr, 1));
  // A line whose 2 m walk passes the dense cap is left out.
  auto huge = d3();
  // A walk of 1e9 m in 2 m steps would need about 500 million points.
  huge.Roads = {hwyRec("motorway", {{0, 0}, {1e9, 0}}, 16, 3)};
  EXPECT_TRUE(hw3PlanOf(&huge, 1)->lns.empty());

  auto kept = hw3PlanOf(&t, 1);
  auto& l = *kept->lns[0];
  auto pr = l.proj(4, 2);
  EXPECT_NEAR(pr.s, 4, 1e-12);
  EXPECT_NEAR(pr.signedOff, 2, 1e-12);  // +z is right of travel along +x
  EXPECT_NEAR(l.proj(4, -2).signedOff, -2, 1e-12);
  auto o = l.off(3, -1);
  EXPECT_NEAR(o[1], -1, 1e-12);
}

// A one-way main carriageway along +x and a ramp that leaves it to the right.
wtTileIn exitTile(double rampLen = 200, bool mainOneWay = true) {
  // The ramp starts 3 m right of the main centre line, inside its 8.49 m half-width, so it
  // attaches there. Its offset grows as 3 + s²/400 and reaches 12.44, the two half-widths
  // together, near s = 61, where the pavements part.
  auto t = d3();
  auto main = hwyRec("motorway", {{0, 100}, {500, 100}}, 16.98, 3, mainOneWay);
  wtPts ramp;
  for (double s = 0; s <= rampLen + 1e-9; s += 10) ramp.push_back({150 + s, 100 + 3 + s * s / 400});
  auto r = hwyRec("motorway_link", ramp, 7.9, 1);
  t.Roads = {main, r};
  return wl3LaneTile(t);
}

TEST(MotorwayModel, GoresOfRampsAndWhereNoneForm) {
  auto t = exitTile();
  auto plan = hw3PlanOf(&t, 1);
  ASSERT_EQ(plan->gores.size(), 1u);
  const auto& g = plan->gores[0];
  EXPECT_TRUE(g.diverge);
  EXPECT_EQ(g.side, 1);
  EXPECT_EQ(g.sJ, 0);
  // The far lane edge crosses first, then the near one clears, then the pavements separate, so the
  // stations can only rise on a diverge.
  EXPECT_LT(g.sJ, g.sOut);
  EXPECT_LE(g.sOut, g.s0);
  EXPECT_LE(g.s0, g.s1);
  // The ramp begins at x = 150 and the main line at x = 0, so the joint projects to station 150.
  EXPECT_NEAR(g.mJ, 150, 1e-9);
  EXPECT_GT(g.m1, g.mOut);

  // The ramp is about 19.93 m long, just under the 20 m a gore needs.
  auto shortRamp = d3();
  shortRamp.Roads = {hwyRec("motorway", {{0, 100}, {500, 100}}, 16.98, 3),
                     hwyRec("motorway_link", {{150, 103}, {169.9, 104}}, 7.9, 1)};
  EXPECT_TRUE(hw3PlanOf(&shortRamp, 1)->gores.empty());
  // A two-way main line is not accepted as a gore's main road.
  auto twoWay = exitTile(200, false);
  EXPECT_TRUE(hw3PlanOf(&twoWay, 1)->gores.empty());
}

TEST(MotorwayModel, OppositeClearanceAndLanesTest) {
  auto t = d3();
  // 10 m between the pavement edges; travel east on z 100, west on z 127 (its left is +z side... )
  auto east = hwyRec("motorway", {{0, 100}, {300, 100}}, 17, 3);
  auto west = hwyRec("motorway", {{300, 127}, {0, 127}}, 17, 3);
  t.Roads = {east, west};
  auto plan = hw3PlanOf(&t, 1);
  // Eastbound: right of travel is +z, so the westbound one lies on its right: no opposite.
  EXPECT_FALSE(hw3Opposite(plan->lns, *plan->lns[0], 150).found);
  // With the lines swapped each carriageway has the other on its left, which hw3Opposite requires.
  t.Roads = {hwyRec("motorway", {{0, 127}, {300, 127}}, 17, 3), hwyRec("motorway", {{300, 100}, {0, 100}}, 17, 3)};
  plan = hw3PlanOf(&t, 1);
  auto op = hw3Opposite(plan->lns, *plan->lns[0], 150);
  ASSERT_TRUE(op.found);
  EXPECT_NEAR(op.gap, 10, 1e-9);
  // The facing pavement edges are at 127 − 8.5 = 118.5 and 100 + 8.5 = 108.5, so the middle is
  // 113.5.
  EXPECT_NEAR(op.mid[1], 113.5, 1e-9);

  t.HMin = 0;
  double lift = 0.05 + 0.002 * 17;
  // The deck point is 1 m from the centre line and so over the pavement; the road surface lies at
  // the lift, 0.084, which leaves 2.916.
  EXPECT_NEAR(hw3UnderClear(t, {{150, 128}}, {3}, 1), 3 - lift, 1e-9);
  // At z 140 the deck is 13 m from the nearer centre line, beyond the 8.5 m half-width.
  EXPECT_TRUE(std::isinf(hw3UnderClear(t, {{150, 140}}, {3}, 1)));
  // Motorways that are bridges themselves do not count as lying below a deck.
  t.Roads[0].Bridge = t.Roads[1].Bridge = 1;
  EXPECT_TRUE(std::isinf(hw3UnderClear(t, {{150, 128}}, {3}, 1)));
  t.Roads[0].Bridge = t.Roads[1].Bridge = 0;

  auto c = wl3LaneTile(t);
  auto test = hw3LanesTest(c, 1);
  auto cPlan = hw3PlanOf(&c, 1);
  const auto& ln = *cPlan->lns[0];
  double inLanes = ln.rightExtent() - 0.1, inShoulder = ln.rightExtent() + 0.5;
  EXPECT_TRUE(test({{150, 127 + inLanes}, {160, 127 + inLanes}}));
  EXPECT_FALSE(test({{150, 127 + inShoulder}, {160, 127 + inShoulder}}));
  // This line lies on the centre line but projects to stations up to 0.005, inside the 0.01 margin
  // at the end, so it does not count as in the lanes.
  EXPECT_FALSE(test({{-5, 127}, {0.005, 127}}));
  EXPECT_TRUE(test({{150, 90}, {150, 140}}));
  // Without motorway roads there is no plan, and the returned function answers false.
  EXPECT_FALSE(hw3LanesTest(d3(), 1)({{0, 0}, {10, 0}}));
}

TEST(MotorwayPaint, GoreMarksPaintAndDelineators) {
  StreetWorld w;
  w.t = exitTile();
  w.t.Units = 256, w.t.N = 2, w.t.Z = 15;
  // idx must equal the road's place in t.Roads, because the gore code pairs street roads with plan
  // lines by that index.
  auto mkLine = [](const wtRoadIn& r, int64_t idx) {
    wl2Line l;
    for (auto& p : r.Pts) l.p.push_back({p[0], p[1]});
    l.w = r.Width, l.idx = idx, l.y.assign(l.p.size(), 0);
    l.minX = l.maxX = l.p[0][0], l.minZ = l.maxZ = l.p[0][1];
    for (auto& p : l.p) {
      l.minX = std::min(l.minX, p[0]), l.maxX = std::max(l.maxX, p[0]);
      l.minZ = std::min(l.minZ, p[1]), l.maxZ = std::max(l.maxZ, p[1]);
    }
    return l;
  };
  w.lines = {mkLine(w.t.Roads[0], 0), mkLine(w.t.Roads[1], 1)};
  auto& st = w.run();
  ASSERT_TRUE(st.hwy);
  ASSERT_EQ(st.hwy->gores.size(), 1u);
  const auto& g = st.hwy->gores[0];
  EXPECT_EQ(w.counter("gores"), 1);
  EXPECT_EQ(w.counter("hwy dotted lines"), 1);
  EXPECT_GE(w.counter("gore chevrons"), 1);
  const w3Rd* main = nullptr;
  const w3Rd* ramp = nullptr;
  for (auto& r : st.rds) (r->i == 0 ? main : ramp) = r.get();
  ASSERT_TRUE(main && ramp);
  ASSERT_FALSE(main->edgeEx[1].empty());  // the junction rules add their own spans first
  EXPECT_EQ(main->edgeEx[1].back(), (w3Span{std::min(g.mOut, g.m0), std::max(g.mOut, g.m0)}));
  // The ramp leaves to the right, so its near edge is the left one, index 0, and the joint is at
  // station 0.
  EXPECT_EQ(ramp->edgeEx[0].back(), (w3Span{0, g.s1}));
  EXPECT_EQ(ramp->lineEx.back(), (w3Span{0, g.sOut}));
  // Motorway right side every 80 m from 40 (inside the tile), ramp both sides from 15.
  EXPECT_GT(w.counter("delineators"), 0);
  ASSERT_NE(w.node("street3"), nullptr);

  auto spans = w3HwyRumbleSpans(st, *main, 6, main->length - 6);
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_NEAR(spans[0][1], std::min(g.mOut, g.m1) - 2, 1e-9);
  EXPECT_NEAR(spans[1][0], std::max(g.mOut, g.m1) + 2, 1e-9);
  // The gore belongs to the main line, so the ramp's own span stays whole.
  EXPECT_EQ(w3HwyRumbleSpans(st, *ramp, 6, 100).size(), 1u);
}

TEST(MotorwayPaint, DelineatorStationsAndRumbleCuts) {
  // A 300 m one-way motorway well inside the tile gets posts at 40, 120, 200 and 280.
  StreetWorld w;
  w.t.Units = 400;
  auto st = w.bare();
  // Posts must stand at least 1 m inside the tile; at 400 all three lines fit with room to spare.
  st->size = 400;
  auto plan = std::make_shared<hw3Plan>();
  auto ln = std::make_unique<hw3Ln>();
  ln->kind = "motorway", ln->hw = 8, ln->oneWay = true, ln->i = 99;
  for (double s = 0; s <= 300; s += 2) ln->p.push_back({50 + s, 200}), ln->s.push_back(s), ln->y.push_back(0);
  ln->L = 300;
  // Both copies have to be taken before ln is moved into the plan below.
  auto link = std::make_unique<hw3Ln>(*ln);
  link->kind = "motorway_link", link->i = 98;
  // 51 points at 2 m spacing make a ramp of 100 m.
  link->p.resize(51), link->s.resize(51), link->y.resize(51);
  for (auto& p : link->p) p[1] = 100;
  link->L = 100;
  auto bridge = std::make_unique<hw3Ln>(*ln);
  // A bridge gets no posts, so this third line must add nothing to the count.
  bridge->brid = true;
  for (auto& p : bridge->p) p[1] = 300;
  plan->lns.push_back(std::move(ln));
  plan->lns.push_back(std::move(link));
  plan->lns.push_back(std::move(bridge));
  st->hwy = plan;
  w3HwyDelineators(*st, {});
  // The motorway gives 4 posts; the ramp gives stations 15, 45 and 75 on both sides, which makes
  // 6.
  EXPECT_EQ(w.counter("delineators"), 4 + 6);

  // Rumble spans of a 500 m road with a right-hand exit gore from 200 to 260.
  hw3Gore g;
  g.m = plan->lns[0].get(), g.r = plan->lns[1].get(), g.side = 1, g.mOut = 200, g.m1 = 260;
  plan->gores = {g};
  w3Rd rd;
  rd.i = 99;
  auto spans = w3HwyRumbleSpans(*st, rd, 6, 494);
  EXPECT_EQ(spans, (std::vector<w3Span>{{6, 198}, {262, 494}}));
  // A gore on the left does not touch the right-hand rumble strip.
  plan->gores[0].side = -1;
  EXPECT_EQ(w3HwyRumbleSpans(*st, rd, 6, 494).size(), 1u);
  // The cut now starts at 10 − 2 = 8, leaving only 2 m after station 6, so the first piece is
  // dropped.
  plan->gores[0].side = 1, plan->gores[0].mOut = 10;
  EXPECT_EQ(w3HwyRumbleSpans(*st, rd, 6, 494), (std::vector<w3Span>{{262, 494}}));
}

}  // namespace
}  // namespace ov::tile
