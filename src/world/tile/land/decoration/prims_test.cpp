/*
 * Checks the meshes and records made by the decoration builder: mulch beds, hedges, plants, single
 * triangles and trees. Tests draw through the object that DecoWorld's make() returns, then read
 * its triangle counter and mesh arrays, or the lists in the world's output. Expected counts are
 * written as sums so that the parts of a shape stay visible. Shapes share one triangle budget, so
 * a fresh DecoWorld per case keeps earlier triangles out of the count.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "world/tile/land/decoration/deco.h"
#include "world/tile/land/decoration/deco_test_util.h"

namespace ov::tile {
namespace {
using testutil::DecoWorld;

// Cross product of two sides, left unnormalised: its length is twice the area, so callers test
// only signs or closeness to zero.
std::array<double, 3> triNormal(const wsMesh& m, size_t t) {
  const auto& a = m.P[m.Idx[3 * t]];
  const auto& b = m.P[m.Idx[3 * t + 1]];
  const auto& c = m.P[m.Idx[3 * t + 2]];
  const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}
std::array<double, 3> triCentre(const wsMesh& m, size_t t) {
  std::array<double, 3> c{0, 0, 0};
  for (size_t k = 0; k < 3; k++)
    for (size_t q = 0; q < 3; q++) c[q] += m.P[m.Idx[3 * t + k]][q] / 3;
  return c;
}

TEST(Wd3Mulch, CellsEdgingAndBedsByTable) {
  // The rows sit on both sides of the limits: no bed under 0.3 long or 0.2 deep, a second step
  // past length 2.0, a second strip at depth 0.46. The last row has three steps of two triangles,
  // then ten edging triangles.
  struct Case {
    double len, depth;
    bool edge;
    int64_t tris;
    size_t beds;
  } cases[] = {
      {0.29, 0.2, true, 0, 0},  {0.3, 0.19, true, 0, 0}, {0.3, 0.2, true, 2 + 3 * 2, 1},
      {2.0, 0.2, false, 2, 1},  {2.01, 0.2, false, 4, 1}, {2.0, 0.46, false, 4, 1},
      {4.5, 0.3, true, 6 + 2 * 3 + 2 + 2, 1},
  };
  for (const auto& c : cases) {
    DecoWorld dw;
    auto& d = dw.make();
    d.mulch(c.edge, w3F{50, 50, 1, 0, 0, -1}, 0, c.len, 0, c.depth);
    EXPECT_EQ(d.tris, c.tris) << c.len << " × " << c.depth;
    // The counter is kept apart from the index array, so both must agree.
    EXPECT_EQ(int64_t(d.m->Idx.size() / 3), c.tris);
    EXPECT_EQ(dw.w.out.deco3.size(), c.beds) << c.len << " × " << c.depth;
  }
}

TEST(Wd3Mulch, FacesUpAndEdgingFacesOut) {
  DecoWorld dw;
  auto& d = dw.make();
  const w3F f{50, 50, 1, 0, 0, -1};  // outward normal −z
  d.mulch(true, f, 0, 3, 0, 0.9);
  const size_t cells = 2 * 2;  // two steps along, two strips across
  // The bed's eight triangles come first; the rest is upright edging, whose normals have no y
  // part.
  for (size_t t = 0; t < d.m->Idx.size() / 3; t++) {
    const auto n = triNormal(*d.m, t);
    if (t < 2 * cells)
      EXPECT_GT(n[1], 0) << t;
    else
      EXPECT_NEAR(n[1], 0, 1e-9) << t;
  }
  // The first edging piece runs along the outer side and faces the frame's normal.
  const auto n = triNormal(*d.m, 2 * cells);
  EXPECT_LT(n[2], 0);
  // Corner 2 lies opposite corner 0: 50 + 3 along x and 50 − 0.9 along the outward normal.
  const auto& q = dw.w.out.deco3.at(0);
  EXPECT_EQ(q[0], (wl2P{50, 50}));
  EXPECT_NEAR(q[2][0], 53, 1e-12);
  EXPECT_NEAR(q[2][1], 49.1, 1e-12);
}

TEST(Wd3Hedge, SectionsByLengthAndPlainEnds) {
  // Each section of up to 1.2 costs 14 triangles and the hedge 14 more: length 1.21 needs two
  // sections, so 28 + 14 = 42.
  struct Case {
    double len;
    int64_t tris;
  } cases[] = {{0.79, 0}, {0.8, 28}, {1.2, 28}, {1.21, 42}, {3.7, 14 * 4 + 14}};
  for (const auto& c : cases) {
    DecoWorld dw;
    auto& d = dw.make();
    d.hedge(0, w3F{50, 50, 1, 0, 0, -1}, 10, 10 + c.len, 1, 0.75, 1.2);
    EXPECT_EQ(d.tris, c.tris) << c.len;
  }
  DecoWorld dw;
  auto& d = dw.make();
  d.hedge(0, w3F{50, 50, 1, 0, 0, -1}, 0, 3.6, 1, 0.75, 1.2);  // sections 0, 1.2, 2.4, 3.6
  const double across[8] = {-0.5, -0.53, -0.42, -0.15, 0.15, 0.42, 0.53, 0.5};
  for (size_t sec : {size_t(0), size_t(3)})
    for (size_t j = 0; j < 8; j++) {
      // Eight vertices per section, so section 3 starts at vertex 24. Its first point is 1 − 0.5 ×
      // 0.75 = 0.625 out, at z 49.375.
      const auto& p = d.m->P[8 * sec + j];
      EXPECT_EQ(p[2], float(50 - (1 + across[j] * 0.75))) << sec << " " << j;  // no jitter at the ends
    }
  bool jittered = false;
  for (size_t j = 0; j < 8; j++) jittered |= d.m->P[8 + j][2] != float(50 - (1 + across[j] * 0.75));
  EXPECT_TRUE(jittered);
}

TEST(Wd3Plant, RingCostsTopFanAndOutwardFaces) {
  // Each step between rings costs 2n triangles and the top fan n: the shrub with n = 7 has two
  // steps, 28 + 7 = 35.
  struct Case {
    const wd3Prof* prof;
    int n;
    int64_t tris;
  } cases[] = {{&wd3Shrub(), 7, 2 * 7 * 2 + 7}, {&wd3Mound(), 6, 2 * 6 + 6}, {&wd3Cone(), 7, 3 * 14 + 7},
               {&wd3Ball(), 8, 2 * 16 + 8}};
  for (const auto& c : cases) {
    DecoWorld dw;
    auto& d = dw.make();
    d.plant(2, c.n, *c.prof, 60, 60, 0, 0.5, 1.0, 3.3);
    ASSERT_EQ(d.tris, c.tris);
    for (size_t t = 0; t < size_t(c.tris); t++) {
      const auto n = triNormal(*d.m, t);
      const auto ce = triCentre(*d.m, t);
      // Positive when the normal points away from a point on the plant's axis, which catches a
      // triangle wound the wrong way.
      const double out = n[0] * (ce[0] - 60) + n[1] * (ce[1] - 0.42) + n[2] * (ce[2] - 60);
      EXPECT_GT(out, 0) << t;
    }
  }
  DecoWorld one;
  auto& d = one.make();
  // A single ring has no sides, so only the fan of five remains.
  const wd3Prof ring = {{0.5, 1}};
  d.plant(0, 5, ring, 60, 60, 0, 0.5, 1.0, 1);
  EXPECT_EQ(d.tris, 5);
}

TEST(Wd3Plant, SameCallSameShape) {
  DecoWorld a, b;
  a.make().plant(3, 7, wd3Shrub(), 10.5, 20.25, 0, 0.4, 0.7, 5);
  b.make().plant(3, 7, wd3Shrub(), 10.5, 20.25, 0, 0.4, 0.7, 5);
  EXPECT_EQ(a.d->m->P, b.d->m->P);
  EXPECT_EQ(a.d->m->UV, b.d->m->UV);
  EXPECT_EQ(a.d->m->Idx, b.d->m->Idx);
}

TEST(Wd3Budget, ShapeBegunIsFinishedThenNothing) {
  for (bool crowded : {false, true}) {
    DecoWorld dw;
    auto& d = dw.make();
    d.crowded = crowded;
    const int64_t cap = crowded ? 12000 : 36000;
    // One triangle below the cap still lets the whole 35-triangle shrub through, ending at cap +
    // 34; the later calls must then add neither triangles nor bed records.
    d.tris = cap - 1;
    d.plant(0, 7, wd3Shrub(), 60, 60, 0, 0.4, 0.7, 1);
    EXPECT_EQ(d.tris, cap - 1 + 35);
    d.plant(0, 7, wd3Shrub(), 70, 60, 0, 0.4, 0.7, 1);
    d.mulch(true, w3F{}, 0, 2, 0, 1);
    d.hedge(0, w3F{}, 0, 2, 0, 1, 1);
    EXPECT_EQ(d.tris, cap - 1 + 35);
    EXPECT_TRUE(dw.w.out.deco3.empty());
  }
}

TEST(Wd3Tri, OrderFollowsDirection) {
  DecoWorld dw;
  auto& d = dw.make();
  const uint32_t a = d.vert(0, 0, 0, 0, 1, 0, 0, 0), b = d.vert(1, 0, 0, 0, 1, 0, 0, 0), c = d.vert(0, 0, 1, 0, 1, 0, 0, 0);
  d.tri(a, b, c, 0, -1, 0);  // (b − a) × (c − a) points −y: kept
  d.tri(a, b, c, 0, 1, 0);   // swapped
  d.tri(a, b, c, 1, 0, 0);   // perpendicular: kept
  EXPECT_EQ(d.m->Idx, (std::vector<uint32_t>{a, b, c, a, c, b, a, b, c}));
  EXPECT_EQ(d.tris, 3);
  const uint32_t z = d.vert(0, 0, 0, 0, 0, 0, 0, 0);  // a zero normal is kept
  EXPECT_EQ(d.m->N[z], (std::array<float, 3>{0, 0, 0}));
  // The length of (0, 3, 4) is 5, hence 0.6 and 0.8.
  const uint32_t s = d.vert(0, 0, 0, 0, 3, 4, 0, 0);
  EXPECT_EQ(d.m->N[s], (std::array<float, 3>{0, 0.6f, 0.8f}));
}

TEST(Wd3AddTree, TenthsHalvesAwayFromZeroAndKept) {
  DecoWorld dw;
  // Emptied so that the added trees are entries 0 and 1.
  dw.w.t.Trees.clear();
  auto& d = dw.make();
  d.addTree(0, 4.44, 10, 20);
  d.addTree(2, 4.45, 30, 40);
  ASSERT_EQ(dw.w.t.Trees.size(), 2u);
  EXPECT_EQ(dw.w.t.Trees[0], (std::vector<double>{10, 20, 4.4, 0}));
  EXPECT_EQ(dw.w.t.Trees[1], (std::vector<double>{30, 40, 4.5, 2}));
  EXPECT_EQ(d.trees.size(), 2u);
  EXPECT_FALSE(d.treeQ[0]);  // the quarters stay those of the input
}

}  // namespace
}  // namespace ov::tile
