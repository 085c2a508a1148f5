// Storeys of city buildings, walls hidden by neighbours, side walls, the lit-window hash
// and whole buildings through the entry.
#include "world/tile/buildings/city/city_building.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "world/tile/buildings/building_test_util.h"
#include "world/tile/buildings/city/facade_kinds.h"
#include "world/tile/buildings/city/wall_mapping.h"
namespace ov::tile {
namespace {
using namespace testutil;

TEST(CityBuilding, Storeys) {
  struct Case {
    const char* what;
    double diff;
    int64_t m, ground;
    double gh;
    bool raised;
    double fh, f;
    int64_t g;
    double hu;
  } cases[] = {
      {"6 m one-storey shop", 6, 1, 9, 4.6, false, 3.1, 6, 0, 0},
      {"5 m glass lobby", 5, 1, 10, 6, false, 3.9, 0, 1, 5},
      {"10 levels over 25 m with a shop", 25, 10, 9, 4.6, false, 3.1, 4.6, 7, 20.4 / 7},
      {"10 levels over 25 m on kind 2", 25, 10, 9, 4.6, false, 3.2, 4.6, 6, 20.4 / 6},
      {"raised part", 20, 5, 9, 4.6, true, 3.1, 0, 5, 4},
      {"no ground kind", 12, 4, -1, 0, false, 3.1, 0, 4, 3},
      {"45 storeys", 160, 45, 10, 6, false, 3.9, 6, 44, 154.0 / 44},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto s = ctStoreysOf(c.diff, c.m, c.ground, c.gh, c.raised, c.fh);
    EXPECT_DOUBLE_EQ(s.f, c.f);
    EXPECT_EQ(s.g, c.g);
    EXPECT_NEAR(s.hu, c.hu, 1e-12);
  }
}

TEST(CityBuilding, LitWindowHash) {
  for (auto [a, b] : {std::pair{0.0, 0.0}, {1.7, 2.3}, {1e300, -1e300}, {-55.5, 12.25}}) {
    const double q = ctQ(a, b);
    EXPECT_GE(q, 0);
    EXPECT_LE(q, 1);
    EXPECT_EQ(q, ctQ(a, b));
  }
  EXPECT_EQ(ctQ(0, 0), 0);
}

wl3In cityIn(int64_t levels, double height, const std::string& kind) {
  auto in = bldIn(rectAt(10, 10, 20, 14), levels, kind);
  in.city = true;
  in.top = in.lo + height;
  in.doorWall = -1;  // no street: side walls only
  return in;
}

TEST(CityBuilding, WallsByCoverAndStreet) {
  {  // Every wall hidden 8 m up: only blank kind-14 walls from there to the parapet top.
    Site s(3);
    auto in = cityIn(5, 16, "yes");
    in.mat = "brick", in.col = "#c4ae86";  // kind 6
    in.covers.assign(4, in.lo + 8);
    s.build(in);
    ASSERT_TRUE(s.has("bld3_cityG"));
    EXPECT_FALSE(s.has("bld3_cityB"));
    const auto b = boundsOf(*s.mesh("bld3_cityG"));
    EXPECT_NEAR(b.y0, in.lo + 8, 1e-4);
    EXPECT_GT(b.y1, in.lo + 16);
  }
  {  // Hidden up to the parapet: nothing of the walls.
    Site s(3);
    auto in = cityIn(5, 16, "yes");
    in.mat = "brick", in.col = "#c4ae86";
    in.covers.assign(4, INFINITY);
    s.build(in);
    EXPECT_FALSE(s.has("bld3_cityG"));
    EXPECT_FALSE(s.has("bld3_cityB"));
  }
  {  // Walls far from streets with kind 6 get the plain kind-11 ground floor and no
     // openings; the entry makes wall 0 the door wall, a street wall with its shop floor.
    Site s(2);
    auto in = cityIn(5, 16, "yes");
    in.mat = "brick", in.col = "#c4ae86";
    s.build(in);
    ASSERT_TRUE(s.has("bld3_cityG"));
    ASSERT_TRUE(s.has("bld3_cityB"));
    const auto& G = *s.mesh("bld3_cityG");
    const auto g = boundsOf(G);
    EXPECT_NEAR(g.y1, in.lo + 4.6, 1e-4);
    EXPECT_NEAR(g.y0, in.base, 1e-4);  // the plinth
    size_t side = 0;
    for (size_t k = 0; k < G.P.size(); ++k)
      if (G.UV[k][1] >= ctV(11, 1) - 1e-6 && G.UV[k][1] <= ctV(11, 0) + 1e-6) {
        ++side;
        EXPECT_FALSE(std::fabs(G.P[k][2] - 10) < 1e-3 && G.P[k][0] > 10.01 && G.P[k][0] < 29.99);
      }
    EXPECT_GT(side, 0u);
    if (s.has("winGlassG"))
      for (auto& p : s.mesh("winGlassG")->P) EXPECT_NEAR(p[2], 10.04, 1e-3);
  }
  {  // A one-storey shop of 6 m: all ground floor, the upper kind only in the parapet.
    Site s(3);
    auto in = cityIn(1, 6, "retail");
    in.doorWall = 0;
    in.streets = {{{0, 0}, {40, 0}}};
    in.streetHW = {4};
    s.build(in);
    ASSERT_TRUE(s.has("bld3_cityG"));
    EXPECT_NEAR(boundsOf(*s.mesh("bld3_cityG")).y1, in.lo + 6, 1e-4);
    int upper = 0;
    for (const char* n : {"bld3_cityA", "bld3_cityB", "bld3_cityC"})
      if (s.has(n)) {
        ++upper;
        EXPECT_NEAR(boundsOf(*s.mesh(n)).y0, in.lo + 6, 1e-4) << n;
      }
    EXPECT_EQ(upper, 1);
    EXPECT_FALSE(s.has("windowsLit"));
  }
}

// The nearest triangle of the site's meshes that faces a ray from o along dir (by its
// vertices' normals): the distance to it, or infinity.
double firstFacingHit(Site& s, const w3V3& o, const w3V3& dir) {
  double best = INFINITY;
  for (const auto& [name, node] : s.getter->nodes()) {
    const wsMesh& m = *node.mesh;
    for (size_t i = 0; i + 2 < m.Idx.size(); i += 3) {
      std::array<w3V3, 3> p;
      double facing = 0;
      for (size_t k = 0; k < 3; k++) {
        const auto& q = m.P[m.Idx[i + k]];
        const auto& n = m.N[m.Idx[i + k]];
        p[k] = {q[0], q[1], q[2]};
        facing += n[0] * dir[0] + n[1] * dir[1] + n[2] * dir[2];
      }
      if (!(facing < 0)) continue;
      const w3V3 e1{p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
      const w3V3 e2{p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
      const w3V3 h{dir[1] * e2[2] - dir[2] * e2[1], dir[2] * e2[0] - dir[0] * e2[2], dir[0] * e2[1] - dir[1] * e2[0]};
      const double a = e1[0] * h[0] + e1[1] * h[1] + e1[2] * h[2];
      if (std::fabs(a) < 1e-12) continue;
      const w3V3 t{o[0] - p[0][0], o[1] - p[0][1], o[2] - p[0][2]};
      const double u = (t[0] * h[0] + t[1] * h[1] + t[2] * h[2]) / a;
      const w3V3 q{t[1] * e1[2] - t[2] * e1[1], t[2] * e1[0] - t[0] * e1[2], t[0] * e1[1] - t[1] * e1[0]};
      const double v = (dir[0] * q[0] + dir[1] * q[1] + dir[2] * q[2]) / a;
      const double d = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / a;
      if (u < -1e-9 || v < -1e-9 || u + v > 1 + 1e-9 || !(d > 1e-6)) continue;
      best = std::min(best, d);
    }
  }
  return best;
}

TEST(CityBuilding, ParapetInnerSpans) {
  // A 20 × 14 m rectangle and an L: inner lines 0.26 m in, or the wall face itself.
  const auto frames = [](const std::vector<wl2P>& poly) {
    std::vector<w3F> fr;
    std::vector<double> len;
    for (size_t i = 0; i < poly.size(); i++) {
      auto [f, L] = w3Frame(poly[i], poly[(i + 1) % poly.size()]);
      fr.push_back(f), len.push_back(L);
    }
    return std::pair{fr, len};
  };
  const auto rect = frames(rectAt(0, 0, 20, 14));
  const auto ell = frames({{0, 0}, {20, 0}, {20, 14}, {12, 14}, {12, 6}, {0, 6}});
  const double d = kCtParapetDepth;
  struct Case {
    const char* what;
    const std::pair<std::vector<w3F>, std::vector<double>>& shape;
    std::vector<double> inset;
    int64_t wall;
    double a0, a1;
  } cases[] = {
      {"convex corners", rect, {d, d, d, d}, 0, d, 20 - d},
      {"beside walls without one", rect, {d, 0, d, 0}, 0, 0, 20},
      {"one side without", rect, {d, 0, d, d}, 0, d, 20},
      {"the face of a wall without one", rect, {0, d, d, d}, 0, d, 20 - d},
      {"into a reflex corner", ell, {d, d, d, d, d, d}, 3, d, 8 + d},
      {"out of a reflex corner", ell, {d, d, d, d, d, d}, 4, -d, 12 - d},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto span = ctInnerSpan(c.shape.first, c.shape.second, c.inset, c.wall);
    EXPECT_NEAR(span[0], c.a0, 1e-9);
    EXPECT_NEAR(span[1], c.a1, 1e-9);
  }
}

TEST(CityBuilding, ParapetsShowTheRoofAFaceAndACappedTop) {
  // Seen from its roof, every wall's parapet is a face 0.26 m inside it from the roof up to
  // its top, capped over its whole thickness: by the coping, whose edge faces the roof too,
  // or (where a coarse tier leaves it out) by the parapet's own top.
  struct Case {
    const char* what;
    int64_t tier;
    std::vector<wl2P> poly;
  } cases[] = {
      {"rectangle at tier 2", 2, rectAt(10, 10, 20, 14)},
      {"rectangle at tier 3", 3, rectAt(10, 10, 20, 14)},
      {"L at tier 2", 2, {{10, 10}, {30, 10}, {30, 24}, {22, 24}, {22, 16}, {10, 16}}},
      {"L at tier 3", 3, {{10, 10}, {30, 10}, {30, 24}, {22, 24}, {22, 16}, {10, 16}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Site s(c.tier);
    auto in = bldIn(c.poly, 4, "yes");
    in.city = true, in.top = in.lo + 14, in.mat = "brick", in.col = "#c4ae86";
    in.doorWall = 0, in.streets = {{{0, 0}, {40, 0}}}, in.streetHW = {4};
    s.build(in);
    ASSERT_TRUE(s.has("bld3_flat"));
    const double top = boundsOf(*s.mesh("bld3_flat")).y1;
    double K = -INFINITY;
    for (const char* n : {"bld3_cityA", "bld3_cityB", "bld3_cityC", "bld3_cityG"})
      if (s.has(n)) K = std::max(K, boundsOf(*s.mesh(n)).y1);
    ASSERT_GT(K, top + 0.3);
    const w3B b = w3MakeB(in);
    for (int64_t i = 0; i < b.n; i++) {
      const w3F& f = b.fr[size_t(i)];
      const w3V3 out{f.nx, 0, f.nz};
      for (double a = 0.6; a < b.el[size_t(i)] - 0.6; a += 0.8) {
        SCOPED_TRACE("wall " + std::to_string(i) + " at " + std::to_string(a));
        // From the roof towards the wall: the parapet's inner face.
        EXPECT_NEAR(firstFacingHit(s, f.at(a, (top + K) / 2, -0.6), out), 0.6 - kCtParapetDepth, 1e-3);
        // From above, just inside the face: the parapet's top or the coping's, not the roof.
        EXPECT_LE(firstFacingHit(s, f.at(a, K + 5, -0.13), {0, -1, 0}), 5 + 1e-3);
        // At tier 2 every wall has its coping, whose edge towards the roof is drawn.
        if (c.tier == 2) EXPECT_NEAR(firstFacingHit(s, f.at(a, K + 0.04, -0.6), out), 0.3, 1e-3);
      }
    }
  }
}

TEST(CityBuilding, StreetWallsOpenAtFineTiers) {
  Site s(1);
  auto in = cityIn(4, 14, "retail");
  in.doorWall = 0;
  in.streets = {{{0, 0}, {40, 0}}};
  in.streetHW = {4};
  s.build(in);
  EXPECT_TRUE(s.has("winRooms"));
  EXPECT_TRUE(s.has("winGlassG"));
  bool glass = false;
  for (const char* n : {"winGlassA", "winGlassB", "winGlassC"}) glass = glass || s.has(n);
  EXPECT_TRUE(glass);  // the upper window rows
}

TEST(CityBuilding, ThinTowerIsASpire) {
  Site s(2);
  auto in = bldIn(rectAt(10, 10, 8, 8), 10, "yes");
  in.city = true, in.top = in.lo + 30, in.rh = 6, in.rs = "spire";
  s.build(in);
  for (const char* n : {"bld3_cityA", "bld3_cityB", "bld3_cityG", "bld3_cityC"}) EXPECT_FALSE(s.has(n)) << n;
  ASSERT_TRUE(s.has("bld3_parts_q0"));
  EXPECT_NEAR(boundsOf(*s.mesh("bld3_parts_q0")).y1, in.lo + 36, 1e-4);
}

TEST(CityBuilding, MansardOfKindSixteen) {
  // Upper kind 16 tries the mansard before the flat roof: its inner roof lies 3 m above
  // the wall top. Otherwise the flat roof lies on the wall top.
  struct Case {
    const char* what;
    const char* reg;
    double diff, rh, minH;
    bool mansard;
  } cases[] = {
      {"flat roof, 12 m", "paris", 12, 0, 0, true},
      {"rh 0.5 still counts as flat", "paris", 12, 0.5, 0, true},
      {"just over 8 m", "paris", 8.05, 0, 0, true},
      {"8 m: too low", "paris", 8, 0, 0, false},
      {"rh 0.6", "paris", 12, 0.6, 0, false},
      {"a raised part", "paris", 12, 0, 3, false},
      {"another kind", "", 12, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto in = cityIn(3, c.diff, "yes");
    in.reg = c.reg, in.rh = c.rh, in.minH = c.minH;
    // A building whose pick is kind 16 in Paris (and another kind elsewhere).
    Site probe(2);
    for (in.bi = 0; in.bi < 10000; ++in.bi) {
      auto pin = in;
      pin.reg = "paris";
      if (probe.ctx.ctPick(w3MakeB(pin)).upper == 16) break;
    }
    ASSERT_EQ(probe.ctx.ctPick(w3MakeB(in)).upper == 16, *c.reg != 0);
    Site s(2);
    s.build(in);
    ASSERT_TRUE(s.has("bld3_flat"));
    const double top = in.lo + c.diff;
    EXPECT_NEAR(boundsOf(*s.mesh("bld3_flat")).y0, c.mansard ? top + 3 : top, 1e-4);
    EXPECT_EQ(s.has("bld3_roofs"), c.mansard);
  }
}

TEST(CityBuilding, PenthouseOfTallRoofs) {
  // A 12 m glass tower, and a 30-storey masonry tower with the tank flag (the tall
  // branch: a penthouse, never a tank): walls of 5.28 × 4.8 × 4.5 m first on the parts.
  for (bool glass : {true, false}) {
    Site s(2);
    auto b = w3MakeB(bldIn(rectAt(0, 0, 12, 12), 30, "yes"));
    ctPickAns pick;
    pick.glass = glass, pick.masonry = !glass, pick.tank = !glass, pick.upper = glass ? 0 : 4;
    s.ctx.ctRooftop(b, 50, 144, pick);
    const wsMesh* m = s.mesh("bld3_parts_q0");
    ASSERT_TRUE(m && m->P.size() >= 16);
    Bounds w;
    for (size_t k = 0; k < 16; ++k) {
      const auto& p = m->P[k];
      w.x0 = std::min(w.x0, double(p[0])), w.x1 = std::max(w.x1, double(p[0]));
      w.y0 = std::min(w.y0, double(p[1])), w.y1 = std::max(w.y1, double(p[1]));
      w.z0 = std::min(w.z0, double(p[2])), w.z1 = std::max(w.z1, double(p[2]));
    }
    EXPECT_NEAR(w.x1 - w.x0, 5.28, 1e-4);
    EXPECT_NEAR(w.z1 - w.z0, 4.8, 1e-4);
    EXPECT_NEAR(w.y0, 50, 1e-4);
    EXPECT_NEAR(w.y1, 54.5, 1e-4);
    // Its cap's top on the flat roofs.
    EXPECT_NEAR(boundsOf(*s.mesh("bld3_flat")).y1, 54.75, 1e-4);
  }
}
}  // namespace
}  // namespace ov::tile
