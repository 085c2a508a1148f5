// The shared model file's vehicles and their sheets: names, ids and sizes of the nine
// meshes, outward faces, wheels on the ground, the aircraft's measures, and the
// colours the vehicle builders rely on.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <tuple>

#include "world/tile/structures/rail/vehicle_kit.h"
#include "world/tile/structures/rail/vehicle_sheets.h"
namespace ov::tile {
namespace {

TEST(Ra3Vehicles, NamesIdsAndSizes) {
  auto v = ra3VehMeshes();
  struct W {
    const char* name;
    size_t verts, tris;
  } want[] = {{"ra3_loco", 264, 132},    {"ra3_box", 96, 48},     {"ra3_hopper", 120, 60},
              {"ra3_tank", 216, 96},     {"ra3_coach", 1994, 928}, {"ra3_cab", 2484, 1184},
              {"ra3_lcar", 2170, 1016},  {"ra3_jet", 0, 0},        {"ra3_rj", 0, 0}};
  ASSERT_EQ(v.size(), 9u);
  for (size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(v[i]->Name, want[i].name);
    EXPECT_EQ(v[i]->ID, int64_t(i + 1));
    ASSERT_EQ(v[i]->P.size(), v[i]->N.size());
    ASSERT_EQ(v[i]->P.size(), v[i]->UV.size());
    if (want[i].verts) {
      EXPECT_EQ(v[i]->P.size(), want[i].verts) << want[i].name;
      EXPECT_EQ(v[i]->Idx.size() / 3, want[i].tris) << want[i].name;
    }
    EXPECT_FALSE(v[i]->P.empty());
  }
}

// Every triangle winds to the side its vertices' normals point to.
TEST(Ra3Vehicles, FacesPointOutward) {
  for (auto& m : ra3VehMeshes()) {
    size_t bad = 0;
    for (size_t t = 0; t < m->Idx.size(); t += 3) {
      const auto &a = m->P[m->Idx[t]], &b = m->P[m->Idx[t + 1]], &c = m->P[m->Idx[t + 2]];
      const double e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
      const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
      double dot = 0;
      for (int k = 0; k < 3; ++k) {
        const auto& vn = m->N[m->Idx[t + size_t(k)]];
        dot += n[0] * vn[0] + n[1] * vn[1] + n[2] * vn[2];
      }
      const double area = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      if (area > 1e-9 && dot < -1e-9) ++bad;
    }
    EXPECT_EQ(bad, 0u) << m->Name;
  }
}

TEST(Ra3Vehicles, StandOnTheRailsAndTheGround) {
  // Ten-sided wheels of radius r centred r above the ground: the lowest corners stand
  // r (1 - cos 18 degrees) above it. Freight cars and the locomotive stand on their bogie frames.
  const double c18 = std::cos(kRvPi / 10);
  struct W {
    const char* name;
    double low;
  } want[] = {{"ra3_loco", 0.15},  {"ra3_box", 0.15},  {"ra3_hopper", 0.15},           {"ra3_tank", 0.15},
              {"ra3_coach", 0.46 * (1 - c18)}, {"ra3_cab", 0.46 * (1 - c18)}, {"ra3_lcar", 0.46 * (1 - c18)},
              {"ra3_jet", 0.42 * (1 - c18)},   {"ra3_rj", 0.42 * (1 - c18)}};
  auto v = ra3VehMeshes();
  for (size_t i = 0; i < 9; ++i) {
    float lo = 1e9f;
    for (auto& p : v[i]->P) lo = std::min(lo, p[1]);
    EXPECT_NEAR(lo, want[i].low, 1e-5) << want[i].name;
  }
}

// The bounds of the vertices whose UV is the centre of the cell (flat-coloured parts).
struct Box {
  float lo[3]{1e9f, 1e9f, 1e9f}, hi[3]{-1e9f, -1e9f, -1e9f};
};
Box cellBounds(const wsMesh& m, int cell) {
  Box b;
  const w3UV c = rvUV(cell);
  for (size_t i = 0; i < m.P.size(); ++i)
    if (m.UV[i] == c)
      for (int k = 0; k < 3; ++k) b.lo[k] = std::min(b.lo[k], m.P[i][k]), b.hi[k] = std::max(b.hi[k], m.P[i][k]);
  return b;
}

TEST(Ra3Vehicles, AircraftMeasures) {
  auto v = ra3VehMeshes();
  const wsMesh &jet = *v[7], &rj = *v[8];
  // Windows (cell 2 pictures): 40 a side on the jet from -8.68 to 12.77, 31 on the jet from -6.6 to 9.9.
  for (auto [m, count, z0, z1] : {std::tuple{&jet, 40, -8.68, 12.77}, std::tuple{&rj, 31, -6.6, 9.9}}) {
    auto r = rvUVRect(2);
    std::vector<float> zs;
    for (size_t i = 0; i < m->P.size(); ++i)  // the first corner of each window on the +x side
      if (m->UV[i] == r[0] && m->P[i][0] > 0) zs.push_back(m->P[i][2] + 0.13f);
    ASSERT_EQ(zs.size(), size_t(count)) << m->Name;
    EXPECT_NEAR(zs.front(), z0, 1e-4);
    EXPECT_NEAR(zs.back(), z1, 1e-4);
  }
  // Wing tips with their navigation lights (cells 11 and 12) at x = +-S/2.
  auto red = cellBounds(jet, 12);
  EXPECT_NEAR(red.lo[0], -17.15, 1e-4);
  auto fuselage = cellBounds(jet, 1);  // the grey lines along the sides at the axis height
  EXPECT_NEAR(fuselage.lo[2], -19, 1e-4);
  EXPECT_NEAR(fuselage.hi[2], 19, 1e-4);
  // Engines (cell 14): under the jet's wings on x = +-7.71 around height 1.0775; on the
  // regional jet's rear fuselage on x = +-2.37 at 3.425.
  auto je = cellBounds(jet, 14);
  EXPECT_NEAR(je.lo[0], -7.71 - 1, 1e-4);
  EXPECT_NEAR(je.hi[0], 7.71 + 1, 1e-4);
  EXPECT_NEAR(je.hi[1], 1.0775 + 1, 1e-4);
  EXPECT_NEAR(je.hi[2], 2.36, 1e-4);
  auto re = cellBounds(rj, 14);
  EXPECT_NEAR(re.hi[0], 2.37 + 0.72, 1e-4);
  EXPECT_NEAR(re.hi[1], 3.425 + 0.72, 1e-4);
  EXPECT_NEAR(re.hi[2], -7.2, 1e-4);
}

TEST(Ra3VehSheets, CellsAndOnce) {
  const ra3VehSheets* seen[4] = {};
  std::vector<std::thread> ts;
  for (int i = 0; i < 4; ++i) ts.emplace_back([&seen, i] { seen[i] = &ra3VehTextures(); });
  for (auto& t : ts) t.join();
  for (auto* s : seen) EXPECT_EQ(s, seen[0]);
  const auto& d = seen[0]->diffuse;
  const auto& g = seen[0]->glow;
  ASSERT_EQ(d.W, 512);
  ASSERT_EQ(d.H, 512);
  auto px = [](const ddsImage& im, int cell, int x, int y) {
    const size_t o = (size_t(64 * (cell / 8) + y) * 512 + size_t(64 * (cell % 8) + x)) * 4;
    return std::array<int, 4>{im.Pix[o], im.Pix[o + 1], im.Pix[o + 2], im.Pix[o + 3]};
  };
  using P = std::array<int, 4>;
  EXPECT_EQ(px(g, 0, 0, 0), (P{0, 0, 0, 255}));
  for (int c : {32, 45, 63}) {
    EXPECT_EQ(px(d, c, 10, 10), (P{0, 0, 0, 255}));
    EXPECT_EQ(px(g, c, 10, 10), (P{0, 0, 0, 255}));
  }
  for (int y : {0, 31, 63}) {
    EXPECT_EQ(px(d, 10, y, y), (P{255, 250, 228, 255}));
    EXPECT_EQ(px(g, 10, y, y), (P{255, 250, 228, 255}));
  }
  EXPECT_EQ(px(g, 29, 5, 5), (P{250, 246, 230, 255}));
  EXPECT_EQ(px(g, 17, 5, 5), (P{0, 0, 0, 255}));
  EXPECT_EQ(px(d, 17, 32, 31), (P{44, 49, 55, 255}));
  for (int y = 0; y <= 6; ++y) EXPECT_EQ(px(d, 17, 32, y), (P{24, 24, 26, 255})) << y;
  EXPECT_EQ(px(d, 17, 32, 7), (P{38, 41, 46, 255}));
  EXPECT_EQ(px(d, 19, 3, 5)[0], 20);
  EXPECT_EQ(px(d, 19, 3, 6)[0], 27);
  EXPECT_EQ(px(d, 19, 3, 7)[0], 34);
  EXPECT_EQ(px(d, 20, 3, 0), (P{20, 24, 26, 255}));
  EXPECT_EQ(px(d, 20, 3, 63), (P{41, 47, 51, 255}));
  EXPECT_EQ(px(d, 30, 0, 0), (P{120, 124, 128, 255}));
  EXPECT_EQ(px(d, 30, 1, 1), (P{120, 124, 128, 255}));
  EXPECT_EQ(px(d, 30, 2, 2), (P{177, 180, 183, 255}));
  EXPECT_EQ(px(d, 30, 30, 30), (P{234, 236, 238, 255}));
}

TEST(Ra3Vehicles, KitCells) {
  EXPECT_EQ(rvUV(0), (w3UV{0.0625f, 0.0625f}));
  EXPECT_EQ(rvUV(31), (w3UV{0.9375f, 0.4375f}));
  auto r = rvUVRect(17);
  EXPECT_FLOAT_EQ(r[0][0], 65 / 512.f);
  EXPECT_FLOAT_EQ(r[1][0], 127 / 512.f);
  EXPECT_FLOAT_EQ(r[2][1], 129 / 512.f);
  EXPECT_FLOAT_EQ(r[0][1], 191 / 512.f);
  wsMesh tube;
  rvTube(tube, 4, [](int) { return 8; }, true, 0, 0, 0.019, 1, 0, 1);  // the small end has no cap
  EXPECT_EQ(tube.P.size(), 4u * 7);
  wsMesh ext;  // a doubled point makes no quad but still joins the caps
  rvExtrude(ext, {{0, 0}, {1, 0}, {1, 0}, {0, 1}}, [](int) { return 3; }, true, 0, 1);
  EXPECT_EQ(ext.P.size(), 3u * 4 + 2 * 5);
  wsMesh lathe;
  rvLatheZ(lathe, {{0, 0.01, 0}, {1, 1, 0}}, 6, [](int i, int j) { return i * 8 + j; }, true, 0);
  EXPECT_EQ(lathe.P.size(), 12u + 7);  // the thin first ring has no cap
  EXPECT_EQ(lathe.UV.back(), rvUV(8));  // the cap takes the cell of segment 0 of its ring
}
}  // namespace
}  // namespace ov::tile
