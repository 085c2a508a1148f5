// Road corridors: which roads get one, the nearest segment, the end test, the push
// and its ring search, the corner test, and the segment spans of the corridor grid.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "world/tile/streets/road_fit.h"
namespace ov::tile {
namespace {

wtRoadIn rfRoad(const std::string& kind, wtPts pts, double w) {
  wtRoadIn r;
  r.Kind = kind, r.Pts = std::move(pts), r.Width = w;
  return r;
}

TEST(RoadFit, CorridorsOfUsableRoads) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  wtTileIn t;
  t.HMin = 100;
  t.Roads = {rfRoad("residential", {{0, 0}, {10, 0}}, 8), rfRoad("service", {{0, 5}, {10, 5}}, 4),
             rfRoad("primary", {{0, 0}, {10, 0}}, 0),     rfRoad("primary", {{0, 0}, {10, 0}}, 60.5),
             rfRoad("primary", {{0, 0}, {10, 0}}, nan),   rfRoad("primary", {{0, 0}}, 8),
             rfRoad("footway", {{0, 0}, {4, 3}}, 2)};
  t.Roads[0].Y = {101, 102};
  t.Roads[6].Bridge = 1;
  auto cs = w3FitRoads(t, 2);
  ASSERT_EQ(cs.size(), 3u);
  EXPECT_EQ(cs[0].p[1][0], 20);
  EXPECT_EQ(cs[0].y, (std::vector<double>{1, 2}));
  EXPECT_EQ(cs[0].hw, 4);
  EXPECT_TRUE(cs[0].building && !cs[0].svc);
  EXPECT_TRUE(cs[1].svc && !cs[1].building && cs[1].y.empty());
  EXPECT_TRUE(cs[2].brid && !cs[2].building);
  EXPECT_EQ(cs[2].length(), 10);
  EXPECT_EQ(cs[2].hi[1], 6);
}

TEST(RoadFit, NearPastEndPushAndCorner) {
  wtTileIn t;
  t.Roads = {rfRoad("residential", {{0, 0}, {100, 0}}, 8)};
  auto cs = w3FitRoads(t, 1);
  const auto& c = cs[0];
  struct N {
    double r, x, z;
    bool within;
    double d;
  } nears[] = {{10, 50, 3, true, 3}, {10, 50, -12, false, 12}, {2, 50, 3, false, 3}, {10, 105, 0, true, 5}};
  for (auto& n : nears) {
    auto got = c.near(n.r, n.x, n.z);
    EXPECT_EQ(got.within, n.within) << n.x << "," << n.z;
    if (n.r > 2 && std::fabs(n.z) < n.r) EXPECT_NEAR(got.d, n.d, 1e-12);
  }
  EXPECT_FALSE(c.near(10, std::nan(""), 0).within);
  EXPECT_TRUE(w3FitPastEnd(c, -1, 3));
  EXPECT_TRUE(w3FitPastEnd(c, 101, 3));
  EXPECT_FALSE(w3FitPastEnd(c, 50, 3));

  // Pushed out to half width + clearance + 0.01 on the side it stood.
  auto [ok, q] = w3FitPush(cs, false, 2, {50, 1});
  EXPECT_TRUE(ok);
  EXPECT_NEAR(q[1], 6.01, 1e-12);
  EXPECT_EQ(q[0], 50);
  // Beyond the end the road does not push, unless almost on its centre line.
  EXPECT_EQ(w3FitPush(cs, false, 2, {103, 3}).second[1], 3);
  EXPECT_NE(w3FitPush(cs, false, 2, {100.5, 0.3}).second[1], 0.3);
  // A point that is clear stays put.
  EXPECT_EQ(w3FitOut(cs, false, 2, {50, 20}).second[1], 20);

  // Between two roads 10 m apart no spot is 6 m clear of both: the ring search finds
  // one beside them, the building-only push gives up.
  wtTileIn two;
  two.Roads = {rfRoad("residential", {{0, 0}, {100, 0}}, 8), rfRoad("residential", {{0, 10}, {100, 10}}, 8)};
  auto both = w3FitRoads(two, 1);
  auto out = w3FitOut(both, false, 2, {50, 5});
  EXPECT_TRUE(out.first);
  EXPECT_TRUE(out.second[1] <= -6 || out.second[1] >= 16) << out.second[1];
  EXPECT_FALSE(w3FitOut(both, true, 2, {50, 5}).first);

  EXPECT_TRUE(w3FitAtCorner(both, {50, 5}));
  EXPECT_FALSE(w3FitAtCorner(cs, {50, 5}));
}

// The grid's cells give each corridor with the segments that can be near a point of the
// cell: near() over them must give exactly what near() over the whole line gives, for
// radii up to half width plus margin (the boundary included), wide corridors and queries
// reaching past the margin (every corridor, every segment).
TEST(RoadFit, GridSpansGiveTheWholeLinesNearest) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> at(0, 300), turn(-0.8, 0.8), wd(2, 14);
  wtTileIn t;
  for (int i = 0; i < 60; i++) {
    double x = at(rng), z = at(rng), a = 6.283 * at(rng) / 300;
    wtPts pts;
    for (int k = 0; k < 2 + i % 14; k++, a += turn(rng)) pts.push_back({x, z}), x += 6 * std::cos(a), z += 6 * std::sin(a);
    t.Roads.push_back(rfRoad("residential", pts, wd(rng)));
  }
  t.Roads.push_back(rfRoad("primary", {{-50, 150}, {350, 150}, {150, -50}, {150, 350}}, 10));  // a wide one
  const auto cs = w3FitRoads(t, 1);
  const w3FitGrid g(cs, 5.5);
  std::uniform_real_distribution<double> q(-20, 320), reach(0, 5.5);
  std::vector<w3FitCand> cand;
  std::vector<uint32_t> ids;
  int64_t checked = 0, within = 0, spans = 0;
  for (int n = 0; n < 20000; n++) {
    const double x = q(rng), z = q(rng), r = n % 5 == 0 ? 5.5 : n % 7 == 0 ? 6 : reach(rng);
    g.at(x, z, r, cand);
    g.at(x, z, r, ids);
    ASSERT_EQ(cand.size(), ids.size());
    for (size_t k = 0; k < cand.size(); k++) {
      ASSERT_EQ(cand[k].i, ids[k]);
      const w3FitRd& c = cs[cand[k].i];
      spans += cand[k].from > 0 || cand[k].to + 1 < c.p.size();
      for (double rad : {c.hw + r, c.hw + 0.5 * r}) {
        const auto whole = c.near(rad, x, z), part = c.near(rad, x, z, cand[k].from, cand[k].to);
        ASSERT_EQ(whole.within, part.within) << x << "," << z << " road " << cand[k].i;
        checked++;
        if (!whole.within) continue;
        within++;
        EXPECT_EQ(whole.i, part.i);
        EXPECT_EQ(whole.d, part.d);
        EXPECT_EQ(whole.t, part.t);
        EXPECT_EQ(whole.u, part.u);
      }
    }
  }
  EXPECT_GT(within, 1000);
  EXPECT_GT(spans, 1000);  // the spans do leave segments out
  EXPECT_GT(checked, within);
}

}  // namespace
}  // namespace ov::tile
