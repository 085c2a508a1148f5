#include "world/tile/kit/primitive_kit.h"
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <limits>
namespace ov::tile {
namespace {

TEST(L3Tex, Pieces) {
  struct Case {
    double lu, lv, tile;
    size_t pieces;
    float lastU1;  // right edge of the last piece's window, in atlas pixels (cell 0)
  } cases[] = {
      {2, 1, 1, 2, 125},          // whole windows
      {2.5, 1, 1, 3, 3 + 61},     // the last piece shows the left half
      {3, 1, 1, 3, 125},          // exactly three tiles: three pieces
      {100, 100, 1, 400, 125},    // the tile grows to 5 m: 20 x 20
      {1e-7, 5, 1, 0, 0},         // too thin: nothing
      {1e12, 1e12, 1, 400, 125},  // a hostile edge still gives 20 x 20
      {std::nan(""), 5, 1, 0, 0},
      {std::numeric_limits<double>::infinity(), 5, 1, 0, 0},
  };
  for (auto& c : cases) {
    wsMesh m;
    l3Tex(m, 0, c.tile, {0, 0, 0}, {c.lu, 0, 0}, {0, c.lv, 0}, {0, 0, 1});
    EXPECT_EQ(m.P.size(), c.pieces * 4) << c.lu;
    EXPECT_EQ(m.Idx.size(), c.pieces * 6) << c.lu;
    if (!c.pieces) continue;
    float u = 0;
    for (size_t v = m.UV.size() - 4; v < m.UV.size(); v++) u = std::max(u, m.UV[v][0]);
    EXPECT_NEAR(u * 512, c.lastU1, 1e-3) << c.lu;
  }
}

TEST(L3Tex, CellWindowAndWinding) {
  wsMesh m;
  l3Tex(m, 6, 4, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, -2});
  // Cell 6: column 2, row 1; the first edge runs from the window's left, the second up from its bottom.
  EXPECT_FLOAT_EQ(m.UV[0][0] * 512, 256 + 3);
  EXPECT_FLOAT_EQ(m.UV[0][1] * 512, 128 + 125);
  for (auto& n : m.N) EXPECT_FLOAT_EQ(n[2], -1);
  for (size_t t = 0; t < m.Idx.size(); t += 3) {
    auto &a = m.P[m.Idx[t]], &b = m.P[m.Idx[t + 1]], &c = m.P[m.Idx[t + 2]];
    double cz = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
    EXPECT_LT(cz, 0);  // seen from the side the normal points to
  }
}

TEST(L3Box, Masks) {
  struct Case {
    int mask;
    size_t faces;
    int up, down;
  } cases[] = {{7, 6, 1, 1}, {3, 5, 1, 0}, {1, 4, 0, 0}, {4, 1, 0, 1}};
  for (auto& c : cases) {
    wsMesh m;
    l3Box(m, {1, 2, 3}, 0.5, 0.5, 0.5, 0.5, 0, 4, c.mask);
    EXPECT_EQ(m.P.size(), c.faces * 4) << c.mask;
    int up = 0, down = 0;
    for (size_t v = 0; v < m.N.size(); v += 4) up += m.N[v][1] > 0.99f, down += m.N[v][1] < -0.99f;
    EXPECT_EQ(up, c.up);
    EXPECT_EQ(down, c.down);
    // Every corner lies on the box turned by the yaw.
    for (auto& p : m.P) {
      double x = p[0] - 1, z = p[2] - 3;
      double ax = std::cos(0.5) * x + std::sin(0.5) * z, az = -std::sin(0.5) * x + std::cos(0.5) * z;
      EXPECT_NEAR(std::abs(ax), 0.5, 0.5 + 1e-5);
      EXPECT_NEAR(std::max({std::abs(ax), std::abs(az), std::abs(p[1] - 2.0)}), 0.5, 1e-5);
    }
  }
}
// Every triangle's winding agrees with its vertices' normal.
void pkExpectWound(const wsMesh& m) {
  for (size_t t = 0; t < m.Idx.size(); t += 3) {
    const auto &a = m.P[m.Idx[t]], &b = m.P[m.Idx[t + 1]], &c = m.P[m.Idx[t + 2]];
    const double e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const auto& v = m.N[m.Idx[t]];
    EXPECT_GE(n[0] * v[0] + n[1] * v[1] + n[2] * v[2], 0) << t;  // a pyramid's tip leaves empty triangles
  }
}

TEST(L3Solids, PieceCounts) {
  struct Case {
    const char* what;
    std::function<void(wsMesh&)> make;
    size_t verts, tris;
  } cases[] = {
      {"beam", [](wsMesh& m) { l3Beam(m, {0, 0, 0}, {1.5, 0, 0}, {0, 1, 0}, 0.2, 0.3, 3, 2); }, 24, 12},
      {"vertical beam", [](wsMesh& m) { l3Beam(m, {0, 0, 0}, {0, 1.5, 0}, {0, 1, 0}, 0.2, 0.3, 3, 2); }, 24, 12},
      {"beam to itself", [](wsMesh& m) { l3Beam(m, {1, 1, 1}, {1, 1, 1}, {0, 1, 0}, 0.2, 0.3, 3, 2); }, 0, 0},
      {"hexagonal column with lid", [](wsMesh& m) { l3Prism(m, 0, 0, 0, 1, 1, 1, 6, 1, 2, true); }, 6 * 4 + 7, 6 * 2 + 6},
      {"pyramid", [](wsMesh& m) { l3Prism(m, 0, 0, 0, 1, 1, 0, 6, 1, 2, false); }, 24, 12},
      {"tall side: 60 bands", [](wsMesh& m) { l3Prism(m, 0, 0, 0, 500, 1, 1, 4, 1, 2, false); }, 4 * 60 * 4, 4 * 60 * 2},
      {"disc", [](wsMesh& m) { l3Disc(m, 12, 5, false, 0, 1, 0, 2); }, 13, 12},
      {"disc down", [](wsMesh& m) { l3Disc(m, 12, 5, true, 0, 1, 0, 2); }, 13, 12},
      // A camp fire ring: outer and inner faces and the top strip of each of the ten segments.
      {"ring wall", [](wsMesh& m) { l3Ring(m, 10, 5, 3, 4, -0.15, 0.32, 0.55, 0.42); }, 3 * 10 * 4, 3 * 10 * 2},
      {"ring of two segments", [](wsMesh& m) { l3Ring(m, 2, 5, 3, 4, 0, 1, 1, 0.5); }, 0, 0},
  };
  for (const auto& c : cases) {
    wsMesh m;
    c.make(m);
    EXPECT_EQ(m.P.size(), c.verts) << c.what;
    EXPECT_EQ(m.Idx.size(), 3 * c.tris) << c.what;
    pkExpectWound(m);
  }
}

TEST(L3Solids, VerticalBeamTakesTheXAxis) {
  wsMesh m;
  l3Beam(m, {0, 0, 0}, {0, 2, 0}, {0, 1, 0}, 0.4, 0.2, 3, 2);
  float maxX = 0, maxZ = 0;
  for (const auto& p : m.P) maxX = std::max(maxX, std::fabs(p[0])), maxZ = std::max(maxZ, std::fabs(p[2]));
  EXPECT_FLOAT_EQ(maxX, 0.2f);  // the width lies along x
  EXPECT_FLOAT_EQ(maxZ, 0.1f);
}
TEST(L3Solids, PlaqueShowsItsTextSlotOnBothFaces) {
  wsMesh m;
  l3Plaque(m, {0, 2, 0}, 0, 1, 1.2, 0.3, 3);
  ASSERT_EQ(m.P.size(), 8u);
  float u0 = 1, u1 = 0, v0 = 1, v1 = 0;
  for (const auto& uv : m.UV) u0 = std::min(u0, uv[0]), u1 = std::max(u1, uv[0]), v0 = std::min(v0, uv[1]), v1 = std::max(v1, uv[1]);
  EXPECT_FLOAT_EQ(u0 * 512, 259);
  EXPECT_FLOAT_EQ(u1 * 512, 509);
  EXPECT_FLOAT_EQ(v0 * 512, 451);
  EXPECT_FLOAT_EQ(v1 * 512, 509);
  int front = 0, back = 0;
  for (const auto& n : m.N) front += n[2] > 0.99f, back += n[2] < -0.99f;
  EXPECT_EQ(front, 4);
  EXPECT_EQ(back, 4);
}
}  // namespace
}  // namespace ov::tile
