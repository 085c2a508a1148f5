// The water model: bodies read from the input, the probe, the shaping rules, the point
// queries, sea bodies and islands, beach grades and wet bodies.
#include <gtest/gtest.h>

#include <cmath>

#include "base/error.h"
#include "world/tile/kit/ground.h"
#include "world/tile/water/model.h"
#include "world/tile/water/stages.h"
#include "world/tile/water/water_test_util.h"
namespace ov::tile {
namespace {

using testutil::flatGrid;
using testutil::waterTile;
// The tests put small hand-made entries on a flat grid, run the prep and compare bodies, probes
// and the reshaped heights with worked values. The sea, beach and wetland tests mostly call their
// piece directly or fill the structs by hand. The default grid has 33 nodes a side, 2 m apart, so
// node (j, k) lies at z = 2j, x = 2k. Since the prep changes the grid it is given, a test that
// runs it twice on the same ground needs a fresh grid in between.
wl3WaterIn line(double w, std::vector<double> y, wtPts p = {{-10, 32}, {74, 32}}) {
  wl3WaterIn e;
  e.K = "river", e.Line = 1, e.W = w, e.Pts = std::move(p), e.Y = std::move(y);
  return e;
}
wl3WaterIn area(const std::string& k, wtPts p, double y) {
  wl3WaterIn e;
  e.K = k, e.Pts = std::move(p), e.Y = {y};
  return e;
}

TEST(WaterModel, NoModelBelowDetailThreeOrAtVOne) {
  // Each pair breaks one of the two conditions: the first has too little detail, the second too
  // low a V.
  for (auto [v, detail] : {std::pair{2, 2}, std::pair{1, 3}}) {
    wtTileIn t = waterTile();
    t.V = v, t.Detail = detail;
    t.WaterL = {area("lake", testutil::rectPts(0, 0, 64, 64), 100)};
    wtGround g = flatGrid(101);
    auto w = wl3WaterPrep(t, g, 1.0);
    EXPECT_FALSE(w);
    EXPECT_EQ(wl3At(w.get(), 10, 10), (std::pair<bool, double>{false, 0.0}));
  }
}

TEST(WaterModel, LinesTakeHalfWidthsSlopesAndDepthCaps) {
  struct Case {
    double w, hw, slope, cap;
  };
  // Width 0 falls back to 0.6 of the 2 m cell, 1.2. The caps follow 0.8 + 0.04 w within 1.2 and 4:
  // width 4 gives 0.96 and is lifted to 1.2, width 200 gives 8.8 and is cut to 4.
  const Case cases[] = {{4, 2, 0.6, 1.2}, {3, 1.5, 0.6, 1.2}, {1, 0.9, 0.6, 1.2}, {10, 5, 0, 1.2},
                        {0, 1.2, 0, 1.2}, {5, 2.5, 0.6, 1.2}, {50, 25, 0, 2.8}, {80, 40, 0, 4}, {200, 100, 0, 4}};
  for (const auto& c : cases) {
    wtTileIn t = waterTile();
    t.WaterL = {line(c.w, {100, 100})};
    wtGround g = flatGrid(101);
    auto w = wl3WaterPrep(t, g, 1.0);
    ASSERT_EQ(w->bodies.size(), 1u);
    EXPECT_DOUBLE_EQ(w->bodies[0].hw, c.hw) << c.w;
    EXPECT_DOUBLE_EQ(w->bodies[0].slope, c.slope) << c.w;
    EXPECT_DOUBLE_EQ(w->probe(20, 32).depthCap, c.cap) << c.w;
  }
}

TEST(WaterModel, MalformedEntriesAreSkipped) {
  wtTileIn t = waterTile();
  t.WaterL = {line(4, {100, 100}, {{0, 0}, {10, 0}, {20, 0}}),      // two heights for three points
              line(4, {100}, {{0, 0}}),                            // one point
              area("lake", {{0, 0}, {10, 0}}, 100),                // an area of two points
              area("lake", testutil::rectPts(0, 0, 10, 10), 100)};
  // The helper always fills in a height, so it is removed afterwards.
  t.WaterL[3].Y.clear();                                           // no height
  wtGround g = flatGrid(101);
  auto w = wl3WaterPrep(t, g, 1.0);
  EXPECT_TRUE(w->bodies.empty());
  // With no body left the prep returns before it sizes the node arrays, and at has to cope with
  // that.
  EXPECT_TRUE(w->in.empty());
  EXPECT_EQ(w->at(5, 5), (std::pair<bool, double>{false, 0.0}));
}

TEST(WaterModel, HugeEntriesAreSkippedAndHugeTilesFail) {
  wtTileIn t = waterTile();
  wtPts big;
  // The inclusive bound makes one point more than an entry may have.
  for (size_t i = 0; i <= kMaxWaterEntryPoints; ++i) big.push_back({double(i % 64), double(i % 7)});
  t.WaterL = {area("lake", big, 100)};
  wtGround g = flatGrid(101);
  EXPECT_TRUE(wl3WaterPrep(t, g, 1.0)->bodies.empty());
  big.resize(kMaxWaterEntryPoints);
  // Each entry is now exactly at its own limit and is kept, but 11 x 100000 points exceed the
  // million allowed for the tile. The count comes before any probing, so the odd outline is never
  // measured.
  t.WaterL.assign(11, area("lake", big, 100));
  try {
    wl3WaterPrep(t, g, 1.0);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "tile too large");
  }
}

TEST(WaterModel, ShapingCarvesBedsAndRaisesBanks) {
  wtTileIn t = waterTile();
  t.WaterL = {area("lake", testutil::rectPts(31, 30, 90, 90), 100)};
  wtGround g = flatGrid(101);
  auto w = wl3WaterPrep(t, g, 1.0);
  struct Case {
    double h, sd, want;
  };
  // Level 100, cap 3.5, slope 0.3, cell 2. At -20 the slope would give 6 m, so the cap leaves
  // 96.5. At 0 the bank rises by the minimum 0.05; at 3 the point is past one cell and stays. A
  // bed already at 95 is not filled up.
  const Case cases[] = {{101, -1, 99.7}, {101, -20, 96.5}, {101, 0, 101}, {99, 0, 100.05},
                        {99, 1, 100.3},  {99, 3, 99},      {95, -1, 95}};
  for (const auto& c : cases) EXPECT_NEAR(w->shapedK(c.h, c.sd, 100, 3.5, 0.3), c.want, 1e-9) << c.h << " " << c.sd;
}

TEST(WaterModel, AtAnswersForTheNearestNode) {
  wtTileIn t = waterTile();
  t.WaterL = {area("lake", testutil::rectPts(-20, -20, 90, 90), 100)};
  wtGround g = flatGrid(99);
  auto w = wl3WaterPrep(t, g, 1.0);
  EXPECT_EQ(w->at(1.5 * 2, 10), (std::pair<bool, double>{true, 100.0}));
  // -0.4 of a cell rounds to node 0 and is answered, although the point lies just outside the
  // tile; -0.6 rounds to node -1 and is not.
  EXPECT_EQ(w->at(-0.4 * 2, 10), (std::pair<bool, double>{true, 100.0}));
  EXPECT_EQ(w->at(-0.6 * 2, 10), (std::pair<bool, double>{false, 0.0}));
  // 65.1 / 2 = 32.55 rounds to node 33, one past the last.
  EXPECT_EQ(w->at(65.1, 10), (std::pair<bool, double>{false, 0.0}));
  EXPECT_EQ(w->at(NAN, 10), (std::pair<bool, double>{false, 0.0}));
}

TEST(WaterModel, RiverAreasTakeTheNearestLinesHeight) {
  wtTileIn t = waterTile();
  wtGround g = flatGrid(101, 65, 2);
  // The probe point is 5 m inside the area but 28 m from the line's edge, so the area decides the
  // distance. The level comes from the middle of the line's first segment, halfway between 100 and
  // 90.
  t.WaterL = {line(4, {100, 90, 80}, {{0, 70}, {128, 70}, {128, 0}}), area("river", testutil::rectPts(0, 0, 128, 45), 50)};
  auto w = wl3WaterPrep(t, g, 1.0);
  const wl3Probe p = w->probe(64, 40);
  EXPECT_DOUBLE_EQ(p.lvl, 95) << "the line's height 30 m away";
  t.WaterL = {area("river", testutil::rectPts(0, 0, 128, 45), 50)};
  // The first prep has carved this grid, so the second run starts on fresh ground.
  g = flatGrid(101, 65, 2);
  w = wl3WaterPrep(t, g, 1.0);
  EXPECT_DOUBLE_EQ(w->probe(64, 40).lvl, 50) << "no line: the area's own height";
  // One metre outside is still within reach, but no line is near and no outline holds the point,
  // so the level stays NaN.
  EXPECT_TRUE(std::isnan(w->probe(64, 46).lvl)) << "just outside the area";
}

TEST(WaterModel, TiesKeepTheEarlierBody) {
  wtTileIn t = waterTile();
  // The same outline twice gives equal distances, and only the order in the list can decide.
  t.WaterL = {area("lake", testutil::rectPts(10, 10, 20, 20), 100), area("pond", testutil::rectPts(10, 10, 20, 20), 90)};
  wtGround g = flatGrid(101);
  auto w = wl3WaterPrep(t, g, 1.0);
  EXPECT_DOUBLE_EQ(w->probe(15, 15).lvl, 100);
  EXPECT_EQ(w->lastKind, "lake");
}

TEST(WaterModel, RoadsProtectTheGroundButBridgesDoNot) {
  wtTileIn t = waterTile();
  t.WaterL = {area("lake", testutil::rectPts(-10, -10, 74, 74), 100)};
  wtRoadIn r;
  r.Width = 6, r.Pts = {{0, 32}, {64, 32}}, r.Y = {101, 101};
  wtRoadIn b = r;
  b.Bridge = 1, b.Pts = {{0, 10}, {64, 10}};
  t.Roads = {r, b};
  wtGround g = flatGrid(101);
  auto w = wl3WaterPrep(t, g, 1.0);
  // The ground starts at 101 and the lake stands at 100, so any node not kept by a road drops
  // below 101.
  EXPECT_EQ(g.h[16 * 33 + 16], 101);
  EXPECT_EQ(g.h[18 * 33 + 16], 101) << "4 m off: within width / 2 + 2";
  EXPECT_LT(g.h[19 * 33 + 16], 101) << "6 m off";
  EXPECT_LT(g.h[5 * 33 + 16], 101) << "under the bridge road";
  // The half width is 6 / 2 + 2 = 5 and the comparison is strict: 4.9 m off is on the road, 5 m
  // off is not.
  EXPECT_TRUE(w->onRoad(10, 36.9));
  EXPECT_FALSE(w->onRoad(10, 37));
}

TEST(WaterSea, SeaBodiesAndIslands) {
  wtTileIn t = waterTile();
  t.HMin = 10;
  wl3WaterIn s = area("lake", testutil::rectPts(0, 0, 64, 64), 12.5);
  // Only the first height counts: 12.5 less the HMin of 10 gives 2.5. The body is called sea
  // although the entry says lake.
  s.Y = {12.5, 40};
  wl3WaterIn two = area("sea", {{0, 0}, {1, 1}}, 12.5);
  wl3WaterIn noY = area("sea", testutil::rectPts(0, 0, 5, 5), 0);
  noY.Y.clear();
  t.Sea = {two, noY, s};
  t.Isl = {testutil::rectPts(20, 20, 44, 44), {{0, 0}, {1, 1}}};
  auto [bodies, isl] = wl3SeaBodies(t, 1.0);
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(bodies[0].kind, "sea");
  EXPECT_EQ(bodies[0].y, std::vector<double>{2.5});
  EXPECT_EQ(bodies[0].maxX, 64);
  ASSERT_EQ(isl.size(), 1u);
  // Negative inside the island: x = 23 is 3 m from the edge at x = 20, and x = 49 is 5 m beyond
  // the edge at 44.
  EXPECT_DOUBLE_EQ(wl3IslandSD(isl, {23, 30}), -3);
  EXPECT_DOUBLE_EQ(wl3IslandSD(isl, {49, 30}), 5);
  EXPECT_TRUE(std::isinf(wl3IslandSD({}, {0, 0})));
}

TEST(WaterSea, IslandsMakeLandAndFollowTheirShore) {
  wtTileIn t = waterTile();
  t.WaterL = {area("lake", testutil::rectPts(-30, -30, 94, 94), 100)};
  t.Isl = {testutil::rectPts(20, 20, 44, 44)};
  wtGround g = flatGrid(99);
  auto w = wl3WaterPrep(t, g, 1.0);
  EXPECT_FALSE(w->at(32, 32).first);
  // The lake's own shore is 48 m away, but the island's is 2 m away, and the nearer one sets the
  // distance.
  EXPECT_DOUBLE_EQ(w->probe(18, 32).sd, -2);
}

TEST(WaterBeach, GradesAndHeights) {
  wtTileIn t = waterTile();
  t.WX = wa3In{};
  wa3Area sand, shingle, two;
  sand.K = "sand", sand.P = testutil::rectPts(0, 0, 30, 30);
  shingle.K = "shingle", shingle.P = testutil::rectPts(0, 0, 30, 30);
  two.P = {{0, 0}, {1, 1}};
  t.WX->Beach = {two, sand};
  auto grades = wa3Grades(t, 1.0);
  ASSERT_EQ(grades.size(), 1u);
  EXPECT_DOUBLE_EQ(grades[0].k, 1.0 / 12);
  wl3Water w;
  struct Case {
    const wa3Area* beach;
    double h, sd;
    wtPt p;
    double want;
  };
  // The land cases cap the height at 0.15 plus the grade times the distance. Lower ground stays,
  // and 4 m outside the outline the cap is 1.4 higher. Under water a bed of -5 is lifted to -1.4
  // inside, to -3.2 at 37.5 m outside, and not at all at 50 m.
  const Case cases[] = {
      {&sand, 3, 10, {10, 10}, 0.15 + 10.0 / 12},        {&shingle, 3, 10, {10, 10}, 0.15 + 10.0 / 7},
      {&sand, 0.5, 10, {10, 10}, 0.5},                   {&sand, 3, 10, {34, 10}, 0.15 + 10.0 / 12 + 1.4},
      {&sand, 3, 10, {39, 10}, 3},                       {&sand, -5, -20, {10, 10}, -1.4},
      {&sand, -5, -20, {67.5, 10}, -3.2},                {&sand, -5, -20, {80, 10}, -5},
      {&sand, -1, -20, {10, 10}, -1},
  };
  for (const auto& c : cases) {
    t.WX->Beach = {*c.beach};
    w.beach = wa3Grades(t, 1.0);
    // No probe runs here, so the kind that beachH reads is set by hand.
    w.lastKind = "lake";
    EXPECT_NEAR(w.beachH(c.h, c.sd, 0, c.p), c.want, 1e-9) << c.beach->K << " " << c.h << " " << c.p[0];
  }
  w.lastKind = "wetland";
  EXPECT_EQ(w.beachH(3, 10, 0, {10, 10}), 3) << "wetlands keep their banks";
  w.beach.clear();
  w.lastKind = "lake";
  EXPECT_EQ(w.beachH(3, 10, 0, {10, 10}), 3);
  t.WX.reset();
  EXPECT_TRUE(wa3Grades(t, 1.0).empty());
}

TEST(WaterWet, NoiseOpennessAndLevels) {
  EXPECT_NEAR(wa3VNoise(0, 0, 0), 1754.0 / 65535, 1e-12);
  EXPECT_NEAR(wa3VNoise(1301, 0, 0), 0.661357, 1e-6);
  EXPECT_NEAR(wa3VNoise(1301, 0.5, 0.5), 0.479824, 1e-6);
  EXPECT_NEAR(wa3VNoise(1302, 0, 0), 0.283925, 1e-6);
  wa3Wet w;
  EXPECT_NEAR(w.open(0, 0), 0.529255, 1e-6);
  auto lv = std::make_shared<std::map<std::pair<int64_t, int64_t>, double>>();
  (*lv)[{0, 0}] = 100;
  // Only one lattice point exists. Halfway to the next it has weight 0.5 and the answer is 100,
  // not 50, so the sum is divided by the weight present; a weight of 0.2 is too little for a
  // level.
  w.lv = lv, w.step = 4;
  EXPECT_DOUBLE_EQ(w.level(2, 0), 100) << "weight 0.5";
  EXPECT_TRUE(std::isnan(w.level(3.2, 0))) << "weight 0.2";
}

TEST(WaterWet, BodiesFromTheInput) {
  wtTileIn t = waterTile();
  t.WX = wa3In{};
  wa3Area swamp, bog, flat2, tidal;
  swamp.K = "swamp", swamp.P = testutil::rectPts(0, 0, 64, 64);
  bog.K = "Bog", bog.P = testutil::rectPts(0, 0, 64, 64);
  flat2.K = "swamp", flat2.P = {{0, 0}, {1, 1}};
  tidal.K = "tidalflat", tidal.P = testutil::rectPts(0, 0, 64, 64);
  t.WX->Wet = {swamp, bog, flat2, tidal};
  wtGround g = flatGrid(100);
  EXPECT_TRUE(wa3WetBodies(t, g, g.h, 1.0).empty()) << "no lattice";
  t.WX->WetLv = {{8, 8, 101}, {9, 9, 100}};  // both round to lattice point (2, 2)
  auto b = wa3WetBodies(t, g, g.h, 1.0);
  // The two-point area is dropped, the other three remain.
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(b[0].kind, "wetland");
  EXPECT_DOUBLE_EQ(b[0].wet->thr, 0.5);
  EXPECT_DOUBLE_EQ(b[1].wet->thr, 0.58) << "kinds compare exactly";
  EXPECT_DOUBLE_EQ(b[0].wet->level(8, 8), 100) << "the later entry wins";
  EXPECT_EQ(b[0].ring.size(), 5u);
  // A tidal flat is never open: 30 x (9 - open) >= 240.
  for (double x = 0; x < 64; x += 3.3) EXPECT_GE(b[2].wet->field(-50, x, 8).first, 240);
}

TEST(WaterWet, FieldFoldsInOpennessAndGround) {
  wa3Wet w;
  w.thr = 0.5;
  auto lv = std::make_shared<std::map<std::pair<int64_t, int64_t>, double>>();
  for (int i = -1; i < 52; ++i)
    for (int j = -1; j < 52; ++j) (*lv)[{i, j}] = 100;
  // Two nodes 200 m apart span the whole search square, and the lattice reaches one step beyond
  // it, so level and ground are constant throughout.
  w.lv = lv, w.step = 4, w.n = 2, w.cell = 200;
  // A point of openness 0.6 within 0.002 on the field.
  double px = -1, pz = -1;
  for (double z = 0; z < 200 && px < 0; z += 0.5)
    for (double x = 0; x < 200 && px < 0; x += 0.5)
      if (std::fabs(w.open(x, z) - 0.6) < 0.002) px = x, pz = z;
  // Stops the test if the search found no point, as px would still be -1.
  ASSERT_GE(px, 0);
  w.g0 = std::make_shared<std::vector<double>>(4, 100.05);
  auto [sd, lvl] = w.field(-10, px, pz);
  // The largest term wins: the outline gives -10, openness about 30 x (0.5 - 0.6) = -3, and the
  // ground -0.42. Raising the ground by 0.15 lifts the result by 0.9 to 0.48, so the same spot
  // turns dry.
  EXPECT_NEAR(sd, -0.42, 1e-9);
  EXPECT_DOUBLE_EQ(lvl, 100);
  w.g0 = std::make_shared<std::vector<double>>(4, 100.2);
  EXPECT_NEAR(w.field(-10, px, pz).first, 0.48, 1e-9);
}

}  // namespace
}  // namespace ov::tile
