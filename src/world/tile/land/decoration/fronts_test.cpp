#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "world/tile/land/decoration/deco.h"
#include "world/tile/land/decoration/deco_test_util.h"

namespace ov::tile {
namespace {
using testutil::DecoWorld;
using testutil::StreetWorld;

// A residential street of 8 m along z = 100 (its edge at z = 104).
void street(DecoWorld& dw) { dw.w.road("residential", {{2, 100}, {254, 100}}, 8); }

int64_t shopsPlanted(DecoWorld& dw) {
  auto& d = dw.make();
  d.fronts(false);
  return dw.counter("deco shops / civic planted");
}

// The shrubs of a bed span: a short span holds one in its middle, a long one shrubs at
// both ends and between them about the spacing apart.
TEST(Wd3Fronts, ShrubSpanStations) {
  struct Case {
    double N0, P, sp;
    std::vector<double> at;
  } cases[] = {
      {10, 0.2, 1.5, {10.1}},
      {10, 3, 1.5, {10, 11.5, 13}},
      {0, 0, 1.5, {0}},
      {0, 0.74, 1.5, {0.37}},        // 0.49 rounds to no step: one shrub
      {0, 0.75, 1.5, {0, 0.75}},     // half a step rounds up: both ends
      {2, 4.2, 1.05, {2, 3.05, 4.1, 5.15, 6.2}},
  };
  for (const auto& c : cases) {
    const std::vector<double> got = wd3ShrubStations(c.N0, c.P, c.sp);
    ASSERT_EQ(got.size(), c.at.size()) << c.P;
    for (size_t i = 0; i < got.size(); i++) EXPECT_NEAR(got[i], c.at[i], 1e-9) << c.P << " #" << i;
  }
}

TEST(Wd3Fronts, ShopsAndCivicBuildingsByTable) {
  struct Case {
    const char* what;
    std::function<void(DecoWorld&)> set;
    int64_t planted;
  } cases[] = {
      {"a shop 6 m from the street", [](DecoWorld& w) { w.w.bld("retail", StreetWorld::rect(60, 110, 80, 124)); }, 1},
      {"a wall 35 m from the street edge",
       [](DecoWorld& w) { w.w.bld("retail", StreetWorld::rect(60, 139, 80, 150)); }, 1},
      {"a wall 36 m from the street edge",
       [](DecoWorld& w) { w.w.bld("retail", StreetWorld::rect(60, 140, 80, 151)); }, 0},
      {"civic of 6 levels", [](DecoWorld& w) { w.w.bld("school", StreetWorld::rect(60, 110, 80, 124), 20, 6); }, 1},
      {"civic of 7 levels", [](DecoWorld& w) { w.w.bld("school", StreetWorld::rect(60, 110, 80, 124), 24, 7); }, 0},
      {"a kind without plantings", [](DecoWorld& w) { w.w.bld("industrial", StreetWorld::rect(60, 110, 80, 124)); }, 0},
      {"a house", [](DecoWorld& w) { w.w.bld("house", StreetWorld::rect(60, 110, 70, 120)); }, 0},
      {"\"yes\" of 90 m² among neighbours",
       [](DecoWorld& w) {
         w.w.bld("yes", StreetWorld::rect(60, 110, 69, 120));
         for (int k = 0; k < 5; k++) w.w.bld("garage", StreetWorld::rect(90 + 10 * k, 140, 95 + 10 * k, 145));
       },
       0},
      {"\"yes\" of 500 m² alone", [](DecoWorld& w) { w.w.bld("yes", StreetWorld::rect(60, 110, 85, 130)); }, 0},
      {"\"yes\" of 500 m² among five",
       [](DecoWorld& w) {
         w.w.bld("yes", StreetWorld::rect(60, 110, 85, 130));
         for (int k = 0; k < 5; k++) w.w.bld("garage", StreetWorld::rect(90 + 10 * k, 140, 95 + 10 * k, 145));
       },
       1},
      {"\"yes\" of 500 m² among four",
       [](DecoWorld& w) {
         w.w.bld("yes", StreetWorld::rect(60, 110, 85, 130));
         for (int k = 0; k < 4; k++) w.w.bld("garage", StreetWorld::rect(90 + 10 * k, 140, 95 + 10 * k, 145));
       },
       0},
  };
  for (const auto& c : cases) {
    DecoWorld dw;
    street(dw);
    c.set(dw);
    EXPECT_EQ(shopsPlanted(dw), c.planted) << c.what;
    EXPECT_EQ(dw.d->tris > 0, c.planted > 0) << c.what;
  }
}

// The walls of the shop at (106..126, 106..126) that hold a bed: south, west, north, east.
std::set<std::string> bedWalls(const wl2Out& out) {
  std::set<std::string> walls;
  for (const auto& q : out.deco3) {
    const double x = (q[0][0] + q[2][0]) / 2, z = (q[0][1] + q[2][1]) / 2;
    if (z < 106) walls.insert("south");
    if (x < 106) walls.insert("west");
    if (z > 126) walls.insert("north");
    if (x > 126) walls.insert("east");
  }
  return walls;
}

TEST(Wd3Fronts, CornerShopOnTwoStreetsNeverAThird) {
  DecoWorld dw;
  street(dw);
  dw.w.road("tertiary", {{100, 2}, {100, 254}}, 8);     // edge at x = 104
  dw.w.road("residential", {{2, 150}, {254, 150}}, 8);  // edge at z = 146, 20 m from the north wall
  dw.w.bld("retail", StreetWorld::rect(106, 106, 126, 126));
  EXPECT_EQ(shopsPlanted(dw), 1);
  const auto walls = bedWalls(dw.w.out);
  EXPECT_EQ(walls.size(), 2u);  // the nearest wall and the first other one within 22 m
  EXPECT_EQ(walls.count("south"), 1u);
}

TEST(Wd3Fronts, HouseFrontWallForcedAndAloneAndShortWallsBare) {
  // About one house in eight, by the hash of its centre, has no foundation planting;
  // a short bed (about one in five) never spans a wall from corner to corner.
  int planted = 0;
  for (double x0 = 20; x0 <= 230; x0 += 15) {
    DecoWorld dw;
    street(dw);
    dw.w.bld("house", StreetWorld::rect(x0, 110, x0 + 10, 120));
    auto& d = dw.make();
    d.fronts(true);
    const bool skipped = wl2Hash(0.913 * (x0 + 5) + 3.1, 1.127 * 115) < 0.12;
    if (skipped) EXPECT_EQ(dw.counter("deco houses planted"), 0) << x0;
    planted += int(dw.counter("deco houses planted"));
    for (const auto& q : dw.w.out.deco3) EXPECT_LT(q[0][1], 110.01) << x0;  // the street wall only
  }
  EXPECT_GE(planted, 5);
  // A front wall far from any street is still planted; one of 2.4 m gets nothing.
  struct Case {
    double w;
    int64_t planted;
  } cases[] = {{10, 1}, {2.4, 0}};
  for (const auto& c : cases) {
    DecoWorld dw;
    street(dw);
    dw.w.bld("house", StreetWorld::rect(60, 200, 60 + c.w, 210));
    dw.st = dw.w.bare();
    auto& d = dw.make();
    d.ownNotes.front[0] = 2;  // the north wall, 96 m from the street
    d.fronts(true);
    EXPECT_EQ(dw.counter("deco houses planted"), c.planted) << c.w;
  }
}

TEST(Wd3Fronts, RunsNeedSixStationsAndSkipSpanStaysBare) {
  struct Case {
    double skip0;
    bool planted;
  } cases[] = {{1.26, false}, {1.51, true}};
  for (const auto& c : cases) {
    DecoWorld dw;
    auto& d = dw.make();
    d.wall(false, w3F{60, 60, 1, 0, 0, -1}, 10, 0.5, c.skip0, 1e9);
    EXPECT_EQ(d.tris > 0, c.planted) << c.skip0;
  }
  DecoWorld dw;
  auto& d = dw.make();
  d.wall(false, w3F{60, 60, 1, 0, 0, -1}, 10, 0.5, 3, 7);
  ASSERT_GT(d.tris, 0);
  for (const auto& p : d.m->P) EXPECT_FALSE(p[0] > 63.6f && p[0] < 66.4f) << p[0];
  EXPECT_EQ(dw.w.out.deco3.size(), 2u);  // one bed on each side
}

TEST(Wd3Fronts, BedsStepOutInFrontOfAPorchDeck) {
  DecoWorld dw;
  auto& d = dw.make();
  wd3Rect deck;
  deck.f = w3F{60, 60, 1, 0, 0, -1}, deck.a0 = 4, deck.a1 = 6, deck.o0 = 0, deck.o1 = 1.5, deck.bi = 9;
  d.ownNotes.deck.push_back(deck);
  d.wall(false, w3F{60, 60, 1, 0, 0, -1}, 10, 0.5, 0, 0);
  // Beds beside the porch start at 0.12 m; the one in front of it clears the deck by 0.1 m.
  std::set<double> inner;
  for (const auto& q : dw.w.out.deco3) inner.insert(std::round(100 * (60 - q[0][1])) / 100);
  EXPECT_TRUE(inner.count(0.12));
  EXPECT_TRUE(inner.count(1.62));
}

// A game model in place of a house: its footprint is the outline, the wall its entrance
// faces (after its yaw) comes first and keeps its middle 40 % bare.
TEST(Wd3Fronts, GameModelEntranceWallKeepsItsMiddleBare) {
  ASSERT_GE(wl2Hash(0.913 * 65 + 3.1, 1.127 * 115), 0.12);  // the house is not one left bare
  struct Case {
    const char* front;
    double ry;
    bool south, north;  // plants along the south (street) and the north wall
  } cases[] = {
      {"-z", 0, true, false},
      {"+x", M_PI / 2, true, false},  // turned to face the street too
      {"+z", 0, false, true},         // the entrance wall at the back: a house gets that one only
  };
  for (const auto& c : cases) {
    DecoWorld dw;
    street(dw);
    dw.w.bld("house", StreetWorld::rect(61, 112, 69, 118));  // the model is larger than the outline
    auto& d = dw.makeWithModel(0, c.front, 65, 115, c.ry);
    d.fronts(true);
    EXPECT_EQ(dw.counter("deco houses planted"), 1) << c.front;
    bool south = false, southMid = false, north = false, northMid = false;
    for (const auto& p : d.m->P) {
      const bool mid = p[0] > 63.6f && p[0] < 66.4f;
      if (p[2] < 109.6f) south = true, southMid = southMid || mid;
      if (p[2] > 120.4f) north = true, northMid = northMid || mid;
    }
    EXPECT_EQ(south, c.south) << c.front;  // the model's wall at z = 110, not the outline's at 112
    EXPECT_EQ(north, c.north) << c.front;
    EXPECT_FALSE(southMid || northMid) << c.front;
  }
}

}  // namespace
}  // namespace ov::tile
