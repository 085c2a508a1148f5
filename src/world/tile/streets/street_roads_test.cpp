// Street roads: stations, edges, heights and the placing queries on small roads.
#include <gtest/gtest.h>

#include <cmath>

#include "world/tile/streets/street_test_util.h"
namespace ov::tile {
namespace {
using testutil::StreetWorld;

TEST(StreetRoads, StraightRoadStationsEdgesAndEnds) {
  StreetWorld w;
  w.road("residential", {{0, 0}, {10, 0}}, 4);
  auto r = w3NewRd(w.t, w.lines[0], w.g);
  ASSERT_EQ(r->s.size(), 4u);
  const double want[] = {0, 10.0 / 3, 20.0 / 3, 10};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(r->s[i], want[i], 1e-12);
    EXPECT_NEAR(r->L[i][1], -2, 1e-12);
    EXPECT_NEAR(r->R[i][1], 2, 1e-12);
  }
  EXPECT_EQ(r->length, r->s.back());
  EXPECT_EQ(r->endOut[0], (wl2P{-1, 0}));
  EXPECT_EQ(r->endOut[1], (wl2P{1, 0}));

  struct P {
    wl2P p;
    double s, dist, side;
  } proj[] = {{{5, 1}, 5, 1, 1}, {{5, -1}, 5, 1, -1}, {{12, 0}, 10, 2, 1}, {{5, 0}, 5, 0, 1}};
  for (auto& c : proj) {
    auto got = r->project(c.p);
    EXPECT_NEAR(got.s, c.s, 1e-12) << c.p[0] << "," << c.p[1];
    EXPECT_NEAR(got.dist, c.dist, 1e-12);
    EXPECT_EQ(got.side, c.side);
    // With a limit: the same numbers when nearer than it, else none.
    for (double limit : {c.dist + 0.5, c.dist, c.dist - 0.5}) {
      const auto in = r->project(c.p, limit);
      if (got.dist < limit) {
        EXPECT_EQ(in.s, got.s);
        EXPECT_EQ(in.dist, got.dist);
        EXPECT_EQ(in.side, got.side);
      } else {
        EXPECT_EQ(in.dist, INFINITY) << c.p[0] << "," << c.p[1] << " limit " << limit;
      }
    }
  }
  struct S {
    double s;
    int64_t i;
    double f;
  } segs[] = {{0, 0, 0}, {-3, 0, 0}, {10, 2, 1}, {25, 2, 1}, {5, 1, 0.5}};
  for (auto& c : segs) {
    auto [i, f] = r->seg(c.s);
    EXPECT_EQ(i, c.i) << c.s;
    EXPECT_NEAR(f, c.f, 1e-12) << c.s;
  }
  auto [along, across] = r->pastEnd(9, {12, 0.5});
  EXPECT_NEAR(along, 2, 1e-12);
  EXPECT_NEAR(across, 0.5, 1e-12);
  // Exactly half the length counts as end 0.
  EXPECT_NEAR(r->pastEnd(5, {-1, 0}).first, 1, 1e-12);

  auto e = r->edge(5, 0);  // side 0 is the left edge
  EXPECT_NEAR(e.p[1], -2, 1e-12);
  EXPECT_EQ(e.o, (wl2P{0, -1}));
  EXPECT_EQ(r->surf(5, -2).p, r->edge(5, -1).p);
  EXPECT_EQ(r->surf(5, 7).p, r->edge(5, 1).p);
  EXPECT_NEAR(r->surf(5, 0).y, r->yc[1] + (r->yc[2] - r->yc[1]) * 0.5, 1e-12);
  EXPECT_EQ(r->dir(5), (wl2P{1, 0}));
}

TEST(StreetRoads, HeightsFollowTheLineOnBridgesAndTheGroundElsewhere) {
  StreetWorld w(-6);  // ground 6 m below the line
  w.road("residential", {{20, 20}, {60, 20}}, 8, 0, true, 1);
  w.road("residential", {{20, 60}, {60, 60}}, 8, 0);
  auto br = w3NewRd(w.t, w.lines[0], w.g), rd = w3NewRd(w.t, w.lines[1], w.g);
  const double lift = 0.002 * 8 + 0.05;
  for (size_t i = 0; i < br->s.size(); ++i) {
    EXPECT_DOUBLE_EQ(br->yl[i], lift);
    EXPECT_DOUBLE_EQ(br->yr[i], lift);
    EXPECT_DOUBLE_EQ(br->yc[i], lift);
  }
  // Off a bridge the edges come down to half a metre below the centre line.
  EXPECT_DOUBLE_EQ(rd->yl[3], -0.5 + lift);
}

TEST(StreetRoads, EndDirectionsFromJoinsAndFromDistinctPoints) {
  StreetWorld w;
  w.road("residential", {{20, 20}, {20, 20}, {40, 20}, {60, 30}}, 6);
  w.lines[0].jd[1] = wl2P{0, 2};
  auto r = w3NewRd(w.t, w.lines[0], w.g);
  EXPECT_EQ(r->endOut[0], (wl2P{-1, 0}));  // from the first point that differs
  EXPECT_EQ(r->endOut[1], (wl2P{0, 1}));   // from the join, not the line
}

TEST(StreetRoads, RoadEndOnTheBorderLiesAlongTheBorder) {
  StreetWorld w;
  w.road("residential", {{0, 100}, {50, 120}}, 6);
  auto r = w3NewRd(w.t, w.lines[0], w.g);
  EXPECT_TRUE(r->endOn[0]);
  EXPECT_FALSE(r->endOn[1]);
  EXPECT_DOUBLE_EQ(r->L[0][0], 0);
  EXPECT_DOUBLE_EQ(r->R[0][0], 0);
  EXPECT_GT(r->R[0][1], r->L[0][1]);
}

}  // namespace
}  // namespace ov::tile
