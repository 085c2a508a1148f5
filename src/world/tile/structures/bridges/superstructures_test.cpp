/*
 * Checks the bridge superstructure builders on straight, level spans made by one helper: first the
 * sizes worked out from length, clearance and mapped height, then tower stations and the cable
 * curve, then the meshes. Mesh checks read the vertices back and measure them from the deck top,
 * so the size formulas and the geometry are tested separately. The last test runs the whole bridge
 * build and looks for piers under the towers.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <set>
#include "world/tile/structures/bridges/build.h"
#include "world/tile/water/water_test_util.h"
namespace ov::tile {
namespace {

// The deck runs along x from 10 at z 30, level at the clear height, with stations at most 2 m
// apart: 33 m gives 17 steps of about 1.94 m. A towerH of 0 stands for no mapped height.
l3Bridge ssSpan(double L, const std::string& style, double clear = 40, double towerH = 0) {
  l3Bridge b;
  b.style = style, b.hw = 5, b.lanes = 2, b.kind = "primary", b.clear = clear, b.towerH = towerH;
  const int n = int(std::ceil(L / 2));
  for (int i = 0; i <= n; ++i) {
    b.cl.push_back({10 + L * i / n, 30});
    b.top.push_back(clear);
    b.s.push_back(L * i / n);
  }
  b.L = L;
  return b;
}

TEST(L3Superstructures, SizesAndMappedHeights) {
  struct Case {
    const char* what;
    double got, want;
  } cases[] = {
      {"60 m truss panels", double(l3TrussPanels(ssSpan(60, "truss"))), 10},
      {"30 m truss panels", double(l3TrussPanels(ssSpan(30, "truss"))), 5},
      {"33 m truss panels (5.5 rounds up)", double(l3TrussPanels(ssSpan(33, "truss"))), 6},
      {"120 m arch rise", l3ArchRise(ssSpan(120, "arch")), 20},
      {"120 m arch, brh 200 ignored", l3ArchRise(ssSpan(120, "arch", 40, 200)), 20},
      {"120 m arch, brh 30", l3ArchRise(ssSpan(120, "arch", 40, 30)), 30},
      {"deck arch 14.3 m clear", l3DeckArchRise(ssSpan(100, "deckarch", 14.3)), 13.3},
      {"deck arch brh 8", l3DeckArchRise(ssSpan(100, "deckarch", 14.3, 8)), 8},
      {"200 m susp towers", l3TowerH(ssSpan(200, "susp")), 21.2},
      {"susp brh 300", l3TowerH(ssSpan(200, "susp", 40, 300)), 300},
      {"250 m stay tower", l3TowerH(ssSpan(250, "stay")), 62.25},
      {"300 m stay towers", l3TowerH(ssSpan(300, "stay")), 46.5},
  };
  for (const auto& c : cases) EXPECT_NEAR(c.got, c.want, 1e-9) << c.what;
}

TEST(L3Superstructures, TowerStationsAndCable) {
  wsMesh m;
  EXPECT_EQ(l3Susp(ssSpan(200, "susp"), m), (std::vector<double>{40, 160}));
  // The towers' inset is no fixed share of the length: 40 m of 200 is a fifth, 12 m of 100 is
  // less.
  EXPECT_EQ(l3Susp(ssSpan(100, "susp"), m), (std::vector<double>{12, 88}));
  const l3Bridge s = ssSpan(200, "susp");
  EXPECT_NEAR(l3SuspCable(s, 21.2, 40, 160, 100), 2.5, 1e-9);
  EXPECT_NEAR(l3SuspCable(s, 21.2, 40, 160, 0), 1, 1e-9);
  EXPECT_NEAR(l3SuspCable(s, 21.2, 40, 160, 40), 20.7, 1e-9);
  EXPECT_EQ(l3Stay(ssSpan(250, "stay"), m), (std::vector<double>{125}));
  EXPECT_EQ(l3Stay(ssSpan(300, "stay"), m), (std::vector<double>{90, 210}));
}

// Highest vertex of what a builder adds, above the deck top.
template <class F> double ssTop(const l3Bridge& b, F build) {
  wsMesh m;
  build(m);
  // A builder that adds no vertex leaves about -1e9, which fails the near checks.
  double y = -1e9;
  for (const auto& p : m.P) y = std::max(y, double(p[1]));
  return y - b.clear;
}

TEST(L3Superstructures, StructuresReachTheirHeights) {
  const l3Bridge truss = ssSpan(60, "truss");
  // The top 6.67 m up (60 / 9); the end cross beams are 0.7 m high.
  EXPECT_NEAR(ssTop(truss, [&](wsMesh& m) { l3Truss(truss, m); }), 60.0 / 9 + 0.35, 1e-3);
  const l3Bridge stay = ssSpan(250, "stay");
  EXPECT_NEAR(ssTop(stay, [&](wsMesh& m) { l3Stay(stay, m); }), 62.25, 2.1);
  const l3Bridge arch = ssSpan(120, "arch");
  EXPECT_NEAR(ssTop(arch, [&](wsMesh& m) { l3Arch(arch, m); }), 20 - 0.2, 1.0);
  // A deck arch stays under the deck; without room for a 4 m rise it becomes a through arch.
  wtGround g = testutil::flatGrid(0, 65, 2);
  const l3Bridge da = ssSpan(100, "deckarch", 15);
  EXPECT_LT(ssTop(da, [&](wsMesh& m) { l3DeckArch(da, g, m); }), 0);
  // With the 1 m kept free in the size table (14.3 gives 13.3), a clearance of 4.5 m leaves only
  // 3.5 m of rise.
  const l3Bridge flat = ssSpan(100, "deckarch", 4.5);
  EXPECT_GT(ssTop(flat, [&](wsMesh& m) { l3DeckArch(flat, g, m); }), 6);
}

TEST(L3BuildBridges, HungSpansStandOnPiersUnderTheirTowers) {
  wtGround g = testutil::flatGrid(0, 129, 4);
  l3Bridge b = ssSpan(200, "susp");
  wsMesh m;
  l3BuildBridges({b}, g, nullptr, m, nullptr);
  // Pier caps (1.4 m long) at 40 and 160 m only: their bottoms lie 0.9 m under the structure.
  std::set<int64_t> near;
  const double capBottom = b.clear - b.depth() - 0.9;
  for (const auto& p : m.P) {
    if (std::fabs(p[1] - capBottom) > 1e-3) continue;
    // The span starts at x 10, so this turns a vertex into a station; 0.71 is half a cap plus
    // slack for rounding.
    const double x = double(p[0]) - 10;
    EXPECT_TRUE(std::fabs(x - 40) <= 0.71 || std::fabs(x - 160) <= 0.71) << x;
    near.insert(x < 100 ? 40 : 160);
  }
  // The loop only rules out caps elsewhere; the set shows that both towers have one.
  EXPECT_EQ(near, (std::set<int64_t>{40, 160}));
}

}  // namespace
}  // namespace ov::tile
