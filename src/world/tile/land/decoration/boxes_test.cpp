#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "world/tile/land/decoration/deco.h"
#include "world/tile/land/decoration/deco_test_util.h"

namespace ov::tile {
namespace {
using testutil::DecoWorld;

// The shop hash of a front at (ox, 110), record 0.
double shopHash(double ox) { return wl2Hash(1.3 * ox, 0.7 * 110); }
// The first whole-metre origin from x = 20 whose hash lies in [lo, hi).
double originWith(double lo, double hi) {
  for (double ox = 20; ox < 200; ox += 1)
    if (shopHash(ox) >= lo && shopHash(ox) < hi) return ox;
  ADD_FAILURE() << "no origin hashes into " << lo << ".." << hi;
  return 20;
}

// A shop wall at z = 110 facing the street at z = 100 (edge 104), a sidewalk from the
// wall out to `walk` metres, and one shop record along the wall.
struct ShopWalk {
  DecoWorld dw;
  wd3& make(double ox, double s0, double s1, double door, double walk = 6) {
    dw.w.road("residential", {{2, 100}, {254, 100}}, 8);
    dw.walk(0, 110 - walk, 256, 110);
    auto& d = dw.make();
    wd3Shop sh;
    sh.bi = 3, sh.f = w3F{ox, 110, 1, 0, 0, -1}, sh.s0 = s0, sh.s1 = s1, sh.door = door;
    d.ownNotes.shops.push_back(sh);
    return d;
  }
};

TEST(Wd3ShopBoxes, PlantersBoxOrNothingByHash) {
  struct Case {
    const char* what;
    double lo, hi;
    int64_t pots, boxes;
  } cases[] = {{"planters", 0, 0.2, 2, 0}, {"a box", 0.2, 0.78, 0, 1}, {"nothing", 0.79, 1.01, 0, 0}};
  for (const auto& c : cases) {
    ShopWalk s;
    auto& d = s.make(originWith(c.lo, c.hi), 0, 8, 4);
    d.shopBoxes();
    EXPECT_EQ(s.dw.counter("deco pots (game)"), c.pots) << c.what;
    EXPECT_EQ(d.boxes, c.pots) << c.what;
    EXPECT_EQ(s.dw.counter("deco flower boxes"), c.boxes) << c.what;
    EXPECT_EQ(d.tris > 0, c.boxes > 0) << c.what;
  }
}

TEST(Wd3ShopBoxes, PlanterLinesFaceTheStreet) {
  ShopWalk s;
  const double ox = originWith(0, 0.2);
  auto& d = s.make(ox, 0, 8, 4);
  d.shopBoxes();
  const auto& L = s.dw.w.out.xmlMore;
  ASSERT_EQ(L.size(), 2u);
  const int v = int(2 * wl2Hash(ox, 110));
  char want[160];
  std::snprintf(want, sizeof want, "  <bp k=\"planter\" v=\"%d\" x=\"%.2f\" y=\"0.00\" z=\"109.55\" ry=\"3.142\"/>", v,
                ox + 2.8);
  EXPECT_EQ(L[0], want);
  std::snprintf(want, sizeof want, "  <bp k=\"planter\" v=\"%d\" x=\"%.2f\" y=\"0.00\" z=\"109.55\" ry=\"3.142\"/>", v,
                ox + 5.2);
  EXPECT_EQ(L[1], want);
}

TEST(Wd3ShopBoxes, NoWalkGameModelAndPlanterCap) {
  const double ox = originWith(0, 0.2);
  for (double walk : {2.5, 1.1}) {  // 2.6 m out, then 1.2 m out, off the walk
    ShopWalk s;
    auto& d = s.make(ox, 0, 8, 4, walk);
    d.shopBoxes();
    EXPECT_TRUE(s.dw.w.out.xmlMore.empty()) << walk;
  }
  {
    ShopWalk s;
    auto& d = s.make(ox, 0, 8, 4);
    d.ownNotes.gb[3] = gbFit{};
    d.shopBoxes();
    EXPECT_TRUE(s.dw.w.out.xmlMore.empty());
  }
  struct Case {
    int64_t before, after;
  } cases[] = {{159, 161}, {160, 160}};
  for (const auto& c : cases) {
    ShopWalk s;
    auto& d = s.make(ox, 0, 8, 4);
    d.boxes = c.before;
    d.shopBoxes();
    EXPECT_EQ(d.boxes, c.after) << c.before;
  }
  {
    ShopWalk s;  // the door 0.9 m from the front's end: the outer planter is off the front
    auto& d = s.make(ox, 0, 8, 7.1);
    d.shopBoxes();
    EXPECT_TRUE(s.dw.w.out.xmlMore.empty());
    EXPECT_EQ(d.tris, 0);
  }
}

TEST(Wd3ShopBoxes, BoxSpanFlowersAndShrub) {
  {
    ShopWalk s;  // both sides of the door 1.1 m: the left one, 0.15 .. 1.25, three flowers
    const double ox = originWith(0.2, 0.78);
    auto& d = s.make(ox, 0, 4, 2);
    d.shopBoxes();
    EXPECT_EQ(d.tris, 26 + 3 * 18);
    float lo = 1e9f, hi = -1e9f;
    for (size_t k = 0; k < 16; k++)  // the outer walls
      lo = std::min(lo, d.m->P[k][0]), hi = std::max(hi, d.m->P[k][0]);
    EXPECT_NEAR(lo, ox + 0.15, 1e-4);
    EXPECT_NEAR(hi, ox + 1.25, 1e-4);
  }
  {
    ShopWalk s;  // a 1.7 m box at h in 0.2 .. 0.48: two flowers of band 6 and the ball shrub
    auto& d = s.make(originWith(0.2, 0.48), 0, 12, 1);
    d.shopBoxes();
    EXPECT_EQ(d.tris, 26 + 2 * 18 + 35);
    EXPECT_EQ(s.dw.counter("deco flower boxes"), 1);
  }
}

TEST(Wd3Box, ThirteenQuadsFacingOutAndUp) {
  DecoWorld dw;
  auto& d = dw.make();
  const w3F f{50, 50, 1, 0, 0, -1};
  d.box(f, 0, 1.5, 0.04, 0.54, 0, 0.5, 0, 3);
  ASSERT_EQ(d.tris, 26);
  // Outer walls face away from the box's centre, inner walls toward it, rim and soil up.
  const double cx = 50.75, cz = 50 - 0.29;
  for (size_t t = 0; t < 26; t++) {
    const auto& a = d.m->P[d.m->Idx[3 * t]];
    const auto& b = d.m->P[d.m->Idx[3 * t + 1]];
    const auto& c = d.m->P[d.m->Idx[3 * t + 2]];
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double mx = (a[0] + b[0] + c[0]) / 3 - cx, mz = (a[2] + b[2] + c[2]) / 3 - cz;
    if (t < 8)
      EXPECT_GT(n[0] * mx + n[2] * mz, 0) << t;
    else if (t < 18)
      EXPECT_GT(n[1], 0) << t;
    else
      EXPECT_LT(n[0] * mx + n[2] * mz, 0) << t;
  }
}

}  // namespace
}  // namespace ov::tile
