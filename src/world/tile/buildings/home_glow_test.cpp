// The home building of a tile and its glow quads.
#include <gtest/gtest.h>

#include "world/tile/buildings/building_test_util.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {
namespace {
using namespace testutil;

// The lookup returns the building whose footprint holds the point, else the one whose corner
// average is nearest within 20 m. Point (64.9, 5) is 19.9 m from the centre (45, 5) and finds
// building 2, while (70, 5) is 25 m away and gives -1.
TEST(W3HomeGlow, TheHomeBuilding) {
  wtTileIn t;
  auto bld = [](std::vector<std::array<double, 2>> pts) {
    wtBldIn b;
    for (const auto& p : pts) b.Pts.push_back({p[0], p[1]});
    return b;
  };
  // The first record has two points, so it can never be the home, but it still takes index 0. The
  // expected answers are therefore 1 and 2.
  t.Bld = {bld({{0, 0}, {1, 1}}), bld({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), bld({{40, 0}, {50, 0}, {50, 10}, {40, 10}})};
  struct Case {
    std::vector<double> at;
    double mpu;
    // The index is into Bld, with -1 for no home. At 2 m per unit building 2 spans x 80 to 100, so
    // (81, 10) lies inside it.
    int64_t bi;
  } cases[] = {{{}, 1, -1},        {{5, 5}, 1, 1},    {{10, 10}, 2, 1},  {{44, 12}, 1, 2},
               {{70, 5}, 1, -1},   {{64.9, 5}, 1, 2}, {{5, 5, 5}, 1, -1}, {{81, 10}, 2, 2}};
  for (const auto& c : cases) {
    t.HomeAt = c.at;
    EXPECT_EQ(wu3HomeBI(t, c.mpu), c.bi) << (c.at.empty() ? -1 : c.at[0]);
  }
}

TEST(W3HomeGlow, PanesAndTheFirstPorch) {
  Site s;
  const w3F f{};
  s.ctx.homePane(f, 0, 1, 10, 11, 0.03);
  s.ctx.homePorch(f, 1, 11, {1, 11, -0.45});
  EXPECT_FALSE(s.has("homeLit"));  // not the home
  EXPECT_FALSE(s.extras.home.has);
  s.ctx.home = true;
  s.ctx.homePane(f, 0, 1, 10, 11, 0.03);
  ASSERT_EQ(s.verts("homeLit"), 4u);
  EXPECT_FLOAT_EQ(s.mesh("homeLit")->UV[0][0], 2.09375f);
  s.ctx.homePorch(f, 1, 11, {1, 11, -0.45});
  // The second porch call changes nothing, because the first one has set home.has.
  s.ctx.homePorch(f, 5, 11, {5, 11, -0.45});
  EXPECT_TRUE(s.extras.home.has);
  EXPECT_EQ(s.extras.home.porch[0], 1);
  EXPECT_EQ(s.verts("homeLit"), 8u);
  const Bounds r = boundsOf(*s.mesh("homeLit"), 4);
  EXPECT_NEAR(r.x1 - r.x0, 0.14, 1e-6);
  EXPECT_NEAR(r.y1 - r.y0, 0.26, 1e-6);
  EXPECT_NEAR(r.z0, -0.175, 1e-6);
  // Past 60 000 vertices no more panes, but still the porch lamp of another tile.
  for (int i = 0; i < 15001; i++) s.ctx.homePane(f, 0, 1, 10, 11, 0.03);
  // Panes stop once the mesh holds more than 60 000 vertices. From 8 vertices the loop therefore
  // ends at 60 004, and its last two calls add nothing.
  const size_t full = s.verts("homeLit");
  s.ctx.homePane(f, 0, 1, 10, 11, 0.03);
  EXPECT_EQ(s.verts("homeLit"), full);
  // The porch quad is limited by this flag alone and not by the vertex count, so clearing it lets
  // one more quad in.
  s.extras.home.has = false;
  s.ctx.homePorch(f, 1, 11, {1, 11, -0.45});
  EXPECT_EQ(s.verts("homeLit"), full + 4);
  // A site without extras has nowhere to record the porch, so even the home gets no lamp quad
  // there.
  Site none(0, false);
  none.ctx.home = true;
  none.ctx.homePorch(f, 1, 11, {1, 11, -0.45});
  EXPECT_FALSE(none.has("homeLit"));
}

}  // namespace
}  // namespace ov::tile
