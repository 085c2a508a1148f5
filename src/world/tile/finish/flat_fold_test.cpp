#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "world/tile/finish/build_passes.h"
#include "world/tile/finish/size_passes.h"
#include "world/tile/size_test_util.h"

namespace ov::tile {
namespace {
using testutil::flatGrid;
using testutil::nodeOf;
using testutil::tileAt;

double area(const wsMesh& m) {
  double a = 0;
  for (size_t i = 0; i + 2 < m.Idx.size(); i += 3) {
    auto &p = m.P[m.Idx[i]], &q = m.P[m.Idx[i + 1]], &r = m.P[m.Idx[i + 2]];
    double ux = q[0] - p[0], uz = q[2] - p[2], vx = r[0] - p[0], vz = r[2] - p[2];
    a += (uz * vx - ux * vz) / 2;  // y of the cross product: positive facing up
  }
  return a;
}

TEST(FlatFold, GridKeepsCornersOutlineAndLook) {
  auto g = flatGrid("lawnA", 8, 6, 1.0, 0.05);
  std::vector<wsNode> nodes{nodeOf(g)};
  auto t3 = tileAt(3);
  wl3Diet(t3, nodes);
  EXPECT_LT(g->P.size(), 20u) << "inside and straight-edge vertices fold";
  EXPECT_NEAR(area(*g), 48.0, 1e-9) << "the outline stays, and every triangle still faces up";
  std::set<std::array<float, 3>> pts(g->P.begin(), g->P.end());
  for (std::array<float, 3> c : {std::array<float, 3>{0, 0, 0}, {8, 0, 0}, {0, 0, 6}, {8, 0, 6}}) EXPECT_TRUE(pts.count(c));
  for (size_t i = 0; i < g->P.size(); ++i) {
    EXPECT_FLOAT_EQ(g->UV[i][0], g->P[i][0] * 0.05f) << "vertices are never moved or retextured";
    EXPECT_FLOAT_EQ(g->UV[i][1], g->P[i][2] * 0.05f);
  }
}

TEST(FlatFold, WhatStays) {
  auto t3 = tileAt(3);
  struct Case {
    const char* what;
    std::shared_ptr<wsMesh> mesh;
    int detail;
  };
  auto bumpUV = flatGrid("lawn", 2, 2, 1.0, 0.05);
  bumpUV->UV[4][0] += 0.0011f;  // the centre vertex off the linear look
  auto bumpN = flatGrid("lawn", 2, 2, 1.0, 0.05);
  bumpN->N[1] = {0.021f, 1, 0};  // a neighbour's normal off by more than 0.02
  Case cases[] = {
      {"a name outside the families", flatGrid("deco3", 4, 4), 3},
      {"a single quad", flatGrid("lawn", 1, 1), 3},
      {"below detail 3", flatGrid("lawn", 4, 4), 2},
      {"texture off the linear look", bumpUV, 3},
  };
  for (auto& c : cases) {
    auto before = *c.mesh;
    std::vector<wsNode> nodes{nodeOf(c.mesh)};
    auto t = tileAt(c.detail);
    wl3Diet(t, nodes);
    EXPECT_EQ(c.mesh->P, before.P) << c.what;
    EXPECT_EQ(c.mesh->Idx, before.Idx) << c.what;
  }
  // The normal test: the centre vertex keeps its place.
  std::vector<wsNode> nodes{nodeOf(bumpN)};
  wl3Diet(t3, nodes);
  EXPECT_NE(std::find(bumpN->P.begin(), bumpN->P.end(), std::array<float, 3>{1, 0, 1}), bumpN->P.end());
}

TEST(FlatFold, BigFansAndTwinsStay) {
  // A fan of 25 flat triangles round the centre: the centre stays.
  auto fan = std::make_shared<wsMesh>("lawnFan", 0);
  fan->addVert({0, 0, 0}, {0, 1, 0}, {0, 0});
  const int n = 25;
  for (int i = 0; i < n; ++i) {
    double a = -2 * 3.14159265358979 * i / n;
    fan->addVert({float(std::cos(a)), 0, float(std::sin(a))}, {0, 1, 0}, {float(std::cos(a)), float(std::sin(a))});
  }
  for (int i = 0; i < n; ++i) fan->Idx.insert(fan->Idx.end(), {0u, uint32_t(1 + i), uint32_t(1 + (i + 1) % n)});
  auto before = fan->P;
  wl3FlatFold(*fan, 0.0005, 0.0001);
  EXPECT_EQ(fan->P, before);
  // A degenerate triangle stays when nothing folds, and goes when something does.
  auto q = flatGrid("lawn", 1, 1);
  q->Idx.insert(q->Idx.end(), {0, 0, 1});
  auto idx = q->Idx;
  wl3FlatFold(*q, 0.0005, 0.0001);
  EXPECT_EQ(q->Idx, idx);
  auto g = flatGrid("lawn", 4, 4);
  g->Idx.insert(g->Idx.end(), {0, 0, 1});
  wl3FlatFold(*g, 0.0005, 0.0001);
  for (size_t i = 0; i + 2 < g->Idx.size(); i += 3)
    EXPECT_FALSE(g->Idx[i] == g->Idx[i + 1] || g->Idx[i + 1] == g->Idx[i + 2] || g->Idx[i] == g->Idx[i + 2]);
}

}  // namespace
}  // namespace ov::tile
