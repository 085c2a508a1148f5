#include <gtest/gtest.h>

#include <cmath>

#include "world/tile/gen2/gen2_core.h"
#include "world/tile/kit/gen1_content.h"
#include "world/tile/gen2/gen2_fixture.h"
#include "world/tile/gen2/passes.h"
#include "world/tile/kit/mesh_inspect.h"
#include "world/tile/streets/road_ops.h"

namespace ov::tile {
namespace {
using namespace testutil;

TEST(Wl2Trees, ShapesByKind) {
  float top = 0, r = 0;
  wsMesh k2;
  wl2AddTree(k2, 2, 0, 0, 0, 10);
  ASSERT_EQ(k2.P.size(), 16u + 16u);
  for (int i = 0; i < 16; i++) top = std::max(top, k2.P[i][1]);
  EXPECT_NEAR(top, 3.8 + 1.14, 1e-5);
  for (size_t i = 16; i < k2.P.size(); i++) r = std::max(r, std::hypot(k2.P[i][0], k2.P[i][2]));
  EXPECT_NEAR(r, 3.8, 1e-5);
  EXPECT_NEAR(k2.P[16][1], 3.8, 1e-5);
  EXPECT_NEAR(k2.P[17][1], 10, 1e-5);
  EXPECT_EQ(k2.Idx.size() / 3, 8u + 28u);
  EXPECT_EQ(facesTowards(k2, {0, 3.8f + 3.1f, 0}, 8), 0u);  // the crown faces outward
  EXPECT_EQ(facesTowards(k2, {0, 2, 0}, 0, 8), 0u);          // and so does the trunk

  wsMesh k0;
  wl2AddTree(k0, 0, 0, 0, 0, 10);
  r = 0;
  for (size_t i = 16; i < k0.P.size(); i++) r = std::max(r, std::hypot(k0.P[i][0], k0.P[i][2]));
  EXPECT_NEAR(r, 3, 1e-5);

  wsMesh small;
  wl2AddTree(small, 0, 0, 0, 0, 2);
  EXPECT_NEAR(std::hypot(small.P[0][0], small.P[0][2]), 0.15, 1e-6);

  wsMesh bush;
  wl2AddTree(bush, 3, 1, 2, 3, 4);
  ASSERT_EQ(bush.P.size(), 16u);
  EXPECT_FLOAT_EQ(bush.P[0][1], 2);
  EXPECT_NEAR(bush.P[1][1], 2 + 2.2, 1e-5);
  EXPECT_NEAR(bush.P[2][0] - 1, 2, 1e-5);

  wsMesh k1, g1;
  wl2AddTree(k1, 1, 5, 0, 5, 10);
  wtAddTree(g1, 5, 0, 5, 11);
  EXPECT_EQ(k1.P, g1.P);
  EXPECT_EQ(k1.Idx, g1.Idx);
}

TEST(Wl2Textures, RoadPaintWhereTheTableSaysIt) {
  auto px = [](const ddsImage& im, int x, int y) {
    auto p = const_cast<ddsImage&>(im).at(x, y);
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  auto road2 = wl2RoadTexture("road2");
  ASSERT_EQ(road2.W, 256);
  ASSERT_EQ(road2.H, 512);
  // Centre dash (U = 0.5 ± 0.009: columns 126..129) yellow in the top 128 rows only.
  EXPECT_EQ(px(road2, 128, 10)[0], 226);
  EXPECT_EQ(px(road2, 128, 10)[2], 38);
  EXPECT_LT(px(road2, 128, 127)[0] - px(road2, 128, 127)[2], 200);
  EXPECT_LT(px(road2, 128, 200)[0], 90);
  EXPECT_EQ(px(road2, 7, 300)[0], 232);  // edge band, full height
  EXPECT_EQ(px(road2, 0, 300)[3], 255);
  auto white = wl2RoadTexture("road2_wh");
  EXPECT_EQ(px(white, 128, 10)[2], 226);
  auto wornA = wl2RoadTexture("road2_w_wh"), wornB = wl2RoadTexture("road2_wh_w");
  EXPECT_EQ(wornA.Pix, wornB.Pix);
  EXPECT_NE(wornA.Pix, white.Pix);
  auto plain = wl2RoadTexture("asphalt3"), other = wl2RoadTexture(""), res = wl2RoadTexture("road_res");
  EXPECT_EQ(plain.Pix, other.Pix);
  EXPECT_EQ(plain.Pix, res.Pix);
  EXPECT_LT(px(plain, 7, 300)[0], 90);
  auto gravel = wl2RoadTexture("gravel2"), gravelW = wl2RoadTexture("gravel2_w");
  EXPECT_EQ(gravel.Pix, gravelW.Pix);
  EXPECT_EQ(wl2RoadTexture("road2").Pix, road2.Pix);
  auto mw = wl2RoadTexture("road_mw");
  EXPECT_EQ(px(mw, 7, 300)[2], 38);      // centre paint on the U = 0 edge
  EXPECT_EQ(px(mw, 91, 20)[0], 232);     // lane dash at U = 0.355
  EXPECT_LT(px(mw, 91, 300)[0], 90);
}

TEST(Wl2Textures, WallsRoofsSidewalk) {
  auto px = [](ddsImage& im, int x, int y) { return std::array<int, 3>{im.at(x, y)[0], im.at(x, y)[1], im.at(x, y)[2]}; };
  auto brick = wl2WallTexture("brick");
  EXPECT_EQ(px(brick, 3, 3), (std::array<int, 3>{186, 178, 164}));   // mortar row
  EXPECT_EQ(px(brick, 4, 5), (std::array<int, 3>{186, 178, 164}));   // shifted joint on an odd course
  EXPECT_NE(px(brick, 0, 5), (std::array<int, 3>{186, 178, 164}));
  EXPECT_EQ(px(brick, 32, 20), (std::array<int, 3>{228, 226, 220}));  // mullion
  EXPECT_EQ(px(brick, 25, 20), (std::array<int, 3>{52, 64, 78}));     // glass
  auto metal = wl2WallTexture("metal");
  EXPECT_NE(px(metal, 25, 20), (std::array<int, 3>{52, 64, 78}));
  auto empty = wl2WallTexture("");
  EXPECT_EQ(px(empty, 25, 20), (std::array<int, 3>{52, 64, 78}));
  auto side = wl2SidewalkTexture();
  EXPECT_LT(px(side, 10, 32)[0], 150);
  EXPECT_GT(px(side, 10, 31)[0], 160);
  EXPECT_EQ(wl2SidewalkTexture().Pix, side.Pix);
  EXPECT_EQ(wl2RoofTexture("x").Pix, wl2RoofTexture("shingle").Pix);
  EXPECT_NE(wl2RoofTexture("metal").Pix, wl2RoofTexture("shingle").Pix);
}

wl2Line lineOf(std::vector<wl2P> p, double y = 0) {
  wl2Line l;
  l.p = std::move(p);
  l.y.assign(l.p.size(), y);
  l.w = 6;
  return l;
}

TEST(Wl3JoinDirs, Cases) {
  // 45° join: both ends get 22.5°.
  auto j = wl3JoinDirs({lineOf({{0, 0}, {10, 0}}), lineOf({{10, 0}, {20, 10}})});
  double a = 22.5 * M_PI / 180;
  ASSERT_TRUE(j[0][1] && j[1][0]);
  EXPECT_NEAR((*j[0][1])[0], std::cos(a), 1e-12);
  EXPECT_NEAR((*j[0][1])[1], std::sin(a), 1e-12);
  EXPECT_NEAR((*j[1][0])[0], std::cos(a), 1e-12);
  EXPECT_FALSE(j[0][0]);
  // Two starts heading apart: each keeps its own heading.
  j = wl3JoinDirs({lineOf({{0, 0}, {10, 0}}), lineOf({{0, 0}, {-10, 0}})});
  EXPECT_NEAR((*j[0][0])[0], 1, 1e-12);
  EXPECT_NEAR((*j[1][0])[0], -1, 1e-12);
  // Three ends at a point, a 0.4 m height gap, a hairpin: nothing.
  EXPECT_TRUE(wl3JoinDirs({lineOf({{0, 0}, {10, 0}}), lineOf({{10, 0}, {20, 0}}), lineOf({{10.04, 0}, {10, 9}})}).empty());
  EXPECT_TRUE(wl3JoinDirs({lineOf({{0, 0}, {10, 0}}), lineOf({{10.04, 0}, {20, 0}}, 0.4)}).empty());
  EXPECT_TRUE(wl3JoinDirs({lineOf({{0, 0}, {10, 0}}), lineOf({{10, 0}, {0, 0.5}})}).empty());
  // A line whose two ends touch gets nothing; repeated first points still find the heading.
  EXPECT_TRUE(wl3JoinDirs({lineOf({{0, 0}, {10, 0}, {10, 10}, {0, 0}})}).empty());
  j = wl3JoinDirs({lineOf({{5, 5}, {5, 5}, {5, 15}}), lineOf({{5, 0}, {5, 5}})});
  EXPECT_NEAR((*j[0][0])[1], 1, 1e-12);
}

TEST(Wl3RoadOps, EdgeHeightsBorderAndFlatSections) {
  wl2Line l = lineOf({{0, 0}, {100, 0}});
  EXPECT_DOUBLE_EQ(w3EdgeYOn(l, 50, 100, 10, 0.1, 2), 9.5 + 0.1);  // follows the ground down to 0.5 m
  EXPECT_DOUBLE_EQ(w3EdgeYOn(l, 50, 100, 10, 0.1, 12), 12.1);
  l.deck[0] = true;
  // 5 m from a deck end: a quarter of the way from the deck height to the edge height.
  double m = 10.1, base = 9.6;
  EXPECT_NEAR(w3EdgeYOn(l, 5, 100, 10, 0.1, 2), m + (base - m) * 0.25, 1e-12);
  std::vector<wl2Line> ls{lineOf({{0, 0}, {10, 0}}), lineOf({{11, 0}, {30, 0}}), lineOf({{50, 0}, {60, 0}})};
  ls[1].brid = true;
  wl3MarkDeckEnds(ls);
  EXPECT_TRUE(ls[0].deck[1]);
  EXPECT_FALSE(ls[0].deck[0]);
  EXPECT_FALSE(ls[2].deck[0] || ls[2].deck[1]);
  auto cut = w3BorderEnd(3, 64, 0, 20, std::sqrt(0.5), std::sqrt(0.5));
  ASSERT_TRUE(cut.ok);
  EXPECT_NEAR(cut.first[1], 20 - 3 / std::sqrt(0.5), 1e-12);
  EXPECT_NEAR(cut.first[0], 0, 1e-12);
  EXPECT_FALSE(w3BorderEnd(3, 64, 0, 20, 0.95, 0.3).ok);  // runs almost along the border
  EXPECT_FALSE(w3BorderEnd(3, 64, 20, 20, 0, 1).ok);
  w3Sec a{{0, 0}, 1, 1.5, 2, 0, -1}, b{{4, 0}, 1.2, 1.7, 2.2, 0, -1};
  EXPECT_TRUE(w3SecFlat(a, b));
  b.yK = 2.21;
  EXPECT_FALSE(w3SecFlat(a, b));
}

TEST(Wl2Build, Detail3JoinedEndsShareOneCrossSection) {
  auto t = flatTile(64, 3);
  t.Roads = {road("tertiary", {{0, 10}, {10, 10}}), road("tertiary", {{10, 10}, {20, 20}})};
  auto out = build(t);
  const auto& P = nodeNamed(out, "roads_asphalt3")->mesh->P;
  // End of the first ribbon (its last two edge vertices) and start of the second meet.
  size_t firstCount = 4 * 2;  // dense points 0, 3.33, 6.67, 10, flat sections: no centre vertices
  ASSERT_GE(P.size(), firstCount + 2);
  EXPECT_NEAR(P[firstCount - 2][0], P[firstCount][0], 1e-5);
  EXPECT_NEAR(P[firstCount - 2][2], P[firstCount][2], 1e-5);
  EXPECT_NEAR(P[firstCount - 1][0], P[firstCount + 1][0], 1e-5);
  // A road leaving the tile across its border ends flush on it.
  t.Roads = {road("tertiary", {{10, 10}, {0, 5}})};
  auto o2 = build(t);
  const auto& Q = nodeNamed(o2, "roads_asphalt3")->mesh->P;
  EXPECT_NEAR(Q[Q.size() - 1][0], 0, 1e-5);
  EXPECT_NEAR(Q[Q.size() - 2][0], 0, 1e-5);
}

}  // namespace
}  // namespace ov::tile

namespace ov::tile {
namespace {
using namespace testutil;

TEST(Wl2At, EndsAndBeyond) {
  wl2Line l;
  l.p = {{0, 0}, {0, 0}, {10, 0}, {10, 10}};
  l.y = {0, 0, 10, 20};
  auto a = wl2At(l, false, 0);
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.p, (wl2P{0, 0}));
  EXPECT_EQ(a.back, (wl2P{-1, 0}));
  auto b = wl2At(l, true, 5);
  ASSERT_TRUE(b.ok);
  EXPECT_EQ(b.p, (wl2P{10, 5}));
  EXPECT_DOUBLE_EQ(b.h, 15);
  EXPECT_EQ(b.back, (wl2P{0, 1}));
  EXPECT_FALSE(wl2At(l, false, 20.5).ok);
  auto neg = wl2At(l, false, -1);
  ASSERT_TRUE(neg.ok);
  EXPECT_DOUBLE_EQ(neg.p[0], -1);
}

size_t quadsOf(const wl2Out& out) { return vertsOf(out, "roadMarks") / 4; }

TEST(Wl2Markings, StopBarsZebrasAndCrossings) {
  auto t = flatTile(128);
  // A 7 m two-way town road ending on a 12 m road: a half bar and five stripes.
  t.Roads = {road("residential", {{20, 40}, {60, 40}}, 7), road("primary", {{60, 0}, {60, 100}}, 12)};
  t.Roads[0].Town = 1;
  auto out = build(t);
  EXPECT_EQ(quadsOf(out), 6u);
  auto* rm = nodeNamed(out, "roadMarks");
  EXPECT_EQ(rm->tex, "paint.dds");
  EXPECT_EQ(rm->spec, "0.3 1 0");
  EXPECT_FALSE(rm->isStatic);
  EXPECT_EQ(rm->clip, 250);
  const auto& P = rm->mesh->P;
  // Bar centre: s = 6 + 1.8 back from the end, on the +n half (z > 40).
  EXPECT_NEAR((P[0][0] + P[2][0]) / 2, 60 - 7.8, 1e-5);
  EXPECT_NEAR((P[0][2] + P[2][2]) / 2, 40 + 1.75, 1e-5);
  EXPECT_NEAR(P[0][1], 0.062 + 0.014, 1e-6);
  EXPECT_EQ(upQuadsFacingDown(*rm->mesh), 0u);
  // Stripe centres across the road: −2.9 … 1.9 m from the centre line (side = (0, 1)·… here −z first).
  std::vector<double> across;
  for (size_t q = 1; q < 6; q++) across.push_back((P[4 * q][2] + P[4 * q + 2][2]) / 2 - 40);
  EXPECT_NEAR(std::fabs(across[0] - across[4]), 4.8, 1e-5);
  // Narrower than 0.5 m difference, or a one-way road's start: nothing; gravel: nothing.
  t.Roads[1].Width = 7.4;
  EXPECT_EQ(quadsOf(build(t)), 0u);
  t.Roads[1].Width = 12;
  t.Roads[0].Surface = "gravel";
  EXPECT_EQ(quadsOf(build(t)), 0u);
  t.Roads[0].Surface = "";
  t.Roads[0].Town = 0;
  t.Roads[0].OneWay = 1;
  t.Roads[0].Pts = {{60, 40}, {20, 40}};  // the wide road at its first point only
  EXPECT_EQ(quadsOf(build(t)), 0u);
  // Crossings: the nearest non-bridge road within 8 m; 8 m away is ignored.
  t.Roads = {road("residential", {{0, 40}, {100, 40}}, 7)};
  t.Cross = {{50, 45}, {50, 48}};
  EXPECT_EQ(quadsOf(build(t)), 5u);
}

}  // namespace
}  // namespace ov::tile
