/*
 * Tests the land build context on a flat 100 m tile whose raster starts out free of obstacles.
 * Each case marks a single pixel or adds one strip of paving, then asks whether a footprint still
 * fits. The mesh test records the names passed to the mesh maker, which shows both the order of
 * creation and that no mesh is requested twice.
 */
#include "world/tile/land/landuse/build_context.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "world/tile/kit/ground.h"
#include "world/tile/ground/paved.h"
#include "world/tile/ground/raster.h"
#include "world/tile/kit/mesh.h"
#include "world/tile/kit/tile_input.h"

namespace ov::tile {
namespace {

struct LandCtxWorld {
  wtTileIn t;
  wtGround g;
  wg3Ground w = wg3Ground::make(100, 100);  // one pixel per metre, roads 9 m away
  std::vector<std::string> made;
  LandCtxWorld() {
    t.Units = 50;  // 2 m a unit: 100 m across
    g.n = 2, g.cell = 100, g.h = {5, 5, 5, 5};
  }
  // The context refers to this world's tile, ground and raster, and its mesh maker captures this,
  // so the world must outlive what is returned.
  lx3Build ctx(bool raster = true) {
    return lx3Build(t, 2, g, raster ? &w : nullptr, [this](const std::string& name) {
      made.push_back(name);
      return std::make_shared<wsMesh>(name, int64_t(made.size()));
    });
  }
};

TEST(LandBuildContext, MeshesAreMadeOnFirstUse) {
  LandCtxWorld world;
  lx3Build b = world.ctx();
  EXPECT_DOUBLE_EQ(b.size, 100);
  EXPECT_EQ(&b.farm(), &b.farm());
  EXPECT_TRUE(b.farm().Solid);
  EXPECT_FALSE(b.decoM().Solid);
  b.plantM(), b.signM(), b.decoM();
  // Deco comes before plants because the Solid check above already made it; the second decoM call
  // adds no name.
  EXPECT_EQ(world.made, (std::vector<std::string>{"lx3Farm", "lx3Deco", "lx3Plants", "lx3Sign"}));
}

TEST(LandBuildContext, FootprintClearTable) {
  // A 10 × 6 footprint at (50, 50): corners, edge midpoints and the mean point are probed.
  const std::vector<w3V2> box{{45, 47}, {55, 47}, {55, 53}, {45, 53}};
  struct Case {
    std::string name;
    void (*spoil)(wg3Ground&);
    bool clear;
  };
  const std::vector<Case> cases = {
      {"free ground", [](wg3Ground&) {}, true},
      {"water under an edge midpoint", [](wg3Ground& w) { w.mask[w.at(50, 47)] |= 2; }, false},
      {"other mask bits do not block", [](wg3Ground& w) { w.mask[w.at(50, 47)] |= 1 | 4; }, true},
      {"road within the gap under the mean point", [](wg3Ground& w) { w.rd[w.at(50, 50)] = 0.75f; }, false},
      {"road just past the gap", [](wg3Ground& w) { w.rd[w.at(50, 50)] = 0.81f; }, true},
      {"paving within the gap", [](wg3Ground& w) {
         // The paving starts at x = 55.5, outside the box but 0.5 m from its right side, within
         // the 0.8 m gap.
         w.pv = std::make_shared<wg3Paved>();
         w.pv->add({{55.5, 40}, {55.5, 60}, {58, 50}, {55.5, 40}, {58, 60}});
       }, false},
  };
  for (const auto& c : cases) {
    // A new world per case keeps one case's obstacle out of the next.
    LandCtxWorld world;
    c.spoil(world.w);
    EXPECT_EQ(world.ctx().clear(box, 0.8), c.clear) << c.name;
  }
  LandCtxWorld world;
  const std::vector<w3V2> overEdge{{95, 50}, {101, 50}, {101, 55}, {95, 55}};
  EXPECT_FALSE(world.ctx().clear(overEdge, 0.8)) << "corner outside the tile";
  EXPECT_TRUE(world.ctx(false).clear(overEdge, 0.8)) << "no raster accepts every footprint";
  world.w.mask[world.w.at(60, 30)] |= 2;
  // The ring's first point is (60, 30), the water pixel. With a radius of 9 it is (59, 30), one
  // pixel short of it.
  EXPECT_FALSE(world.ctx().circleClear(50, 30, 10, 0.8));
  EXPECT_TRUE(world.ctx().circleClear(50, 30, 9, 0.8));
}

TEST(LandBuildContext, CornersAndFloor) {
  LandCtxWorld world;
  lx3Build b = world.ctx();
  const auto c = b.rectPts(10, 20, 0, 4, 2);
  // At angle 0 the half length 4 runs along x and the half width 2 along z: 10 - 4 = 6 and 20 - 2
  // = 18.
  EXPECT_EQ(c[0], (w3V2{6, 18}));
  EXPECT_EQ(c[2], (w3V2{14, 22}));
  EXPECT_DOUBLE_EQ(b.baseY({c.begin(), c.end()}), 4.85);
}

}  // namespace
}  // namespace ov::tile
