/*
 * Tries the plan-triangle and mesh helpers on small figures whose answers can be worked out by
 * hand. The ear clipper is judged by triangle count, winding and total area, so which triangles it
 * picks stays free. The overlap cases are asked again with edge lengths given, and must agree with
 * the call that measures for itself. The mesh cases add a few vertices and set the index list
 * directly.
 */
#include "world/tile/kit/tri_helpers.h"

#include <cmath>

#include <gtest/gtest.h>

namespace ov::tile {
namespace {

// Half the cross product of two edges, positive when the corners turn counter-clockwise with y up:
// (0,0), (1,0), (1,1) give 0.5.
double area(const std::vector<wl3P>& r, const std::array<size_t, 3>& t) {
  const auto &a = r[t[0]], &b = r[t[1]], &c = r[t[2]];
  return 0.5 * ((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]));
}

TEST(TriHelpers, EarClipRings) {
  struct C {
    const char* what;
    std::vector<wl3P> ring;
    size_t tris;
    double area;  // signed total
  } cases[] = {
      {"unit square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 2, 1},
      {"clockwise square", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, 2, -1},
      {"bow-tie", {{0, 0}, {1, 1}, {1, 0}, {0, 1}}, 0, 0},
      {"L of six points", {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 4, 3},
      {"collinear", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, 0, 0},
      {"two points", {{0, 0}, {1, 0}}, 0, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto t = wl3EarClip(c.ring);
    // A simple ring of n points splits into n - 2 triangles, 4 for the six-point L; the
    // self-crossing ring and those without area must give none.
    ASSERT_EQ(t.size(), c.tris);
    double sum = 0;
    for (auto& tri : t) {
      double a = area(c.ring, tri);
      EXPECT_EQ(a > 0, c.area > 0);  // the ring's own winding
      sum += a;
    }
    EXPECT_NEAR(sum, c.area, 1e-12);  // no triangle covers the L's notch
  }
}

TEST(TriHelpers, OverlapInsideHeightAndLevel) {
  std::array<wl3P, 3> a{{{0, 0}, {1, 0}, {0, 1}}};
  struct O {
    const char* what;
    double margin;
    std::array<wl3P, 3> b;
    bool want;
  } cases[] = {
      {"shared edge", 0.002, {{{1, 0}, {0, 1}, {1, 1}}}, false},
      {"1 cm overlap", 0.002, {{{0.99, 0}, {0, 0.99}, {1, 1}}}, true},
      {"copy shifted 1.5 mm", 0.002, {{{0.0015, 0}, {1.0015, 0}, {0.0015, 1}}}, true},
      {"5 mm apart, margin -0.01", -0.01, {{{1.005, 0}, {0.005, 1}, {1.005, 1}}}, true},
      {"5 mm apart, margin 0", 0, {{{1.005, 0}, {0.005, 1}, {1.005, 1}}}, false},
  };
  for (auto& c : cases) {
    EXPECT_EQ(wl3TrisOverlap(c.margin, a, c.b), c.want) << c.what;
    const wl3Lens la = wl3EdgeLens(a), lb = wl3EdgeLens(c.b);
    EXPECT_EQ(wl3TrisOverlap(c.margin, a, &la, c.b, &lb), c.want) << c.what << ", lengths given";
    EXPECT_EQ(wl3TrisOverlap(c.margin, a, nullptr, c.b, &lb), c.want) << c.what << ", one list given";
  }
  const wl3Lens la = wl3EdgeLens(a);  // edge k runs from corner k to corner k+1
  EXPECT_EQ(la[0], 1);
  EXPECT_DOUBLE_EQ(la[1], std::sqrt(2.0));
  EXPECT_EQ(la[2], 1);
  // This point lies 1 mm above the bottom edge, so within the 2 mm margin; the next one, 3 mm up,
  // clears it.
  EXPECT_FALSE(wg3TriInside(0.002, {0.5, 0.001}, a, la));
  EXPECT_TRUE(wg3TriInside(0.002, {0.3, 0.003}, a, la));
  EXPECT_FALSE(wg3TriInside(0.002, {0.3, 0.003}, a, {1, 0, 1})) << "a degenerate edge is never inside";
  EXPECT_FALSE(wg3TriInside(0.002, {0.5, 0.001}, {0, 0}, {1, 0}, {0, 1}));
  EXPECT_TRUE(wg3TriInside(0.002, {0.3, 0.003}, {0, 0}, {1, 0}, {0, 1}));
  EXPECT_TRUE(wg3TriInside(0.002, {0.3, 0.003}, {0, 0}, {0, 1}, {1, 0}));  // either winding
  // The heights lie on the plane y = x, which gives 2 at x = 2, outside the triangle. The corners
  // of the next case are in one line and fix no plane; 3 is the mean of its heights.
  EXPECT_DOUBLE_EQ(wl3TriY(2, 0, {{{0, 0}, {1, 0}, {0, 1}}}, {0, 1, 0}), 2);  // extrapolates
  EXPECT_DOUBLE_EQ(wl3TriY(0, 0, {{{0, 0}, {1, 0}, {2, 0}}}, {0, 3, 6}), 3);

  // Swinging the third corner about the z axis tilts the normal by the same angle, and 45 degrees
  // still counts as up. At 180 degrees the normal points straight down and the answer is true
  // again, so winding does not matter.
  for (auto [deg, want] : {std::pair{0.0, true}, {45.0, true}, {46.0, false}, {180.0, true}}) {
    wsMesh m("t", 1);
    double r = deg * 3.14159265358979323846 / 180;
    m.addVert({0, 0, 0}, {0, 1, 0}, {0, 0});
    m.addVert({0, 0, 1}, {0, 1, 0}, {0, 0});
    m.addVert({float(std::cos(r)), float(std::sin(r)), 0}, {0, 1, 0}, {0, 0});
    m.Idx = {0, 1, 2};
    EXPECT_EQ(wl3UpTri(m, 0), want) << deg;
  }
}

TEST(TriHelpers, LowPartsAndVertices) {
  for (bool shared : {false, true}) {
    wsMesh m("t", 1);
    for (auto p : {std::array<float, 3>{0, 0, 0}, {1, 0.1f, 0}, {0, 0, 1}}) m.addVert(p, {0, 1, 0}, {0, 0});
    for (auto p : {std::array<float, 3>{5, 0, 0}, {5, 3, 0}, {6, 0, 0}}) m.addVert(p, {0, 1, 0}, {0, 0});
    // Index 2 in place of 3 makes both triangles name one vertex, which joins the 0.1 m part to
    // the 3 m one.
    m.Idx = {0, 1, 2, shared ? 2u : 3u, 4, 5};
    auto low = wl3LowParts(m);
    // Shared: one part spanning 3 m; vertex 3 is then in no triangle, a flat part of its own.
    for (size_t v = 0; v < 6; ++v) EXPECT_EQ(low[v], shared ? v == 3 : v < 3) << shared << " " << v;
  }
  // A triangle naming a vertex the mesh lacks joins none; one of repeated corners joins them.
  {
    wsMesh m("t", 1);
    for (float x : {0.f, 1.f, 2.f, 3.f}) m.addVert({x, 0, 0}, {0, 1, 0}, {0, 0});
    m.Idx = {0, 1, 9, 1, 2, 2};
    const auto root = wl3PartRoots(m);
    ASSERT_EQ(root.size(), 4u);
    EXPECT_NE(root[0], root[1]);
    EXPECT_EQ(root[1], root[2]);
    EXPECT_EQ(root[3], 3u);
    EXPECT_EQ(root[0], 0u);
  }
  wl3V a{{0, 0, 0}, {0, 2, 0}, {0, 0}}, b{{2, 4, 6}, {0, 2, 0}, {1, 1}};
  auto mid = wl3VLerp(a, b, 0.5);
  EXPECT_EQ(mid.p, (std::array<double, 3>{1, 2, 3}));
  wsMesh m("t", 1);
  // The answer is the new vertex's index, 0 in an empty mesh. The blended normal has length 2
  // before it is stored, and length 1 after.
  EXPECT_EQ(wl3VAdd(m, mid), 0);
  EXPECT_EQ(m.N[0], (std::array<float, 3>{0, 1, 0}));
}

}  // namespace
}  // namespace ov::tile
