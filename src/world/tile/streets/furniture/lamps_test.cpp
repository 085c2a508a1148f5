/*
 * Checks where each street light puts its lamp line, its light and its lit glass. Most tests build
 * one light in an empty or nearly empty world and read the result back from the output lines, the
 * counters or the mesh nodes. Expected numbers are sums of the arm, head and lens offsets, so a
 * change to a light's shape has to be carried over here. The tests on places and styles go through
 * the outlines and codes that choose a light, with a new world for each case because the outlines
 * are kept after the first query.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/mesh_inspect.h"
#include "world/tile/kit/night.h"
#include "world/tile/kit/lights.h"
#include "world/tile/streets/street_test_util.h"
namespace ov::tile {
namespace {
using testutil::StreetWorld;

// The one lamp line a light left, read back.
struct LampAt {
  double x = 0, y = 0, z = 0;
};
// Returns the first line that yields all three coordinates and passes over other kinds of line. If
// there is none, the test is marked as failed but goes on with zeros.
LampAt lampOf(const wl2Out& out) {
  LampAt l;
  for (const auto& s : out.xmlMore)
    if (std::sscanf(s.c_str(), "  <lamp x=\"%lf\" y=\"%lf\" z=\"%lf\"", &l.x, &l.y, &l.z) == 3) return l;
  ADD_FAILURE() << "no lamp line";
  return l;
}

TEST(Lamps, LampAndLightLines) {
  StreetWorld w;
  auto st = w.bare();
  st->lampXML(22, 0, {10, 8.4, -3.456});
  ASSERT_EQ(w.out.xmlMore.size(), 1u);
  EXPECT_EQ(w.out.xmlMore[0], "  <lamp x=\"10.00\" y=\"8.40\" z=\"-3.46\"/>");
  ASSERT_EQ(st->lights.size(), 1u);
  // The light is 0.15 m under the lamp, 8.4 to 8.25, while -3.456 rounds to -3.46 in both lines.
  EXPECT_EQ(st->lights[0], "  <light x=\"10.00\" y=\"8.25\" z=\"-3.46\" r=\"22\" c=\"0\"/>");
  EXPECT_EQ(w.out.lamps, 1);
  EXPECT_EQ(w.counter("lights"), 1);
  // Reads the line back with the parser that the light pools use, so writer and reader have to
  // agree on the format.
  auto back = wlpLights(st->lights);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_DOUBLE_EQ(back[0].r, 22);

  wu3Quad q;
  q.p = {{{0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}}};
  q.n = {0, -1, 0};
  // Cell 3 is the second column and second row, whose centre is 0.75 on both axes.
  st->glow(3, q);
  auto lit = w.node("lampsLit");
  ASSERT_TRUE(lit);
  ASSERT_EQ(lit->mesh->UV.size(), 4u);
  for (auto& uv : lit->mesh->UV) EXPECT_EQ(uv, (std::array<float, 2>{0.75f, 0.75f}));
  EXPECT_LT(testutil::faceNormal(*lit->mesh, 0)[1], 0);
}

TEST(Lamps, CobraHeadLightPoints) {
  struct C {
    const char* what;
    bool drop;
    // along is 0.45 * s. below is 0.05 * s + 0.05 for the flat lens, whose last 0.05 does not
    // scale, and 0.17 * s for the drop lens: the flat one at 0.68 gives 0.034 + 0.05 = 0.084.
    double s, along, below;
  } cases[] = {
      {"flat lens", false, 1, 0.45, 0.1},
      {"drop lens", true, 1, 0.45, 0.17},
      {"residential scale", false, 0.68, 0.306, 0.084},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StreetWorld w;
    auto st = w.bare();
    auto p = st->cobraHead(c.drop, c.s, {5, 9, 7}, {0, 1});
    EXPECT_NEAR(p[0], 5, 1e-12);
    EXPECT_NEAR(p[2], 7 + c.along, 1e-12);
    EXPECT_NEAR(9 - p[1], c.below, 1e-12);
    EXPECT_GT(w.node("street3")->mesh->P.size(), 0u);
    EXPECT_GT(w.node("lampsLit")->mesh->P.size(), 0u);
  }
}

double topOf(const wsMesh& m) {
  double t = -1e9;
  for (auto& p : m.P) t = std::max(t, double(p[1]));
  return t;
}

TEST(Lamps, CobraArmRise) {
  struct C {
    double R, poleTop;
  } cases[] = {{2.4, 8.5 + 0.05 - 1.07 + 0.05}, {3, 8.5 + 0.05 - 1.1 + 0.05}};
  for (const auto& c : cases) {
    StreetWorld w;
    auto st = w.bare();
    st->cobra3(0, 0, 0, 8.5, c.R, {1, 0});
    EXPECT_NEAR(topOf(*w.node("street3s")->mesh), c.poleTop, 1e-5) << c.R;
    auto l = lampOf(w.out);
    // Lamp lines carry two decimals, so up to 0.005 is lost to rounding and the tolerance must be
    // a little wider.
    EXPECT_NEAR(l.x, c.R + 0.04 + 0.45, 0.006) << c.R;
    // Both lenses hang below the tip at 8.55 m.
    EXPECT_TRUE(std::abs(l.y - 8.45) < 0.006 || std::abs(l.y - 8.38) < 0.006) << l.y;
  }
  // The lens kind is fixed per 3 m square of the foot.
  StreetWorld a, b;
  // Both feet fall in square 10, 20: 30.2 and 32.9 divided by 3 round down to 10, 61.1 and 62.9 to
  // 20.
  a.bare()->cobra3(30.2, 0, 61.1, 8.5, 2.4, {1, 0});
  b.bare()->cobra3(32.9, 0, 62.9, 8.5, 2.4, {1, 0});
  // The two lens kinds add different numbers of lit vertices, so equal counts stand for the same
  // kind.
  EXPECT_EQ(a.node("lampsLit")->mesh->P.size(), b.node("lampsLit")->mesh->P.size());
}

TEST(Lamps, StyleByCodeAndPlace) {
  // A power of two converts to a double and back without loss, so the code passed is exact.
  const double big = 4.611686018427388e18;  // 2^62
  struct C {
    const char* what;
    int64_t code;
    const char* road;  // kind of the road given, or nullptr
    double roadW;
    bool front, historic, park;
    const char* counter;
    // For the cobra light the distance is arm + 0.04 + 0.45: the 7 m road gives 2.4 and 2.89, the
    // 5 m road 1.8 and 2.29, no road 2.2 and 2.69. A 0 leaves the distance unchecked.
    double reach, reachOut;  // light's reach and its distance out from the foot
  } cases[] = {
      {"code 0 by a tertiary 7 m road", 0, "tertiary", 7, false, false, false, "street lights", 22, 2.89},
      {"code 0 by a tertiary 5 m road", 0, "tertiary", 5, false, false, false, "street lights", 22, 2.29},
      {"code 0 by a residential road", 0, "residential", 6, false, false, false, "residential lights", 17, 1.15 + 0.03 + 0.306},
      {"code 0, no road", 0, nullptr, 0, false, false, false, "street lights", 22, 2.69},
      {"historic and park", 0, "tertiary", 7, false, true, true, "ornate lamps", 13, 0},
      {"front walk in a park", 0, nullptr, 0, true, false, true, "post-top lamps", 12, 0},
      {"park", 0, "tertiary", 7, false, false, true, "post-top lamps", 11, 0},
      {"code 7", 7, nullptr, 0, false, false, false, "street lights", 22, 2.69},
      {"code 2^62", int64_t(big), nullptr, 0, false, false, false, "street lights", 22, 2.69},
      {"code -2^62", -int64_t(big), nullptr, 0, false, false, false, "street lights", 22, 2.69},
      {"code -1, no road: acorn", -1, nullptr, 0, false, false, false, "post-top lamps", 12, 0},
      {"code 4", 4, "tertiary", 7, false, false, false, nullptr, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StreetWorld w;
    if (c.road) w.road(c.road, {{0, 0}, {200, 0}}, c.roadW);
    wl3MarkIn m;
    // This square and the park below both contain the foot at (100, 20), so the case with both
    // shows which one wins.
    m.K = "historic", m.Sub = "old_town", m.Pts = {{90, 10}, {110, 10}, {110, 30}, {90, 30}};
    if (c.historic) w.t.Marks.push_back(m);
    wtGreenIn g;
    g.K = "park", g.Pts = {{80, 5}, {120, 5}, {120, 40}, {80, 40}};
    if (c.park) w.t.Green.push_back(g);
    auto st = w.bare();
    const w3Rd* rd = c.road ? st->rds[0].get() : nullptr;
    // The direction (0, -1) faces the road at z = 0, so the arm's reach shows as a drop in z from
    // 20.
    st->streetLight(c.code, rd, c.front, 100, 0, 20, {0, -1});
    // Code 4 must leave no trace at all: no lines, no lights, no lamp count and not even an empty
    // node.
    if (!c.counter) {
      EXPECT_TRUE(w.out.xmlMore.empty());
      EXPECT_TRUE(st->lights.empty());
      EXPECT_EQ(w.out.lamps, 0);
      EXPECT_TRUE(w.out.nodes.empty());
      continue;
    }
    EXPECT_EQ(w.counter(c.counter), 1);
    EXPECT_EQ(w.out.lamps, 1);
    EXPECT_EQ(w.counter("lights"), 1);
    auto l = wlpLights(st->lights);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].r, c.reach);
    if (c.reachOut > 0) EXPECT_NEAR(20 - l[0].z, c.reachOut, 0.006);
  }
}

TEST(Lamps, PlacesNeedTheirKindsAndThreePoints) {
  struct C {
    const char* what;
    const char* sub;
    wtPts pts;
    bool historic;
  } cases[] = {
      {"district", "district", {{0, 0}, {10, 0}, {10, 10}}, true},
      {"heritage", "heritage", {{0, 0}, {10, 0}, {10, 10}}, true},
      {"other sub-kind", "castle", {{0, 0}, {10, 0}, {10, 10}}, false},
      {"two points", "town", {{0, 0}, {10, 10}}, false},
  };
  for (const auto& c : cases) {
    StreetWorld w;
    wl3MarkIn m;
    m.K = "historic", m.Sub = c.sub, m.Pts = c.pts;
    w.t.Marks.push_back(m);
    // (8, 2) lies inside the three-point outline, so a false answer comes from the sub-kind or
    // from the missing third point.
    EXPECT_EQ(w.bare()->historicAt(8, 2), c.historic) << c.what;
  }
}

TEST(Lamps, OversizedOutlinesAreSkipped) {
  // A park outline of more than 100 000 points is not read; one just under is.
  for (size_t n : {size_t(100000), size_t(100001)}) {
    StreetWorld w;
    wtGreenIn g;
    g.K = "park";
    for (size_t i = 0; i < n; ++i) {
      // Points on a circle of 50 m around (100, 100), whose centre is then queried. The last point
      // stops short of a full turn, so none is repeated.
      double a = 6.283185307179586 * double(i) / double(n);
      g.Pts.push_back({100 + 50 * std::cos(a), 100 + 50 * std::sin(a)});
    }
    w.t.Green.push_back(g);
    EXPECT_EQ(w.bare()->parkAt(100, 100), n <= 100000) << n;
  }
}

TEST(Lamps, PedestrianStyleByRoadAndCrookSwing) {
  // The crook or acorn pick is fixed per road: crooks hang their lamp 0.48 m below the
  // pole top and 0.8 m out, acorns record theirs 4.12 m up on the axis.
  int crooks = 0, acorns = 0;
  for (int64_t i = 0; i < 8; ++i) {
    StreetWorld w;
    // Each pass adds a road and lights the last one, so the hash sees different roads. They start
    // at z = 100, far from the foot at z = 20, and cannot push the lantern aside.
    for (int64_t k = 0; k <= i; ++k) w.road("footway", {{0, 100.0 + 20 * double(k)}, {200, 100.0 + 20 * double(k)}}, 2);
    auto st = w.bare();
    const w3Rd* rd = st->rds.back().get();
    st->streetLight(-1, rd, false, 50, 0, 20, {0, 1});
    auto l = lampOf(w.out);
    // Repeats the pick made in streetLight; the two conditions must stay alike.
    if (w3Hash1(rd->i, 7, 433) < 0.5) {
      ++crooks;
      EXPECT_NEAR(l.y, 4.15 - 0.48, 0.006);
      EXPECT_NEAR(std::hypot(l.x - 50, l.z - 20), 0.8, 0.006);
    } else {
      ++acorns;
      EXPECT_NEAR(l.y, 4.12, 0.006);
    }
  }
  EXPECT_GT(crooks, 0);
  EXPECT_GT(acorns, 0);

  struct C {
    const char* what;
    double roadZ;  // a road along x at this z, or none
    wl2P hang;     // the expected side of the lantern
  } cases[] = {
      {"clear towards the road", 30, {0, 1}},
      {"road just ahead: first side", 21.2, {-1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StreetWorld w;
    w.road("residential", {{0, c.roadZ}, {200, c.roadZ}}, 1.4);
    auto st = w.bare();
    st->crook3(50, 0, 20, {0, 1});
    auto l = lampOf(w.out);
    EXPECT_NEAR(l.x, 50 + 0.8 * c.hang[0], 0.006);
    EXPECT_NEAR(l.z, 20 + 0.8 * c.hang[1], 0.006);
  }
}

}  // namespace
}  // namespace ov::tile
