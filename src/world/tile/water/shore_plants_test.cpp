// Beaches, wetland reeds and shore reeds: cell sizes, patch kinds, wetland kinds and the
// water side of a traced lake.
#include <gtest/gtest.h>

#include <string>

#include "world/tile/kit/mesh_inspect.h"
#include "world/tile/water/life.h"
#include "world/tile/water/stages.h"
#include "world/tile/water/water_test_util.h"
namespace ov::tile {
namespace {

using plantRun = testutil::lifeOut;
// A dry 256 m tile at 101.
struct dryTile {
  wtTileIn t = testutil::waterTile();
  // 129 nodes 2 m apart span 256 m, which must agree with N and Units below.
  wtGround g = testutil::flatGrid(101, 129, 2);
  dryTile() {
    t.N = 129, t.Units = 256;
    t.WX = wa3In{};
  }
};
wa3Area areaOf(std::string k, wtPts p) {
  wa3Area a;
  a.K = std::move(k), a.P = std::move(p);
  return a;
}

TEST(WaterBeaches, CellSizeFollowsTheClippedArea) {
  // At z1 200 the box holds exactly 9000 cells of 2 m and keeps them. At 201 the cells become 4 m,
  // and 45 rows have their centre inside. At 400 the tile edge clips the depth to 236 m, or 59
  // rows. The two-point second area must not count as a beach.
  for (auto [z1, cells] : {std::pair{200.0, 9000}, {201.0, 50 * 45}, {400.0, 50 * 59}}) {
    dryTile d;
    d.t.WX->Beach = {areaOf("sand", testutil::rectPts(20, 20, 220, z1)), areaOf("sand", {{0, 0}, {9, 9}})};
    plantRun r;
    r.run(d.t, d.g, nullptr);
    EXPECT_EQ(r.stat("beachCells"), cells) << z1;
    EXPECT_EQ(r.stat("beaches"), 1);
    EXPECT_EQ(r.stat("beachSpots"), 40);  // without water every cell may hold one, up to the cap
  }
}

TEST(WaterBeaches, OnlyGravelGetsShingle) {
  // The kind is matched exactly, so "Gravel" with a capital falls back to the sand patch. The
  // first vertex's u tells the patches apart.
  for (auto [kind, u] : {std::pair{"gravel", 0.25390625f}, {"Gravel", 0.00390625f}, {"sand", 0.00390625f}}) {
    dryTile d;
    d.t.WX->Beach = {areaOf(kind, testutil::rectPts(20, 20, 40, 40))};
    plantRun r;
    r.run(d.t, d.g, nullptr);
    const wl2Node* pads = testutil::nodeNamed(r.out, "wa3Pads");
    ASSERT_TRUE(pads) << kind;
    EXPECT_EQ(pads->mesh->UV[0][0], u) << kind;
    EXPECT_EQ(pads->mesh->Idx.size(), 100u * 4 * 6);  // 10 × 10 cells of 2 × 2 quads
  }
}

TEST(WaterBeaches, SpotsFaceTheWaterAndStayBackFromIt) {
  testutil::rampTile rt;
  rt.t.WX->Beach = {areaOf("sand", testutil::rectPts(0, 0, 128, 128))};
  auto w = rt.prep();
  plantRun r;
  r.run(rt.t, rt.g, w.get());
  int spots = 0;
  for (const auto& l : r.out.xmlMore) {
    if (l.rfind("  <beachSpot ", 0) != 0) continue;
    ++spots;
    // 1.571 is a quarter turn from +z, that is, facing +x, where the water lies.
    EXPECT_NE(l.find("yaw=\"1.571\""), std::string::npos) << l;
    const double x = std::stod(l.substr(l.find(" x=\"") + 4));
    // Spots need more than 3 m to the water, which puts their centres short of 61 with the shore
    // at x 64.
    EXPECT_LT(x, 61) << l;
  }
  EXPECT_GT(spots, 0);
  EXPECT_LE(spots, 40);
}

TEST(WaterShoreReeds, BothTracingsPutReedsOnTheWaterSide) {
  for (bool reverse : {false, true}) {
    testutil::rampTile rt;
    // Reversing the points flips the sign of the outline's area sum, so the two runs use opposite
    // branches for the inward normal.
    if (reverse) std::reverse(rt.t.WaterL[0].Pts.begin(), rt.t.WaterL[0].Pts.end());
    auto w = rt.prep();
    plantRun r;
    r.run(rt.t, rt.g, w.get());
    EXPECT_GT(r.stat("shoreReeds"), 0) << reverse;
    const wl2Node* reeds = testutil::nodeNamed(r.out, "wa3Reeds");
    ASSERT_TRUE(reeds);
    for (const auto& p : reeds->mesh->P) EXPECT_GT(p[0], 64.0f) << reverse;
  }
  // The river is turned away by its kind, the lake by being a line.
  for (auto [kind, line] : {std::pair{"river", 0}, {"lake", 1}}) {
    testutil::rampTile rt;
    rt.t.WaterL[0].K = kind, rt.t.WaterL[0].Line = line;
    if (line) rt.t.WaterL[0].W = 20, rt.t.WaterL[0].Y = {100, 100, 100, 100};
    auto w = rt.prep();
    plantRun r;
    r.run(rt.t, rt.g, w.get());
    EXPECT_LE(r.stat("shoreReeds"), 0) << kind;
  }
}

TEST(WaterWetlands, KindsChooseReedsAndTrees) {
  struct Case {
    const char* kind;
    bool reeds, trees;
  };
  // The four kinds cover both layers: saltern has spacing 0 for reeds and trees, mangrove only for
  // reeds, and marsh and bog only for trees.
  for (auto [kind, some, trees] : {Case{"marsh", true, false}, Case{"saltern", false, false},
                                   Case{"mangrove", false, true}, Case{"bog", true, false}}) {
    testutil::rampTile rt;
    rt.t.WaterL.clear();
    rt.t.WX->Wet = {areaOf(kind, testutil::rectPts(10, 10, 60, 110))};
    // 17 × 17 level points 8 m apart cover 0 to 128 m at a constant 101.
    for (int i = 0; i <= 16; ++i)
      for (int j = 0; j <= 16; ++j) rt.t.WX->WetLv.push_back({8.0 * i, 8.0 * j, 101});
    auto w = rt.prep();
    ASSERT_TRUE(w);
    plantRun r;
    r.run(rt.t, rt.g, w.get());
    EXPECT_EQ(r.stat("reedClumps") > 0, some) << kind;
    EXPECT_EQ(r.stat("wetTrees") > 0, trees) << kind;
  }
}

}  // namespace
}  // namespace ov::tile
