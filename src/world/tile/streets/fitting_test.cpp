// Fitting a detail-3 input to its roads: the pre-pass, corridor shrinking, building
// fitting, tree clearance, height joins and the ground bent to the roads, and the
// corridor grids against the plain ordered scan.
#include "world/tile/streets/fitting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "world/tile/streets/stages.h"
namespace ov::tile {
namespace {

// Gives every point the same height y, so Y always has as many entries as Pts. The ground test
// breaks that rule on purpose, by dropping one height, to see the road ignored.
wtRoadIn ftRoad(const std::string& kind, wtPts pts, double w, double y = 0) {
  wtRoadIn r;
  r.Kind = kind, r.Pts = std::move(pts), r.Width = w;
  r.Y.assign(r.Pts.size(), y);
  return r;
}

// The base tile passes the gates that the pre-pass and the ground step check: V 2 and detail 3. A
// test that wants a step to do nothing changes one of these.
wtTileIn ftTile() {
  wtTileIn t;
  t.V = 2, t.Detail = 3, t.DetailSet = true, t.Units = 256, t.N = 2;
  return t;
}

wtBldIn ftBld(wtPts pts) {
  wtBldIn b;
  b.Kind = "house", b.Pts = std::move(pts);
  return b;
}

TEST(StreetFitting, PrePassLeavesOtherTilesAndMovesLamps) {
  struct Case {
    const char* what;
    int64_t v, detail;
    double mpu;
    bool bridge;
    wtPt want;
  } cases[] = {
      {"generation 1", 1, 3, 1, false, {50, 0}},
      {"detail 2", 2, 2, 1, false, {50, 0}},
      {"mpu 0", 2, 3, 0, false, {50, 0}},
      {"a bridge pushes nothing", 2, 3, 1, true, {50, 0}},
      // Half width 3 + 0.7 + 0.01, toward (−dz, dx) of the segment.
      {"lamp on the centre line", 2, 3, 1, false, {50, 3.71}},
      {"two units a metre", 2, 3, 0.5, false, {50, 7.42}},
  };
  // The segment runs along +x, so a lamp exactly on the centre line has no side of its own and
  // goes to (−0, 1), that is +z. Points are in units but widths and clearances in metres: at 0.5 m
  // a unit, 3.71 m becomes 7.42 units.
  for (const auto& c : cases) {
    wtTileIn t = ftTile();
    t.V = c.v, t.Detail = c.detail;
    t.Roads = {ftRoad("residential", {{0, 0}, {100, 0}}, 6)};
    t.Roads[0].Bridge = c.bridge;
    t.Lamps = {{50, 0}};
    t.LampK = {3};
    const wtTileIn got = wl3TileFor(t, c.mpu);
    ASSERT_EQ(got.Lamps.size(), 1u) << c.what;
    EXPECT_NEAR(got.Lamps[0][0], c.want[0], 1e-9) << c.what;
    EXPECT_NEAR(got.Lamps[0][1], c.want[1], 1e-9) << c.what;
    // LampK runs parallel to Lamps, so moving a lamp must neither drop nor reorder its code.
    EXPECT_EQ(got.LampK, t.LampK) << c.what;
  }
}

TEST(StreetFitting, TreesSignsPowerParkingAndGreens) {
  wtTileIn t = ftTile();
  // The road edges face each other at z = 3 and z = 7. The tree at z = 5 is 2 m from both, more
  // than the 1.1 m a tree without a height needs, and still goes because it stands in a corner
  // between two roads.
  t.Roads = {ftRoad("residential", {{0, 0}, {100, 0}}, 6), ftRoad("residential", {{0, 10}, {100, 10}}, 6)};
  // A lone tree on the road, one between two building roads (a corner), one too short.
  t.Trees = {{50, -1, 4}, {50, 5}, {7}, {50, 40, 4, 2}};
  wtSignIn s;
  s.U = 20, s.V = -0.5, s.Text = "stop";
  t.Signs = {s};
  t.Power = {{"line", {{30, -1}, {30, 40}}}};
  t.Park = {{"lot", {{70, -2}}}};
  t.Green = {{"park", {{80, -3.2}}, "", "", ""}};
  const wtTileIn got = wl3TileFor(t, 1);
  ASSERT_EQ(got.Trees.size(), 2u);
  // The tree stands at z = −1 and is pushed out on its own side. Its third value, 4, gives a
  // clearance of 1.54, so it ends at −4.55. Its other values stay with it.
  EXPECT_NEAR(got.Trees[0][1], -(3 + 1.54 + 0.01), 1e-9);
  EXPECT_EQ(got.Trees[0][2], 4);
  EXPECT_EQ(got.Trees[1], t.Trees[3]);
  // Each kind of object has its own clearance past the half width of 3 and the 0.01 margin: 0.8
  // for a sign, 0.7 for a power point, 3.3 for parking and 0.4 for a green.
  EXPECT_NEAR(got.Signs[0].V, -3.81, 1e-9);
  EXPECT_EQ(got.Signs[0].Text, "stop");
  EXPECT_NEAR(got.Power[0].Pts[0][1], -3.71, 1e-9);
  // Points move one by one, so a line keeps its far points exactly where they were while a near
  // one is pushed off the road.
  EXPECT_EQ(got.Power[0].Pts[1], (wtPt{30, 40}));
  EXPECT_NEAR(got.Park[0].Pts[0][1], -6.31, 1e-9);
  EXPECT_NEAR(got.Green[0].Pts[0][1], -3.41, 1e-9);
  // The input is never changed.
  EXPECT_EQ(t.Trees.size(), 4u);
}

// The fourth value changes the result: a third value of 4 gives 1.54 alone but 2.0 with a fourth
// of 2. Small, missing and NaN values end at 1.1, the lowest result here, and a fourth value of
// 1e300 counts as if it were not given.
TEST(StreetFitting, TreeClearanceTable) {
  struct Case {
    std::vector<double> tree;
    double want;
  } cases[] = {{{0, 0}, 1.1},          {{0, 0, 8}, 1.1},       {{0, 0, 4}, 1.54},     {{0, 0, 4, 2}, 2.0},
               {{0, 0, 5, 1}, 1.2},    {{0, 0, 2, 3}, 1.1},    {{0, 0, 5, 3}, 2.5},   {{0, 0, NAN, NAN}, 1.1},
               {{0, 0, 4, 1e300}, 1.54}};
  for (const auto& c : cases) EXPECT_NEAR(w3TreeClr(c.tree), c.want, 1e-9) << c.tree.size();
}

TEST(StreetFitting, ShrinkLeavesLampsAndTreesClear) {
  struct Case {
    const char* what;
    const char* kind;
    wtPt lamp;
    double want;
  } cases[] = {
      {"lamp at 4.0 m", "residential", {50, 4.0}, 6.58},
      {"lamp at 3.3 m needs less than the mapped width", "residential", {50, 3.3}, 7.5},
      {"lamp nearer than a quarter of the mapped width", "residential", {50, 1.4}, 7.5},
      {"lamp beyond the end", "residential", {101, 0.5}, 7.5},
      {"change under 0.02 m", "residential", {50, 4.452}, 7.5},
      {"primary roads keep their width", "primary", {50, 4.0}, 7.5},
  };
  for (const auto& c : cases) {
    wtTileIn t = ftTile();
    t.Roads = {ftRoad(c.kind, {{0, 0}, {100, 0}}, 6)};
    t.Roads[0].OneWay = 1;  // one lane: a floor of 3 m
    t.Lamps = {c.lamp};
    // fit carries the widened road and is changed in place, while t supplies the mapped width of 6
    // and the obstacles. Passing them the other way round would lose the lower limit.
    wtTileIn fit = t;
    fit.Roads[0].Width = 7.5;
    w3FitShrink(fit, t, 1);
    EXPECT_NEAR(fit.Roads[0].Width, c.want, 1e-12) << c.what;
  }
  // Pieces of one named street end with one width; no obstacles, no change at all.
  wtTileIn t = ftTile();
  t.Roads = {ftRoad("residential", {{0, 0}, {100, 0}}, 6), ftRoad("residential", {{100, 0}, {200, 0}}, 6)};
  t.Roads[0].Name = t.Roads[1].Name = "Elm Street";
  t.Roads[0].OneWay = t.Roads[1].OneWay = 1;
  wtTileIn fit = t;
  fit.Roads[0].Width = fit.Roads[1].Width = 7.5;
  // The return value counts the roads whose width changed, so a tile without obstacles gives 0.
  EXPECT_EQ(w3FitShrink(fit, t, 1), 0);
  // The lamp goes into t alone, after fit was copied, because obstacles are read from the second
  // argument. It stands beside the second piece only, yet the first piece must shrink too since
  // both share a name.
  t.Lamps = {{150, 4.0}};
  EXPECT_EQ(w3FitShrink(fit, t, 1), 2);
  EXPECT_EQ(fit.Roads[0].Width, 6.58);
  EXPECT_EQ(fit.Roads[1].Width, 6.58);
}

TEST(StreetFitting, BuildingsOffTheRoads) {
  wtTileIn t = ftTile();
  t.Roads = {ftRoad("residential", {{0, 0}, {100, 0}}, 6), ftRoad("service", {{0, 40}, {100, 40}}, 4),
             ftRoad("service", {{50, 60}, {50, 69.5}}, 4), ftRoad("footway", {{0, 90}, {100, 90}}, 4),
             ftRoad("service", {{0, 120}, {100, 120}}, 8)};
  // The two fitting steps take the roads differently: w3FitBuildings asks the grid,
  // w3FitSvcBuildings walks the plain list.
  const auto cs = w3FitRoads(t, 1);
  const w3FitGrid g(cs, 5.5);
  struct Case {
    const char* what;
    wtPts pts;
    bool kept;
    double minZ;  // of the result
  } cases[] = {
      {"corner 1 m into the road edge pushed to 4.51", {{10, 2}, {20, 2}, {20, 12}, {10, 12}}, true, 4.51},
      {"crossed in its middle", {{30, -30}, {34, -30}, {34, 30}, {30, 30}}, false, 0},
      {"clear of every road", {{10, 20}, {20, 20}, {20, 30}, {10, 30}}, true, 20},
      {"zero area", {{10, 1}, {20, 1}, {30, 1}}, false, 0},
      {"footways push nothing", {{10, 89}, {20, 89}, {20, 95}, {10, 95}}, true, 89},
  };
  for (const auto& c : cases) {
    // The first case needs the road's half width of 3 plus 1.5 and the 0.01 margin, hence 4.51. A
    // building that cannot be pushed clear, or that has no area, is removed from the result, so
    // the size has to be checked before got[0] is read.
    auto got = w3FitBuildings({ftBld(c.pts)}, g, 1);
    ASSERT_EQ(got.size(), c.kept ? 1u : 0u) << c.what;
    if (!c.kept) continue;
    double z = 1e9;
    for (auto& p : got[0].Pts) z = std::min(z, p[1]);
    EXPECT_NEAR(z, c.minZ, 1e-9) << c.what;
  }
  struct Svc {
    const char* what;
    wtPts pts;
    double minZ;
  } svc[] = {
      {"off the service road past it", {{10, 41}, {20, 41}, {20, 52}, {10, 52}}, 42.31},
      {"more than 2.6 m inside the band", {{10, 121}, {20, 121}, {20, 130}, {10, 130}}, 121},
      {"the service road leading to it", {{45, 70}, {55, 70}, {55, 80}, {45, 80}}, 70},
      {"the service road running through it", {{45, 35}, {55, 35}, {55, 45}, {45, 45}}, 35},
  };
  // Here the clearance is 0.3: the first building goes to 40 + 2 + 0.3 + 0.01 = 42.31. The second
  // would have to move from 121 to 124.31, more than 2.6 m, so it stays. None of these cases loses
  // its building, unlike in the step above.
  for (const auto& c : svc) {
    auto got = w3FitSvcBuildings({ftBld(c.pts)}, cs, 1);
    ASSERT_EQ(got.size(), 1u);
    double z = 1e9;
    for (auto& p : got[0].Pts) z = std::min(z, p[1]);
    EXPECT_NEAR(z, c.minZ, 1e-9) << c.what;
  }
}

TEST(StreetFitting, JoinsPullLesserRoadsToGreaterOnes) {
  wtTileIn t = ftTile();
  t.Roads = {ftRoad("primary", {{0, 0}, {200, 0}}, 10, 2), ftRoad("residential", {{50, 0}, {50, 20}}, 6, 0),
             ftRoad("residential", {{150, 0}, {150, 20}}, 6, 0), ftRoad("residential", {{100, 30}, {100, 36}}, 6, 0)};
  // Road 2 would meet the primary road just as road 1 does; only its layer differs, so it shows
  // that joins stay within one layer.
  t.Roads[2].Layer = 1;
  w3FitJoins(t, 1);
  const auto& r = t.Roads[1];
  // 20 m: 3 points inserted, every 5 m.
  ASSERT_EQ(r.Pts.size(), 5u);
  EXPECT_EQ(r.Pts[1], (wtPt{50, 5}));
  EXPECT_NEAR(r.Y[0], 2, 1e-12);
  EXPECT_NEAR(r.Y[1], 2, 1e-12);  // within half width + 0.3
  // Past the flat part, which ends at 5 + 0.3 from the centre line, the pull fades over 12 m with
  // a smooth step. At 15 m v is about 0.192, the step gives about 0.096, and 0.096 of the 2 m
  // difference lifts the point by about 0.19. At 20 m the fade is over and the height stays 0.
  const double v = 1 - (15 - 5.3) / 12;
  EXPECT_NEAR(r.Y[3], (3 - 2 * v) * v * v * 2, 1e-12);
  EXPECT_EQ(r.Y[4], 0);
  EXPECT_EQ(t.Roads[2].Pts.size(), 2u);  // another layer
  EXPECT_EQ(t.Roads[3].Pts.size(), 2u);  // out of reach: unchanged, not densified
  EXPECT_EQ(t.Roads[0].Y, (std::vector<double>{2, 2}));

  // Equal rank and width: the longer road pulls the shorter one.
  wtTileIn e = ftTile();
  // The longer road is listed second, so list order cannot be what decides. It also keeps its two
  // points: only the road that is pulled gets extra ones.
  e.Roads = {ftRoad("residential", {{0, 10}, {6, 10}}, 6, 1), ftRoad("residential", {{0, 0}, {0, 30}}, 6, 3)};
  w3FitJoins(e, 1);
  EXPECT_EQ(e.Roads[1].Y, (std::vector<double>{3, 3}));
  EXPECT_NEAR(e.Roads[0].Y[0], 3, 1e-12);
}

TEST(StreetFitting, GroundTakesTheRoadHeights) {
  wtTileIn t = ftTile();
  t.Roads = {ftRoad("residential", {{-100, 0}, {100, 0}}, 6, 5)};
  // The ground takes the full road height up to 3.5 m past the edge (z = 6.5), then fades to its
  // own height over the next 10 m. Halfway, at 11.5, it is 2.5, and from 16.5 on the ground is
  // untouched.
  struct Case {
    double z, want;
  } cases[] = {{2, 5}, {6.5, 5}, {11.5, 2.5}, {16.5, 0}, {20, 0}};
  wtGround g;
  g.n = 41, g.cell = 0.5, g.h.assign(41 * 41, 0);
  wl3FitGround(t, g, 1);
  // Heights are stored row by row along z with 41 to a row. At 0.5 m a cell the row is 2 × z, and
  // column 3 is x = 1.5, well within the road's length.
  for (const auto& c : cases) EXPECT_NEAR(g.h[size_t(2 * c.z) * 41 + 3], c.want, 1e-12) << c.z;
  // Each change alone must switch the bending off. The last one leaves fewer heights than points,
  // so such a road has to be skipped as a whole.
  for (auto mut : {+[](wtTileIn& x) { x.V = 1; }, +[](wtTileIn& x) { x.Detail = 2; },
                   +[](wtTileIn& x) { x.Roads[0].Bridge = 1; }, +[](wtTileIn& x) { x.Roads[0].Y.pop_back(); }}) {
    wtTileIn u = t;
    mut(u);
    wtGround h = g;
    h.h.assign(41 * 41, 0);
    wl3FitGround(u, h, 1);
    EXPECT_EQ(h.h, std::vector<double>(41 * 41, 0));
  }
}

// A dense random tile: the grids must give exactly what the ordered scans give.
wtTileIn ftDense(uint32_t seed, int roads, int trees, int blds) {
  // A fixed seed makes the tile the same on each run with one standard library, so a difference
  // between grid and scan can be reproduced.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> at(0, 400), off(-30, 30), wd(2, 14), hy(0, 8);
  const char* kinds[] = {"residential", "primary", "service", "footway", "tertiary", "secondary"};
  wtTileIn t = ftTile();
  for (int i = 0; i < roads; i++) {
    const double x = at(rng), z = at(rng);
    wtRoadIn r = ftRoad(kinds[rng() % 6], {{x, z}, {x + off(rng), z + off(rng)}, {x + off(rng), z + off(rng)}}, wd(rng));
    for (auto& y : r.Y) y = hy(rng);
    // Some roads become bridges and some go to layer 1, so the comparison also covers the roads
    // that a step has to pass over.
    r.Bridge = rng() % 10 == 0;
    r.Layer = rng() % 8 == 0;
    t.Roads.push_back(r);
  }
  for (int i = 0; i < trees; i++) t.Trees.push_back({at(rng), at(rng), hy(rng), double(rng() % 4)});
  for (int i = 0; i < trees / 4; i++) t.Lamps.push_back({at(rng), at(rng)});
  for (int i = 0; i < blds; i++) {
    const double x = at(rng), z = at(rng);
    t.Bld.push_back(ftBld({{x, z}, {x + 8, z}, {x + 8, z + 6}, {x, z + 6}}));
  }
  return t;
}

TEST(StreetFitting, GridsGiveWhatTheScansGive) {
  const wtTileIn t = ftDense(7, 120, 600, 200);
  const auto cs = w3FitRoads(t, 1);
  const w3FitGrid g(cs, 5.5);
  std::mt19937 rng(3);
  // Points reach 20 beyond the tile on every side to cover queries outside the area where roads
  // start. Radii stay within the 5.5 the grid was built with.
  std::uniform_real_distribution<double> at(-20, 420), rr(0, 5.5);
  for (int i = 0; i < 3000; i++) {
    const std::array<double, 2> p{at(rng), at(rng)};
    const double r = rr(rng);
    const bool bo = i % 3 == 0;
    // The comparison is exact, not near: a push can depend on which road is met first, so the grid
    // must visit roads in the same order as the list.
    EXPECT_EQ(w3FitOut(g, bo, r, p), w3FitOut(cs, bo, r, p)) << p[0] << "," << p[1];
    EXPECT_EQ(w3FitAtCorner(g, p), w3FitAtCorner(cs, p));
  }
  // The two builds differ in nothing but the last argument, which switches between scan and grid.
  const wtTileIn a = w3TileForOn(t, 1, false), b = w3TileForOn(t, 1, true);
  EXPECT_EQ(a.Trees, b.Trees);
  EXPECT_EQ(a.Lamps, b.Lamps);
  ASSERT_EQ(a.Bld.size(), b.Bld.size());
  for (size_t i = 0; i < a.Bld.size(); i++) EXPECT_EQ(a.Bld[i].Pts, b.Bld[i].Pts);
  ASSERT_EQ(a.Roads.size(), b.Roads.size());
  for (size_t i = 0; i < a.Roads.size(); i++) EXPECT_EQ(a.Roads[i].Y, b.Roads[i].Y);
  wtGround ga, gb;
  ga.n = gb.n = 101, ga.cell = gb.cell = 4, ga.h.assign(101 * 101, 1), gb.h = ga.h;
  // Both runs bend the ground to the same tile a, so a difference can come only from the ground
  // step itself.
  w3FitGroundOn(a, ga, 1, false);
  w3FitGroundOn(a, gb, 1, true);
  EXPECT_EQ(ga.h, gb.h);
  // Guards against an empty success, where both runs agree because neither changed the ground.
  EXPECT_NE(ga.h, std::vector<double>(101 * 101, 1));
}

TEST(StreetFitting, HostileInputStaysBounded) {
  wtTileIn t = ftTile();
  const double nan = std::nan("");
  // The roads cover one point, a length of 1e9, NaN coordinates, widths of 61 and 0, and three
  // heights for two points. The last road is sound, so the fitting still has real work to do.
  t.Roads = {ftRoad("residential", {{0, 0}}, 6), ftRoad("residential", {{0, 0}, {1e9, 0}}, 6),
             ftRoad("residential", {{nan, 0}, {5, nan}}, 6), ftRoad("residential", {{0, 0}, {10, 0}}, 61),
             ftRoad("residential", {{0, 0}, {10, 0}}, 0), ftRoad("residential", {{0, 0}, {10, 0}}, 6),
             ftRoad("residential", {{0, 0}, {10, 0}}, 6)};
  t.Roads[5].Y = {1, 2, 3};
  t.Lamps = {{0, 0}, {10, 0}, {nan, nan}, {1e9, 1e9}};
  t.Trees = {{5, 0, nan, nan}, {}, {1e9, -1e9}};
  t.Bld = {ftBld({{0, 0}, {0, 0}, {0, 0}}), ftBld({{nan, 0}, {1, 1}, {2, 0}})};
  const wtTileIn a = wl3TileFor(t, 1), b = wl3TileFor(t, 1);
  // Lamps may be moved but not dropped, not even those at NaN or 1e9, since the count has to go on
  // matching their codes.
  EXPECT_EQ(a.Lamps.size(), 4u);
  EXPECT_EQ(a.Roads[1].Pts.size(), 2u);  // not densified into millions of points
  wtGround g;
  g.n = 5, g.cell = 64, g.h.assign(25, 0);
  wl3FitGround(t, g, 1);
  // n = 5 calls for 25 heights. With only 3 the step must leave the array at its size rather than
  // index past its end.
  wtGround bad = g;
  bad.h.resize(3);
  wl3FitGround(t, bad, 1);
  EXPECT_EQ(bad.h.size(), 3u);
}

}  // namespace
}  // namespace ov::tile
