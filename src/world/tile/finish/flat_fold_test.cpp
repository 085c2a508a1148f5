#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "world/tile/finish/build_passes.h"
#include "world/tile/finish/size_passes.h"
#include "world/tile/kit/mesh_inspect.h"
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

// Two stretches of cover meet on the line x = 4: the west one flat and evenly textured,
// the east one with a texture that bends at every vertex, so nothing of it folds. The
// west one's vertices on the line stay too, or the east one's would stand inside its long
// edge (a T-junction, where the GPU leaves a crack).
TEST(FlatFold, VerticesOnASeamStay) {
  const auto east = [] {
    auto m = flatGrid("lawnS", 4, 4, 1.0, 0.05);
    for (size_t i = 0; i < m->P.size(); ++i) {
      m->P[i][0] += 4;
      m->UV[i][0] += (i % 2 ? 0.004f : 0.0f);
    }
    return m;
  };
  struct Case {
    const char* what;
    std::vector<std::shared_ptr<wsMesh>> meshes;
  } cases[] = {
      {"two cover meshes", {flatGrid("lawnA", 4, 4, 1.0, 0.05), east()}},
      {"one mesh whose texture changes on the line", {[&] {
         auto m = flatGrid("lawnRock", 4, 4, 1.0, 0.05);
         const auto e = east();
         const auto base = uint32_t(m->P.size());
         for (size_t i = 0; i < e->P.size(); ++i) m->addVert(e->P[i], e->N[i], e->UV[i]);
         for (uint32_t k : e->Idx) m->Idx.push_back(base + k);
         return m;
       }()}},
  };
  for (auto& c : cases) {
    std::vector<wsNode> nodes;
    std::vector<const wsMesh*> meshes;
    for (auto& m : c.meshes) nodes.push_back(nodeOf(m)), meshes.push_back(m.get());
    const size_t before = c.meshes[0]->P.size();
    auto t3 = tileAt(3);
    wl3Diet(t3, nodes);
    EXPECT_LT(c.meshes[0]->P.size(), before) << c.what << ": the flat stretch still folds";
    const auto t = testutil::tJunctions(testutil::trianglesOf(meshes));
    EXPECT_EQ(t.verts, 0u) << c.what << ": " << t.edges << " edges run past a vertex";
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

// A flat hexagonal fan and, lapping over it, a triangle on each three rim points in turn
// (a mesh that laps over itself, as the cover may beside the paving), on the fan's own
// points, on twins of them at the same places, or on twins a fifth of a millimetre off
// (the same places as the cover tells them): folding the centre onto any rim point would
// lay one of the moved triangles on a rim triangle already there, which would then be
// drawn twice. The centre stays, and no triangle comes twice; the fan alone folds its
// centre.
TEST(FlatFold, NoFoldLaysATriangleOnAnother) {
  constexpr uint32_t n = 6;
  struct Case {
    const char* what;
    bool lapped, twins;
    float off;  // the twins' offset in x
  };
  const auto fanOf = [](const Case& c) {
    auto m = std::make_shared<wsMesh>("lawnLap", 0);
    m->addVert({0, 0, 0}, {0, 1, 0}, {0, 0});
    for (int copy = 0; copy < (c.twins ? 2 : 1); ++copy)
      for (uint32_t i = 0; i < n; ++i) {
        const double a = -2 * 3.14159265358979 * i / n;
        const float dx = copy ? c.off : 0;
        m->addVert({float(std::cos(a)) + dx, 0, float(std::sin(a))}, {0, 1, 0}, {float(std::cos(a)), float(std::sin(a))});
      }
    for (uint32_t i = 0; i < n; ++i) m->Idx.insert(m->Idx.end(), {0u, 1 + i, 1 + (i + 1) % n});
    const uint32_t rim = c.twins ? 1 + n : 1;
    if (c.lapped)
      for (uint32_t i = 0; i < n; ++i) m->Idx.insert(m->Idx.end(), {rim + i, rim + (i + 1) % n, rim + (i + 2) % n});
    return m;
  };
  auto alone = fanOf({"alone", false, false, 0});
  wl3FlatFold(*alone, 0.0005, 0.0001);
  EXPECT_EQ(alone->P.size(), n) << "the centre of the fan alone folds";
  const Case cases[] = {{"on its own points", true, false, 0},
                        {"on twins", true, true, 0},
                        {"on twins a hair off", true, true, 0.0002f}};
  for (const Case& c : cases) {
    auto lapped = fanOf(c);
    const size_t points = lapped->P.size();
    wl3FlatFold(*lapped, 0.0005, 0.0001);
    EXPECT_EQ(testutil::repeatedTris(testutil::trianglesOf({lapped.get()})).repeated, 0u) << c.what;
    EXPECT_EQ(lapped->P.size(), points) << c.what << ": the centre stays";
  }
}

}  // namespace
}  // namespace ov::tile
