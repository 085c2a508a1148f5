// Kerbside parking: the stalls of a side by kind and variant, the blocked stretches at
// junctions and the tile edge, stall lines, meters, and the parked-car lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "world/tile/streets/markings/road_paint.h"
#include "world/tile/streets/parking/kerbside.h"
#include "world/tile/streets/street_test_util.h"
namespace ov::tile {
namespace {
using testutil::StreetWorld;

// Builds small street worlds, sets each road's parking through one packed number, and checks the
// stalls, painted lines, meters and car lines that follow. Some tests take a bare state and call
// stalls or stallLines on it; others call run() and compare its output lines and counters with
// stalls asked for afterwards. The packed number holds the right kind in bits 0–1, the left kind
// in bits 2–3, and the right and left variants in bits 4–5 and 6–7, so kind 2, variant 2 on the
// right alone is 2 + 32 = 34.
int64_t kerbPk(int64_t rightKind, int64_t rightVar, int64_t leftKind, int64_t leftVar) {
  return rightKind | (leftKind << 2) | (rightVar << 4) | (leftVar << 6);
}

// The counts follow from 3 m kept free at both road ends: the remaining 194 m hold ⌊194/6.5⌋ = 29,
// ⌊194/2.7⌋ = 71 or ⌊194/3.6⌋ = 53 stalls.
TEST(KerbsideStalls, ByKindAndVariant) {
  constexpr double kPi = 3.14159265358979;
  struct Case {
    const char* what;
    int64_t park;
    bool oneWay;
    double side;
    size_t stalls;  // on a 200 m road
    double spacing;
    bool angled;
    double along;
  } cases[] = {
      {"parallel, right", kerbPk(1, 0, 0, 0), false, 1, 29, 6.5, false, 1},
      {"parallel, variant 3", kerbPk(1, 3, 0, 0), false, 1, 29, 6.5, false, 1},
      {"parallel, variant 1: none", kerbPk(1, 1, 0, 0), false, 1, 0, 0, false, 1},
      {"perpendicular", kerbPk(2, 2, 0, 0), false, 1, 71, 2.7, false, 1},
      {"diagonal", kerbPk(2, 0, 0, 0), false, 1, 53, 3.6, true, 1},
      {"angled, variant 1: none", kerbPk(2, 1, 0, 0), false, 1, 0, 0, false, 1},
      {"kind 3: no width", kerbPk(3, 0, 0, 0), false, 1, 0, 0, false, 1},
      {"no parking that side", kerbPk(1, 0, 0, 0), false, -1, 0, 0, false, 1},
      {"parallel, left of a two-way road", kerbPk(0, 0, 1, 0), false, -1, 29, 6.5, false, -1},
      {"parallel, left of a one-way road", kerbPk(0, 0, 1, 0), true, -1, 29, 6.5, false, 1},
  };
  for (const auto& c : cases) {
    StreetWorld w;
    auto& r = w.road("residential", {{20, 100}, {220, 100}}, 16);
    r.Park = c.park, r.OneWay = c.oneWay;
    auto st = w.bare();
    const w3Rd& rd = *st->rds[0];
    const auto ss = st->stalls(rd, c.side);
    ASSERT_EQ(ss.size(), c.stalls) << c.what;
    if (ss.empty()) continue;
    const double half = c.spacing / 2;
    EXPECT_NEAR(ss[0].st, 3 + half, 1e-9) << c.what;
    EXPECT_LE(ss.back().st, rd.length - 3 - half + 1e-9) << c.what;
    size_t empty = 0;
    for (size_t i = 0; i < ss.size(); i++) {
      const w3Stall& s = ss[i];
      if (i) EXPECT_NEAR(s.st - ss[i - 1].st, c.spacing, 1e-9) << c.what;
      EXPECT_EQ(s.angled, c.angled) << c.what;
      EXPECT_EQ(s.along, c.along) << c.what;
      EXPECT_TRUE(s.k >= 0 && s.k <= 1023) << c.what;
      empty += s.empty;
      // The middle of the parking lane, on the side asked for.
      const w3ProjAt pr = rd.project(s.p);
      EXPECT_NEAR(pr.dist, rd.hw - rd.lp->gut - s.pw / 2, 1e-6) << c.what;
      EXPECT_GT(pr.side * c.side, 0) << c.what;
      // Parallel cars face the side's travel direction, others across or at 45°.
      const double travel = c.along > 0 ? kPi / 2 : -kPi / 2;
      if (c.spacing == 6.5) EXPECT_NEAR(s.yaw, travel, 1e-9) << c.what;
      // Across means a yaw of 0 or ±π. Both lie π/2 away from π/2 once the sign is dropped, so the
      // nested absolute values accept either.
      if (c.spacing == 2.7) EXPECT_NEAR(std::fabs(std::fabs(s.yaw) - kPi / 2), kPi / 2, 1e-9) << c.what;
      if (c.angled) EXPECT_NEAR(std::fabs(s.yaw - travel), kPi / 4, 1e-9) << c.what;
    }
    // About one stall in four is free.
    EXPECT_GT(empty, 0u) << c.what;
    EXPECT_LT(empty, ss.size() / 2) << c.what;
  }
}

// The other street meets this 250 m road at its station 100, so stalls are tested on both
// approaches to the junction.
TEST(KerbsideStalls, BlockedAtJunctionsCrossingsCutsAndTheTileEdge) {
  StreetWorld w;
  auto& r = w.road("residential", {{20, 100}, {270, 100}}, 16);  // runs off the tile
  r.Park = kerbPk(2, 2, 2, 2);
  w.road("residential", {{120, 20}, {120, 240}}, 10);
  w.t.Cross.push_back({60, 100});
  auto& st = w.run();
  const w3Rd* rd = nullptr;
  for (const auto& p : st.rds)
    if (p->i == 0) rd = p.get();
  ASSERT_TRUE(rd);
  for (double side : {-1.0, 1.0}) {
    const auto ss = st.stalls(*rd, side);
    ASSERT_FALSE(ss.empty());
    for (const auto& s : ss) {
      // A stall covers 1.35 m either side of its station. The comparisons below are strict, so a
      // stall may touch a blocked stretch, such as 30.5 … 49.5 at the crossing, but not reach into
      // it.
      const double lo = s.st - 1.35, hi = s.st + 1.35;
      EXPECT_LE(s.p[0], 253) << "3 m inside the tile edge";
      EXPECT_FALSE(hi > 60 - 20 - 9.5 && lo < 60 - 20 + 9.5) << "the crossing at station 40: " << s.st;
      for (const auto& j : st.jn)
        for (const auto& a : j->arms) {
          if (a->rd != rd) continue;
          // An arm blocks from 1 m behind its sJ to e ahead of it. With sJ = 100, back = 8 and clr
          // = 6, e is 17: stations 99 … 117 for a positive dir, 83 … 101 for a negative one, and
          // more if cwAt reaches further.
          double e = std::max(a->back, a->clr) + 9;
          if (a->cwAt > 0) e = std::max(e, a->cwAt + 9);
          const double b0 = a->dir > 0 ? a->sJ - 1 : a->sJ - e, b1 = a->dir > 0 ? a->sJ + e : a->sJ + 1;
          EXPECT_FALSE(hi > b0 && b1 > lo) << "junction arm at " << a->sJ << ": " << s.st;
        }
    }
  }
}

TEST(KerbsideStalls, LinesOfARowAndItsEnds) {
  struct Case {
    const char* what;
    int64_t park;
    int64_t lines;
  } cases[] = {
      // 71 stalls in one run: one line before each and a closing one.
      {"perpendicular", kerbPk(2, 2, 0, 0), 72},
      {"parallel ticks", kerbPk(1, 0, 0, 0), 30},
      {"variant 1", kerbPk(1, 1, 0, 0), 0},
  };
  for (const auto& c : cases) {
    StreetWorld w;
    w.road("residential", {{20, 100}, {220, 100}}, 16).Park = c.park;
    auto st = w.bare();
    st->stallLines(*st->rds[0], st->stalls(*st->rds[0], 1), 1);
    EXPECT_EQ(w.counter("stall lines"), c.lines) << c.what;
  }
  // A diagonal row: a slanted bar per stall and a closing one, and the line along the
  // lane's inner edge besides.
  StreetWorld w;
  w.road("residential", {{20, 100}, {220, 100}}, 16).Park = kerbPk(2, 0, 0, 0);
  auto st = w.bare();
  const auto ss = st->stalls(*st->rds[0], 1);
  st->stallLines(*st->rds[0], ss, 1);
  EXPECT_EQ(w.counter("stall lines"), int64_t(ss.size()) + 1);
  // For 53 stalls the bars are 54 quads of four vertices, 216 together. More vertices than that
  // show that the inner edge line was painted, which the counter leaves out.
  EXPECT_GT(w3PaintMesh(*st)->P.size(), 4 * (ss.size() + 1));
}

TEST(KerbsideCars, PicksSpreadOverMoreThanFourHundred) {
  EXPECT_EQ(w3CarPicks(0).size(), 0u);
  EXPECT_EQ(w3CarPicks(400).back(), 399u);
  // Pick k of 1000 stalls is ⌊2.5·k⌋: 0, 2, 5, 7, 10 at the start and ⌊997.5⌋ = 997 for k = 399.
  const auto k = w3CarPicks(1000);
  ASSERT_EQ(k.size(), 400u);
  EXPECT_EQ(std::vector<size_t>(k.begin(), k.begin() + 5), (std::vector<size_t>{0, 2, 5, 7, 10}));
  EXPECT_EQ(k.back(), 997u);
}

TEST(KerbsideCars, ParkedLinesFollowTheStallsAndDetail) {
  for (int64_t detail : {2, 3}) {
    StreetWorld w;
    w.t.Detail = detail;
    // The left side has variant 1 and so no stalls; the car lines must match the right side alone,
    // in the order stalls() gives.
    w.road("residential", {{20, 100}, {220, 100}}, 16).Park = kerbPk(1, 0, 1, 1);
    auto& st = w.run();
    std::vector<std::string> parked;
    for (const auto& l : w.out.xmlMore)
      if (l.rfind("  <parked ", 0) == 0) parked.push_back(l);
    if (detail < 3) {
      EXPECT_TRUE(parked.empty());
      continue;
    }
    std::vector<w3Stall> full;
    for (const auto& s : st.stalls(*st.rds[0], 1))
      if (!s.empty) full.push_back(s);
    ASSERT_EQ(parked.size(), full.size());
    ASSERT_FALSE(parked.empty());
    EXPECT_EQ(w.counter("parked cars"), int64_t(full.size()));
    EXPECT_EQ(w.counter("parking meters"), 0);  // a small tile plans no meters
    for (size_t i = 0; i < full.size(); i++) {
      char want[160];
      std::snprintf(want, sizeof want, "  <parked x=\"%.2f\" y=\"%.2f\" z=\"%.2f\" yaw=\"1.571\" k=\"%d\"/>",
                    full[i].p[0], full[i].y, full[i].p[1], full[i].k);
      EXPECT_EQ(parked[i], want);
    }
  }
}

TEST(KerbsideCars, ManyStreetsGiveFourHundredCars) {
  StreetWorld w;
  // A side holds at most ⌊242/2.7⌋ = 89 stalls, so the 18 sides offer about 1600. With roughly a
  // quarter free, far more than 400 cars remain and the cap decides.
  for (int i = 0; i < 9; i++) w.road("residential", {{4, 20.0 + 26 * i}, {252, 20.0 + 26 * i}}, 16).Park = kerbPk(2, 2, 2, 2);
  w.run();
  int64_t parked = 0;
  for (const auto& l : w.out.xmlMore) parked += l.rfind("  <parked ", 0) == 0;
  EXPECT_EQ(parked, 400);
  EXPECT_EQ(w.counter("parked cars"), 400);
}

TEST(KerbsideMeters, OnlyAtFrontageWalks) {
  StreetWorld w;
  w.road("residential", {{20, 100}, {220, 100}}, 16).Park = kerbPk(1, 0, 1, 0);
  w.bld("retail", StreetWorld::rect(60, 112, 160, 130), 8, 2);  // shops along one side
  auto& st = w.run();
  const w3Rd& rd = *st.rds[0];
  int built[2] = {0, 0};
  for (int si = 0; si < 2; si++) {
    const double side = si ? 1 : -1;
    // Meters are asked for stall by stall here, as a run on a tile this small plans none.
    for (const auto& s : st.stalls(rd, side)) built[si] += st.meter(rd, si, side, s.p);
  }
  // Index 1 is the positive side, so projecting a point of the shop wall tells which of the two
  // sums should have grown.
  const int shopSide = rd.project({110, 112}).side > 0 ? 1 : 0;
  EXPECT_GT(built[shopSide], 0);
  EXPECT_EQ(built[1 - shopSide], 0);
}

}  // namespace
}  // namespace ov::tile
