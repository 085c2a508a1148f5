// Lane plans: counts, turn texts, carriageway widths, fitting, the tile copy, width
// evening, car lanes, road-line extras and the lane shift.
#include "world/tile/streets/markings/lane_plans.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "world/tile/streets/road_ops.h"
#include "world/tile/streets/street_state.h"
namespace ov::tile {
namespace {

// Gives the cases a common base: fields not set here keep their defaults, and the tests overwrite
// single ones afterwards.
w3LaneIn laneIn(const std::string& kind, int64_t lanes, bool oneWay = false) {
  w3LaneIn in;
  in.kind = kind, in.lanes = lanes, in.oneWay = oneWay, in.width = 7;
  return in;
}

// Each row gives tags and the split they must yield. Odd two-way counts put the spare lane in the
// centre (5 becomes 2+2+1), one given direction leaves the rest to the other (3 with 2 forward
// leaves 1 back), and shared holds just for two-way roads of two lanes or no count, with no split
// given. A bus lane is marked only where a car lane remains beside it: one-way 1, 2 and 3 lanes
// with bus 3 give none, right, and both.
TEST(LanePlans, CountsSplitsBusLanesAndShared) {
  struct C {
    const char* what;
    int64_t lanes, f, b;
    bool oneWay;
    int64_t bus;
    int64_t nF, nB, nC;
    bool shared, busL, busR;
  } cases[] = {
      {"no lanes two-way", 0, 0, 0, false, 0, 1, 1, 0, true, false, false},
      {"no lanes one-way", 0, 0, 0, true, 0, 1, 0, 0, false, false, false},
      {"twelve clamp to eight", 12, 0, 0, true, 0, 8, 0, 0, false, false, false},
      {"hostile count", int64_t(1) << 62, 0, 0, true, 0, 8, 0, 0, false, false, false},
      {"three no split", 3, 0, 0, false, 0, 1, 1, 1, false, false, false},
      {"two no split", 2, 0, 0, false, 0, 1, 1, 0, true, false, false},
      {"two split given", 2, 1, 1, false, 0, 1, 1, 0, false, false, false},
      {"three forward two", 3, 2, 0, false, 0, 2, 1, 0, false, false, false},
      {"backward given", 4, 0, 3, false, 0, 1, 3, 0, false, false, false},
      {"five split 2+2", 5, 2, 2, false, 0, 2, 2, 1, false, false, false},
      {"four split 2+2", 4, 2, 2, false, 0, 2, 2, 0, false, false, false},
      {"five no split", 5, 0, 0, false, 0, 2, 2, 1, false, false, false},
      {"bus on single lane direction", 3, 2, 1, false, 3, 2, 1, 0, false, false, true},
      {"one-way two both bus", 2, 0, 0, true, 3, 2, 0, 0, false, false, true},
      {"one-way one bus", 1, 0, 0, true, 1, 1, 0, 0, false, false, false},
      {"one-way three both bus", 3, 0, 0, true, 3, 3, 0, 0, false, true, true},
  };
  for (auto& c : cases) {
    auto in = laneIn("primary", c.lanes, c.oneWay);
    in.lanesF = c.f, in.lanesB = c.b, in.bus = c.bus;
    auto p = w3LaneCounts(in);
    EXPECT_EQ(p.nF, c.nF) << c.what;
    EXPECT_EQ(p.nB, c.nB) << c.what;
    EXPECT_EQ(p.nC, c.nC) << c.what;
    EXPECT_EQ(p.shared, c.shared) << c.what;
    EXPECT_EQ(p.busL, c.busL) << c.what;
    EXPECT_EQ(p.busR, c.busR) << c.what;
    // Counting leaves the lane width at 0, since it depends on a carriageway width that only
    // w3LanePlan is given.
    EXPECT_EQ(p.lw, 0) << c.what;
  }
}

TEST(LanePlans, StripsAndShoulders) {
  auto in = laneIn("residential", 2);
  in.park = 255, in.cy = 3;  // kind 3 on both sides is no parking
  auto p = w3LaneCounts(in);
  EXPECT_EQ(p.pL, 0);
  EXPECT_EQ(p.pR, 0);
  EXPECT_EQ(p.bkL, 1.5);
  EXPECT_EQ(p.bkR, 1.5);
  EXPECT_EQ(p.gut, 0.3);
  // Parking packs two bits a side, the low pair for the right and the next pair for the left. Here
  // kind 1 gives 2.4 m on the right and kind 2 gives 4.8 m on the left.
  in.park = 1 | (2 << 2);
  p = w3LaneCounts(in);
  EXPECT_EQ(p.pR, 2.4);
  EXPECT_EQ(p.pL, 4.8);

  // The left shoulder is the narrow 1.2 m one on a one-way motorway of two lanes and on the link;
  // three lanes or two-way traffic bring it to 3.0. A trunk road gets no shoulders.
  struct S {
    const char* kind;
    int64_t lanes;
    bool oneWay;
    double shL, shR;
  } sh[] = {{"motorway", 2, true, 1.2, 3.0}, {"motorway", 3, true, 3.0, 3.0}, {"motorway", 2, false, 3.0, 3.0},
            {"motorway_link", 1, true, 1.2, 2.4}, {"trunk", 2, true, 0, 0}};
  for (auto& c : sh) {
    auto q = w3LaneCounts(laneIn(c.kind, c.lanes, c.oneWay));
    EXPECT_EQ(q.shL, c.shL) << c.kind << c.lanes;
    EXPECT_EQ(q.shR, c.shR) << c.kind << c.lanes;
    EXPECT_EQ(q.gut, w3HwyKind(c.kind) ? 0 : 0.3) << c.kind;
    // The two-way motorway row has two lanes and no split, which on a primary road would be
    // shared.
    EXPECT_FALSE(q.shared);
  }
}

TEST(LanePlans, TurnTexts) {
  using V = std::vector<int>;
  // Each lane's arrows are bits: left 1, through 2, right 4, so "through;right" is 6. Sharp and
  // slight turns count as their side, reverse counts as left, and an empty or unknown lane among
  // real ones is 0. No value comes back when the number of lanes in the text differs from n, or
  // when no lane has an arrow.
  struct C {
    std::string text;
    int64_t n;
    std::optional<V> want;
  } cases[] = {
      {"", 2, std::nullopt},
      {"left|right", 0, std::nullopt},
      {"left|through|right", 2, std::nullopt},
      {"none|none", 2, std::nullopt},
      {" through ; right |left", 2, V{6, 1}},
      {"left;through|right", 2, V{3, 4}},
      {"sharp_left;slight_left|reverse|sharp_right;slight_right|", 4, V{1, 1, 4, 0}},
      {"merge_to_left|through", 2, V{0, 2}},
  };
  for (auto& c : cases) EXPECT_EQ(w3ParseTurns(c.text, c.n), c.want) << c.text;
  // Ten thousand fields can't match eight lanes, so the text is refused as a whole, not cut to the
  // first eight.
  std::string huge;
  for (int i = 0; i < 10000; i++) huge += i ? "|left" : "left";
  EXPECT_EQ(w3ParseTurns(huge, 8), std::nullopt);
  // Four two-way lanes split 2+2, so each two-field text fits its own direction.
  auto in = laneIn("primary", 4);
  in.turn = "left|through", in.turnB = "through|right";
  auto p = w3LaneCounts(in);
  EXPECT_EQ(p.turnF, (V{1, 2}));
  EXPECT_EQ(p.turnB, (V{2, 4}));
  // One-way puts all four lanes forward, so the text needs four fields, and the backward text
  // still set in the input yields nothing.
  in.oneWay = true, in.turn = "left|through|through|right";
  p = w3LaneCounts(in);
  EXPECT_EQ(p.turnF, (V{1, 2, 2, 4}));
  EXPECT_EQ(p.turnB, std::nullopt);
}

TEST(LanePlans, CarriagewayWidths) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Rebuilt widths add up lanes and strips: parked residential is 2 × 3.3 + 0.6 gutters + 2.4
  // parking = 9.6, and the motorway is 3 × 3.66 + 6 shoulders = 16.98. A tag replaces that sum
  // only if its lanes come out plausible: 9.0 leaves 3.0 m each and is believed, 8.0 leaves 2.5
  // and is not. On a motorway a tag of 12 is read as lanes alone, so the shoulders are added for
  // 18.
  struct C {
    const char* what;
    const char* kind;
    int64_t lanes;
    bool oneWay;
    int64_t park;
    double wtag, width;
    const char* surface;
    double speed;
    double want;
  } cases[] = {
      {"parked residential", "residential", 2, false, 1, 0, 7, "", 0, 9.6},
      {"tag too narrow", "residential", 2, false, 1, 8.0, 7, "", 0, 9.6},
      {"tag believed", "residential", 2, false, 1, 9.0, 7, "", 0, 9.0},
      {"plain keeps width", "residential", 2, false, 0, 0, 7.3, "", 0, 7.3},
      {"too wide kept", "residential", 3, false, 0, 0, 65, "", 0, 65},
      {"zero kept", "residential", 3, false, 0, 0, 0, "", 0, 0},
      {"gravel kept", "residential", 3, false, 0, 0, 6, "gravel", 0, 6},
      {"unknown kind", "busway", 3, false, 0, 0, 4, "", 0, 10.5},
      {"fast lanes", "secondary", 3, false, 0, 0, 6, "asphalt", 24, 11.4},
      {"rounding half up", "unclassified", 2, false, 0, 7.125, 6, "", 0, 7.13},
      {"eight one-way", "primary", 8, true, 0, 0, 6, "", 0, 27.0},
      {"one-way motorway", "motorway", 3, true, 0, 0, 10, "", 0, 16.98},
      {"motorway tag whole", "motorway", 3, true, 0, 24, 10, "", 0, 24},
      {"motorway tag lanes", "motorway", 3, true, 0, 12, 10, "", 0, 18},
      {"motorway tag small", "motorway", 3, true, 0, 7, 10, "", 0, 16.98},
      {"motorway tag big", "motorway", 3, true, 0, 45, 10, "", 0, 16.98},
      {"motorway NaN tag", "motorway", 3, true, 0, nan, 10, "", 0, 16.98},
      {"link one lane", "motorway_link", 1, true, 0, 0, 5, "", 0, 7.9},
      {"plain motorway still", "motorway", 2, true, 0, 0, 5, "", 0, 11.52},
  };
  for (auto& c : cases) {
    auto in = laneIn(c.kind, c.lanes, c.oneWay);
    in.park = c.park, in.wtag = c.wtag, in.width = c.width, in.surface = c.surface, in.speed = c.speed;
    EXPECT_DOUBLE_EQ(w3LaneWidth(in), c.want) << c.what;
  }
  // Unusable widths come back as they went in: NaN stays NaN and 1e308 isn't clipped.
  auto in = laneIn("residential", 3);
  in.width = nan;
  EXPECT_TRUE(std::isnan(w3LaneWidth(in)));
  in.width = 1e308;
  EXPECT_EQ(w3LaneWidth(in), 1e308);
  // A width past 40 in the result is cut to 40.
  in = laneIn("primary", 8);
  // At 3.6 m a lane this adds up to 28.8 + 0.6 gutters + 3 bike lanes + 9.6 parking = 42, just
  // past the limit.
  in.cy = 3, in.park = 2 | (2 << 2), in.speed = 30;
  EXPECT_EQ(w3LaneWidth(in), 40);
}

TEST(LanePlans, FittingDropsStripsInOrder) {
  auto in = laneIn("residential", 2);
  in.park = 1 | (1 << 2);
  // With both strips a lane would get (8 − 0.6 − 4.8)/2 = 1.3 m, so both go at once and the lanes
  // take (8 − 0.6)/2 = 3.7.
  auto p = w3LanePlan(8, in);
  EXPECT_EQ(p.pL, 0);
  EXPECT_EQ(p.pR, 0);
  EXPECT_DOUBLE_EQ(p.lw, 3.7);
  p = w3LanePlan(9.6, in);  // (9.6 − 0.6 − 4.8)/2 = 2.1: still too narrow for both
  EXPECT_EQ(p.pL + p.pR, 0);
  in.park = 1;
  p = w3LanePlan(9.6, in);  // (9.6 − 0.6 − 2.4)/2 = 3.3 keeps the right strip
  EXPECT_EQ(p.pR, 2.4);
  EXPECT_NEAR(p.lw, 3.3, 1e-12);

  in = laneIn("residential", 2);
  in.cy = 3;
  p = w3LanePlan(7, in);  // (7 − 0.6 − 3)/2 = 1.7: bike lanes go, the gutters stay
  EXPECT_EQ(p.bkL + p.bkR, 0);
  EXPECT_EQ(p.gut, 0.3);
  // Gutters are the last strips to go. The 2.25 m that results is still under 2.4, but it stands
  // because nothing is left to drop.
  p = w3LanePlan(4.5, laneIn("residential", 2));  // (4.5 − 0.6)/2 = 1.95 < 2.4
  EXPECT_EQ(p.gut, 0);
  EXPECT_DOUBLE_EQ(p.lw, 2.25);
  // Half of 1 m would be 0.5, yet the lane width stops at 1, so on such a road the lanes add up to
  // more than the carriageway.
  p = w3LanePlan(1, laneIn("residential", 2));
  EXPECT_EQ(p.lw, 1);

  // Motorway shoulders shrink instead of vanishing. Full ones (1.2 + 3.0) would leave lanes of 2.4
  // m, so the lanes are held at 3 m and the remaining 3 m is shared in the ratio 1.2 to 3.0.
  p = w3LanePlan(9, laneIn("motorway", 2, true));
  EXPECT_NEAR(p.shL, 0.857142857, 1e-6);
  EXPECT_NEAR(p.shR, 2.142857143, 1e-6);
  EXPECT_NEAR(p.lw, 3, 1e-12);
  p = w3LanePlan(16.98, laneIn("motorway", 3, true));
  EXPECT_EQ(p.shL, 3.0);
  EXPECT_NEAR(p.lw, 3.66, 1e-12);
  // The lane area between xL and xR must hold exactly the three lanes, with the shoulders outside
  // it.
  EXPECT_NEAR(p.xR(8.49) - p.xL(8.49), 3 * p.lw, 1e-9);
}

TEST(LanePlans, CarLanesAndOffsets) {
  auto in = laneIn("primary", 3, true);
  // Bus lanes on both sides of three one-way lanes leave the middle one for cars, so the right
  // limit moves in by the gutter and one lane. The left limit is 0 because there are no backward
  // lanes.
  in.bus = 3;
  auto p = w3LanePlan(11, in);
  auto c = p.carLanes(5.5);
  EXPECT_EQ(c.fwd, 1);
  EXPECT_EQ(c.back, 0);
  EXPECT_EQ(c.left, 0);
  EXPECT_NEAR(c.right, 5.5 - 0.3 - p.lw, 1e-12);

  in = laneIn("primary", 4);
  in.bus = 3;
  p = w3LanePlan(14, in);
  c = p.carLanes(7);
  EXPECT_EQ(c.fwd, 1);
  EXPECT_EQ(c.back, 1);
  EXPECT_NEAR(c.right, 7 - 0.3 - p.lw, 1e-12);
  EXPECT_NEAR(c.left, 7 - 0.3 - p.lw, 1e-12);
  EXPECT_NEAR(p.split(7), 0, 1e-12);
  // Lane numbers count outwards from the divider in both directions, so lane 0 lies half a lane
  // from it and lane 1 one and a half, with backward offsets negative.
  EXPECT_NEAR(p.laneMid(7, +1, 0), p.lw / 2, 1e-12);
  EXPECT_NEAR(p.laneMid(7, -1, 1), -1.5 * p.lw, 1e-12);

  in = laneIn("primary", 3);
  p = w3LanePlan(10.5, in);
  EXPECT_NEAR(p.laneMid(5.25, +1, 0), p.split(5.25) + 1.5 * p.lw, 1e-12);
}

// Version 2 and detail 3 together switch the lane widths on; the tile copy test lowers each in
// turn and gets the plain widths back.
wtTileIn tileOf(int64_t detail) {
  wtTileIn t;
  t.V = 2, t.Detail = detail, t.DetailSet = true;
  return t;
}
wtRoadIn roadRec(const std::string& kind, const std::string& name, double w, int64_t lanes, wtPts pts) {
  wtRoadIn r;
  r.Kind = kind, r.Name = name, r.Width = w, r.Lanes = lanes, r.Pts = std::move(pts);
  return r;
}

TEST(LanePlans, TileCopyAndRoadLineExtras) {
  auto t = tileOf(3);
  auto a = roadRec("residential", "Elm Street", 7, 2, {{0, 0}, {40, 0}});
  a.Park = 1;
  auto b = a;
  b.Name = "Oak Street", b.WTag = 9.0;
  auto m = roadRec("motorway", "", 10, 3, {{0, 50}, {200, 50}});
  m.OneWay = 1;
  auto plain = roadRec("residential", "Ash Street", 6.2, 2, {{0, 90}, {40, 90}});
  t.Roads = {a, b, m, plain};
  auto c = wl3LaneTile(t);
  EXPECT_EQ(t.Roads[0].Width, 7);  // the input is left alone
  ASSERT_EQ(c.Roads.size(), 4u);
  EXPECT_DOUBLE_EQ(c.Roads[0].Width, 9.6);
  EXPECT_DOUBLE_EQ(c.Roads[1].Width, 9.0);
  EXPECT_DOUBLE_EQ(c.Roads[2].Width, 16.98);
  EXPECT_EQ(c.Roads[2].Lanes, 3);
  EXPECT_DOUBLE_EQ(c.Roads[3].Width, 6.2);
  // The limits are measured from the middle of the widened road. Elm Street is 9.6 wide: forward
  // 4.8 − 0.3 − 2.4 parking = 2.10, backward 4.8 − 0.3 = 4.50.
  const char* want[] = {" lf=\"1\" lb=\"1\" ef=\"2.10\" eb=\"4.50\" lw=\"3.30\"",
                        " lf=\"1\" lb=\"1\" ef=\"1.80\" eb=\"4.20\" lw=\"3.00\"",
                        " lf=\"3\" lb=\"0\" ef=\"5.49\" eb=\"0.00\" lw=\"3.66\""};
  for (int i = 0; i < 3; i++) EXPECT_EQ(w3RoadXMLExtra(c, i), want[i]) << i;
  EXPECT_EQ(w3RoadXMLExtra(c, -1), "");
  // Index 4 is one past the last road, and like a negative index it gives empty text.
  EXPECT_EQ(w3RoadXMLExtra(c, 4), "");
  auto d2 = tileOf(2);
  d2.Roads = t.Roads;
  EXPECT_EQ(w3RoadXMLExtra(d2, 0), "");
  EXPECT_EQ(wl3LaneTile(d2).Roads[0].Width, 7);
  auto v1 = t;
  v1.V = 1;
  EXPECT_EQ(wl3LaneTile(v1).Roads[0].Width, 7);
}

TEST(LanePlans, EvenWidthsOfJoinedNamedPieces) {
  // Widths even up to the wider one only for pieces of the same name whose ends nearly meet (0.4
  // joins, 0.6 doesn't) and whose widths differ moderately: 0.8 is evened, while 2.3 and 0.03 are
  // left alone.
  struct C {
    double wa, wb;
    std::string nameB;
    double gap;
    double wantA, wantB;
  } cases[] = {
      {7.2, 8.0, "Main Street", 0.4, 8.0, 8.0},
      {8.0, 7.2, "Main Street", 0.0, 8.0, 8.0},
      {7.0, 9.3, "Main Street", 0.0, 7.0, 9.3},
      {7.2, 7.23, "Main Street", 0.0, 7.2, 7.23},
      {7.2, 8.0, "Main Road", 0.0, 7.2, 8.0},
      {7.2, 8.0, "Main Street", 0.6, 7.2, 8.0},
  };
  for (auto& c : cases) {
    auto t = tileOf(3);
    t.Roads = {roadRec("residential", "Main Street", c.wa, 2, {{0, 0}, {40, 0}}),
               roadRec("residential", c.nameB, c.wb, 2, {{40 + c.gap, 0}, {80, 0}})};
    wl3EvenWidths(t);
    EXPECT_EQ(t.Roads[0].Width, c.wantA) << c.wa << " " << c.wb << " " << c.gap;
    EXPECT_EQ(t.Roads[1].Width, c.wantB) << c.wa << " " << c.wb << " " << c.gap;
  }
  // A chain evens over passes: each piece takes its wider neighbour's width.
  auto t = tileOf(3);
  t.Roads = {roadRec("residential", "Main Street", 7.0, 2, {{0, 0}, {40, 0}}),
             roadRec("residential", "Main Street", 7.5, 2, {{40, 0}, {80, 0}}),
             roadRec("residential", "Main Street", 8.0, 2, {{80, 0}, {120, 0}})};
  wl3EvenWidths(t);
  for (auto& r : t.Roads) EXPECT_EQ(r.Width, 8.0);
  // Tagged and bridge pieces take no part.
  t.Roads[0].Width = 7.0, t.Roads[1].WTag = 8.0, t.Roads[1].Width = 7.5;
  wl3EvenWidths(t);
  EXPECT_EQ(t.Roads[0].Width, 7.0);
}

TEST(LanePlans, LaneShiftAndShiftRun) {
  w3Rd rd;
  rd.hw = 4, rd.length = 20;
  w3Lanes lp;
  lp.nF = lp.nB = 1, lp.lw = 3.7, lp.gut = 0.3;  // divider at 0
  EXPECT_FALSE(w3LaneShift(rd, lp));
  // Offsets of 4 cm at both ends are too small to be worth a bend.
  rd.cJok = {true, true}, rd.cJ = {0.04, -0.04};
  EXPECT_FALSE(w3LaneShift(rd, lp));
  rd.cJ = {1.0, 0.0};
  auto sh = w3LaneShift(rd, lp);
  ASSERT_TRUE(sh);
  EXPECT_NEAR((*sh)(0), 1.0, 1e-12);
  EXPECT_NEAR((*sh)(3), 0.5, 1e-12);  // eases over 6 m
  EXPECT_NEAR((*sh)(6), 0.0, 1e-12);
  EXPECT_NEAR((*sh)(20), 0.0, 1e-12);
  rd.oneWay = true;
  EXPECT_FALSE(w3LaneShift(rd, lp));
  // Three metres is shorter than the 6 m ease, and no shift is given.
  rd.oneWay = false, rd.length = 3;
  EXPECT_FALSE(w3LaneShift(rd, lp));

  rd.length = 20;
  std::vector<std::array<double, 3>> got;
  w3ShiftRun(*sh, [&](double a, double b, double o) { got.push_back({a, b, o}); }, 0, 20);
  ASSERT_EQ(got.size(), 4u);  // 0-2, 2-4, 4-6 bend; 6-20 in one piece
  EXPECT_EQ(got[0][0], 0);
  EXPECT_EQ(got[2][1], 6);
  EXPECT_EQ(got[3][0], 6);
  EXPECT_EQ(got[3][1], 20);
  // Each bent piece carries one constant offset, taken at its middle: the piece 0-2 uses the shift
  // at 1.
  EXPECT_NEAR(got[0][2], (*sh)(1), 1e-12);
  got.clear();
  // Where the shift doesn't change, the pieces merge, so 5 to 11 arrives in one call.
  w3ShiftRun([](double) { return 0.0; }, [&](double a, double b, double o) { got.push_back({a, b, o}); }, 5, 11);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0][1], 11);
}

}  // namespace
}  // namespace ov::tile
