#include "world/tile/structures/bridges/under_decks.h"
#include <gtest/gtest.h>
#include "world/tile/structures/stages.h"
#include "world/tile/water/water_test_util.h"
namespace ov::tile {
namespace {

wtTileIn udTile(double deckY, double width = 10) {
  wtTileIn t = testutil::waterTile();
  wtRoadIn r;
  r.Kind = "primary", r.Width = width, r.Lanes = 2, r.Bridge = 1;
  r.Pts = {{0, 32}, {64, 32}}, r.Y = {deckY, deckY};
  t.Roads = {r};
  return t;
}
wtBldIn udBld(double h, int64_t lv, wtPts p = testutil::rectPts(28, 28, 36, 36)) {
  wtBldIn b;
  b.Kind = "house", b.Height = h, b.Levels = lv, b.Pts = std::move(p), b.RH = 3, b.Rs = "gabled";
  return b;
}

TEST(WL3UnderDecks, Table) {
  struct Case {
    const char* what;
    double deckY, h, mh;
    int64_t lv;
    double groundAt;  // ground height of the whole grid
    int fitted, dropped;
    double h2;
    int64_t lv2;
  } cases[] = {
      {"lowered under 9 m", 9, 8, 0, 2, 0, 1, 0, 7.2, 2},
      {"lowered under 5 m to one level", 5, 8, 0, 2, 0, 1, 0, 3.2, 1},
      {"dropped under 4 m", 4, 8, 0, 2, 0, 0, 1, 0, 0},
      {"part from 3 m under 8 m", 8, 10, 3, 0, 0, 1, 0, 6.2, 0},
      {"fits already", 9, 6, 0, 2, 0, 0, 0, 6, 2},
      {"stands above the deck", 9, 8, 0, 2, 10, 0, 0, 8, 2},
  };
  for (const auto& c : cases) {
    wtTileIn t = udTile(c.deckY);
    wtBldIn b = udBld(c.h, c.lv);
    b.MinH = c.mh;
    (c.mh > 0 ? t.Bp : t.Bld) = {b};
    wtGround g = testutil::flatGrid(c.groundAt);
    const auto [fitted, dropped] = wl3UnderDecks(t, g, 1.0);
    EXPECT_EQ(fitted, c.fitted) << c.what;
    EXPECT_EQ(dropped, c.dropped) << c.what;
    const auto& list = c.mh > 0 ? t.Bp : t.Bld;
    ASSERT_EQ(list.size(), size_t(1 - c.dropped)) << c.what;
    if (list.empty()) continue;
    EXPECT_NEAR(list[0].Height, c.h2, 1e-9) << c.what;
    EXPECT_EQ(list[0].Levels, c.lv2) << c.what;
    EXPECT_EQ(list[0].Rs, c.fitted ? "flat" : "gabled") << c.what;
    EXPECT_EQ(list[0].RH, c.fitted ? 0 : 3) << c.what;
  }
}

TEST(WL3UnderDecks, CentreLineInsideALargeFootprint) {
  // A 2 m wide deck crosses a 40 m square whose corners, edge points and centre are
  // all further than 1 m from it: only its own points inside the footprint see it.
  wtTileIn t = udTile(9, 2);
  t.Roads[0].Pts = {{20, 33.5}, {44, 33.5}};
  t.Bld = {udBld(8, 2, testutil::rectPts(12, 12, 52, 52))};
  wtGround g = testutil::flatGrid(0);
  EXPECT_EQ(udSamples(testutil::rectPts(12, 12, 52, 52)).size(), 4u + 4 * 13 + 1);
  EXPECT_EQ(wl3UnderDecks(t, g, 1.0), (std::pair<int, int>{1, 0}));
  EXPECT_NEAR(t.Bld[0].Height, 7.2, 1e-9);
}

TEST(WL3UnderDecks, AFootprintReachingPastTheDecksBoxIsNotUnderIt) {
  // A diagonal deck's box, grown by its half width, ends at x 62; the footprint's box
  // overlaps it, but the building stands more than 30 m from the deck, and its test
  // points past x 62 have no nearest deck point to take a height from.
  wtTileIn t = udTile(9, 4);
  t.Roads[0].Pts = {{0, 0}, {60, 60}};
  t.Bld = {udBld(8, 2, testutil::rectPts(50, 2, 70, 10))};
  wtGround g = testutil::flatGrid(0);
  EXPECT_EQ(wl3UnderDecks(t, g, 1.0), (std::pair<int, int>{0, 0}));
  ASSERT_EQ(t.Bld.size(), 1u);
  EXPECT_EQ(t.Bld[0].Height, 8);
  EXPECT_EQ(t.Bld[0].Rs, "gabled");
}

TEST(WL3UnderDecks, NothingWithoutDecksOrBelowDetailThree) {
  wtGround g = testutil::flatGrid(0);
  wtTileIn t = udTile(9);
  t.Roads[0].Bridge = 0;
  t.Bld = {udBld(8, 2)};
  EXPECT_EQ(wl3UnderDecks(t, g, 1.0), (std::pair<int, int>{0, 0}));
  t = udTile(9);
  t.Bld = {udBld(8, 2), udBld(8, 2, {{30, 30}, {31, 31}})};
  t.Detail = 2;
  EXPECT_EQ(wl3UnderDecks(t, g, 1.0), (std::pair<int, int>{0, 0}));
  t.Detail = 3;
  EXPECT_EQ(wl3UnderDecks(t, g, 1.0), (std::pair<int, int>{1, 0}));  // two points: passes unchanged
  EXPECT_EQ(t.Bld.size(), 2u);
  // Hostile footprints stay bounded.
  t = udTile(9);
  t.Bld = {udBld(8, 2, testutil::rectPts(-1e9, -1e9, 1e9, 1e9))};
  EXPECT_NO_THROW(wl3UnderDecks(t, g, 1.0));
}

}  // namespace
}  // namespace ov::tile
