/*
 * Builds small meshes with the geometry helpers and checks their vertex counts, index order,
 * texture coordinates and facing against values worked out by hand. The tests share no state.
 * Several first take a wall frame from w3Frame and pass it to the box, picture, wall or reveal
 * builder, so a wrong frame shows up in those tests too. Facing is recomputed from positions and
 * indices, which tests the winding independently of the stored normals.
 */
#include "world/tile/kit/geometry_kit.h"

#include <cmath>
#include <gtest/gtest.h>

namespace ov::tile {
namespace {

using Tris = std::vector<std::array<uint32_t, 3>>;

// Every triangle of m faces n by the right-handed rule.
void expectFacing(const wsMesh& m, std::array<float, 3> n, size_t count = SIZE_MAX) {
  // A count of 2 limits the check to the first quad. A mesh without indices passes, so presence
  // has to be asserted separately.
  for (size_t t = 0; t + 2 < m.Idx.size() && t / 3 < count; t += 3) {
    auto a = m.P[m.Idx[t]], b = m.P[m.Idx[t + 1]], c = m.P[m.Idx[t + 2]];
    float ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2], vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
    // The cross product of two edges, dotted with n. Zero passes, so degenerate triangles and ones
    // edge-on to n are accepted.
    float d = (uy * vz - uz * vy) * n[0] + (uz * vx - ux * vz) * n[1] + (ux * vy - uy * vx) * n[2];
    EXPECT_GE(d, 0) << "triangle " << t / 3;
  }
}

TEST(GeometryKit, Frame) {
  // Two equal points have no direction: the length is 0 and the frame falls back to running along
  // +x, with normal (0, -1).
  auto [f, L] = w3Frame({2, 3}, {2, 3});
  EXPECT_EQ(L, 0);
  EXPECT_EQ(f.dx, 1);
  EXPECT_EQ(f.nz, -1);
  EXPECT_EQ(f.ox, 2);
  auto [g, L2] = w3Frame({0, 0}, {0, 5});
  EXPECT_EQ(L2, 5);
  EXPECT_EQ(g.dz, 1);
  EXPECT_EQ(g.nx, 1);
  EXPECT_EQ(g.nz, 0);
  // Arguments are distance along, height, and distance out along the normal: 2 along +z and 0.5
  // along +x give (0.5, 1, 2).
  EXPECT_EQ(g.at(2, 1, 0.5), (w3V3{0.5, 1, 2}));
}

TEST(GeometryKit, QuadWindsByNormal) {
  std::array<w3V3, 4> sq{{{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}};  // (1,0,0)×(1,0,1) points down
  std::array<w3UV, 4> uv{};
  struct Case {
    w3V3 n;
    std::vector<uint32_t> idx;
  } cases[] = {
      {{0, -1, 0}, {0, 1, 2, 0, 2, 3}},
      {{0, 5, 0}, {0, 2, 1, 0, 3, 2}},
      {{0, 0, 0}, {0, 1, 2, 0, 2, 3}},  // zero normal keeps the order
  };
  for (auto& c : cases) {
    wsMesh m;
    w3Quad(m, sq, uv, c.n);
    EXPECT_EQ(m.Idx, c.idx);
  }
  wsMesh m;
  w3Quad(m, sq, uv, {0, 5, 0});
  // The stored normal is unit length although the one passed in has length 5.
  EXPECT_EQ(m.N[0], (std::array<float, 3>{0, 1, 0}));
}

TEST(GeometryKit, BoxFacesAndSheet) {
  auto f = w3Frame({0, 0}, {4, 0}).first;
  wsMesh none;
  w3Box(none, 0, 0, 10, 10, 0, f, 0, 1, 0, 1, 0, 1);
  EXPECT_TRUE(none.P.empty());
  wsMesh m;
  w3Box(m, 10, 20, 12, 22, 63, f, 0, 1, 0, 2, -0.5, 0.5);
  EXPECT_EQ(m.P.size(), 24u);
  EXPECT_EQ(m.Idx.size(), 36u);
  // The sheet rectangle is x, y, width, height, read one texel inside its edges: u runs from 10 +
  // 1 = 11 to 10 + 12 - 1 = 21, and v from 20 + 22 - 1 = 41 at the first corner to 20 + 1 = 21 at
  // the third.
  std::array<float, 2> c0{11.0f / 1024, 41.0f / 2048}, c2{21.0f / 1024, 21.0f / 2048};
  for (size_t q = 0; q < 6; q++) {
    EXPECT_EQ(m.UV[q * 4], c0);
    EXPECT_EQ(m.UV[q * 4 + 2], c2);
  }
  // The outer face (bit 1) faces the frame normal (0, 0, -1).
  wsMesh o;
  w3Box(o, 0, 0, 4, 4, 1, f, 0, 1, 0, 1, 0, 1);
  expectFacing(o, {0, 0, -1});
}

TEST(GeometryKit, PicAndBeam) {
  auto f = w3Frame({0, 0}, {4, 0}).first;
  wsMesh m;
  w3Pic(m, 0, 0, 64, 32, 256, 128, f, 1, 3, 0, 2, 0.1);
  ASSERT_EQ(m.P.size(), 4u);
  // The first corner lies at the far end, 3, because a viewer in front of the wall, looking along
  // +z, has +x on the left. This keeps the picture from being mirrored.
  EXPECT_EQ(m.P[0], (std::array<float, 3>{3, 0, -0.1f}));
  EXPECT_EQ(m.UV[0], (std::array<float, 2>{1.0f / 256, 31.0f / 128}));
  expectFacing(m, {0, 0, -1});

  wsMesh b;
  w3Beam(b, 0, 0, 8, 8, 31, 0.2, 0.4, {0, 1, 0}, {5, 1, 0}, {0, 1, 0});
  EXPECT_EQ(b.P.size(), 24u);
  expectFacing(b, {0, 1, 0}, 2);  // the top face comes first
  wsMesh d;  // degenerate: start = end, up along the axis
  // Both the axis and the up vector have zero length here, so an unguarded normalisation would put
  // NaN into the normals.
  w3Beam(d, 0, 0, 8, 8, 31, 0.2, 0.4, {1, 1, 1}, {1, 1, 1}, {0, 0, 0});
  EXPECT_EQ(d.P.size(), 24u);
  for (auto& n : d.N)
    for (float x : n) EXPECT_TRUE(std::isfinite(x));
}

TEST(GeometryKit, ClipT) {
  std::vector<w3V2> sq{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  EXPECT_EQ(w3ClipT(sq, -1, 2), sq);
  EXPECT_TRUE(w3ClipT(sq, 2, 3).empty());
  // A range that misses the outline may leave one or two stray points, so callers must test for
  // fewer than three, not only for empty.
  EXPECT_LT(w3ClipT(sq, -3, -2).size(), 3u);
  auto half = w3ClipT(sq, 0, 0.5);
  ASSERT_EQ(half.size(), 4u);
  for (auto& p : half) EXPECT_LE(p[1], 0.5);
}

TEST(GeometryKit, SurfBands) {
  wsMesh m;
  w3Surf(m, {{0, 0}, {2, 0}, {2, 2}, {0, 2}}, 3, 0, 0, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  EXPECT_EQ(m.Idx.size(), 12u);  // two bands, two triangles each
  // Row 3 of the sheet starts at 128 * 3 = 384 and is read 4 texels inside both ends, so v runs
  // from 508 at the bottom to 388 at the top.
  EXPECT_FLOAT_EQ(m.UV[0][1], (128 * 3 + 124) / 4096.0f);  // bottom of the band at t = 0
  EXPECT_FLOAT_EQ(m.UV[2][1], (128 * 3 + 4) / 4096.0f);    // top at t = 1
  EXPECT_FLOAT_EQ(m.UV[1][0], 0.5f);                       // u every 4 m
  expectFacing(m, {0, 0, 1});
  // Hostile heights: infinite or huge outlines stay bounded.
  wsMesh h;
  w3Surf(h, {{0, -INFINITY}, {1, 0}, {1, 1}}, 0, 0, 0, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  w3Surf(h, {{0, 0}, {1, 0}, {1, 1e15}}, 0, 0, 0, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  // A triangle cut by two parallel lines has at most five corners, which is three triangles or
  // nine indices per band. Both outlines share h, so the bound covers their sum.
  EXPECT_LE(h.Idx.size(), size_t(kMaxSurfBands) * 3 * 3);
}

// Small outlines clip on the stack, larger ones in heap buffers: both give each band
// exactly the points of the band clip, in its order.
TEST(GeometryKit, SurfBandsMatchTheClipForSmallAndLargeOutlines) {
  for (size_t np : {4u, 8u, 9u, 40u}) {
    std::vector<w3V2> poly;
    for (size_t i = 0; i < np; i++) {
      const double a = 6.283185307179586 * double(i) / double(np);
      poly.push_back({3 + 2.5 * std::cos(a), 1.3 + 2.2 * std::sin(a)});
    }
    wsMesh m;
    w3Surf(m, poly, 2, 0.5, 0.25, {10, 0, 20}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
    size_t at = 0;
    // Bands break where height plus the 0.25 offset is whole. The outline spans -0.9 to 3.5, so E
    // runs from -1 to 3 and the first clip range is -1.25 to -0.25.
    for (double E = std::floor(1.3 - 2.2 + 0.25); E < 1.3 + 2.2 + 0.25; E += 1) {
      const auto band = w3ClipT(poly, E - 0.25, E + 1 - 0.25);
      if (band.size() < 3) continue;
      for (const auto& p : band) {
        ASSERT_LT(at, m.P.size()) << np;
        EXPECT_EQ(m.P[at][0], float(10 + p[0])) << np;
        EXPECT_EQ(m.P[at][1], float(0 + p[1])) << np;
        EXPECT_EQ(m.UV[at][0], float((p[0] + 0.5) * 0.25)) << np;
        at++;
      }
    }
    // Catches surplus vertices, which the loop alone would not notice.
    EXPECT_EQ(at, m.P.size()) << np;
  }
}

TEST(GeometryKit, SurfPlaneFacesHint) {
  wsMesh m;
  // As listed, the corners wind towards (0, -2, 2), against the hint, so the triangles must be
  // turned round to pass.
  w3SurfPlane(m, {{0, 0, 0}, {2, 0, 0}, {2, 1, 1}, {0, 1, 1}}, 1, {0, 1, -1});
  ASSERT_FALSE(m.Idx.empty());
  expectFacing(m, {0, 1, -1});
  wsMesh few;
  w3SurfPlane(few, {{0, 0, 0}, {1, 0, 0}}, 1, {0, 1, 0});
  EXPECT_TRUE(few.P.empty());
}

TEST(GeometryKit, WallWithHole) {
  auto f = w3Frame({0, 0}, {4, 0}).first;
  wsMesh m;
  w3Wall(m, {{1, 2, 0, 2.1}}, 0, f, 0, 4, 0, 3, 0, 0);
  // Band 0..2.1 in pieces 0..1 and 2..4; band 2.1..3 whole. Check the covered area.
  double area = 0;
  for (size_t t = 0; t < m.Idx.size(); t += 3) {
    auto a = m.P[m.Idx[t]], b = m.P[m.Idx[t + 1]], c = m.P[m.Idx[t + 2]];
    double ux = b[0] - a[0], uy = b[1] - a[1], vx = c[0] - a[0], vy = c[1] - a[1];
    // Taking the absolute value ignores winding, while overlapping pieces would count twice and
    // push the sum over 9.9.
    area += std::fabs(ux * vy - uy * vx) / 2;
  }
  EXPECT_NEAR(area, 4 * 3 - 1 * 2.1, 1e-4);
  // The margins admit vertices lying on the hole's own edges.
  for (auto& p : m.P) EXPECT_FALSE(p[0] > 1.0001f && p[0] < 1.9999f && p[1] < 2.0999f);
  wsMesh thin;
  w3Wall(thin, {}, 0, f, 0, 4, 0, 0.0009, 0, 0);
  EXPECT_TRUE(thin.P.empty());
  // Many holes: bounded by the cap, no hang.
  std::vector<w3Hole> many(kMaxWallHoles * 4, w3Hole{0.5, 0.6, 0.1, 0.2});
  wsMesh big;
  w3Wall(big, many, 0, f, 0, 4, 0, 3, 0, 0);
  EXPECT_FALSE(big.P.empty());
}

TEST(GeometryKit, RevealFaces) {
  auto f = w3Frame({0, 0}, {4, 0}).first;
  wsMesh m;
  w3Reveal(m, 2, 0, 0, 0, 0, 16 | 32 | 4 | 8, f, 1, 2, 0.5, 1.5, 0.2, 0);
  EXPECT_EQ(m.P.size(), 16u);
  // The reveal is 0.2 deep and the texture repeats every 4 m, hence 0.05.
  EXPECT_FLOAT_EQ(m.UV[1][0], 0.05f);
  wsMesh s;
  w3Reveal(s, -1, 0, 0, 16, 16, 16 | 8, f, 1, 2, 0.5, 1.5, 0.2, 0);
  EXPECT_EQ(s.P.size(), 8u);
}

TEST(GeometryKit, Inside) {
  std::vector<w3V2> sq{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  EXPECT_FALSE(w3Inside({}, 0, 0));
  // A point on the left edge counts as inside and one on the right edge as outside, so squares
  // side by side do not both claim a point on their common edge.
  EXPECT_TRUE(w3Inside(sq, 0, 0.5));
  EXPECT_FALSE(w3Inside(sq, 1, 0.5));
  EXPECT_TRUE(w3Inside(sq, 0.5, 0.5));
  EXPECT_FALSE(w3Inside(sq, 2, 0.5));
}

TEST(GeometryKit, UpAndTowards) {
  wsMesh m;
  m.addVert({0, 0, 0}, {0, 1, 0}, {0, 0});
  m.addVert({1, 0, 0}, {0, 1, 0}, {0, 0});
  m.addVert({1, 0, 1}, {0, 1, 0}, {0, 0});
  m.addVert({0, 0, 1}, {0, 1, 0}, {0, 0});
  // These corners wind downwards in the order given, so the helper has to reverse them.
  wsQuadUp(m, 0, 1, 2, 3);
  expectFacing(m, {0, 1, 0});
  wsMesh w;
  w.addVert({0, 0, 0}, {0, 0, 0}, {0, 0});
  w.addVert({1, 0, 0}, {0, 0, 0}, {0, 0});
  w.addVert({1, 1, 0}, {0, 0, 0}, {0, 0});
  w.addVert({0, 1, 0}, {0, 0, 0}, {0, 0});
  // The square winds towards +z. The 9 along y lies in its plane and has no effect; the -1 alone
  // decides the flip. The stored normals are zero, so they cannot supply the facing.
  wsFaceTowards(w, 0, 1, 2, 3, {0, 9, -1});
  expectFacing(w, {0, 0, -1});
}

TEST(GeometryKit, EarClip) {
  EXPECT_TRUE(wtEarClip({{0, 0}, {1, 1}}).empty());
  EXPECT_EQ(wtEarClip({{0, 0}, {1, 0}, {0, 1}}), (Tris{{0, 1, 2}}));
  // Pins the clipping order: corner 0 goes first as an ear between 3 and 1, leaving 1, 2, 3.
  EXPECT_EQ(wtEarClip({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), (Tris{{3, 0, 1}, {1, 2, 3}}));
  auto cw = wtEarClip({{0, 1}, {1, 1}, {1, 0}, {0, 0}});
  ASSERT_EQ(cw.size(), 2u);
  std::vector<w3V2> cwp{{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  for (auto& t : cw) {
    auto a = cwp[t[0]], b = cwp[t[1]], c = cwp[t[2]];
    // Clockwise input gives clockwise triangles; the winding is kept, not normalised.
    EXPECT_LT((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]), 0);
  }
  // A concave outline (an L) yields n − 2 triangles covering its area.
  std::vector<w3V2> L{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
  auto lt = wtEarClip(L);
  EXPECT_EQ(lt.size(), 4u);
  double area = 0;
  for (auto& t : lt) {
    auto a = L[t[0]], b = L[t[1]], c = L[t[2]];
    area += ((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])) / 2;
  }
  // The sum is signed, so a flipped triangle would reduce it: 2 × 1 plus 1 × 1 is 3.
  EXPECT_DOUBLE_EQ(area, 3);
}

TEST(GeometryKit, EarClipHostileOutlineIsThinned) {
  // A jagged ring far over the cap: clipped on a thinned copy, indices into the input.
  std::vector<w3V2> ring;
  const size_t n = 50000;
  for (size_t i = 0; i < n; i++) {
    // Alternating radii make every second corner concave.
    double a = 2 * M_PI * double(i) / double(n), r = (i % 2) ? 10 : 9;
    ring.push_back({r * std::cos(a), r * std::sin(a)});
  }
  auto t = wtEarClip(ring);
  EXPECT_EQ(t.size(), kMaxEarClipPoints - 2);
  for (auto& tri : t)
    for (auto i : tri) EXPECT_LT(i, n);
}

}  // namespace
}  // namespace ov::tile
