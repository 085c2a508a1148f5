/*
 * Builds desert plants on flat ground and checks the meshes they leave: vertex and index counts,
 * trunk heights at and between the height limits, and the counters. The plants of one build
 * context share one mesh, so the second test looks at the joshua tree before it adds the others.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "world/tile/kit/ground.h"
#include "world/tile/land/landuse/build_context.h"
#include "world/tile/kit/mesh.h"
#include "world/tile/kit/tile_input.h"

namespace ov::tile {
namespace {

// Ground of height 1 everywhere, so a palm, saguaro or joshua tree has its foot at 0.8.
struct PlantWorld {
  wtTileIn t;
  wtGround g;
  PlantWorld() {
    t.V = 2, t.Units = 100;
    g.n = 2, g.cell = 100, g.h = {1, 1, 1, 1};
  }
  lx3Build ctx() {
    return lx3Build(t, 1, g, nullptr, [](const std::string& n) { return std::make_shared<wsMesh>(n, 1); });
  }
};

// Highest y in the half-open range, cut to the mesh's size; -1e9 if the range is empty.
double plantTop(const wsMesh& m, size_t from, size_t to) {
  double y = -1e9;
  for (size_t k = from; k < to && k < m.P.size(); ++k) y = std::max(y, double(m.P[k][1]));
  return y;
}

TEST(DesertPlants, PalmTable) {
  struct Case {
    double h, trunk;
  };
  // 1.1 h is 3.3, raised to 5; 33, lowered to 18; and 11, kept.
  for (const Case c : {Case{3, 5}, Case{30, 18}, Case{10, 11}}) {
    PlantWorld w;
    lx3Build b = w.ctx();
    b.palm(50, 50, c.h, 0.37 * 50 + 0.11 * 50);
    ASSERT_TRUE(b.plants) << c.h;
    const wsMesh& m = *b.plants;
    // Trunk: 4 pieces of 2 rings of 7. Crown: 9 + 2 fronds of 20.
    EXPECT_EQ(m.P.size(), 56u + 11 * 20) << c.h;
    EXPECT_EQ(m.Idx.size(), 3u * (48 + 11 * 16)) << c.h;
    EXPECT_NEAR(plantTop(m, 0, 56) - (1 - 0.2), c.trunk, 1e-4) << c.h;
    EXPECT_EQ(b.counts.at("palm"), 1);
  }
  // The seed enters only through trunc(31.7 s) and trunc(31.7 (s + j)).
  PlantWorld w;
  lx3Build a = w.ctx(), c = w.ctx();
  a.palm(50, 50, 10, 1.0);
  c.palm(50, 50, 10, 1.001);
  EXPECT_EQ(a.plants->P, c.plants->P);
}

TEST(DesertPlants, SaguaroJoshuaShrub) {
  PlantWorld w;
  lx3Build b = w.ctx();
  b.joshua(50, 50, 20, 3);
  const wsMesh& m = *b.plants;
  // The trunk ring, 7 segments, ends at the fork 0.45 × 9 m above its foot.
  double fork = -1e9;
  // Picks the ring by its top radius of 0.2 around the trunk's axis.
  for (size_t k = 0; k < m.P.size(); ++k)
    if (std::abs(std::hypot(m.P[k][0] - 50.0, m.P[k][2] - 50.0) - 0.2) < 1e-4) fork = std::max(fork, double(m.P[k][1]));
  EXPECT_NEAR(fork - 0.8, 4.05, 1e-4);
  EXPECT_EQ(b.counts.at("joshua"), 1);
  b.saguaro(20, 20, 100, 2);
  EXPECT_EQ(b.counts.at("cactus"), 1);
  b.shrub(80, 80, 5);
  EXPECT_EQ(b.counts.at("shrub"), 1);
  EXPECT_EQ(b.plants->Name, "lx3Plants");
}

}  // namespace
}  // namespace ov::tile
