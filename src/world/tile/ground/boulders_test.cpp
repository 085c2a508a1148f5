#include "world/tile/ground/boulders.h"

#include <gtest/gtest.h>

#include <string>

#include "world/tile/ground/ground_test_util.h"
#include "world/tile/ground/terrain.h"
#include "world/tile/ground/slope.h"
#include "world/tile/kit/mesh.h"

namespace ov::tile {
namespace {
using testutil::GroundWorld;

TEST(Boulders, ShapesAndFaces) {
  EXPECT_EQ(lx3RockGeom(5, false).v.size(), 12u);
  EXPECT_EQ(lx3RockGeom(5, false).f.size(), 20u);
  const lx3Geom sub = lx3RockGeom(5, true);
  EXPECT_EQ(sub.v.size(), 42u);
  EXPECT_EQ(sub.f.size(), 80u);
  wtGround g;
  g.n = 2, g.cell = 100, g.h.assign(4, 0);
  struct Case {
    bool subdivide, octa;
    size_t faces;  // at most; buried faces are left out
  } cases[] = {{false, true, 8}, {false, false, 20}, {true, false, 80}};
  for (const auto& c : cases) {
    wsMesh m("r", 1);
    lx3AddRock(m, g, 50, 50, 2, 1, 0.3, 9, c.subdivide, c.octa, {0, 1, 0});
    EXPECT_GT(m.Idx.size(), 0u);
    EXPECT_LE(m.Idx.size(), c.faces * 3);
    EXPECT_EQ(m.Idx.size() % 3, 0u);
    for (size_t k = 0; k < m.Idx.size(); k += 3) {
      // Outward winding: the face normal points away from the centre (50, y, 50).
      const auto& p = m.P[m.Idx[k]];
      const auto& n = m.N[m.Idx[k]];
      EXPECT_GT((p[0] - 50) * n[0] + (p[2] - 50) * n[2] + (p[1] - 0.14f) * n[1], -1e-3f);
    }
  }
  // On a 45° slope the faces wholly under the uphill ground are left out.
  wtGround ramp = g;
  ramp.h = {0, 100, 0, 100};
  wsMesh flat("r", 1), sunk("r", 2);
  lx3AddRock(flat, g, 50, 50, 2, 1, 0.3, 9, true, false, {0, 1, 0});
  lx3AddRock(sunk, ramp, 50, 50, 2, 1, 0.3, 9, true, false, {0, 1, 0});
  EXPECT_LT(sunk.Idx.size(), flat.Idx.size());
}

// A steep 300 m mountain tile of scree (class 9) at lon 8, lat 46.
struct RockWorld : GroundWorld {
  wg3Ground w;
  RockWorld(double lon, double lat) : GroundWorld(300, 2, 0) {
    testutil::placeTile(t, lon, lat);
    t.HMin = 1500;
    w = testutil::classRaster(300, 300, 9);
    w.sl = std::make_shared<lx3Slope>();
    w.sl->mtn = true;
  }
  int run() { return lx3Boulders(t, g, w, newMesh, out, 1); }
};

TEST(Boulders, NodesCapsAndRepeat) {
  RockWorld none(8, 46);
  none.w.sl->mtn = false;
  EXPECT_EQ(none.run(), 0);
  EXPECT_TRUE(none.out.nodes.empty());
  EXPECT_TRUE(none.out.texs.empty());

  RockWorld a(8, 46), b(8, 46);
  const int n = a.run();
  EXPECT_GT(n, 0);
  EXPECT_LE(n, kLx3MaxRocks);
  ASSERT_EQ(a.out.nodes.size(), 2u);
  EXPECT_EQ(a.out.nodes[0].mesh->Name, "rocks3");
  EXPECT_EQ(a.out.nodes[0].clip, 700);
  EXPECT_FALSE(a.out.nodes[0].isStatic);
  EXPECT_EQ(a.out.nodes[1].mesh->Name, "rocks3c");
  EXPECT_EQ(a.out.nodes[1].clip, 1000);
  EXPECT_TRUE(a.out.nodes[1].isStatic && a.out.nodes[1].shadows);
  for (const auto& nd : a.out.nodes) {
    EXPECT_EQ(nd.spec, "0.12 1 0");
    EXPECT_EQ(nd.tex, "lawn3_7.dds");
  }
  EXPECT_TRUE(a.out.texs.count("lawn3_7"));
  EXPECT_EQ(b.run(), n);
  for (size_t k = 0; k < 2; ++k) EXPECT_EQ(a.out.nodes[k].mesh->P, b.out.nodes[k].mesh->P);

  // Every pixel masked: nothing fits, verge stones need a bare pixel too.
  RockWorld masked(8, 46);
  std::fill(masked.w.mask.begin(), masked.w.mask.end(), uint8_t(kG3Bld));
  EXPECT_EQ(masked.run(), 0);
  EXPECT_TRUE(masked.out.nodes.empty());

  RockWorld red(-110, 37);
  red.run();
  ASSERT_FALSE(red.out.nodes.empty());
  EXPECT_EQ(red.out.nodes[0].mesh->Name, "rocksR3");
  EXPECT_EQ(red.out.nodes[0].tex, "lawn3_8.dds");
}

TEST(Boulders, ManyCandidatesStopAtTheCaps) {
  // A 1000 m scree tile offers far more candidates than the caps.
  GroundWorld big(1000, 2, 0);
  testutil::placeTile(big.t, 8, 46);
  wg3Ground w = testutil::classRaster(500, 1000, 9);
  w.sl = std::make_shared<lx3Slope>();
  w.sl->mtn = true;
  EXPECT_EQ(lx3Boulders(big.t, big.g, w, big.newMesh, big.out, 1), kLx3MaxRocks);
}

}  // namespace
}  // namespace ov::tile
