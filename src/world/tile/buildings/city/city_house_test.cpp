// City houses: wall height, the hip roof's eaves and ridge, the facade kinds and which
// footprints are small houses.
#include "world/tile/buildings/city/city_house.h"

#include <gtest/gtest.h>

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
}  // namespace
}  // namespace ov::tile
