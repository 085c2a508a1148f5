// Road queries: sidewalks, roads and decks under a point, free spots, lamps, light
// lines and the two polygon helpers; and the road grid against the plain road scan.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "world/tile/streets/street_test_util.h"
namespace ov::tile {
namespace {
using testutil::StreetWorld;
const double kInf = std::numeric_limits<double>::infinity();

TEST(RoadQueries, LightLineAndLamps) {
  StreetWorld w;
  auto st = w.bare();
  st->light(2, 1.234, 5, 6.789, 12.4);
  ASSERT_EQ(st->lights.size(), 1u);
  EXPECT_EQ(st->lights[0], "  <light x=\"1.23\" y=\"5.00\" z=\"6.79\" r=\"12\" c=\"2\"/>");
  EXPECT_EQ(w.counter("lights"), 1);
  st->lamps.push_back({10, 10});
  EXPECT_TRUE(st->lampFree(3, {13, 10}));  // exactly r away
  EXPECT_FALSE(st->lampFree(3, {12.99, 10}));
}

TEST(RoadQueries, PolygonDistanceAndRay) {
  std::vector<wl2P> sq{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  EXPECT_EQ(w3RayPoly(sq, {5, 5}, {1, 0}), 5);
  EXPECT_EQ(w3RayPoly(sq, {15, 5}, {1, 0}), kInf);
  EXPECT_EQ(w3RayPoly(sq, {-5, 5}, {1, 0}), 5);
  EXPECT_EQ(w3PolyDist(sq, {5, 5}), 0);
  EXPECT_DOUBLE_EQ(w3PolyDist(sq, {13, 14}), 5);
  EXPECT_EQ(w3PolyDist({}, {0, 0}), kInf);
}

TEST(RoadQueries, OnRoadEdgesEndsAndDecks) {
  StreetWorld w;
  w.road("residential", {{50, 50}, {150, 50}}, 6);                 // road 0, hw 3
  w.road("residential", {{100, 0}, {100, 100}}, 8, 6, true, 1);    // a bridge deck 6 m up
  auto st = w.bare();
  struct C {
    const char* what;
    double r;
    wl2P p;
    int road;  // −1: none
  } cases[] = {
      {"on the edge, r 0", 0, {80, 53}, -1},
      {"just inside the edge", 0, {80, 52.99}, 0},
      {"0.5 m past the end, r 1", 1, {150.5, 50}, 0},
      {"0.5 m past the end, r 0.4", 0.4, {150.5, 50}, -1},
      {"under the bridge", 0, {100, 30}, -1},
  };
  for (auto& c : cases) {
    auto h = st->onRoad(c.r, c.p);
    EXPECT_EQ(h.rd ? int(h.rd->i) : -1, c.road) << c.what;
  }
  // Decks: 4 m above the ground counts for something 3 m tall, 5 m does not, 0.8 m never.
  for (auto [deck, want] : {std::pair{4.0, true}, {5.0, false}, {0.8, false}}) {
    StreetWorld d;
    d.road("secondary", {{0, 100}, {200, 100}}, 8, deck - 0.066, true, 1);
    auto s2 = d.bare();
    EXPECT_EQ(s2->underDeck(3, {100, 101}), want) << deck;
  }
}

TEST(RoadQueries, OffRoadsPushesOutOrSearchesRings) {
  StreetWorld w;
  w.road("residential", {{50, 50}, {150, 50}}, 6);
  auto st = w.bare();
  auto [ok, q] = st->offRoadsOK(1, {100, 50});
  EXPECT_TRUE(ok);
  EXPECT_NEAR(q[0], 100, 1e-9);
  EXPECT_NEAR(q[1], 54.01, 1e-9);  // side +1 on the centre line
  auto [ok2, q2] = st->offRoadsOK(1, {100, 49});
  EXPECT_TRUE(ok2);
  EXPECT_NEAR(q2[1], 45.99, 1e-9);

  StreetWorld wide;  // overlapping parallel roads: every push lands on the next one
  for (int k = -10; k <= 10; ++k) wide.road("residential", {{0, 128.0 + 5 * k}, {256, 128.0 + 5 * k}}, 6);
  auto s2 = wide.bare();
  auto [ok3, q3] = s2->offRoadsOK(1, {128, 128});
  EXPECT_FALSE(ok3);
  EXPECT_EQ(q3, (wl2P{128, 128}));
}

// The pushes alone give offRoadsOK's answer whenever that is clear without the rings,
// and the rings never give a point within a metre of the asked one.
TEST(RoadQueries, PushOffRoadsIsOffRoadsOKWithoutTheRings) {
  StreetWorld w;
  w.road("residential", {{28, 128}, {228, 128}}, 6).Town = 1;
  w.road("residential", {{128, 28}, {128, 228}}, 6).Town = 1;
  w.road("tertiary", {{40, 40}, {220, 210}}, 9);
  for (int k = -3; k <= 3; ++k) w.road("residential", {{0, 60.0 + 5 * k}, {120, 60.0 + 5 * k}}, 6);
  auto& st = w.run();
  int pushed = 0, rings = 0;
  for (double x = 2; x < 254; x += 1.37)
    for (double z = 2; z < 254; z += 1.29)
      for (double r : {0.3, 1.0}) {
        const auto all = st.offRoadsOK(r, {x, z}), push = st.pushOffRoads(r, {x, z});
        if (push.first) {
          ASSERT_TRUE(all.first) << x << "," << z;
          ASSERT_EQ(all.second, push.second) << x << "," << z;
          pushed += push.second != wl2P{x, z};
        } else {
          ASSERT_EQ(push.second, (wl2P{x, z}));
          ASSERT_TRUE(!all.first || std::hypot(all.second[0] - x, all.second[1] - z) > 0.99) << x << "," << z;
          rings += all.first;
        }
      }
  EXPECT_GT(pushed, 0);
  EXPECT_GT(rings, 0);
}

TEST(RoadQueries, HasWalkBucketsAndBuiltUp) {
  StreetWorld w;
  w.road("residential", {{0, 100}, {200, 100}}, 6);
  w.road("motorway", {{0, 150}, {200, 150}}, 6).Town = 1;
  w.bld("house", StreetWorld::rect(4, 138, 6, 140));  // centre 39 m from (5, 100)
  auto st = w.bare();
  auto& r = *st->rds[0];
  EXPECT_TRUE(r.hasWalk(*st, 0));
  EXPECT_TRUE(r.walkCache.count(0));
  EXPECT_TRUE(r.hasWalk(*st, 9.9));
  EXPECT_EQ(r.walkCache.size(), 1u);
  r.hasWalk(*st, 10);
  EXPECT_TRUE(r.walkCache.count(1));
  EXPECT_FALSE(st->rds[1]->hasWalk(*st, 5));  // a motorway never has one

  StreetWorld far;
  far.road("residential", {{0, 100}, {200, 100}}, 6);
  far.bld("house", StreetWorld::rect(4, 140, 6, 142));  // 41 m
  auto s2 = far.bare();
  EXPECT_FALSE(s2->rds[0]->hasWalk(*s2, 0));
}

TEST(RoadQueries, PhotoWalkCountsClassifiedPixels) {
  StreetWorld w;
  w.t.Aer = ddsImage(256, 256);
  for (size_t i = 0; i < w.t.Aer.Pix.size(); i += 4) w.t.Aer.Pix[i + 3] = 255;
  w.road("residential", {{20, 100}, {200, 100}}, 6);
  auto st = w.bare();
  st->photo = wta3PhotoOf(w.t, 1);
  ASSERT_TRUE(st->photo);
  auto& r = *st->rds[0];
  auto paved = [](double, double, double) { return 1; };
  auto grass = [](double, double, double) { return 2; };
  auto none = [](double, double, double) { return 0; };
  EXPECT_EQ(st->photoWalk(r, 50, +paved), 1);
  EXPECT_EQ(st->photoWalk(r, 50, +grass), -1);
  EXPECT_EQ(st->photoWalk(r, 50, +none), 0);
  EXPECT_EQ(st->photoWalk(r, 50), 0);  // no photo classes yet: nothing decided
}

// The road grid must answer as the plain scan over every road in order does.
TEST(RoadQueries, RoadGridGivesTheFirstRoadOfThePlainScan) {
  StreetWorld w;
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> at(0, 256), wd(3, 20);
  for (int i = 0; i < 60; ++i) w.road("residential", {{at(rng), at(rng)}, {at(rng), at(rng)}, {at(rng), at(rng)}}, wd(rng));
  auto st = w.bare();
  auto plain = [&](double r, wl2P p) -> const w3Rd* {
    for (auto& R : st->rds) {
      double m = R->hw + r;
      if (!(p[0] >= R->l.minX - m && p[0] <= R->l.maxX + m && p[1] >= R->l.minZ - m && p[1] <= R->l.maxZ + m)) continue;
      auto pr = R->project(p);
      if (!(pr.dist < R->hw + r)) continue;
      if (pr.s <= 0.05 || pr.s >= R->length - 0.05) {
        auto [along, across] = R->pastEnd(pr.s, p);
        if (along >= r || across >= R->hw + r) continue;
      }
      return R.get();
    }
    return nullptr;
  };
  for (int i = 0; i < 20000; ++i) {
    wl2P p{at(rng) * 1.2 - 25, at(rng) * 1.2 - 25};
    double r = (i % 4) * 1.5;
    ASSERT_EQ(st->onRoad(r, p).rd, plain(r, p)) << p[0] << "," << p[1] << " r " << r;
  }
}

// onRoad measures only the segments filed near the point: the same road, station and
// side as the scan over whole roads, at ties between roads and between segments of one
// road, at road ends, on decks, for radii over many cells, and beside a road of one
// point, a road measured whole and one far out.
TEST(RoadQueries, OnRoadBySegmentCellsEqualsTheRoadScan) {
  StreetWorld w(1);
  w.road("residential", {{0, 90}, {256, 90}}, 6, 1);
  w.road("residential", {{0, 96}, {256, 96}}, 6, 1);  // overlaps the first
  w.road("tertiary", {{128, 0}, {128, 256}}, 8, 1.5);
  w.road("residential", {{20, 20}, {60, 70}}, 5, 1);  // ends in the open
  w.road("secondary", {{0, 180}, {256, 180}}, 10, 2, true, 1);  // a deck near the ground's height
  w.road("secondary", {{0, 200}, {256, 200}}, 10, 9, true, 1);  // a deck high above it
  auto st = w.bare();
  auto& rds = st->rds;
  rds.insert(rds.begin() + 1, testutil::rawRoad({{-3000, 88}, {3000, 89}}, 4, 1));  // one segment over many cells
  rds.push_back(testutil::rawRoad({{0, 150}, {50, 200}, {100, 150}}, 4, 1));      // bisector x = 50: two arms as near
  rds.push_back(testutil::rawRoad({{0, 150}, {50, 200}, {100, 150}}, 4, 1));      // the same road again
  rds.push_back(testutil::rawRoad({{60, 60}}, 5, 1));
  rds.push_back(testutil::rawRoad({{2e12, 100}, {2e12 + 4, 100}}, 4, 1));
  st->index();
  ASSERT_FALSE(st->roadGrid.segWide().empty());
  struct Line {
    wl2P from, step;
    int n;
  } lines[] = {
      {{-4, 93}, {0.37, 0}, 720},      // midway between the two overlapping roads
      {{50, 140}, {0, 0.29}, 250},     // the bent roads' bisector
      {{128, -4}, {0, 0.53}, 500},     // along the crossing road's centre
      {{-4, -4}, {1.13, 1.07}, 240},   // across everything
      {{55, 60}, {0.13, 0.11}, 120},   // over the open end and the road of one point
      {{-10, 170}, {0.41, 0.23}, 600}, // over both decks
      {{2e12 - 10, 98}, {0.5, 0.1}, 40},
      {{-1e15, 1e15}, {1e13, -1e13}, 200},
  };
  for (const auto& l : lines)
    for (int k = 0; k < l.n; ++k) {
      const wl2P p{l.from[0] + k * l.step[0], l.from[1] + k * l.step[1]};
      for (double r : {-1.0, 0.0, 0.3, 1.0, 5.0, 20.0, 1e30}) {
        const auto a = st->onRoad(r, p), b = st->onRoadScan(r, p);
        ASSERT_EQ(a.rd, b.rd) << p[0] << "," << p[1] << " r " << r;
        ASSERT_EQ(a.s, b.s) << p[0] << "," << p[1] << " r " << r;
        ASSERT_EQ(a.side, b.side) << p[0] << "," << p[1] << " r " << r;
      }
    }
}

// The pads' boxes only pass over pads too far to count.
TEST(RoadQueries, InFillGivesTheAnswerOfEveryPadMeasured) {
  StreetWorld w;
  w.road("residential", {{28, 128}, {228, 128}}, 6).Town = 1;
  w.road("residential", {{128, 28}, {128, 228}}, 6).Town = 1;
  w.road("residential", {{40, 40}, {220, 210}}, 8).Town = 1;
  auto& st = w.run();
  ASSERT_GE(st.pads.size(), 4u);
  std::vector<bool> boxed;
  const auto sweep = [&] {
    std::vector<bool> got;
    for (double x = 100; x < 160; x += 0.37)
      for (double z = 100; z < 160; z += 0.41)
        for (double r : {0.0, 0.15, 0.5, 2.0}) got.push_back(st.inFill(r, {x, z}));
    return got;
  };
  boxed = sweep();
  ASSERT_NE(std::count(boxed.begin(), boxed.end(), true), 0);
  for (auto& k : st.pads) k->fillBox = {-INFINITY, -INFINITY, INFINITY, INFINITY};
  EXPECT_EQ(sweep(), boxed);
}

}  // namespace
}  // namespace ov::tile

namespace ov::tile {
namespace {

// The drive search through the grid and the box bound, against every road in order.
TEST(RoadQueries, DriveRoadGivesThePlainScansAnswer) {
  StreetWorld w;
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> at(0, 256), wd(3, 16), ang(0, 6.283185307179586);
  for (int i = 0; i < 50; ++i) {
    auto& r = w.road(i % 5 ? "residential" : "service", {{at(rng), at(rng)}, {at(rng), at(rng)}}, wd(rng));
    r.Town = i % 3 != 0;
  }
  auto st = w.bare();
  auto plain = [&](wl2P p, wl2P d) {
    w3RoadHit best;
    double bestD = std::numeric_limits<double>::infinity();
    for (auto& Rp : st->rds) {
      w3Rd& R = *Rp;
      auto pr = R.project(p);
      if (!(pr.dist <= R.hw + 9) || !(pr.dist < bestD) || !(pr.s >= 2 && pr.s <= R.length - 2)) continue;
      if (!R.hasWalk(*st, pr.s)) continue;
      wl2P m = R.mid(pr.s), u = unit2({m[0] - p[0], m[1] - p[1]});
      if (!(d[0] * u[0] + d[1] * u[1] >= 0.6)) continue;
      bestD = pr.dist, best = {&R, pr.s, pr.side};
    }
    return best;
  };
  for (int i = 0; i < 20000; ++i) {
    wl2P p{at(rng), at(rng)};
    double a = ang(rng);
    wl2P d{std::cos(a), std::sin(a)};
    auto g = st->driveRoad(p, d), q = plain(p, d);
    ASSERT_EQ(g.rd, q.rd) << p[0] << "," << p[1];
    ASSERT_EQ(g.s, q.s);
  }
}

}  // namespace
}  // namespace ov::tile

namespace ov::tile {
namespace {

TEST(RoadQueries, OnOtherRoad) {
  StreetWorld w;
  w.road("residential", {{50, 100}, {150, 100}}, 6);  // input road 0, surface about 0.06
  w.road("residential", {{100, 50}, {100, 150}}, 6);  // input road 1
  auto st = w.bare();
  const double y = st->rds[0]->surf(50, 0).y;
  struct C {
    const char* what;
    int64_t i;
    wl2P p;
    double y;
    bool want;
  } cases[] = {
      {"on road 0, asked for road 1", 1, {70, 101}, y, true},
      {"on road 0, asked for road 0 itself", 0, {70, 101}, y, false},
      {"within 0.1 m of the edge", 1, {70, 102.95}, y, false},
      {"inside, 0.15 m from the edge", 1, {70, 102.85}, y, true},
      {"within 0.05 m of the end", 1, {50.03, 100}, y, false},
      {"1.2 m above the surface", 1, {70, 100}, y + 1.2, false},
      {"1.1 m below it", 1, {70, 100}, y - 1.1, true},
      {"off every road", 5, {70, 120}, y, false},
  };
  for (auto& c : cases) EXPECT_EQ(onOtherRoad(*st, c.i, c.p[0], c.y, c.p[1]), c.want) << c.what;
}

}  // namespace
}  // namespace ov::tile
