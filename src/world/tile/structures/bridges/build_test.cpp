#include "world/tile/structures/bridges/build.h"
#include <gtest/gtest.h>
#include <cmath>
#include <set>
#include "world/tile/water/water_test_util.h"
namespace ov::tile {
namespace {

// A straight span along x at z = 30, deck top y, densified every 2 m.
l3Bridge bbStraight(double L, double hw, double y, const std::string& style) {
  l3Bridge b;
  b.style = style, b.hw = hw, b.lanes = 2, b.kind = "primary", b.clear = 50;
  const int n = int(std::ceil(L / 2));
  for (int i = 0; i <= n; ++i) {
    const double s = L * i / n;
    b.cl.push_back({10 + s, 30});
    b.top.push_back(y);
    b.s.push_back(s);
  }
  b.L = L;
  return b;
}

TEST(L3PierStations, Table) {
  struct Case {
    const char* style;
    double L;
    std::vector<std::array<double, 2>> under;
    std::vector<double> piers;
  } cases[] = {
      {"girder", 100, {}, {25, 50, 75}},
      {"girder", 100, {{50, 5}}, {25, 57.5, 75}},  // equal stations move forward
      {"girder", 100, {{46, 5}, {48, 5}, {50, 5}, {52, 5}, {54, 5}}, {25, 61.5, 75}},
      {"girder", 100, {{20, 1}}, {25, 50, 75}},    // 5 m away: not moved
      {"steel", 84, {}, {42}},
      {"truss", 95, {}, {}},
      {"truss", 96, {}, {48}},
      {"slab", 18, {}, {}},
      {"arch", 100, {}, {}},
      {"girder", 40, {{20, 18}}, {}},              // pushed within 4 m of the end
  };
  for (const auto& c : cases) {
    l3Bridge b = bbStraight(c.L, 4, 10, c.style);
    b.under = c.under;
    const auto got = l3PierStations(b);
    ASSERT_EQ(got.size(), c.piers.size()) << c.style << " " << c.L;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.piers[i], 1e-9) << c.style << " " << c.L;
  }
}

TEST(L3LampStations, Table) {
  struct Case {
    double L;
    const char* kind;
    int64_t lanes;
    std::vector<double> at;
  } cases[] = {
      {60, "primary", 2, {12, 42}},
      {59.9, "primary", 2, {}},
      {30, "motorway", 2, {12}},
      {30, "secondary", 4, {12}},
      {30, "trunk", 2, {12}},
  };
  for (const auto& c : cases) {
    l3Bridge b = bbStraight(c.L, 4, 10, "girder");
    b.kind = c.kind, b.lanes = c.lanes;
    EXPECT_EQ(l3LampStations(b), c.at) << c.L << " " << c.kind;
  }
}

// Distinct z values (rounded to the millimetre) of the vertices at height y.
std::set<int64_t> bbZAt(const wsMesh& m, double y) {
  std::set<int64_t> z;
  for (const auto& p : m.P)
    if (std::fabs(p[1] - y) < 1e-4) z.insert(std::llround(double(p[2]) * 1000));
  return z;
}

TEST(L3BuildBridges, GirdersAcrossTheDeck) {
  for (auto [hw, girders] : {std::pair{3.5, 3}, {7.0, 5}}) {
    l3Bridge b = bbStraight(36, hw, 20, "girder");
    wtGround g = testutil::flatGrid(0, 65, 2);
    wsMesh m;
    l3BuildBridges({b}, g, nullptr, m, nullptr);
    // The flanges' undersides lie at the depth below the deck top, 3 cm lower.
    const auto z = bbZAt(m, 20 - b.depth() - 0.03);
    EXPECT_EQ(z.size(), size_t(2 * girders)) << hw;
    if (hw == 3.5) EXPECT_EQ(*z.begin(), std::llround((30 - 2.9 - 0.34) * 1000));
  }
}

TEST(L3Pier, WallsColumnsAndFootings) {
  struct Case {
    double hw;
    std::vector<double> columns;  // offsets across; empty: a wall
  } cases[] = {{4.95, {}}, {5, {-3.4, 3.4}}, {9, {-7.4, 0, 7.4}}};
  for (const auto& c : cases) {
    l3Bridge b = bbStraight(40, c.hw, 20, "girder");
    wtGround g = testutil::flatGrid(0, 65, 2);
    wsMesh m;
    l3Pier(b, g, nullptr, m, 20, 2);
    ASSERT_FALSE(m.P.empty()) << c.hw;
    // The supports start 1.5 m below the ground.
    std::vector<double> zs;
    for (const auto& p : m.P)
      if (std::fabs(p[1] + 1.5) < 1e-4) zs.push_back(p[2]);
    ASSERT_FALSE(zs.empty());
    if (c.columns.empty()) {
      const double half = std::max(0.6, c.hw - 1.4);
      EXPECT_NEAR(*std::max_element(zs.begin(), zs.end()), 30 + half, 1e-4) << c.hw;
      continue;
    }
    // Each column's ring is centred on its offset.
    for (double o : c.columns) {
      double sum = 0;
      int n = 0;
      for (double z : zs)
        if (std::fabs(z - 30 - o) < 1) sum += z, ++n;
      ASSERT_GT(n, 0) << c.hw << " " << o;
      EXPECT_NEAR(sum / n, 30 + o, 1e-4) << c.hw << " " << o;
    }
  }
  // No room under the structure: no pier.
  l3Bridge low = bbStraight(40, 4, 2.5, "girder");
  wtGround g = testutil::flatGrid(0, 65, 2);
  wsMesh m;
  l3Pier(low, g, nullptr, m, 20, 2);
  EXPECT_TRUE(m.P.empty());
}

TEST(L3Pier, WetFootingReachesAboveTheLevel) {
  testutil::rampTile rt;
  auto w = rt.prep();
  ASSERT_TRUE(w);
  l3Bridge b = bbStraight(60, 4, 120, "girder");
  for (auto& p : b.cl) p = {p[0] + 70, 60};
  wsMesh m;
  l3Pier(b, rt.g, w.get(), m, 30, 2);
  ASSERT_FALSE(m.P.empty());
  bool footingTop = false;
  for (const auto& p : m.P) footingTop = footingTop || std::fabs(p[1] - 100.3) < 1e-4;
  EXPECT_TRUE(footingTop);
  // A footing that would reach the cap leaves the pier out.
  l3Bridge low = b;
  for (auto& y : low.top) y = 103;
  wsMesh none;
  l3Pier(low, rt.g, w.get(), none, 30, 2);
  EXPECT_TRUE(none.P.empty());
}

TEST(L3BuildBridges, RailingSideOnAnotherRoadIsLeftOut) {
  l3Bridge b = bbStraight(20, 4, 10, "slab");
  b.onOther = [](w3V3 p) { return p[2] > 30; };
  wtGround g = testutil::flatGrid(0, 65, 2);
  wsMesh m;
  l3BuildBridges({b}, g, nullptr, m, nullptr);
  bool left = false, right = false;
  for (const auto& p : m.P)
    if (p[1] > 10.3) (p[2] > 30 ? right : left) = true;
  EXPECT_TRUE(left);
  EXPECT_FALSE(right);
}

TEST(L3BuildBridges, LampsGlowOnlyIntoALitMesh) {
  l3Bridge b = bbStraight(60, 4, 10, "girder");
  wtGround g = testutil::flatGrid(0, 65, 2);
  wsMesh m, lit, m2;
  l3BuildBridges({b}, g, nullptr, m, &lit);
  EXPECT_EQ(lit.P.size(), 8u);  // lamps at 12 and 42 m
  for (const auto& n : lit.N) EXPECT_EQ(n[1], -1);
  l3BuildBridges({b}, g, nullptr, m2, nullptr);
  EXPECT_EQ(m.P.size(), m2.P.size());  // poles, arms and heads without the lit mesh too
  // The faces of the glow look down.
  for (size_t t = 0; t < lit.Idx.size(); t += 3) {
    const auto &a = lit.P[lit.Idx[t]], &c1 = lit.P[lit.Idx[t + 1]], &c2 = lit.P[lit.Idx[t + 2]];
    const double ny = (c1[2] - a[2]) * (c2[0] - a[0]) - (c1[0] - a[0]) * (c2[2] - a[2]);
    EXPECT_LT(ny, 0);
  }
}

TEST(L3BuildBridges, AbutmentsNeedRoomUnderTheSlab) {
  wtGround g = testutil::flatGrid(0, 65, 2);
  for (auto [y, abut] : {std::pair{10.0, true}, {0.5, false}}) {
    l3Bridge b = bbStraight(18, 4, y, "slab");
    wsMesh m;
    l3BuildBridges({b}, g, nullptr, m, nullptr);
    bool found = false;
    for (const auto& p : m.P) found = found || std::fabs(p[1] + 1.5) < 1e-4;
    EXPECT_EQ(found, abut) << y;
  }
}

}  // namespace
}  // namespace ov::tile
