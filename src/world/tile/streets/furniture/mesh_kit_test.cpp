/*
 * Pins down the counts, positions, winding and sheet coordinates that the mesh primitives promise.
 * Most cases build a fresh mesh with one call and compare exact vertex and triangle numbers, which
 * follow from sides, rings and caps, so a change of layout shows up at once. Facing is checked
 * through the triangles, either by their normal or by how many look towards a point inside the
 * solid. Some checks address vertices by index and so also fix the order in which rings are
 * written.
 */
#include "world/tile/streets/furniture/mesh_kit.h"

#include <gtest/gtest.h>

#include <cmath>

#include "world/tile/kit/mesh_inspect.h"
#include "world/tile/streets/street_sheets.h"
namespace ov::tile {
namespace {
using testutil::faceNormal;
using testutil::facesTowards;

// The normal is the direction turned a quarter, (dz, -dx), or its opposite when mirrored: (1, 0)
// gives (0, -1) or (0, 1). Faces have to come out right for both hands.
w3F frameOf(double dx, double dz, bool mirrored) {
  w3F f;
  f.dx = dx, f.dz = dz, f.nx = mirrored ? -dz : dz, f.nz = mirrored ? dx : -dx;
  return f;
}

TEST(MeshKit, BoxFacesOutward) {
  double s = std::sqrt(0.5);
  struct C {
    const char* what;
    int mask;
    w3F f;
    double a0, a1, c0, c1;
    // Each face is a quad with four vertices of its own and two triangles, so mask 63 gives 24 and
    // 12, while 51 = 1 + 2 + 16 + 32 gives 16 and 8. An inward count of 4 therefore amounts to two
    // quads.
    size_t verts, tris, inward;
  } cases[] = {
      {"mask 0", 0, frameOf(1, 0, false), 0, 2, 0, 1, 0, 0, 0},
      {"all faces", 63, frameOf(1, 0, false), 0, 2, 0, 1, 24, 12, 0},
      {"all faces, turned frame", 63, frameOf(s, s, false), 0, 2, 0, 1, 24, 12, 0},
      {"all faces, mirrored frame", 63, frameOf(s, s, true), 0, 2, 0, 1, 24, 12, 0},
      {"ends reversed", 63, frameOf(1, 0, false), 2, 0, 0, 1, 24, 12, 4},
      {"upright faces only", 51, frameOf(1, 0, false), 0, 2, 0, 1, 16, 8, 0},
      {"unlisted bits", 64 | 128, frameOf(1, 0, false), 0, 2, 0, 1, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    wsMesh m;
    w3sBox(m, 9, c.mask, c.f, c.a0, c.a1, 0, 3, c.c0, c.c1);
    EXPECT_EQ(m.P.size(), c.verts);
    EXPECT_EQ(m.Idx.size() / 3, c.tris);
    if (m.P.empty()) continue;
    // The middle of 0..2, 0..3 and 0..1 in frame coordinates, taken through the frame so that it
    // stays inside the turned and mirrored boxes too.
    auto ctr = c.f.at(1, 1.5, 0.5);
    EXPECT_EQ(facesTowards(m, {float(ctr[0]), float(ctr[1]), float(ctr[2])}), c.inward);
  }
}

TEST(MeshKit, SignSidesAndSubRegions) {
  w3F f = frameOf(1, 0, false);  // normal (0, 0, -1)
  wsMesh front, back;
  w3sSign(front, 5, true, f, 0, 2, 0, 1, 0);
  w3sSign(back, 5, false, f, 0, 2, 0, 1, 0);
  EXPECT_LT(faceNormal(front, 0)[2], 0);
  EXPECT_GT(faceNormal(back, 0)[2], 0);
  // The first corner lies at a1 on the front and at a0 on the back; both take u 0.
  EXPECT_FLOAT_EQ(front.P[0][0], 2);
  EXPECT_FLOAT_EQ(back.P[0][0], 0);
  EXPECT_EQ(front.UV[0], back.UV[0]);

  auto lo = w3sSubUV(6, 0, 0, 1, 1, 0, 0), hi = w3sSubUV(6, 0, 0, 1, 1, 1, 1);
  // The inset of 1/64 is 0.015625, and the far corner lands at 1 - 1/64 = 0.984375.
  EXPECT_EQ(lo, w3sUV(6, 0.015625, 0.015625));
  EXPECT_EQ(hi, w3sUV(6, 0.984375, 0.984375));
  EXPECT_EQ(w3sSubUV(6, 0, 0, 1, 1, -3, 7), w3sSubUV(6, 0, 0, 1, 1, 0, 1));  // clamped
}

TEST(MeshKit, BeamAxes) {
  struct C {
    const char* what;
    w3V3 b;
    std::array<float, 3> halfExtent;  // of the vertices around the axis
  } cases[] = {
      {"straight up: side x, up z", {0, 5, 0}, {0.5f, 5, 1}},
      {"along x: side z, up y", {4, 0, 0}, {4, 1, 0.5f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    wsMesh m;
    w3sBeam(m, 8, 1, 2, {0, 0, 0}, c.b);
    ASSERT_EQ(m.P.size(), 16u);
    // The beam starts at the origin, so its extent along the axis is the full length, 5 or 4,
    // while across the axis it is half the section: 0.5 from w = 1 and 1 from h = 2.
    std::array<float, 3> ext{0, 0, 0};
    for (auto& p : m.P)
      for (int k = 0; k < 3; ++k) ext[size_t(k)] = std::max(ext[size_t(k)], std::abs(p[size_t(k)]));
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(ext[size_t(k)], c.halfExtent[size_t(k)], 1e-6);
    // The top face (third quad) faces up or, for the upright beam, along +z.
    auto n = faceNormal(m, 4);
    EXPECT_GT(c.b[1] > 0 ? n[2] : n[1], 0);
  }
}

TEST(MeshKit, PoleAndLathe) {
  wsMesh open, capped;
  w3sPole(open, 6, 9, false, 0, 0, 0, 3, 0.2, 0.1);
  w3sPole(capped, 6, 9, true, 0, 0, 0, 3, 0.2, 0.1);
  // Two rings of six vertices with no doubled seam; the cap below adds one tip vertex and six
  // triangles.
  EXPECT_EQ(open.P.size(), 12u);
  EXPECT_EQ(open.Idx.size() / 3, 12u);
  EXPECT_EQ(capped.P.size(), 13u);
  EXPECT_EQ(capped.Idx.size() / 3, 18u);
  EXPECT_EQ(facesTowards(capped, {0, 1.5f, 0}), 0u);
  // The pole writes its vertices in pairs, side by side, so index 10 is the first vertex of side
  // 5. The lathe writes ring by ring instead.
  EXPECT_EQ(open.UV[10], w3sUV(9, 5.0 / 6, 1));  // the last side runs from 5/6 back to 0
  EXPECT_EQ(open.UV[0], w3sUV(9, 0, 1));

  wsMesh lit;
  w3sLathe(lit, {{1, 0.2}, {1.5, 0.1}}, 8, -1, true, 2, 3, 0, 1);
  ASSERT_EQ(lit.P.size(), 17u);
  EXPECT_FLOAT_EQ(lit.P.back()[1], 1.54f);
  for (auto& uv : lit.UV) EXPECT_EQ(uv, kW3sLitUV);
  EXPECT_EQ(testutil::upQuadsFacingDown(lit), 0u);

  // A step that does not rise takes 0.05 m for its slope: g = (0.2 - 0.1) / 0.05 = 2.
  wsMesh flat;
  w3sLathe(flat, {{1, 0.2}, {1, 0.1}}, 4, 9, false, 0, 0, 0, 1);
  // The normal is (1, g) divided by its length, √(1 + 2²) = √5.
  EXPECT_NEAR(flat.N[0][1], 2 / std::sqrt(5.0), 1e-6);
  EXPECT_NEAR(flat.N[0][0], 1 / std::sqrt(5.0), 1e-6);
  EXPECT_FLOAT_EQ(flat.N[4][1], 0);  // the last ring has no slope

  wsMesh cast;
  w3sCastBase(cast, 0, 0, 0);
  EXPECT_EQ(cast.P.size(), 56u);
  EXPECT_EQ(cast.Idx.size() / 3, 96u);
}

TEST(MeshKit, TubeFramesAndCaps) {
  wsMesh bent;
  w3sTube(bent, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {1, 1, 1}, 4, 9, false);
  ASSERT_EQ(bent.P.size(), 12u);
  double r = std::sqrt(0.5);
  // First vertex of each ring relative to its path point, at radius 1. It starts along +x, tilts
  // at the bend to stay square to the mean direction (r, r, 0), and ends along -y, so the ring is
  // carried round the bend and not started afresh.
  std::array<std::array<double, 3>, 3> want{{{1, 0, 0}, {r, -r, 0}, {0, -1, 0}}};
  std::array<std::array<double, 3>, 3> at{{{0, 0, 0}, {0, 1, 0}, {1, 1, 0}}};
  for (size_t i = 0; i < 3; ++i)
    for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(bent.P[4 * i][k] - at[i][k], want[i][k], 1e-6) << i << " " << k;

  wsMesh flat;
  w3sTube(flat, {{0, 0, 0}, {3, 0, 0}}, {0.5, 0.5}, 4, 9, false);
  EXPECT_NEAR(flat.P[0][1], 0.5, 1e-6);  // a level path starts its ring at (0, 1, 0)

  wsMesh capped;
  w3sTube(capped, {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}}, {0.1, 0.1, 0.2}, 6, 9, true);
  EXPECT_EQ(capped.P.size(), 6u * 3 + 1);
  // Two segments of six sides with two triangles each, plus six for the tip.
  EXPECT_EQ(capped.Idx.size() / 3, 2u * 6 * 2 + 6);
  EXPECT_NEAR(capped.P.back()[1], 2.06, 1e-6);
  EXPECT_EQ(facesTowards(capped, {0, 1, 0}), 0u);

  wsMesh none;
  // First too few points, then too few radii; both calls share one mesh, which has to stay empty.
  w3sTube(none, {{0, 0, 0}}, {0.1}, 6, 9, true);
  w3sTube(none, {{0, 0, 0}, {1, 0, 0}}, {0.1}, 6, 9, true);
  EXPECT_TRUE(none.P.empty());

  wsMesh hanger;
  w3sHanger(hanger, 0, 0, 5, 4);
  EXPECT_FLOAT_EQ(hanger.P[0][1], 5.04f);
  EXPECT_FLOAT_EQ(hanger.P[6][1], 3.98f);

  auto arc = w3sArc(4, 1, 2, 3, 2, 0.5, {0, 1});
  ASSERT_EQ(arc.size(), 5u);
  EXPECT_EQ(arc[0], (w3V3{1, 2, 3}));
  EXPECT_NEAR(arc[4][1], 2.5, 1e-12);
  EXPECT_NEAR(arc[4][2], 5, 1e-12);
  EXPECT_NEAR(arc[4][0], 1, 1e-12);
}

TEST(MeshKit, LoftAndBowl) {
  w3F f = frameOf(1, 0, false);
  wsMesh loft;
  w3sLoft(loft, {{0, 1, 0, 0.1, 0.1}, {0.5, 1, 0.2, 0.1, 0.05}, {1, 1, 0.1, 0.05, 0.05}}, 8, 13, true, f, 0.04, 0.45);
  EXPECT_EQ(loft.P.size(), 25u);
  // The first ring has half-width 0 and collapses to a line, where a division by the width would
  // leave NaN or infinity in the normals.
  for (auto& n : loft.N)
    for (float v : n) EXPECT_TRUE(std::isfinite(v));
  // The cap closes the sleeve 0.01 m past the last ring along the frame normal (0, 0, -1).
  EXPECT_NEAR(loft.P.back()[2], -1.01, 1e-6);

  wsMesh bowl;
  w3sBowl(bowl, {{3, 0.2, 0.3}, {2.9, 0.15, 0.2}, {2.8, 0.05, 0.1}}, 8, -1, f, 0.45, 0, 0);
  EXPECT_EQ(bowl.P.size(), 25u);
  for (auto& uv : bowl.UV) EXPECT_EQ(uv, kW3sLitUV);
  EXPECT_NEAR(bowl.P.back()[1], 2.79, 1e-6);
  EXPECT_NEAR(bowl.P.back()[2], -0.45, 1e-6);
  // The two bands between three rings take 2 × 2 × 8 = 32 triangles, so the fan starts at triangle
  // 32.
  for (size_t t = 2 * 2 * 8; t < bowl.Idx.size() / 3; ++t) EXPECT_LT(faceNormal(bowl, t)[1], 0);  // bottom fan
}

}  // namespace
}  // namespace ov::tile
