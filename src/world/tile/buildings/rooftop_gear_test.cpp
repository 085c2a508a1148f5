// Rooftop equipment: sizes that allow each item, the tile's budget, tiers, masts of tall
// buildings, city units as roofAC lines; and turned solids.
#include <gtest/gtest.h>

#include <cmath>

#include "world/tile/buildings/building_test_util.h"
namespace ov::tile {
namespace {
using namespace testutil;

struct RoofGearSeen {
  int roofs = 0;
  double top = -INFINITY;  // highest point of the parts mesh above the roof
  size_t fine = 0, props = 0;
};
RoofGearSeen roofGearOn(double w, double d, int64_t tier = 0, int roofsBefore = 0, int64_t levels = 2, int64_t bi = 3,
            bool city = false) {
  Site s(tier);
  s.extras.roofs = roofsBefore;
  auto in = bldIn(rectAt(0, 0, w, d), levels, "office");
  in.bi = bi;
  w3B b = w3MakeB(in);
  s.ctx.roofExtras(b, city, 20, w * d);
  RoofGearSeen g;
  g.roofs = s.extras.roofs - roofsBefore;
  if (const wsMesh* m = s.mesh("bld3_parts_q0"); m && !m->P.empty()) g.top = boundsOf(*m).y1 - 20;
  g.fine = s.verts("bld3_fine");
  g.props = s.extras.props.size();
  return g;
}

TEST(W3RoofExtras, SizesBudgetsAndTiers) {
  const RoofGearSeen none = roofGearOn(6.5, 6);
  EXPECT_EQ(none.roofs, 0);
  EXPECT_EQ(none.top, -INFINITY);
  EXPECT_EQ(none.fine, 0u);
  for (int64_t bi = 0; bi < 12; bi++) {
    SCOPED_TRACE(bi);
    // 100 m²: vents and a mast or dish at most, so nothing as tall as a hut.
    const RoofGearSeen small = roofGearOn(10, 10, 0, 0, 2, bi);
    EXPECT_LE(small.roofs, 5);
    EXPECT_LT(small.top, 2.5);
    // A full tile budget: no small item, while the large ones still come.
    EXPECT_EQ(roofGearOn(10, 10, 0, 900, 2, bi).roofs, 0);
    const RoofGearSeen big = roofGearOn(40, 30, 0, 900, 2, bi);
    EXPECT_GE(big.roofs, 1);  // the first HVAC unit always fits a bare 40 × 30 m roof
    // Above tier 0 the fine items go into the dropped mesh.
    EXPECT_EQ(roofGearOn(40, 30, 1, 0, 2, bi).fine, 0u);
    EXPECT_EQ(roofGearOn(40, 30, 3, 900, 2, bi).roofs, 0);  // no large items from tier 3
  }
}

TEST(W3RoofExtras, TallBuildingsGetTallerMasts) {
  // A building whose hash picks a mast.
  int64_t bi = 0;
  while (w3MakeB(bldIn(rectAt(0, 0, 30, 30), 19, "office")).h(1472) >= 0.5) bi++;
  auto mastTop = [&](int64_t levels) {
    Site s;
    auto in = bldIn(rectAt(0, 0, 30, 30), levels, "office");
    in.bi = bi;
    w3B b = w3MakeB(in);
    s.ctx.roofExtras(b, false, 20, 900);
    return boundsOf(*s.mesh("bld3_fine")).y1;
  };
  EXPECT_NEAR(mastTop(20) - mastTop(19), 4, 1e-5);
}

TEST(W3RoofExtras, CityUnitsBecomeRoofLines) {
  const RoofGearSeen g = roofGearOn(30, 30, 0, 0, 2, 3, true);
  EXPECT_GE(g.props, 1u);
  EXPECT_LE(g.props, 5u);  // min(trunc(900 / 220) + 1, 6)
  Site s;
  auto in = bldIn(rectAt(0, 0, 30, 30), 2, "office");
  w3B b = w3MakeB(in);
  s.ctx.roofExtras(b, true, 20, 900);
  ASSERT_FALSE(s.extras.props.empty());
  EXPECT_EQ(s.extras.props[0].rfind("  <roofAC x=\"", 0), 0u);
  EXPECT_NE(s.extras.props[0].find(" y=\"20.10\""), std::string::npos);
}

TEST(W3Lathe, RingsNormalsAndCap) {
  struct Case {
    std::vector<w3V2> profile;
    int64_t sides;
    bool cap;
    size_t verts, idx;
  } cases[] = {
      {{{0, 0.5}}, 8, true, 9, 24},
      {{{0, 0.5}}, 8, false, 8, 0},
      {{{0, 0.24}, {0.38, 0.2}, {0.6, 0.18}}, 8, true, 25, 2 * 8 * 6 + 24},
      {{}, 8, true, 0, 0},
      {{{0, 0.5}}, 2, true, 0, 0},
  };
  for (const auto& c : cases) {
    wsMesh m;
    w3Lathe(m, c.profile, c.sides, 256, 960, 64, 64, 1, 2, 3, c.cap);
    EXPECT_EQ(m.P.size(), c.verts);
    EXPECT_EQ(m.Idx.size(), c.idx);
    if (c.profile.size() == 1 && c.verts) {
      for (size_t i = 0; i < 8; i++) EXPECT_EQ(m.N[i][1], 0);  // one ring: horizontal normals
      EXPECT_FLOAT_EQ(m.P[0][0], 1.5f);
    }
  }
}

TEST(W3Dish, FacesMinusZTiltedUp) {
  Site s;
  wsMesh m;
  s.ctx.dish(m, 5, 5, w3F{}, 10, 0.45);
  ASSERT_GE(m.P.size(), 18u);
  EXPECT_NEAR(m.N[0][1], std::sin(35 * M_PI / 180), 1e-6);
  EXPECT_NEAR(m.N[0][2], -std::cos(35 * M_PI / 180), 1e-6);
  // The front triangles face along the normal.
  const auto &a = m.P[m.Idx[0]], &b = m.P[m.Idx[1]], &c = m.P[m.Idx[2]];
  const double e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  const double nz = e1[0] * e2[1] - e1[1] * e2[0], ny = e1[2] * e2[0] - e1[0] * e2[2];
  EXPECT_GT(ny * m.N[0][1] + nz * m.N[0][2], 0);
}

}  // namespace
}  // namespace ov::tile
