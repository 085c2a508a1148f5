// Junctions and their control rules on small street layouts.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "world/tile/streets/street_test_util.h"
namespace ov::tile {
namespace {
using testutil::StreetWorld;
constexpr double kPi = 3.14159265358979323846;

// Each block builds its own small world and runs junctions() on it. An arm's set-back is half the
// other road's width divided by the sine of the crossing angle: 3 m at a right angle, 3 / 0.5 = 6
// m at 30 degrees.
TEST(Junctions, MeetingsMakeJunctionsWithArmsAndSetBacks) {
  {
    SCOPED_TRACE("X");
    StreetWorld w;
    w.road("secondary", {{78, 128}, {178, 128}}, 8);
    w.road("secondary", {{128, 78}, {128, 178}}, 6);
    auto st = w.bare();
    st->junctions();
    ASSERT_EQ(st->jn.size(), 1u);
    const auto& J = *st->jn[0];
    EXPECT_EQ(J.p, (wl2P{128, 128}));
    EXPECT_EQ(J.ents.size(), 2u);
    ASSERT_EQ(J.arms.size(), 4u);
    for (size_t i = 1; i < 4; ++i) EXPECT_LT(J.arms[i - 1]->ang, J.arms[i]->ang);
    // Road 0 is 8 m wide and backs off half of the other road's 6 m, so 3; road 1 backs off 8 / 2
    // = 4.
    for (const auto& a : J.arms) EXPECT_DOUBLE_EQ(a->back, a->rd->i == 0 ? 3 : 4);
  }
  {
    SCOPED_TRACE("30 degrees");
    StreetWorld w;
    w.road("secondary", {{28, 128}, {228, 128}}, 8);
    double c = std::cos(kPi / 6), s = std::sin(kPi / 6);
    w.road("secondary", {{128 - 60 * c, 128 - 60 * s}, {128 + 60 * c, 128 + 60 * s}}, 6);
    auto st = w.bare();
    st->junctions();
    ASSERT_EQ(st->jn.size(), 1u);
    for (const auto& a : st->jn[0]->arms)
      if (a->rd->i == 0) EXPECT_NEAR(a->back, 3 / 0.5, 1e-9);
  }
  {
    SCOPED_TRACE("T ending short of the centre line");
    StreetWorld w;
    w.road("residential", {{28, 128}, {228, 128}}, 8);
    w.road("residential", {{128, 132.5}, {128, 200}}, 6);  // ends 4.5 m from the centre (hw 4 + 1.2)
    auto st = w.bare();
    st->junctions();
    ASSERT_EQ(st->jn.size(), 1u);
    EXPECT_EQ(st->jn[0]->ents.size(), 2u);
    EXPECT_EQ(st->jn[0]->arms.size(), 3u);
  }
  {
    SCOPED_TRACE("bridge over a road and roads on other layers");
    StreetWorld w;
    w.road("secondary", {{28, 128}, {228, 128}}, 8);
    w.road("secondary", {{128, 28}, {128, 228}}, 8, 6, true, 1);
    w.road("secondary", {{100, 28}, {100, 228}}, 8, 0, false, -1);
    auto st = w.bare();
    st->junctions();
    EXPECT_TRUE(st->jn.empty());
  }
  {
    SCOPED_TRACE("two crossings 10 m apart");
    StreetWorld w;
    w.road("residential", {{28, 128}, {228, 128}}, 6);
    // Runs along x = 120, turns at y = 140 and comes back along x = 130. The crossings lie 10 m
    // apart on road 0 but 12 + 10 + 12 = 34 m apart on this road, and the merged junction keeps
    // the place of the first.
    w.road("residential", {{120, 28}, {120, 140}, {130, 140}, {130, 28}}, 6);
    auto st = w.bare();
    st->junctions();
    ASSERT_EQ(st->jn.size(), 1u);
    EXPECT_NEAR(st->jn[0]->p[0], 120, 1e-9);
    // The second road crosses twice within 15 m of its own station: both count (far apart on it).
    EXPECT_EQ(st->jn[0]->ents.size(), 3u);
  }
}

// Two roads meeting end to end form a junction with two arms. Of these cases w3PassThrough accepts
// just the joint with like kinds, like one-way rules and no bend, and junctionRules() must then
// flag the two touching ends.
TEST(Junctions, PassThroughJoints) {
  struct C {
    const char* what;
    double bendDeg;
    const char* kind2;
    int64_t ow2;
    bool pass;
  } cases[] = {
      {"straight", 0, "residential", 0, true},
      {"bent 60 degrees", 60, "residential", 0, false},
      {"service joined to a street", 0, "service", 0, false},
      {"one-way joined to two-way", 0, "residential", 1, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    StreetWorld w;
    w.road("residential", {{28, 128}, {128, 128}}, 6);
    double a = c.bendDeg * kPi / 180;
    w.road(c.kind2, {{128, 128}, {128 + 80 * std::cos(a), 128 + 80 * std::sin(a)}}, 6).OneWay = c.ow2;
    auto st = w.bare();
    st->junctions();
    ASSERT_EQ(st->jn.size(), 1u);
    EXPECT_EQ(st->jn[0]->arms.size(), 2u);
    EXPECT_EQ(w3PassThrough(*st->jn[0]), c.pass);
    st->junctionRules();
    // The joint is the last point of road 0 and the first of road 1, hence index 1 here and 0
    // below.
    EXPECT_EQ(st->rds[0]->endOn[1], c.pass);
    EXPECT_EQ(st->rds[1]->endOn[0], c.pass);
  }
}

// Runs w3Meetings twice on one layout, the flag choosing the pair scan as reference for the grid.
// Both must give the same meetings in the same order with exactly equal numbers.
TEST(Junctions, SegmentGridFindsThePairScanMeetings) {
  StreetWorld w;
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> at(0, 256), wd(3, 14);
  for (int i = 0; i < 40; ++i) {
    std::vector<wl2P> p;
    for (int k = 0; k < 4; ++k) p.push_back({at(rng), at(rng)});
    w.road("residential", p, wd(rng));
  }
  // Six roads leave one point 1 radian apart, so many meetings coincide there.
  for (int i = 0; i < 6; ++i) w.road("residential", {{128, 128}, {128 + 90 * std::cos(i), 128 + 90 * std::sin(i)}}, 6);
  for (int i = 0; i < 8; ++i) {  // long wiggly roads, over the grid's threshold
    std::vector<wl2P> p;
    for (int k = 0; k <= 40; ++k) p.push_back({6.0 * k, 20 + 28 * i + 10 * std::sin(k * 0.7 + i)});
    w.road("residential", p, wd(rng));
  }
  auto st = w.bare();
  auto grid = w3Meetings(*st, false), pairs = w3Meetings(*st, true);
  // Keeps two empty or tiny lists from agreeing without proving anything.
  ASSERT_GT(pairs.size(), 50u);
  ASSERT_EQ(grid.size(), pairs.size());
  for (size_t i = 0; i < grid.size(); ++i) {
    EXPECT_EQ(grid[i].p, pairs[i].p) << i;
    EXPECT_EQ(grid[i].a, pairs[i].a);
    EXPECT_EQ(grid[i].b, pairs[i].b);
    EXPECT_EQ(grid[i].sa, pairs[i].sa);
    EXPECT_EQ(grid[i].sb, pairs[i].sb);
  }
}

// Crosses a 220 m road 0 with a 160 m road 1. In this table a signal gives every arm crosswalk 1
// and no stop; the town case without a signal gives the minor arms a stop and crosswalk 2; the
// remaining cases give them the stop alone.
TEST(JunctionRules, ControlByRoadsBuildingsAndSignals) {
  struct C {
    const char* what;
    const char* k0;
    double w0;
    const char* k1;
    double w1;
    bool town, houses, mappedSignal;
    // Index of the road expected to win. Kind counts before width, and width before length: 0.2 m
    // of extra width is too little, so the longer road 0 wins, while 0.5 m makes road 1 major.
    int64_t major;
    bool signal;
    int minorCross, majorCross;
    bool minorStop;
  } cases[] = {
      {"secondaries beside buildings", "secondary", 8, "secondary", 8, false, true, false, 0, true, 1, 1, false},
      {"town residentials", "residential", 6, "residential", 6, true, false, false, 0, false, 2, 0, true},
      {"town residentials with a mapped signal", "residential", 6, "residential", 6, true, false, true, 0, true, 1, 1,
       false},
      {"tertiary beats residential whatever the widths", "residential", 12, "tertiary", 6, false, false, false, 1,
       false, 0, 0, true},
      {"6 m against 6.2 m: the longer", "residential", 6, "residential", 6.2, false, false, false, 0, false, 0, 0,
       true},
      {"6 m against 6.5 m: the wider", "residential", 6, "residential", 6.5, false, false, false, 1, false, 0, 0,
       true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    StreetWorld w;
    w.road(c.k0, {{20, 128}, {240, 128}}, c.w0).Town = c.town;  // the longer road
    w.road(c.k1, {{128, 48}, {128, 208}}, c.w1).Town = c.town;
    if (c.houses) w.bld("retail", StreetWorld::rect(140, 140, 160, 160));
    if (c.mappedSignal) w.t.Sig.push_back({148, 128});
    auto st = w.bare();
    st->junctions();
    st->junctionRules();
    ASSERT_EQ(st->jn.size(), 1u);
    const auto& J = *st->jn[0];
    ASSERT_TRUE(J.major);
    EXPECT_EQ(J.major->i, c.major);
    EXPECT_EQ(J.signal, c.signal);
    EXPECT_EQ(w.counter("signal junctions"), c.signal ? 1 : 0);
    for (const auto& a : J.arms) {
      bool maj = a->rd == J.major;
      EXPECT_EQ(a->signal, c.signal);
      EXPECT_EQ(a->green, c.signal && maj);
      EXPECT_EQ(a->stop, !maj && c.minorStop) << a->rd->i;
      EXPECT_EQ(a->cross, maj ? c.majorCross : c.minorCross) << a->rd->i;
    }
  }
}

// The meeting still makes a junction, but junctionRules() leaves major null, so code reading it
// has to allow for that.
TEST(JunctionRules, ServiceMeetingGetsNoRules) {
  StreetWorld w;
  w.road("residential", {{48, 128}, {208, 128}}, 6).Town = 1;
  w.road("service", {{128, 128}, {128, 200}}, 4);
  auto st = w.bare();
  st->junctions();
  st->junctionRules();
  ASSERT_EQ(st->jn.size(), 1u);
  EXPECT_FALSE(st->jn[0]->major);
  for (const auto& a : st->jn[0]->arms) EXPECT_FALSE(a->stop || a->cross || a->barAt);
  EXPECT_TRUE(st->rds[0]->lineEx.empty());
}

// With back 2 and clr 3 the crosswalk belongs at 1 + 3 = 4 m. An avail of 8.9 gives no crosswalk,
// just a bar at 3 + 1.6 = 4.6; 9 gives the crosswalk alone; 11.4 adds a bar at 4 + 4.4 = 8.4. On
// concrete there is no crosswalk even with 40 m, and 5.5 m is too short for the bar too.
TEST(JunctionRules, CrosswalkAndStopBarDistances) {
  struct C {
    double back, clr, avail;
    bool paint;
    int cross;
    double barAt;
  } cases[] = {
      {2, 3, 8.9, true, 0, 4.6}, {2, 3, 9, true, 2, 0},    {2, 3, 11.4, true, 2, 8.4},
      {2, 2, 40, false, 0, 3.6}, {2, 2, 5.5, false, 0, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.avail));
    StreetWorld w;
    // Shorter than the other road, 160 m against 220 m, but 0.5 m wider, which makes it major and
    // puts the stop on road 1.
    w.road("residential", {{48, 128}, {208, 128}}, 6.5).Town = 1;
    auto& minor = w.road("residential", {{128, 20}, {128, 240}}, 6);
    minor.Town = 1;
    if (!c.paint) minor.Surface = "concrete";
    auto st = w.bare();
    st->junctions();
    auto& J = *st->jn[0];
    w3Arm* A = nullptr;
    for (auto& a : J.arms)
      if (a->rd->i == 1 && a->dir == 1) A = a.get();
    ASSERT_TRUE(A);
    // Has to stand between the two stages: junctionRules() works from these values, so the table's
    // numbers must replace those left by junctions().
    A->back = c.back, A->clr = c.clr, A->avail = c.avail;
    st->junctionRules();
    EXPECT_EQ(J.major->i, 0);
    EXPECT_TRUE(A->stop);
    EXPECT_DOUBLE_EQ(A->cwAt, 1 + std::max(c.back, c.clr));
    EXPECT_EQ(A->cross, c.cross);
    EXPECT_NEAR(A->barAt, c.barAt, 1e-12);
    if (c.barAt > 0 && c.cross == 0) {
      bool found = false;
      // A bar without a crosswalk also puts the stretch from the junction at sJ out to the bar
      // into lineEx. It runs upward because this arm has dir 1.
      for (auto& s : A->rd->lineEx)
        if (std::fabs(s[0] - A->sJ) < 1e-9 && std::fabs(s[1] - (A->sJ + c.barAt)) < 1e-9) found = true;
      EXPECT_TRUE(found);
    }
  }
}

// Road 1 leaves toward higher y, which is side 1 of a road drawn toward higher x. A mouth on one
// side adds ranges to that edge alone; mouths on both sides add them to lineEx and leave both
// edges whole.
TEST(JunctionRules, MouthOnOneSideGapsTheEdgeLine) {
  for (bool both : {false, true}) {
    SCOPED_TRACE(both ? "minor roads on both sides" : "minor road on the right");
    StreetWorld w;
    w.road("tertiary", {{48, 128}, {208, 128}}, 8).Town = 1;
    w.road("residential", {{128, 128}, {128, 220}}, 6).Town = 1;
    if (both) w.road("residential", {{128, 128}, {128, 40}}, 6).Town = 1;
    auto st = w.bare();
    st->junctions();
    st->junctionRules();
    ASSERT_EQ(st->jn.size(), 1u);
    const auto& major = *st->rds[0];
    if (!both) {
      ASSERT_EQ(major.edgeEx[1].size(), 2u);
      EXPECT_TRUE(major.edgeEx[0].empty());
      EXPECT_TRUE(major.lineEx.empty());
      // One gap for each of the two major arms: half of the minor road's 6 m plus 1.5 and 0.5
      // makes 5 m.
      for (auto& s : major.edgeEx[1]) EXPECT_NEAR(s[1] - s[0], 1.5 + 3 + 0.5, 1e-9);
    } else {
      EXPECT_TRUE(major.edgeEx[0].empty() && major.edgeEx[1].empty());
      EXPECT_EQ(major.lineEx.size(), 2u);
    }
  }
}

}  // namespace
}  // namespace ov::tile

namespace ov::tile {
namespace {

// The one-way road is drawn toward higher y, so its arm with dir below 0 brings traffic in and the
// other takes it away. Stop and bar go to the incoming arm, the crosswalk to both.
TEST(JunctionRules, OneWayMinorRoadLeavingGetsACrosswalkButNoStop) {
  StreetWorld w;
  w.road("residential", {{20, 128}, {240, 128}}, 6).Town = 1;
  w.road("residential", {{128, 48}, {128, 208}}, 6).OneWay = 1;
  w.t.Roads[1].Town = 1;
  auto st = w.bare();
  st->junctions();
  st->junctionRules();
  ASSERT_EQ(st->jn.size(), 1u);
  for (const auto& a : st->jn[0]->arms) {
    if (a->rd->i != 1) continue;
    SCOPED_TRACE(a->dir);
    EXPECT_EQ(a->approach, a->dir < 0);
    EXPECT_EQ(a->stop, a->dir < 0);
    EXPECT_EQ(a->cross, 2);
    EXPECT_EQ(a->barAt > 0, a->dir < 0);
  }
}

// At 10 degrees, half width over sine would set road 0 back by 4 / 0.174, about 23 m. So flat a
// crossing still makes a junction, but its arms keep back at 0.
TEST(Junctions, ShallowMeetingsTakeNoSetBack) {
  StreetWorld w;
  w.road("residential", {{20, 128}, {240, 128}}, 6);
  const double a = 10 * 3.14159265358979323846 / 180;
  w.road("residential", {{128 - 80 * std::cos(a), 128 - 80 * std::sin(a)}, {128 + 80 * std::cos(a), 128 + 80 * std::sin(a)}},
         8);
  auto st = w.bare();
  st->junctions();
  ASSERT_EQ(st->jn.size(), 1u);
  for (const auto& arm : st->jn[0]->arms) EXPECT_EQ(arm->back, 0) << arm->rd->i;
}

}  // namespace
}  // namespace ov::tile
