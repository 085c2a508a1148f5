/*
 * Checks the land primitives by counting quads and reading back vertices, and the outline measures
 * against shapes with known answers. Each case starts with an empty mesh, so counts and vertex
 * positions in the arrays belong to the call under test. Exact comparisons stand where the
 * arithmetic must agree to the bit, tolerances where sines or float storage round.
 */
#include "world/tile/land/landuse/land_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <string>
#include <vector>

#include "world/tile/kit/mesh.h"

namespace ov::tile {
namespace {

// A quad is two triangles, hence six indices; the count means nothing for a mesh holding single
// triangles from lx3Tri.
size_t quads(const wsMesh& m) { return m.Idx.size() / 6; }

TEST(LandKit, CellCornersAndRepeats) {
  const lx3Region g = lx3Reg(9);  // column 1, row 1
  EXPECT_DOUBLE_EQ(g.ua, 0.125 + 3.0 / 1024);
  EXPECT_DOUBLE_EQ(g.ub, 0.25 - 3.0 / 1024);
  EXPECT_DOUBLE_EQ(g.va, 0.125 + 3.0 / 1024);
  EXPECT_DOUBLE_EQ(g.vb, 0.25 - 3.0 / 1024);
  EXPECT_DOUBLE_EQ(lx3Rep(0), 2.4);
  EXPECT_DOUBLE_EQ(lx3Rep(5), 4.0);
  EXPECT_DOUBLE_EQ(lx3Rep(19), 1.2);
  EXPECT_DOUBLE_EQ(lx3Rep(28), 2.0);  // no entry of its own
}

TEST(LandKit, TexturedFaceRepeatsAndCap) {
  {
    // A 5 m wall of 2.4 m repeats: 2.4, 2.4 and 0.2 m; the last shows the first twelfth.
    wsMesh m;
    // The 1 m height is below the 2.4 m repeat, so there is one row and the quads follow each
    // other along x.
    lx3Tex(m, 0, {0, 0, 0}, {5, 0, 0}, {0, 1, 0}, {0, 0, -1});
    ASSERT_EQ(quads(m), 3u);
    const lx3Region g = lx3Reg(0);
    std::vector<float> xs, us;
    for (size_t q = 0; q < 3; ++q) {
      float x0 = 1e9f, x1 = -1e9f, u1 = -1e9f;
      for (size_t k = 0; k < 4; ++k) {
        // Relies on each quad adding four vertices of its own, in order: quad 2 owns vertices 8 to
        // 11.
        x0 = std::min(x0, m.P[q * 4 + k][0]), x1 = std::max(x1, m.P[q * 4 + k][0]);
        u1 = std::max(u1, m.UV[q * 4 + k][0]);
      }
      xs.push_back(x1 - x0), us.push_back(u1);
    }
    EXPECT_NEAR(xs[0], 2.4, 1e-5);
    EXPECT_NEAR(xs[1], 2.4, 1e-5);
    EXPECT_NEAR(xs[2], 0.2, 1e-5);
    EXPECT_FLOAT_EQ(us[0], float(g.ub));
    EXPECT_FLOAT_EQ(us[2], float(g.ua + (g.ub - g.ua) / 12));
  }
  {
    // 2500 quads of a 2 m cell would be too many: 16 × 16 of 6.25 m instead.
    wsMesh m;
    lx3Tex(m, 28, {0, 0, 0}, {100, 0, 0}, {0, 0, 100}, {0, 1, 0});
    EXPECT_EQ(quads(m), 256u);
    // The first two vertices span the first quad's eu edge, 100 / 16 = 6.25 m, which a float holds
    // exactly.
    EXPECT_FLOAT_EQ(m.P[1][0] - m.P[0][0], 6.25f);
  }
  wsMesh none;
  // An edge of 5e-7 m is under the 1e-6 limit, and the beam has no length at all; both calls must
  // leave the mesh untouched.
  lx3Tex(none, 0, {0, 0, 0}, {5e-7, 0, 0}, {0, 1, 0}, {0, 0, 1});
  lx3Beam(none, 0, 1, 1, {3, 3, 3}, {3, 3, 3}, {0, 1, 0});
  EXPECT_TRUE(none.P.empty());
}

TEST(LandKit, BeamAlongItsReferenceTakesTheXAxis) {
  wsMesh m;
  // With up along the beam nothing remains of it, so s falls back to x and t becomes z. The 3 m
  // length is below cell 5's 4 m repeat, so each of the four sides is one quad.
  lx3Beam(m, 5, 0.4, 0.2, {0, 0, 0}, {0, 3, 0}, {0, 1, 0});
  ASSERT_EQ(quads(m), 4u);
  // Width along x: the widest spread of the vertices is 0.4 m in x, 0.2 m in z.
  float x0 = 1e9f, x1 = -1e9f, z0 = 1e9f, z1 = -1e9f;
  for (const auto& p : m.P) x0 = std::min(x0, p[0]), x1 = std::max(x1, p[0]), z0 = std::min(z0, p[2]), z1 = std::max(z1, p[2]);
  EXPECT_NEAR(x1 - x0, 0.4, 1e-6);
  EXPECT_NEAR(z1 - z0, 0.2, 1e-6);
}

TEST(LandKit, TriangleWindsToItsNormal) {
  for (double ny : {1.0, -1.0}) {
    wsMesh m;
    lx3Tri(m, 3, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, ny, 0});
    ASSERT_EQ(m.Idx.size(), 3u);
    const auto &a = m.P[m.Idx[0]], &b = m.P[m.Idx[1]], &c = m.P[m.Idx[2]];
    // The y part of (b - a) × (c - a). For ny = 1 the indices are swapped and it is 1; for ny = -1
    // they stay and it is -1, so the product with ny is positive both times.
    const double cy = double(b[2] - a[2]) * double(c[0] - a[0]) - double(b[0] - a[0]) * double(c[2] - a[2]);
    EXPECT_GE(cy * ny, 0) << ny;
    EXPECT_FLOAT_EQ(m.N[0][1], float(ny));
    // Only the indices are swapped, never the vertices, so entry 2 is the apex p2 in both rounds.
    EXPECT_FLOAT_EQ(m.UV[2][0], float((lx3Reg(3).ua + lx3Reg(3).ub) / 2));
  }
}

TEST(LandKit, BoxFacesRingRowsAndCap) {
  struct BoxCase {
    int64_t faces;
    size_t quads;
  };
  // The face bits add up: 7 is sides, top and bottom (4 + 1 + 1), 3 leaves out the bottom.
  for (const BoxCase& c : {BoxCase{7, 6}, BoxCase{1, 4}, BoxCase{3, 5}}) {
    wsMesh m;
    lx3Box(m, 28, c.faces, 0.3, 0.5, 0.5, 0.5, {0, 0, 0});  // 1 m faces, one repeat each
    EXPECT_EQ(quads(m), c.quads) << c.faces;
  }
  wsMesh tall;
  // 1000 m at a 4 m repeat would be 250 rows; the limit of 40 holds for each of the 8 segments.
  lx3Ring(tall, 8, 5, false, 0, 0, 0, 1000, 3, 3);
  EXPECT_EQ(quads(tall), 8u * 40u);
  wsMesh two;
  // A height of 1 m needs one row, so 8 segments drawn from both sides make 16.
  lx3Ring(two, 8, 5, true, 0, 0, 0, 1, 3, 3);
  EXPECT_EQ(quads(two), 16u);
  wsMesh cone;
  lx3Cap(cone, 12, 1, 15, 2, 3, 10, 5, 4);
  float top = 0, topR = 0;
  for (const auto& p : cone.P) top = std::max(top, p[1]);
  // Needs the finished top from the loop before. The exact match works because all vertices of the
  // upper edge get their height from the same expression.
  for (const auto& p : cone.P)
    if (p[1] == top) topR = std::max(topR, std::hypot(p[0] - 2.0f, p[2] - 3.0f));
  EXPECT_FLOAT_EQ(top, 14);
  EXPECT_NEAR(topR, 0.04, 1e-5);
}

TEST(LandKit, OutlineMeasures) {
  const std::vector<w3V2> square{{0, 0}, {4, 0}, {4, 4}, {0, 4}};
  std::vector<w3V2> closed = square;
  closed.push_back(square[0]);
  const lx3RectFit sq = lx3Rect(square);
  EXPECT_DOUBLE_EQ(sq.theta, 0);  // every edge ties; the first one's angle stays
  EXPECT_DOUBLE_EQ(sq.cx, 2);
  EXPECT_DOUBLE_EQ(sq.cz, 2);
  EXPECT_DOUBLE_EQ(sq.hl, 2);
  EXPECT_DOUBLE_EQ(sq.fill, 1);
  const lx3RectFit cl = lx3Rect(closed);
  // Compared without tolerance: once the closing point is dropped, both outlines go through the
  // same arithmetic.
  EXPECT_EQ(std::vector<double>({cl.cx, cl.cz, cl.theta, cl.hl, cl.hw, cl.fill}),
            std::vector<double>({sq.cx, sq.cz, sq.theta, sq.hl, sq.hw, sq.fill}));
  // A 10 × 4 rectangle turned by 30°, listed from a short edge: the long axis wins.
  const double th = std::numbers::pi / 6;
  const auto pts = lx3RectPts(20, 30, th, 5, 2);
  // The first edge is the short one at 120°. Its rectangle is longer the other way, so theta gains
  // 90° and becomes 210°, half a turn from th.
  const lx3RectFit r = lx3Rect({pts[1], pts[2], pts[3], pts[0]});
  // An axis has no direction, so angles half a turn apart count as equal.
  EXPECT_NEAR(std::remainder(r.theta - th, std::numbers::pi), 0, 1e-9);
  EXPECT_NEAR(r.hl, 5, 1e-9);
  EXPECT_NEAR(r.hw, 2, 1e-9);
  EXPECT_NEAR(r.cx, 20, 1e-9);
  EXPECT_NEAR(r.cz, 30, 1e-9);
  EXPECT_NEAR(r.fill, 1, 1e-9);
  EXPECT_NEAR(pts[0][0], 20 - 5 * std::cos(th) + 2 * std::sin(th), 1e-12);
  // A line covers nothing of any rectangle; a lone point has none at all.
  EXPECT_EQ(lx3Rect({{0, 0}, {1, 0}, {2, 0}}).fill, 0);
  const lx3RectFit dot = lx3Rect({{1, 1}, {1, 1}});
  EXPECT_EQ(dot.hl + dot.hw + dot.fill + dot.cx + dot.cz, 0);

  EXPECT_DOUBLE_EQ(lx3Round(square).roundness, 0.5);
  // Counting the closing corner twice would move the centre from (2, 2) to (1.6, 1.6) and change
  // the mean distance.
  EXPECT_DOUBLE_EQ(lx3Round(closed).radius, lx3Round(square).radius);
  std::vector<w3V2> hex;
  // Six points are the fewest that escape the 0.5 cap, so a regular hexagon can reach a roundness
  // of 1.
  for (int k = 0; k < 6; ++k) hex.push_back({5 + 3 * std::cos(k * std::numbers::pi / 3), 7 + 3 * std::sin(k * std::numbers::pi / 3)});
  const lx3RoundFit h = lx3Round(hex);
  EXPECT_NEAR(h.roundness, 1, 1e-12);
  EXPECT_NEAR(h.radius, 3, 1e-12);
  EXPECT_NEAR(h.cx, 5, 1e-12);
  // An empty outline has to return before the division by its size.
  EXPECT_EQ(lx3Round({}).radius, 0);
}

}  // namespace
}  // namespace ov::tile
