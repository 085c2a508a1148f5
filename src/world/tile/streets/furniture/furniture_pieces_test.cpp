/*
 * Builds the fluted lathe, the acorn lamp and the parking meter in bare street worlds and measures
 * the vertices they append. Radii are taken from the piece's own axis, so flutes and widened
 * shells show up as plain numbers. Vertex positions are found by counting rings in build order, so
 * adding, dropping or reordering a lathe in a piece shifts the indices and totals expected here.
 */
#include "world/tile/streets/furniture/furniture_pieces.h"

#include <gtest/gtest.h>

#include <cmath>

#include "world/tile/buildings/building_ops.h"
#include "world/tile/streets/furniture/mesh_kit.h"
#include "world/tile/streets/street_test_util.h"
namespace ov::tile {
namespace {
using testutil::StreetWorld;

// Horizontal distance of vertex i from the vertical axis through (x, z); height plays no part.
double radiusAt(const wsMesh& m, size_t i, double x, double z) { return std::hypot(m.P[i][0] - x, m.P[i][2] - z); }

TEST(W3sLatheFlute, EverySecondVertexDrawnIn) {
  const std::vector<w3V2> prof = {{1.18, 0.082}, {3.45, 0.066}};
  wsMesh plain("p", 1), flute("f", 2);
  // Also shifts each lathe index by one, so flute vertex i + 1 pairs with plain vertex i.
  flute.P.push_back({0, 0, 0});  // vertices already there stay put
  flute.N.push_back({0, 1, 0});
  flute.UV.push_back({0, 0});
  w3sLathe(plain, prof, 16, 9, false, 5, 7, 0, 1);
  w3sLatheFlute(flute, prof, 16, 9, false, 5, 7, 0, 1, 0.14);
  ASSERT_EQ(flute.P.size(), plain.P.size() + 1);
  EXPECT_EQ(flute.P[0], (std::array<float, 3>{0, 0, 0}));
  EXPECT_NEAR(radiusAt(flute, 1, 5, 7), 0.082, 1e-6);
  EXPECT_NEAR(radiusAt(flute, 2, 5, 7), 0.07052, 1e-6);
  EXPECT_NEAR(radiusAt(flute, 3, 5, 7), 0.082, 1e-6);
  // Skips the old vertex and the first ring of 16 to reach the second ring's first fluted vertex.
  EXPECT_NEAR(radiusAt(flute, 1 + 16 + 1, 5, 7), 0.066 * 0.86, 1e-6);
  // Fluting may change neither normals nor heights.
  for (size_t i = 0; i < plain.P.size(); i++) {
    EXPECT_EQ(flute.N[i + 1], plain.N[i]) << i;
    EXPECT_EQ(flute.P[i + 1][1], plain.P[i][1]) << i;
  }
  EXPECT_EQ(flute.Idx.size(), plain.Idx.size());

  wsMesh empty("e", 3);
  // With no profile points there are no rings to move, and the mesh stays empty.
  w3sLatheFlute(empty, {}, 16, 9, true, 0, 0, 0, 1, 0.1);
  EXPECT_TRUE(empty.P.empty());
  // A one-point profile gives one ring and its cap; the cap's centre is not moved.
  w3sLatheFlute(empty, {{1, 0.5}}, 8, 9, true, 0, 0, 0, 1, 0.5);
  ASSERT_EQ(empty.P.size(), 9u);
  EXPECT_NEAR(radiusAt(empty, 1, 0, 0), 0.25, 1e-6);
  EXPECT_NEAR(radiusAt(empty, 8, 0, 0), 0, 1e-6);
}

TEST(Acorn3r, MeshesLampAndLight) {
  StreetWorld w;
  auto st = w.bare();
  acorn3r(*st, 10, 2, -4);
  ASSERT_EQ(w.out.xmlMore.size(), 1u);
  // The lamp is recorded 4.12 above the ground height: 2 + 4.12 = 6.12.
  EXPECT_EQ(w.out.xmlMore[0], "  <lamp x=\"10.00\" y=\"6.12\" z=\"-4.00\"/>");
  ASSERT_EQ(st->lights.size(), 1u);
  // The light line lies 0.15 below the lamp line.
  EXPECT_EQ(st->lights[0], "  <light x=\"10.00\" y=\"5.97\" z=\"-4.00\" r=\"12\" c=\"0\"/>");
  auto pole = w.node("street3s"), fit = w.node("street3"), lit = w.node("lampsLit");
  ASSERT_TRUE(pole && fit && lit);
  // Shaft 2·16, plinth 3·12, base 3·16, collar 7·12, seat 7·12 + 1, globe 8·16, crown 9·10 + 1.
  EXPECT_EQ(fit->mesh->P.size(), 32u + 36 + 48 + 84 + 85 + 128 + 91);
  // The shaft's first ring: smooth and fluted vertices by turns.
  EXPECT_NEAR(radiusAt(*fit->mesh, 0, 10, -4), 0.082, 1e-6);
  EXPECT_NEAR(radiusAt(*fit->mesh, 1, 10, -4), 0.07052, 1e-6);
  // The shaft is the first lathe in this node and starts at 1.18, so 2 + 1.18 = 3.18.
  EXPECT_NEAR(fit->mesh->P[0][1], 3.18, 1e-6);
  // The lit globe: 8 rings of 16, every radius 6 mm wider, not fluted.
  ASSERT_EQ(lit->mesh->P.size(), 128u);
  // Ring 3 is the widest: 0.225 + 0.006. Vertex 1 is an odd one, which a fluted globe would have
  // drawn in.
  EXPECT_NEAR(radiusAt(*lit->mesh, 3 * 16 + 1, 10, -4), 0.231, 1e-6);
  EXPECT_NEAR(lit->mesh->P[3 * 16][1], 6.1, 1e-5);
  EXPECT_EQ(pole->mesh->P.size() > 0, true);
}

TEST(Meter3, PostHeadAndWindowsFacingTheKerb) {
  StreetWorld w;
  auto st = w.bare();
  meter3(*st, 1, 3, 4, 0, 1);  // face toward +z
  auto fit = w.node("street3");
  ASSERT_TRUE(fit && w.node("street3s"));
  EXPECT_TRUE(w.out.xmlMore.empty());
  const auto& m = *fit->mesh;
  // Foot 3·8, collar 3·8, head 6·10 + 1, then three boxes of two faces.
  const size_t lathes = 24 + 24 + 61;
  ASSERT_EQ(m.P.size(), lathes + 3 * 2 * 4);
  double zLo = 1e9, zHi = -1e9, yLo = 1e9, yHi = -1e9;
  // The boxes follow the lathes, so this range measures the two plates and the small front box
  // alone.
  for (size_t i = lathes; i < m.P.size(); i++) {
    zLo = std::min(zLo, double(m.P[i][2])), zHi = std::max(zHi, double(m.P[i][2]));
    yLo = std::min(yLo, double(m.P[i][1])), yHi = std::max(yHi, double(m.P[i][1]));
    EXPECT_LE(std::abs(m.P[i][0] - 3), 0.0551) << i;  // along runs across x
  }
  EXPECT_NEAR(zLo, 4 - 0.104, 1e-5);
  // The front reaches 2 mm further than the back because the small box sits on the face side,
  // which shows which way the meter looks.
  EXPECT_NEAR(zHi, 4 + 0.106, 1e-5);
  EXPECT_NEAR(yLo, 2.2, 1e-5);
  EXPECT_NEAR(yHi, 2.38, 1e-5);
}

}  // namespace
}  // namespace ov::tile
