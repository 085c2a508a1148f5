#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "world/tile/kit/mesh_inspect.h"
#include "world/tile/kit/lights.h"
#include "world/tile/streets/furniture/light_pools.h"
#include "world/tile/streets/stages.h"
#include "world/tile/streets/street_test_util.h"
namespace ov::tile {
namespace {
using testutil::StreetWorld;

// A level square of paving at height y over x0..x1 × z0..z1, wound upward.
wl2Node pavingNode(const std::string& name, double x0, double z0, double x1, double z1, double y) {
  wl2Node n;
  n.mesh = std::make_shared<wsMesh>(name, 1);
  auto& m = *n.mesh;
  for (auto [x, z] : {std::pair{x0, z0}, {x0, z1}, {x1, z1}, {x1, z0}})
    m.addVert({float(x), float(y), float(z)}, {0, 1, 0}, {0, 0});
  m.Idx = {0, 1, 2, 0, 2, 3};
  return n;
}

std::string lightLine(double x, double y, double z, double r, int c = 0) {
  char b[128];
  std::snprintf(b, sizeof b, "  <light x=\"%.2f\" y=\"%.2f\" z=\"%.2f\" r=\"%.0f\" c=\"%d\"/>", x, y, z, r, c);
  return b;
}

TEST(LightPools, LinesRadiiAndTileEdge) {
  struct C {
    const char* what;
    std::string line;
    size_t verts;  // 0: no pool
    double radius;
  } cases[] = {
      {"reach 5: radius 4", lightLine(100, 8, 100, 5), 21, 4},
      {"reach 18: radius 8.1", lightLine(100, 8, 100, 18), 21, 8.1},
      {"reach 40: radius 12", lightLine(100, 8, 100, 40), 21, 12},
      {"reach 0", lightLine(100, 8, 100, 0), 0, 0},
      {"no reach", "  <light x=\"1\" y=\"2\" z=\"3\"/>", 0, 0},
      {"a lamp line", "  <lamp x=\"100\" y=\"8\" z=\"100\"/>", 0, 0},
      {"3 m outside", lightLine(-3, 8, 100, 5), 1, 4},
      {"5 m outside", lightLine(-5, 8, 100, 5), 0, 0},
      {"r=nan", "  <light x=\"1\" y=\"2\" z=\"3\" r=\"nan\" c=\"0\"/>", 0, 0},
      {"c=x", "  <light x=\"100\" y=\"2\" z=\"100\" r=\"20\" c=\"x\"/>", 21, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StreetWorld w(1);
    w.out.xmlMore = {c.line};
    int got = wl3LampPools(w.t, w.g, w.out.newMesh, w.out, 1);
    const wl2Node* n = w.node("lampPools");
    if (c.verts == 0) {
      EXPECT_EQ(got, 0);
      EXPECT_FALSE(n);
      EXPECT_FALSE(w.out.texs.count("lamp_pool"));
      continue;
    }
    ASSERT_TRUE(n);
    EXPECT_EQ(got, 1);
    EXPECT_EQ(n->tex, "lamp_pool.dds");
    EXPECT_EQ(n->glow, "lamp_pool.dds");
    EXPECT_TRUE(n->blend);
    EXPECT_FALSE(n->shadows);
    EXPECT_TRUE(w.out.texs.count("lamp_pool"));
    if (c.verts == 21) {
      EXPECT_EQ(n->mesh->P.size(), 21u);
      EXPECT_EQ(n->mesh->Idx.size() / 3, 30u);
      float far = 0;
      for (auto& p : n->mesh->P) far = std::max(far, std::hypot(p[0] - 100.0f, p[2] - 100.0f));
      EXPECT_NEAR(far, c.radius, 1e-4);
      for (auto& p : n->mesh->P) EXPECT_NEAR(p[1], 1.07, 1e-6);  // 0.07 m over bare ground
    }
    for (auto& p : n->mesh->P) EXPECT_GE(p[0], -1e-6);  // clipped at the tile edge
    EXPECT_EQ(testutil::upQuadsFacingDown(*n->mesh), 0u);
  }
}

TEST(LightPools, SurfaceHeights) {
  wtGround g;
  g.n = 2, g.cell = 256, g.h = {0, 0, 0, 0};
  struct C {
    const char* what;
    const char* node;
    double y, ceiling, want;
  } cases[] = {
      {"road under a deck above the ceiling", "bridges3", 6, 5, 0.04},
      {"deck below the ceiling", "bridges3", 6, 7, 6},
      {"garage deck 1.5 m below a ceiling light", "garage3", 3, 3.5, 3},
      {"street3s 0.8 m up: a furniture top", "street3s", 0.8, 5, 0.04},
      {"street3s 0.3 m up", "street3s", 0.3, 5, 0.3},
      {"at the ground plus lift", "walks3", 0.04, 5, 0.04},
      {"not a paved node", "lawn", 2, 5, 0.04},
  };
  for (const auto& c : cases) {
    auto s = wlpSurfaces({pavingNode(c.node, 10, 10, 30, 30, c.y)});
    EXPECT_NEAR(s.top(g, 20, 20, c.ceiling, 0.04), c.want, 1e-6) << c.what;
  }
  // Steep and huge triangles stay out of the index.
  wl2Node wall = pavingNode("walks3", 0, 0, 1, 1, 0);
  wall.mesh->P = {{0, 0, 0}, {0, 5, 0}, {1, 5, 0}, {1, 0, 0}};
  wl2Node huge = pavingNode("walks3", 0, 0, 300, 10, 1);
  EXPECT_TRUE(wlpSurfaces({wall, huge}).tris.empty());
}

TEST(LightPools, KerbLiftAndDeck) {
  struct C {
    const char* what;
    double walkY;
    double poolY;  // of the vertex 0.5 m from the walk
  } cases[] = {{"sidewalk 0.15 m up lifts the rim", 0.15, 0.15 + 0.03}, {"1 m up does not", 1, 0.07}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StreetWorld w(0);
    w.out.nodes.push_back(pavingNode("walks3", 104.5, 0, 200, 200, c.walkY));
    w.out.xmlMore = {lightLine(100, 8, 100, 5)};  // radius 4: the rim at x 104, 0.5 m from the walk
    ASSERT_EQ(wl3LampPools(w.t, w.g, w.out.newMesh, w.out, 1), 1);
    const auto& m = *w.node("lampPools")->mesh;
    bool found = false;
    for (auto& p : m.P)
      if (std::abs(p[0] - 104) < 1e-4 && std::abs(p[2] - 100) < 1e-4) {
        found = true;
        EXPECT_NEAR(p[1], c.poolY, 1e-5);
      }
    EXPECT_TRUE(found);
  }
}

TEST(LightPools, GridAnswersAsAScanOfEveryTriangle) {
  wtGround g;
  g.n = 2, g.cell = 256, g.h = {0, 0, 0, 0};
  std::vector<wl2Node> nodes;
  for (int k = 0; k < 40; ++k) {
    double x = std::fmod(k * 37.3, 200), z = std::fmod(k * 53.9, 200);
    nodes.push_back(pavingNode(k % 3 ? "walks3" : "street3s", x, z, x + 5 + k % 7, z + 3 + k % 5, 0.1 + 0.05 * (k % 9)));
  }
  auto s = wlpSurfaces(nodes);
  for (double x = 0; x < 210; x += 1.7)
    for (double z = 0; z < 210; z += 2.3) {
      double h = 0.04;
      for (const auto& t : s.tris) {
        if (x < t.lo[0] || x > t.hi[0] || z < t.lo[1] || z > t.hi[1]) continue;
        // Both triangles of a square cover it; the square's height is its corners'.
        double y = t.p[0][1];
        if (y < 5 && y > h && (!t.low || y < 0.6)) h = y;
      }
      ASSERT_NEAR(s.top(g, x, z, 5, 0.04), h, 1e-6) << x << " " << z;
    }
}

// Paving west of and below the tile's origin is filed like any other; paving strewn too
// far apart to file by cells is scanned, with the same answers and no giant grid.
TEST(LightPools, SurfacesBelowZeroAndFarApart) {
  wtGround g;
  g.n = 2, g.cell = 256, g.h = {0, 0, 0, 0};
  for (double far : {0.0, 1e6}) {
    SCOPED_TRACE(far);
    std::vector<wl2Node> nodes{pavingNode("walks3", -10, -9, -5, -4, 0.3), pavingNode("walks3", 20, 20, 24, 24, 0.2)};
    if (far > 0) nodes.push_back(pavingNode("walks3", far, far, far + 4, far + 4, 0.5));
    const auto s = wlpSurfaces(nodes);
    EXPECT_EQ(s.scan, far > 0);
    EXPECT_LT(s.start.size(), 200u);
    EXPECT_NEAR(s.top(g, -7, -6, 5, 0), 0.3, 1e-6);
    EXPECT_NEAR(s.top(g, 22, 21, 5, 0), 0.2, 1e-6);
    EXPECT_NEAR(s.top(g, 10, 10, 5, 0), 0, 1e-6);
    EXPECT_NEAR(s.top(g, 300, -300, 5, 0), 0, 1e-6);
  }
}

// The whole stage on surfaces filed by cells and on surfaces scanned gives the same
// pool mesh: overlapping paving at many heights, sloped pieces, street objects and a
// deck, with lights over all of them and some off the tile.
TEST(LightPools, SamePoolsByGridAndByScan) {
  auto build = [](bool scan) {
    StreetWorld w(0.2);
    for (int k = 0; k < 300; ++k) {
      const double x = std::fmod(k * 37.3, 250), z = std::fmod(k * 53.9, 250);
      const char* name = k % 5 == 0 ? "street3s" : k % 5 == 1 ? "roads_asphalt3" : k % 5 == 2 ? "bridges3" : "walks3";
      w.out.nodes.push_back(pavingNode(name, x, z, x + 3 + k % 11, z + 2 + k % 13, 0.1 + 0.09 * (k % 40)));
      auto& m = *w.out.nodes.back().mesh;
      m.P[1][1] += float(0.3 * (k % 3));  // some pieces slope
    }
    for (int k = 0; k < 60; ++k)
      w.out.xmlMore.push_back(lightLine(std::fmod(k * 41.7, 262) - 3, 3 + k % 9, std::fmod(k * 29.3, 262) - 3,
                                        double(5 + k % 30), k % 4 == 0 ? 1 : 0));
    EXPECT_EQ(wlpLampPoolsOn(w.t, w.g, w.out.newMesh, w.out, 1, scan), 60);
    const wl2Node* n = w.node("lampPools");
    EXPECT_TRUE(n);
    return n ? *n->mesh : wsMesh("none", 0);
  };
  const wsMesh grid = build(false), scan = build(true);
  ASSERT_GT(grid.P.size(), 1000u);
  EXPECT_TRUE(grid.P == scan.P);
  EXPECT_TRUE(grid.UV == scan.UV);
  EXPECT_TRUE(grid.Idx == scan.Idx);
  // The pools lie on the paving, not only on the ground.
  size_t raised = 0;
  for (const auto& p : grid.P) raised += p[1] > 0.2f + 0.07f + 1e-3f;
  EXPECT_GT(raised, 100u);
}

}  // namespace
}  // namespace ov::tile
