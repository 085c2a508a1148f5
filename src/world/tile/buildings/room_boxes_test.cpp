// Room boxes: depth from the footprint, tables by shop width, the back counter, lobby
// lamps, lit backs and washes.
#include <gtest/gtest.h>

#include "world/tile/buildings/building_test_util.h"
#include "world/tile/kit/shared_sets.h"
namespace ov::tile {
namespace {
using namespace testutil;

TEST(W3RoomBoxes, DepthFromTheFootprint) {
  struct Case {
    double w, d, max, depth;
  } cases[] = {{10, 10, 3, 1.75}, {10, 10, 1.2, 1.2}, {1, 1, 3, 0.25}, {10, 10, 0.1, 0.25}};
  for (const auto& c : cases) EXPECT_NEAR(w3MakeB(bldIn(rectAt(0, 0, c.w, c.d))).boxDepth(c.max), c.depth, 1e-12);
}

// Vertices a shop box of style 1 adds with its fixtures over those it has without.
size_t shopFixtureVerts(double W, double depth) {
  size_t n[2];
  for (int fx = 0; fx < 2; fx++) {
    Site s;
    w3B b = w3MakeB(bldIn(rectAt(0, 0, 30, 20), 1, "shop"));
    s.ctx.shopBox(b, 1, 4, fx == 1, b.fr[0], 1, 1 + W, 10, 13, -0.1, depth);
    n[fx] = s.verts("winRooms");
  }
  return n[1] - n[0];
}

TEST(W3RoomBoxes, TablesByWidthAndTheBackCounter) {
  const size_t one = shopFixtureVerts(3.7, 1.2);
  ASSERT_GT(one, 0u);
  EXPECT_EQ(shopFixtureVerts(5, 1.2), 2 * one);
  EXPECT_EQ(shopFixtureVerts(20, 1.2), 3 * one);
  EXPECT_EQ(shopFixtureVerts(3.7, 1.6), one);
  EXPECT_GT(shopFixtureVerts(3.7, 1.61), one);
}

TEST(W3RoomBoxes, LobbyLamps) {
  struct Case {
    double W;
    size_t lit;
  } cases[] = {{3, 0}, {3.01, 4}, {7.01, 8}};
  for (const auto& c : cases) {
    Site s;
    w3B b = w3MakeB(bldIn(rectAt(0, 0, 30, 20), 10, "office"));
    s.ctx.lobbyBox(b, b.fr[0], 0, c.W, 10, 14, 3);
    EXPECT_EQ(s.verts("windowsLit"), c.lit) << c.W;
    EXPECT_EQ(s.extras.washes.size(), 1u);
  }
}

TEST(W3RoomBoxes, LitBacksAndWashes) {
  for (int64_t lit : {-1, 2}) {
    Site s;
    w3B b = w3MakeB(bldIn(rectAt(0, 0, 10, 10)));
    s.ctx.roomBox(b, 3, lit, b.fr[0], 2, 3, 11, 12.4, -0.1, 0.8);
    EXPECT_GT(s.verts("winRooms"), 0u);
    EXPECT_EQ(s.has("windowsLit"), lit >= 0);
    if (lit < 0) continue;
    const wsMesh& m = *s.mesh("windowsLit");
    EXPECT_FLOAT_EQ(m.UV[0][0], 2 + 2.5f / 16);
    const Bounds r = boundsOf(m);
    EXPECT_NEAR(r.z0, 0.1 + 0.8 - 0.03, 1e-5);  // 0.03 m in front of the back, inside the wall at z = 0
    EXPECT_NEAR(r.x1 - r.x0, 1.2, 1e-5);
  }
  for (bool extras : {false, true}) {
    Site s(0, extras);
    w3B b = w3MakeB(bldIn(rectAt(0, 0, 30, 20), 1, "shop"));
    s.ctx.shopBox(b, 0, 1, true, b.fr[0], 1, 5, 10, 13, -0.1, 2);
    EXPECT_EQ(s.extras.washes.size(), extras ? 1u : 0u);
    EXPECT_EQ(s.verts("windowsLitC22"), 4u);  // the lamp panel's lit copy, dark after 22:00
  }
}

// A storefront's plain room (the interior budget refused, or a tier above 1): the back
// picture by the shop's kind (or r); the same room shopBox builds for that style.
TEST(W3RoomBoxes, StorefrontRoomsByKind) {
  struct Case {
    const char* kind;
    double r;
    int64_t style;
  } cases[] = {{"grocery", 0.9, 0}, {"shop", 0.9, 0},  {"cafe", 0.1, 1}, {"bar", 0.9, 1}, {"bank", 0.1, 2},
               {"clothes", 0.1, 3}, {"", 0.44, 0},     {"", 0.45, 1},    {"", 0.7, 2},    {"", 0.8, 3},
               {"florist", 0.5, 1}};
  for (const auto& c : cases)
    for (bool lit : {false, true}) {
      Site a(lit ? 2 : 0), k(lit ? 2 : 0);
      w3B ba = w3MakeB(bldIn(rectAt(0, 0, 30, 20), 1, "shop")), bk = ba;
      a.ctx.shopBox(ba, c.style, 7, lit, ba.fr[0], 1, 6, 10, 13, -0.12, 2);
      k.ctx.shopBoxK(bk, c.kind, "SIGN", 7, lit, bk.fr[0], 1, 6, 10, 13, -0.12, 2, c.r);
      ASSERT_TRUE(k.has("winRooms")) << c.kind;
      EXPECT_EQ(k.mesh("winRooms")->UV, a.mesh("winRooms")->UV) << c.kind << " " << c.r;
      EXPECT_EQ(k.mesh("winRooms")->P, a.mesh("winRooms")->P) << c.kind << " " << c.r;
    }
}

TEST(W3RoomBoxes, InteriorSheetRegisteredAtStart) { EXPECT_TRUE(wl3FlipSet().count("bld3_inter")); }

}  // namespace
}  // namespace ov::tile
