// Shop depth, room footprints and the inner-wall pieces they leave; front cover and
// corner trims.
#include "world/tile/buildings/shops/shop_depth.h"

#include <gtest/gtest.h>

#include "world/tile/buildings/building_test_util.h"
#include "world/tile/buildings/shops/front_cover.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {
namespace {
using namespace testutil;

TEST(W3ShopDepth, DepthByFootprintAndFronts) {
  // A 20 × 12 block with its front on wall 0.
  auto make = [](std::vector<wl2P> poly, std::vector<double> sd, int64_t door) {
    wl3In in = bldIn(std::move(poly), 2, "retail");
    in.doorWall = door;
    w3B b = w3MakeB(in);
    b.sd = std::move(sd);
    return b;
  };
  {
    w3B b = make(rectAt(0, 0, 20, 12), {3, 30, 30, 30}, 0);
    EXPECT_EQ(b.shopDepth(b.fr[0], 2, 6, -0.12, 5.5), 5.5);  // 5 m or more: unchanged
    EXPECT_EQ(b.shopDepth(b.fr[0], 2, 6, -0.12, 2.4), 5.0);   // own wall excluded
  }
  {
    // Another street front behind the room: its deeper part keeps 2.8 m from it, cut
    // back in steps of 0.25 m, else the default depth.
    struct Case {
      double deep;
      int64_t door;
      std::vector<double> sd;
      double want;
    } cases[] = {{8, 0, {3, 30, 3, 30}, 4.5}, {6, 0, {3, 30, 3, 30}, 2.5}, {4.5, 0, {3, 30, 3, 30}, 1.2},
                 {6, 7, {3, 30, 3, 30}, 5.0}, {6, 0, {3, 30}, 5.0}, {6, 0, {3, 30, 10, 30}, 5.0}};
    for (const auto& c : cases) {
      w3B b = make(rectAt(0, 0, 20, c.deep), c.sd, c.door);
      EXPECT_NEAR(b.shopDepth(b.fr[0], 2, 6, -0.12, 1.2), c.want, 1e-12) << c.deep << " " << c.door;
    }
  }
  {
    // An L-shaped footprint: a deep room under the notch would swallow its corner.
    w3B b = make({{0, 0}, {20, 0}, {20, 4}, {8, 4}, {8, 12}, {0, 12}}, {3, 30, 30, 30, 30, 30}, 0);
    EXPECT_LT(b.shopDepth(b.fr[0], 10, 14, -0.12, 1.2), 4.0);
    EXPECT_NEAR(b.shopDepth(b.fr[0], 2, 6, -0.12, 1.2), 5.0, 1e-12);
  }
  {
    // Rooms that touch are both free.
    w3B b = make(rectAt(0, 0, 20, 12), {3, 30, 30, 30}, 0);
    b.feet.push_back(w3FootOf(b.fr[0], 2, 6, -3, -0.12, 3));
    EXPECT_TRUE(b.footFree(w3FootOf(b.fr[0], 6, 9, -3, -0.12, 3)));
    EXPECT_TRUE(b.footFree(w3FootOf(b.fr[0], 5.99, 9, -3, -0.12, 3)));
    EXPECT_FALSE(b.footFree(w3FootOf(b.fr[0], 5.9, 9, -3, -0.12, 3)));
    EXPECT_FALSE(b.footFree(w3FootOf(b.fr[0], 10, 12, -13, -0.12, 3)));  // leaves the building
  }
}

TEST(W3ShopDepth, PlainWallPieces) {
  w3B b = w3MakeB(bldIn(rectAt(0, 0, 20, 12)));
  w3F f;  // along +x, normal −z
  EXPECT_EQ(b.plainWallPieces(f, 10, 0, 6, -0.96), (std::vector<std::array<double, 4>>{{0, 10, 0, 6}}));
  b.feet.push_back(w3FootOf(f, 2, 4, -3, -0.12, 3));
  const auto p = b.plainWallPieces(f, 10, 0, 6, -0.96);
  ASSERT_EQ(p.size(), 3u);
  const std::array<double, 4> want[3] = {{0, 10, 3, 6}, {0, 1.98, 0, 3}, {4.02, 10, 0, 3}};
  for (size_t k = 0; k < 3; k++)
    for (size_t q = 0; q < 4; q++) EXPECT_NEAR(p[k][q], want[k][q], 1e-9) << k;
  // A footprint that touches the cut line at one corner gives no span.
  w3B t = w3MakeB(bldIn(rectAt(0, 0, 20, 12)));
  t.feet.push_back({{{{5, 0.96}, {6, 0}, {5, -0.5}, {4, 0}}}, 3});
  EXPECT_EQ(t.plainWallPieces(f, 10, 0, 6, -0.96).size(), 1u);
}

wtTileIn frontCoverTile(std::vector<std::vector<wtPt>> feet, std::vector<double> heights) {
  wtTileIn t;
  for (size_t k = 0; k < feet.size(); k++) {
    wtBldIn b;
    b.Pts = feet[k];
    b.Height = heights[k];
    t.Bld.push_back(b);
  }
  return t;
}

TEST(W3FrontCover, NeighboursInFront) {
  wtGround g = flatGround();
  auto r = [](double x, double z, double w, double d) {
    return std::vector<wtPt>{{x, z}, {x + w, z}, {x + w, z + d}, {x, z + d}};
  };
  // Alone; two sharing a wall; one 5 m in front of another; a bad record.
  auto t = frontCoverTile({r(10, 10, 10, 10), r(50, 10, 10, 10), r(60, 10, 10, 10), r(10, 40, 10, 10), r(10, 55, 10, 10),
                      {{0, 0}, {1, 1}}, r(100, 100, 10, 10)},
                     {8, 10, 20, 6, 12, 10, 0});
  const auto c = wl3FrontCover(t, g, 1);
  ASSERT_EQ(c.far.size(), 7u);
  for (double v : c.far[0]) EXPECT_EQ(v, -INFINITY);
  EXPECT_TRUE(c.far[5].empty() && c.far[6].empty());
  auto count = [](const std::vector<double>& v, double x) { return std::count(v.begin(), v.end(), x); };
  EXPECT_EQ(count(c.far[1], 30), 1);   // the shared wall sees the neighbour's top (10 + 20)
  EXPECT_EQ(count(c.near[1], 30), 1);
  EXPECT_EQ(count(c.near[2], 20), 1);
  EXPECT_EQ(count(c.far[3], 22), 1);   // 5 m in front: far only
  EXPECT_EQ(count(c.near[3], 22), 0);
  // The grid finds what the plain scan finds.
  const auto p = wl3FrontCoverPlain(t, g, 1);
  EXPECT_EQ(p.far, c.far);
  EXPECT_EQ(p.near, c.near);
  // A footprint over more cells than the bound gets no lists.
  auto huge = frontCoverTile({r(0, 0, 1e7, 1e7)}, {10});
  EXPECT_TRUE(wl3FrontCover(huge, g, 1).far[0].empty());
}

TEST(W3CornerTrims, QuoinsMetalAndStrip) {
  Site s;
  w3B b = w3MakeB(bldIn(rectAt(0, 0, 20, 12)));
  s.ctx.cornerTrim(b, 0, false, true, {0, 960, 64, 64}, 0, 3.3);
  const auto* m = s.mesh("bld3_parts_q0");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->P.size(), 8u * 2 * 4);  // 8 courses, two plates each
  // Course 0: the long leg on wall 0 (along x to 20), the short one on wall 1.
  double x0 = 1e9;
  for (size_t k = 0; k < 4; k++) x0 = std::min(x0, double(m->P[k][0]));
  EXPECT_NEAR(x0, 20 - 0.48, 1e-5);
  double x1 = 1e9;
  for (size_t k = 8; k < 12; k++) x1 = std::min(x1, double(m->P[k][0]));
  EXPECT_NEAR(x1, 20 - 0.28, 1e-5);
  Site t;
  t.ctx.cornerTrim(b, 0, true, true, {0, 960, 64, 64}, 0, 3.3);
  EXPECT_EQ(t.verts("bld3_parts_q0"), 8u);
}

TEST(W3ShopRooms, StyleByKindTextAndChance) {
  struct Case {
    const char *kind, *text;
    double r;
    int64_t style;
  } cases[] = {
      {"", "", 0.3, 1},  // frac(7.3 · 0.3) = 0.19
      {"", "", 0.1, 0},  // frac(0.73) = 0.73
      {"", "", 0.5, 7},        {"", "", 0.75, 10},          {"", "", 0.9, 5},
      {"shop", "TOOLBOX", 0, 4}, {"shop", "BOOKS SHOES", 0, 3}, {"shop", "NOTEBOOKS", 0, 0},
      {"shop", "tools", 0, 0}, {"bar", "BOOKS", 0, 6},        {"Shop", "BOOKS", 0, 0},
      {"grocery", "", 0, 1},   {"bank", "", 0.99, 9},        {"service", "", 0, 10},
  };
  for (const auto& c : cases) EXPECT_EQ(w3FxOf(c.kind, c.text, c.r), c.style) << c.kind << "/" << c.text << "/" << c.r;
}

}  // namespace
}  // namespace ov::tile
