// City houses: wall height, the hip roof's eaves and ridge, the facade kinds and which
// footprints are small houses.
#include "world/tile/buildings/city/city_house.h"

#include <gtest/gtest.h>

#include <cmath>

#include "world/tile/buildings/building_test_util.h"
#include "world/tile/buildings/city/facade_kinds.h"
namespace ov::tile {
namespace {
using namespace testutil;

TEST(CityHouse, WallsAndHipRoof) {
  EXPECT_NEAR(ctHouseTop(100, 2), 106.1, 1e-9);
  EXPECT_NEAR(ctHouseTop(100, 0), 103.3, 1e-9);
  EXPECT_NEAR(ctHouseTop(100, 7), 108.9, 1e-9);
  struct Case {
    double a, b, ridge, rise;
  } cases[] = {{10.8, 8.8, 2, 2.552}, {8.8, 8.8, 0, 2.552}};
  for (auto& c : cases) {
    const w3F f;  // along +x, outward −z
    const auto faces = ctHipFaces(f, c.a, c.b, 106.1);
    const auto& front = faces[0];
    ASSERT_EQ(front.size(), 4u);
    EXPECT_NEAR(front[1][0] - front[0][0], c.a, 1e-9);
    EXPECT_NEAR(std::hypot(front[2][0] - front[3][0], front[2][2] - front[3][2]), c.ridge, 1e-9);
    EXPECT_NEAR(front[2][1] - 106.1, c.rise, 1e-9);
    EXPECT_EQ(faces[2].size(), 3u);
    // The eave corner lies 0.4 m out of the wall and 0.4 m before its start.
    EXPECT_NEAR(front[0][0], -0.4, 1e-9);
    EXPECT_NEAR(front[0][2], -0.4, 1e-9);
    EXPECT_NEAR(faces[1][0][2], -0.4 + c.b, 1e-9);
  }
}

TEST(CityHouse, ThroughTheEntry) {
  struct Case {
    const char* what;
    int64_t levels;
    std::string kind, fac, roof;
    bool cityHouse, hip;
  } cases[] = {
      {"2-level house", 2, "house", "", "", true, true},
      {"brick house with a flat roof", 1, "house", "brick", "flat", true, false},
      {"5-level residential", 5, "residential", "", "", false, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    Site s(4);
    auto in = bldIn(rectAt(20, 20, 10, 8), c.levels, c.kind);
    in.lo = 100, in.base = 99.6, in.top = 100 + 3 * double(c.levels);
    in.city = true, in.fac = c.fac, in.roof = c.roof;
    s.build(in);
    const wsMesh* g = s.mesh("bld3_cityG");
    if (!c.cityHouse) {
      // A city building: its upper kind on another sheet.
      EXPECT_TRUE(s.has("bld3_cityA") || s.has("bld3_cityB") || s.has("bld3_cityC"));
      continue;
    }
    ASSERT_TRUE(g);
    const auto b = boundsOf(*g);
    EXPECT_NEAR(b.y0, 99.6, 1e-4);
    EXPECT_NEAR(b.y1, c.hip ? 106.1 + 0.58 * 4.4 : 100 + 0.5 + 2.8 * double(c.levels), 1e-3);
    EXPECT_EQ(s.has("bld3_flat"), !c.hip);
    // Walls on kind 12 or 13 (brick always 13); the hip roof on kind 15.
    int64_t kinds[16] = {};
    for (auto& uv : g->UV) {
      const int64_t band = std::clamp<int64_t>(int64_t(uv[1] * 4096 / 512), 0, 7);
      kinds[8 + band]++;
    }
    EXPECT_EQ(kinds[15] > 0, c.hip);
    if (c.fac == "brick") EXPECT_EQ(kinds[12], 0);
    EXPECT_GT(kinds[12] + kinds[13], 0);
  }
}
TEST(CityHouse, LitWindowsOnTheWallsNoNeighbourHides) {
  // A row of two-storey city houses, 6 × 10 m: over the row some storeys of the front and
  // back walls light one of their painted windows (1.55 to 2.45 m into each 4 m bay, here
  // drawn 3 m wide, 0.8 to 2.15 m up each 2.8 m storey from 0.5 m over the floor line),
  // the side walls the neighbours hide never; the player's home glows at every window of
  // its open walls.
  Site s(4);
  size_t lit = 0;
  for (int64_t k = 0; k < 24; k++) {
    auto in = bldIn(rectAt(20 + 6 * double(k), 20, 6, 10), 2, "house");
    in.lo = 100, in.base = 99.6, in.top = 106, in.city = true, in.bi = k;
    in.covers = {-INFINITY, 106.1, -INFINITY, 106.1};  // front and back open, the sides against the neighbours
    const size_t before = s.verts("windowsLit");
    s.build(in);
    const wsMesh* m = s.mesh("windowsLit");
    if (!m) continue;
    for (size_t v = before; v < m->P.size(); v++) {
      const auto& p = m->P[v];
      const double x = p[0] - (20 + 6 * double(k)), z = p[2], y = p[1] - 100.5;
      ASSERT_TRUE(std::fabs(z - 20 + 0.03) < 1e-3 || std::fabs(z - 30 - 0.03) < 1e-3) << "a pane off the front and back";
      const double along = std::fabs(z - 20 + 0.03) < 1e-3 ? x : 6 - x, bay = 3;  // two 4 m bays fit a 6 m wall as 3 m
      const double inBay = std::fmod(along, bay) / (bay / 4), inStorey = std::fmod(y, 2.8);
      EXPECT_GE(inBay, 1.55 - 0.05);
      EXPECT_LE(inBay, 2.45 + 0.05);
      EXPECT_GE(inStorey, 0.8);
      EXPECT_LE(inStorey, 2.15);
      EXPECT_LT(y, 5.6);
    }
    lit = m->P.size() / 4;
  }
  EXPECT_GT(lit, 3u);
  EXPECT_FALSE(s.has("homeLit"));
  Site home(4);
  auto in = bldIn(rectAt(20, 20, 6, 10), 2, "house");
  in.lo = 100, in.base = 99.6, in.top = 106, in.city = true, in.home = true;
  in.covers = {-INFINITY, 106.1, -INFINITY, 106.1};
  home.build(in);
  ASSERT_TRUE(home.has("homeLit"));
  EXPECT_EQ(home.verts("homeLit"), 4u * 2 * 2 * 2);  // two windows a storey on each of the two open walls
}

}  // namespace
}  // namespace ov::tile
