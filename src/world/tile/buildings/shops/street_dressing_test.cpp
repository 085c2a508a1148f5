// Awnings, blade signs, window neon, window air conditioners and wall adverts.
#include "world/tile/buildings/shops/street_dressing.h"

#include <gtest/gtest.h>

#include "world/tile/buildings/building_test_util.h"
#include "world/tile/buildings/shops/shop_pieces.h"
namespace ov::tile {
namespace {
using namespace testutil;

TEST(W3Awnings, SegmentsTiersAndFabric) {
  struct Case {
    int64_t tier;
    double len;
    bool sides;
    size_t signs, fine;
  } cases[] = {
      {1, 2.2, false, 2 * 24 + 8, 0}, {1, 6, false, 5 * 24 + 8, 0}, {1, 0.5, true, 24 + 8 + 12, 0},
      {2, 6, true, 8, 0},             {0, 2.2, false, 2 * 24 + 8, 4 * 12 + 8},
  };
  for (const auto& c : cases) {
    Site s(c.tier);
    s.ctx.awning3(0, c.sides, w3F{}, 3, 3 + c.len, 12, 1.25, 0.65, 0.28);
    EXPECT_EQ(s.verts("bld3_signs"), c.signs) << c.tier << " " << c.len;
    if (c.tier == 0) EXPECT_EQ(s.verts("bld3_fine"), c.fine);
  }
  // The sag: min(0.035, 0.03 · segment) below the canopy's middle.
  Site s(1);
  s.ctx.awning3(0, false, w3F{}, 0, 2.2, 12, 1.25, 0.65, 0.28);
  const auto* m = s.mesh("bld3_signs");
  EXPECT_NEAR(m->P[0][1], 12 - 0.325 - 0.033, 1e-5);
  // u follows the wall: an awning from 3 m starts at u 1.5; fabric 7 is row 1.
  Site t(2);
  t.ctx.awning3(7, false, w3F{}, 3, 5, 12, 1.25, 0.65, 0.28);
  const auto* q = t.mesh("bld3_signs");
  EXPECT_FLOAT_EQ(q->UV[0][0], 1.5f);
  EXPECT_FLOAT_EQ(q->UV[0][1], float(1105.0 / 2048));
  EXPECT_EQ(w3AwningRowsOf(6).vt, w3AwningRowsOf(0).vt);
  // The flat canopy's normal stands on the slope.
  EXPECT_NEAR(q->N[0][1] / q->N[0][2], 1.25 / -0.65, 1e-5);
}

TEST(W3StreetDressing, WindowNeon) {
  struct Case {
    const char *word, *pic;
    double width;
    size_t minQuads;
    bool none;
  } cases[] = {{"OPEN", "", 2, 10, false}, {"COFFEE", "cup", 1, 10, false}, {"", "star", 2, 10, false},
               {"OPEN", "", 0.69, 0, true}};
  for (const auto& c : cases) {
    Site s;
    auto l = std::make_shared<wsMesh>("windowsLit", 98);
    s.ctx.windowNeon(c.word, c.pic, 0, 5, l, w3F{}, 10, 10 + c.width, 11, -0.08);
    const size_t n = s.verts("bld3_signs");
    if (c.none) {
      EXPECT_EQ(n, 0u);
      continue;
    }
    EXPECT_EQ(n, l->P.size());
    EXPECT_GE(n / 4, c.minQuads);
    const auto b = boundsOf(*s.mesh("bld3_signs"));
    EXPECT_GE(b.x0, 10 + 0.15 - 0.06) << c.word;  // fits in the window less 0.15 m each side
    EXPECT_LE(b.x1, 10 + c.width - 0.15 + 0.06) << c.word;
    if (std::string(c.word) == "OPEN") {
      // The frame reaches 0.07 m beyond the word (0.5723 m), centred.
      EXPECT_NEAR(b.x1 - b.x0, 20.2 * 0.17 / 6 + 0.14 + 0.014, 0.01);
    }
    if (std::string(c.word) == "COFFEE") EXPECT_NEAR(b.x1 - b.x0, 0.7, 0.03);  // scaled by about 0.556
  }
  Site g;
  auto gb = std::make_shared<wsMesh>("windowsLit_gb", 97);
  g.ctx.windowNeon("OPEN", "", 0, 5, gb, w3F{}, 10, 12, 11, -0.08);
  EXPECT_EQ(g.verts("bld3_signs"), 0u);
  EXPECT_EQ(w3NeonPic("anything").size(), 1u);
  EXPECT_EQ(w3NeonPic("star").size(), 1u);
  EXPECT_EQ(w3NeonThin({{0, 0}, {0.1, 0}, {1, 0}}, 0.5).size(), 3u);
  EXPECT_EQ(w3NeonThin({{0, 0}, {0.1, 0}, {1, 0}, {1.1, 0}}, 0.5).size(), 3u);
}

TEST(W3StreetDressing, AirConditionersAndBlades) {
  struct Case {
    double w;
    size_t signs;
  } cases[] = {{0.6, 4 + 8 + 8}, {0.59, 0}, {1.2, 4 + 8 + 8 + 8}};
  for (const auto& c : cases) {
    Site s;
    w3B b = w3MakeB(bldIn(rectAt(0, 0, 20, 12)));
    s.ctx.windowAC(b, 3, b.fr[0], 5, 5 + c.w, 14, 0.012);
    // Side panels of exactly 0.03 m (an opening under 0.82 m) may or may not come.
    if (c.w == 0.6) EXPECT_GE(s.verts("bld3_signs"), c.signs);
    else EXPECT_EQ(s.verts("bld3_signs"), c.signs) << c.w;
    if (c.w == 0.6) {
      const auto& P = s.mesh("bld3_signs")->P;  // the front picture comes first
      float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
      for (size_t k = 0; k < 4; k++)
        x0 = std::min(x0, P[k][0]), x1 = std::max(x1, P[k][0]), y0 = std::min(y0, P[k][1]), y1 = std::max(y1, P[k][1]);
      EXPECT_NEAR(x1 - x0, 0.44, 1e-5);
      EXPECT_NEAR(y1 - y0, 0.275, 1e-5);
    }
  }
  Site t(1);
  w3B b = w3MakeB(bldIn(rectAt(0, 0, 20, 12)));
  t.ctx.windowAC(b, 3, b.fr[0], 5, 6.2, 14, 0.012);
  EXPECT_EQ(t.verts("bld3_signs"), 0u);
  // Blade strut: k = min(0.6, 0.3 · height) below the top bracket.
  for (double h : {1.5, 2.4}) {
    Site s;
    auto lit = std::make_shared<wsMesh>("windowsLit", 50);
    s.ctx.bladeSign(3, {128, 960, 64, 64}, lit, 7, w3F{}, 4, 14, 14 + h);
    const auto fb = boundsOf(*s.mesh("bld3_fine"));
    EXPECT_NEAR(fb.y0, 14 + h - 0.15 - std::min(0.6, 0.3 * h), 0.03) << h;
    EXPECT_EQ(lit->P.size(), 2u * 4 * 4);
    EXPECT_EQ(s.verts("bld3_signs"), 8u);
  }
}

TEST(W3StreetDressing, WallAdverts) {
  // An old two-storey block whose side walls are not fronts.
  auto plan = [](double side, int64_t yr, std::vector<bool> fronts, int64_t tier = 0) {
    Site s(tier);
    wl3In in = bldIn(rectAt(0, 0, 20, side), 3, "retail");
    in.yr = yr;
    w3B b = w3MakeB(in);
    for (int64_t salt = 0; salt < 400 && !(b.h(131) <= 0.35); salt++) b.hp = wl2P{double(salt), 1.0};
    return s.ctx.w3AdPlan(b, fronts, true, true, 3, 3.2, 19.6);
  };
  EXPECT_TRUE(plan(10, 0, {true, false, true, false}).ok);
  EXPECT_FALSE(plan(10, 1960, {true, false, true, false}).ok);
  EXPECT_TRUE(plan(10, 1959, {true, false, true, false}).ok);
  EXPECT_FALSE(plan(10, 0, {true, false, true, false}, 2).ok);
  EXPECT_FALSE(plan(6.2, 0, {true, false, true, false}).ok);  // 6.5 m needed
  EXPECT_FALSE(plan(8, 0, {true, false, true, true}).ok);    // the single side wall is the longest
  const auto a = plan(10, 0, {true, false, true, false});
  // T − bottom = 19.1 − 13.7 = 5.4 on a 10 m wall: w 8.6, ht = 8.6 / 3.7647 · 1.2 = 2.741.
  EXPECT_NEAR(a.a1 - a.a0, 8.6, 1e-9);
  EXPECT_NEAR(a.y1 - a.y0, 8.6 / (512.0 / 136) * 1.2, 1e-9);
  EXPECT_NEAR(a.y1, 19.1, 1e-12);
}

}  // namespace
}  // namespace ov::tile
