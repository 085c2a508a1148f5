/*
 * Checks the crown shapes on small square footprints, with many inputs placed right at the limits
 * where the code changes branch. The helper functions are called directly and judged by their
 * results or by the vertices they add, while the spire is built through a test site. Vertex counts
 * tell which branch ran, since a triangle adds three vertices and a quad four.
 */
#include "world/tile/buildings/city/crowns.h"

#include <gtest/gtest.h>

#include <cmath>

#include "world/tile/buildings/building_test_util.h"

namespace ov::tile {
namespace {
std::vector<w3V2> squareOf(double side) { return {{0, 0}, {side, 0}, {side, side}, {0, side}}; }

// The 30 m tower with its 6 m roof beats the limit of 7 * R, about 31.6 m, while 25 + 6 = 31 m
// falls short. The cone is only 11 m tall and fails the 12 m minimum first.
TEST(CityCrowns, ThinTowersAndDefaultRoofs) {
  auto sq = squareOf(8);  // R = 4.51 m
  struct Thin {
    const char* rs;
    double top, rh, minH;
    bool thin;
  } thins[] = {{"spire", 30, 6, 0, true}, {"hipped", 30, 6, 0, false}, {"hipped", 30, 6, 20, true},
               {"spire", 25, 6, 0, false}, {"cone", 5, 6, 0, false}};
  for (auto& c : thins) EXPECT_EQ(lm3Thin(sq, c.rs, 0, c.top, c.rh, c.minH), c.thin) << c.rs << " " << c.top;
  EXPECT_FALSE(lm3Thin({{0, 0}, {1, 1}}, "spire", 0, 100, 0, 0));
  // A dome of R = 10 m: 9 m on walls of 20 m; on walls of 4 m 1.8 m would leave 2.2 m: none.
  double side = std::sqrt(M_PI) * 10;
  EXPECT_NEAR(lm3RoofDefault(squareOf(side), "dome", 0, 20, 0), 9, 1e-9);
  EXPECT_EQ(lm3RoofDefault(squareOf(side), "dome", 0, 4, 0), 0);
  EXPECT_EQ(lm3RoofDefault(squareOf(side), "dome", 0, 20, 0.6), 0);
  // A gabled roof has no factor in the table of shapes, so it gets no default height.
  EXPECT_EQ(lm3RoofDefault(squareOf(side), "gabled", 0, 20, 0), 0);
}

TEST(CityCrowns, RingsEndInAnApexOrInQuads) {
  std::array<w3UV, 4> uv{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
  auto sq = squareOf(10);
  wsMesh cone("c", 1);
  // 0.0009 is just under the apex limit of 0.001: four triangles with 3 vertices and 3 indices
  // each.
  lm3Ring(cone, sq, 0, 1, 10, 0.0009, {5, 5}, uv);
  EXPECT_EQ(cone.P.size(), 12u);
  EXPECT_EQ(cone.Idx.size(), 12u);
  wsMesh band("b", 1);
  // At exactly 0.001 the band still has a top edge: four quads with 4 vertices and 6 indices each.
  lm3Ring(band, sq, 0, 1, 10, 0.001, {5, 5}, uv);
  EXPECT_EQ(band.P.size(), 16u);
  EXPECT_EQ(band.Idx.size(), 24u);
  // Every face points away from the axis and upwards, and is wound that way.
  for (auto* m : {&cone, &band})
    for (size_t t = 0; t < m->Idx.size(); t += 3) {
      auto& a = m->P[m->Idx[t]];
      auto& b = m->P[m->Idx[t + 1]];
      auto& c = m->P[m->Idx[t + 2]];
      auto& n = m->N[m->Idx[t]];
      // The sum of three corners less 3 * 5 is three times the offset of the face's centre from
      // the axis at (5, 5).
      EXPECT_GT((a[0] + b[0] + c[0] - 15) * n[0] + (a[2] + b[2] + c[2] - 15) * n[2], 0);
      EXPECT_GE(n[1], 0);
      float ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
      float vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
      float cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
      EXPECT_GT(cx * n[0] + cy * n[1] + cz * n[2], 0);
    }
}

TEST(CityCrowns, SpireTiersAndWarningLights) {
  // 33.9 + 6 stays under 40 m and gives one pointed band; 34 + 6 reaches 40 exactly and gives the
  // tiers, 108 vertices in all.
  struct Spire {
    double top, rh;
    size_t verts;  // one pointed band (4 triangles), or 3 quad bands, a pointed one and 3 ledges
  } spires[] = {{33.9, 6, 12}, {34, 6, 3 * 16 + 12 + 3 * 16}};
  for (auto& c : spires) {
    testutil::Site s(2);
    auto in = testutil::bldIn(testutil::rectAt(10, 10, 4, 4), 10, "yes");
    in.lo = 0, in.base = -0.4, in.top = c.top, in.rh = c.rh, in.minH = 1;  // raised: no core walls
    auto b = w3MakeB(in);
    s.ctx.lmSpire(b);
    EXPECT_EQ(s.verts("bld3_parts_q0"), c.verts) << c.top;
  }
  struct Lights {
    const char* what;
    std::vector<w3V2> poly;
    double h;
    bool corners, tip;
    size_t n;
  } lights[] = {
      {"A 99.9 m", squareOf(10), 99.9, true, false, 0},
      {"square: first corner is smallest x and z", squareOf(10), 100, true, false, 3},
      {"square turned 45°", {{5, 0}, {10, 5}, {5, 10}, {0, 5}}, 100, true, false, 4},
      {"tip only", squareOf(10), 100, false, true, 1},
      {"centre", squareOf(10), 100, false, false, 1},
      {"corners and tip", squareOf(10), 120, true, true, 4},
  };
  for (auto& l : lights) {
    const w3V3 tip{5, l.h + 0.4, 5};
    EXPECT_EQ(lm3AirLightPoints(l.poly, 0, 0, l.tip ? &tip : nullptr, l.corners, l.h).size(), l.n) << l.what;
  }
  // Raised parts count from the ground.
  EXPECT_EQ(lm3AirLightPoints(squareOf(10), 20, 20, nullptr, false, 100).size(), 1u);
  // Here the part stands on the ground at 20, so a height of 100 is only 80 m above it.
  EXPECT_EQ(lm3AirLightPoints(squareOf(10), 20, 0, nullptr, false, 100).size(), 0u);
}
}  // namespace
}  // namespace ov::tile
