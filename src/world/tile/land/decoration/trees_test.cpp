#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "world/tile/land/decoration/tree_parts.h"
#include "world/tile/ground/stages.h"
#include "world/tile/land/stages.h"
#include "world/tile/kit/mesh_inspect.h"

namespace ov::tile {
namespace {
using namespace testutil;

size_t treeTris(int64_t kind, int detail, double x = 12.5, double z = 40.25, double h = 10) {
  wsMesh m;
  wl3AddTree(m, kind, detail, x, 3, z, h);
  EXPECT_EQ(m.Idx.size() % 3, 0u);
  return m.Idx.size() / 3;
}

TEST(Wl3Trees, TrianglesByKindAndDetail) {
  struct Case {
    int64_t kind;
    int detail;
    size_t tris;
  } cases[] = {
      {0, 4, 180}, {0, 3, 10 + 10 + 42 + 72}, {0, 2, 76}, {2, 4, 180}, {7, 2, 76},
      {1, 4, 66},  {1, 3, 66},                {1, 2, 46},
  };
  for (auto& c : cases) EXPECT_EQ(treeTris(c.kind, c.detail), c.tris) << c.kind << " at " << c.detail;
  // A shrub has two or three clumps of six segments, whatever the place.
  bool two = false, three = false;
  for (int i = 0; i < 40; i++) {
    size_t n = treeTris(3, 4, i * 3.7, i * 1.3);
    EXPECT_TRUE(n == 72 || n == 108) << n;
    two = two || n == 72, three = three || n == 108;
  }
  EXPECT_TRUE(two && three);
}

TEST(Wl3Trees, ShrubHasNoTrunkAndSinksItsFirstClump) {
  wsMesh m;
  wl3AddTree(m, 3, 4, 5, 2, 7, 1.5);
  for (auto& uv : m.UV) EXPECT_LT(uv[0], 0.5f);  // foliage only, no bark
  // The first clump's bottom cap vertex sits at y − 0.1 + 0.04·hc, right over the tree point.
  size_t bottom = 3 * 7 + 1;
  EXPECT_FLOAT_EQ(m.P[bottom][0], 5);
  EXPECT_FLOAT_EQ(m.P[bottom][2], 7);
  EXPECT_LT(m.P[bottom][1], 2 - 0.1 + 0.04 * 0.9 * 1.5 + 1e-4);
  EXPECT_GT(m.P[bottom][1], 2 - 0.1 + 0.04 * 0.7 * 1.5 - 1e-4);
}

// A tree's crown begins after its trunk: the vertices before it are the trunk's bark, a
// tube of twelve, and a shrub is all crown. The crown's measure reads what follows only, so
// its lowest point stands over the tree's foot while the trunk goes into the ground.
TEST(Wl3Trees, CrownBeginsAfterTheTrunk) {
  for (int64_t kind : {0, 1, 2, 3})
    for (int tier : {2, 3, 4}) {
      wsMesh m;
      m.addVert({0, 0, 0}, {0, 1, 0}, {0, 0});  // one there before
      const size_t crown = wl3AddTree(m, kind, tier, 10, 0, 20, 12);
      EXPECT_EQ(crown, kind == 3 ? 1u : 13u) << kind << " at " << tier;
      for (size_t i = 1; i < crown && i < m.UV.size(); ++i) EXPECT_GE(m.UV[i][0], 0.75f) << kind << " bark";
      double bottom = INFINITY;
      for (size_t i = crown; i < m.P.size(); ++i) bottom = std::min(bottom, double(m.P[i][1]));
      const wl3TreeCrown c = wl3TreeCrownOf(kind, tier, 10, 20, 12);
      EXPECT_EQ(c.trunk, kind != 3);
      EXPECT_EQ(c.bottom, bottom) << kind << " at " << tier;
      if (kind != 3) {
        EXPECT_GT(c.bottom, 1) << kind << " at " << tier;
      }
      EXPECT_GT(c.reach, 1) << kind << " at " << tier;
    }
}

TEST(Wl3Trees, SameInputsSameGeometry) {
  for (int64_t kind : {0, 1, 2, 3}) {
    wsMesh a, b;
    wl3AddTree(a, kind, 4, 101.3, 7, 55.9, 12);
    wl3AddTree(b, kind, 4, 101.3, 7, 55.9, 12);
    EXPECT_EQ(a.P, b.P);
    EXPECT_EQ(a.N, b.N);
    EXPECT_EQ(a.UV, b.UV);
    EXPECT_EQ(a.Idx, b.Idx);
    wsMesh c;
    wl3AddTree(c, kind, 4, 101.8, 7, 55.9, 12);
    EXPECT_NE(a.P, c.P);
  }
}

// The room wl3ReserveTrees makes holds one tree of every kind and tier: adding it never
// moves the arrays.
TEST(Wl3Trees, ReservedRoomHoldsTheLargestTree) {
  for (int64_t kind : {0, 1, 2, 3, 7})
    for (int tier : {2, 3, 4})
      for (int k = 0; k < 8; k++) {  // shrubs vary their clump count with the place
        wsMesh one;
        wl3ReserveTrees(one, 1);
        const auto* p = one.P.data();
        const auto* idx = one.Idx.data();
        wl3AddTree(one, kind, tier, 10 + 3.7 * k, 1, 20 + 5.3 * k, 12);
        EXPECT_FALSE(one.Idx.empty());
        EXPECT_TRUE(one.P.data() == p && one.Idx.data() == idx) << kind << " tier " << tier << " #" << k;
      }
}

TEST(Wl3Trees, NonFiniteInputAddsNothing) {
  wsMesh m;
  wl3AddTree(m, 0, 4, NAN, 0, 0, 10);
  wl3AddTree(m, 1, 4, 0, 0, INFINITY, 10);
  EXPECT_TRUE(m.P.empty());
}

TEST(Wt3Tube, EndsAxisAndTexture) {
  wsMesh same;
  wt3Tube(same, 1, 1, {1, 2, 3}, {1, 2, 3});
  EXPECT_TRUE(same.P.empty() && same.Idx.empty());

  wsMesh up;  // vertical: the side vector is (1, 0, 0)
  wt3Tube(up, 0.5, 0.25, {0, 0, 0}, {0, 2, 0});
  ASSERT_EQ(up.P.size(), 12u);
  EXPECT_EQ(up.Idx.size(), 30u);
  EXPECT_FLOAT_EQ(up.P[0][0], 0.5f);
  EXPECT_NEAR(up.P[0][2], 0, 1e-7);
  EXPECT_FLOAT_EQ(up.P[1][0], 0.25f);
  for (int k = 0; k < 3; k++) EXPECT_NEAR(up.P[10][k], up.P[0][k], 1e-6);  // the seam pair repeats pair 0
  EXPECT_FLOAT_EQ(up.UV[1][1], 0.5f);
  EXPECT_FLOAT_EQ(up.UV[10][0], 0.92f);
  EXPECT_EQ(facesTowards(up, {0, 1, 0}), 0u);

  wsMesh longer;  // v stops at 0.98 past 3.92 m
  wt3Tube(longer, 0.2, 0.2, {0, 0, 0}, {3, 3, 0});
  EXPECT_FLOAT_EQ(longer.UV[1][1], 0.98f);
  EXPECT_EQ(facesTowards(longer, {1.5f, 1.5f, 0}), 0u);
}

TEST(Wt3Clump, CountsAndOutwardFaces) {
  wsMesh m;
  wt3Clump(m, 7, 1, 2, 3, 1.5, 2, 0.3);
  EXPECT_EQ(m.P.size(), 3u * 8 + 2);
  EXPECT_EQ(m.Idx.size() / 3, 42u);
  EXPECT_EQ(facesTowards(m, {1, float(2 + 0.42 * 2), 3}), 0u);
  EXPECT_EQ(m.N[24], (std::array<float, 3>{0, 1, 0}));
  EXPECT_EQ(m.N[25], (std::array<float, 3>{0, -1, 0}));
  for (auto& n : m.N) EXPECT_NEAR(std::hypot(n[0], n[1], n[2]), 1, 1e-6);
}

TEST(Wl3Trees, EveryPartFacesOutward) {
  wsMesh m;
  wt3Conifer(m, wt3TreeHash{4, 9}, 4, 4, 0, 9, 10, 0, 0);
  ASSERT_EQ(m.Idx.size() / 3, 66u);
  // Without lean the tiers stand on the axis: the cone sides face away from it and up,
  // the undersides down.
  for (size_t t = 10; t < 66; t++) {
    auto n = faceNormal(m, t);
    if (t % 2 == 0)
      EXPECT_GT(n[1], 0) << t;
    else
      EXPECT_LT(n[1], 0) << t;
  }
}

TEST(Wl3TreeTexture, BandsAreStableAndOpaque) {
  auto a = wl3TreeTexture(), b = wl3TreeTexture();
  ASSERT_EQ(a.W, 256);
  ASSERT_EQ(a.H, 256);
  EXPECT_EQ(a.Pix, b.Pix);
  for (size_t i = 3; i < a.Pix.size(); i += 4) ASSERT_EQ(a.Pix[i], 255);
  // Foliage is green, bark brown (red above blue), needles dark green.
  auto* leaf = a.at(60, 100);
  EXPECT_GT(leaf[1], leaf[0]);
  auto* bark = a.at(230, 100);
  EXPECT_GT(bark[0], bark[2]);
  auto* needle = a.at(150, 100);
  EXPECT_GT(needle[1], needle[0]);
}

}  // namespace
}  // namespace ov::tile
