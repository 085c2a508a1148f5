// Shop rooms: the back picture and style by kind, the shell of small rooms, the
// back door and free span, lit and dark shops, the plain room above tier 1, the
// grocery's gondolas, the triangle budget and walls from bad input.
#include "world/tile/buildings/shops/shop_rooms.h"

#include <gtest/gtest.h>

#include <set>

#include "world/tile/buildings/building_test_util.h"
#include "world/tile/buildings/shops/shop_depth.h"
namespace ov::tile {
namespace {
using namespace testutil;

// A room on the default frame (along +x, normal −z) with its window plane at
// offset 0, so a room point (x, y, z) lands at (x, y, z) with the floor at
// height 0.
struct Room {
  std::shared_ptr<wsMesh> m = std::make_shared<wsMesh>("winRooms", 1), lm = std::make_shared<wsMesh>("lit", 2);
  w3SI s;
  Room(
      int64_t style, double W, double H, double D, bool lit = true, bool fine = false,
      std::function<double(int64_t)> rnd = [](int64_t) { return 0.7; }) {
    s = shopFixtures(m, lit ? lm : nullptr, style, rnd, fine, w3F{}, 0, W, 0, H, 0, D);
  }
  // Quads whose first corner shows cell c (the left-bottom corner inset a
  // pixel).
  std::vector<std::array<float, 3>> cornersOf(const w3Cell& c) const {
    std::vector<std::array<float, 3>> out;
    const float u = float(c[0] + 1) / 1024, v = float(c[1] + c[3] - 1) / 2048;
    for (size_t i = 0; i < m->UV.size(); i++)
      if (m->UV[i][0] == u && m->UV[i][1] == v) out.push_back(m->P[i]);
    return out;
  }
};

TEST(W3ShopRooms, BackPictureByKindOrChance) {
  struct Case {
    const char* kind;
    double r;
    int64_t back, style;
  } cases[] = {
      {"", 0.3, 0, 1},        {"", 0.5, 1, 7},        {"", 0.75, 2, 10},      {"", 0.9, 3, 5},
      {"florist", 0.3, 0, 0}, {"florist", 0.9, 3, 0}, {"grocery", 0.9, 0, 1}, {"bar", 0.1, 1, 6},
      {"bank", 0.1, 2, 9},    {"clothes", 0.1, 3, 5}, {"auto", 0.9, 0, 4},    {"shop", 0.9, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(w3ShopBackOf(c.kind, c.r), c.back) << c.kind << " " << c.r;
    EXPECT_EQ(w3FxOf(c.kind, "", c.r), c.style) << c.kind << " " << c.r;
  }
}

// Small rooms keep their shell; a room under 3 m has no back door and a free
// span from 0.15 m to 0.15 m short of its width (the grocery's back shelf spans
// it).
TEST(W3ShopRooms, ShellDoorAndFreeSpan) {
  const w3Cell door{128, 1408, 64, 64}, backShelf{896, 1344, 64, 64};
  struct Case {
    double W, H, D;
    bool shellOnly, door;
    double v, u;  // the back shelf's span, when there is one
  } cases[] = {
      {1.7, 3, 3, true, false, 0, 0},
      {4, 1.9, 3, true, false, 0, 0},
      {4, 3, 1.4, true, false, 0, 0},
      {2.9, 3, 3, false, false, 0.15, 2.75},
      {4, 3, 3, false, true, 0.15, 4 - 1.45 - 0.2},
  };
  for (const auto& c : cases) {
    Room r(1, c.W, c.H, c.D, true, false, [](int64_t) { return 0.7; });  // door on the right
    EXPECT_EQ(r.s.fix0 == int64_t(r.m->P.size()), c.shellOnly) << c.W;
    EXPECT_EQ(r.s.lights == 0, c.shellOnly) << c.W;
    EXPECT_EQ(r.cornersOf(door).size(), c.door ? 1u : 0u) << c.W;  // tile 2: one metre in one piece
    if (c.shellOnly) continue;
    float lo = 1e9f, hi = -1e9f;
    for (size_t i = 0; i < r.m->P.size(); i++)
      if (r.m->UV[i][0] >= float(backShelf[0] + 1) / 1024 && r.m->UV[i][0] <= float(backShelf[0] + 63) / 1024 &&
          r.m->UV[i][1] >= float(backShelf[1] + 1) / 2048 && r.m->UV[i][1] <= float(backShelf[1] + 63) / 2048) {
        lo = std::min(lo, r.m->P[i][0]);
        hi = std::max(hi, r.m->P[i][0]);
      }
    EXPECT_NEAR(lo, c.v, 1e-5) << c.W;
    EXPECT_NEAR(hi, c.u, 1e-5) << c.W;
  }
}

// Dark shops get the same furniture without lit quads.
TEST(W3ShopRooms, DarkShopSameFurnitureNoLights) {
  for (int64_t style = 0; style <= 10; style++) {
    Room lit(style, 6, 3.2, 5, true), dark(style, 6, 3.2, 5, false);
    EXPECT_EQ(lit.m->P, dark.m->P) << style;
    EXPECT_EQ(dark.s.lights, 0) << style;
    EXPECT_GT(lit.s.lights, 0) << style;
    EXPECT_EQ(lit.lm->P.size(), size_t(4 * lit.s.lights)) << style;
  }
}

// A grocery 10 m wide: k = 4 spaces, three gondolas at 2.225, 4.075 and 5.925.
TEST(W3ShopRooms, GroceryGondolas) {
  Room r(1, 10, 3.2, 5);
  std::set<int64_t> xs;  // millimetres of the shelf faces' planes
  for (const auto& p : r.cornersOf({896, 1408, 64, 64})) xs.insert(std::llround(p[0] * 1000));
  std::set<int64_t> want{500, 9500};  // the wall shelves (counter on the right)
  for (double c : {2.225, 4.075, 5.925}) {
    want.insert(std::llround((c - 0.4) * 1000));
    want.insert(std::llround((c + 0.4) * 1000));
  }
  EXPECT_EQ(xs, want);
}

// Every style at real sizes stays inside its budget, and the finer tier's lower
// one.
TEST(W3ShopRooms, TriangleBudget) {
  for (int64_t style = 0; style <= 10; style++)
    for (double W : {2.5, 4.0, 7.5, 12.0})
      for (double D : {2.0, 3.5, 6.0})
        for (bool fine : {false, true}) {
          Room r(style, W, 3.4, D, true, fine, [](int64_t j) { return 0.15 * double(j); });
          EXPECT_LE(r.s.tris(), fine ? 320 : 560) << style << " " << W << " " << D;
        }
}

// A wall from bad input: surface pieces bounded per axis, the row loops
// bounded, no budget overrun from the furniture.
TEST(W3ShopRooms, HugeAndTinyRoomsStayBounded) {
  Room deep(1, 10000, 3, 10000);
  EXPECT_LE(deep.m->P.size(), size_t(4 * (256 * 256 * 2 + 2 * 256 + 4096)));
  for (int64_t style = 0; style <= 10; style++) {
    Room wide(style, 10000, 3, 4);
    EXPECT_LE(wide.m->P.size(), size_t(4 * (256 * 4 * 2 + 2 * 4 + 4096))) << style;
    Room tiny(style, 0.01, 3, 2);
    EXPECT_EQ(tiny.s.fix0, int64_t(tiny.m->P.size())) << style;
  }
  Room none(99, 5, 3, 4);
  EXPECT_EQ(none.s.lights,
            1);  // the lit band, then nothing for an unknown style
}

// At an opening: the furnished room on tier 0 and 1 with the wash for a lit
// shop, the plain room at the default depth on tier 2 or without the budget; a
// footprint each time.
TEST(W3ShopRooms, RoomAtAnOpening) {
  struct Case {
    int64_t tier;
    bool granted, lit;
    bool full;
  } cases[] = {{0, true, true, true},
               {1, true, true, true},
               {0, true, false, true},
               {2, true, true, false},
               {0, false, true, false}};
  for (const auto& c : cases) {
    Site s(c.tier), plain(c.tier);
    wl3In in = bldIn(rectAt(0, 0, 12, 10), 1, "retail");
    in.sl = c.lit ? 1 : 0;
    w3B b = w3MakeB(in), bp = b;
    // A shop index whose lit draw leaves an unlit shop dark.
    int64_t i = 0;
    while (!c.lit && b.h(i + 645) < 0.7) i++;
    s.ctx.shopBoxK(b, "grocery", "", i, c.granted, b.fr[0], 1, 7, 10, 13, -0.12, 2, 0.5);
    plain.ctx.shopBox(bp, 0, i, c.granted, bp.fr[0], 1, 7, 10, 13, -0.12, 2);
    ASSERT_EQ(b.feet.size(), 1u);
    const double depth = c.full ? bp.shopDepth(bp.fr[0], 1, 7, -0.12, 2) : 2;
    EXPECT_EQ(b.feet[0].p, w3FootOf(b.fr[0], 1, 7, -0.12 - depth, -0.12, 13).p) << c.tier;
    EXPECT_EQ(s.mesh("winRooms")->P == plain.mesh("winRooms")->P, !c.full) << c.tier;
    if (!c.full) continue;
    EXPECT_EQ(s.extras.washes.size(), c.lit ? 1u : 0u);
    EXPECT_EQ(s.has("windowsLit"), c.lit);
    EXPECT_FALSE(s.has("windowsLitC22"));
  }
}

}  // namespace
}  // namespace ov::tile
