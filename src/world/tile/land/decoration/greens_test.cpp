/*
 * Runs the street tree, park bed and parking island steps on small hand-made tiles and checks
 * counters, triangle counts and recorded trees. TreeStreet builds roads with ready-made walk runs,
 * so a test can spoil one property before calling make. The greens tests push outlines straight
 * into the tile input, and the island test adds its quad to the prepared state. Limits are tested
 * on both sides where a table allows it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "world/tile/land/decoration/deco.h"
#include "world/tile/land/decoration/deco_test_util.h"

namespace ov::tile {
namespace {
using testutil::DecoWorld;

// A hand-built street: east-west roads of 8 m at the given z, each with one front walk
// run on its +z side sampled every 2 m, the walk paved 3.5 m wide, and an input tree in
// every quarter of the tile.
struct TreeStreet {
  DecoWorld dw;
  std::string kind = "residential";
  double runA = 10, runB = 240, W = 3.5, drop = 0, ramp = 0;
  bool front = true, bridge = false;

  // The properties must be set before this call, because the runs are filled from them here. Roads
  // are matched to zs by index, so the state has to list them in the order they were added.
  wd3& make(std::vector<double> zs = {100}) {
    for (double z : zs) dw.w.road(kind, {{2, z}, {254, z}}, 8, 0, bridge);
    for (auto [x, z] : {wl2P{3, 3}, wl2P{253, 3}, wl2P{3, 253}, wl2P{253, 253}}) dw.w.t.Trees.push_back({x, z, 8, 0});
    dw.st = dw.w.bare();
    for (size_t i = 0; i < dw.st->rds.size(); i++) {
      auto& rd = *dw.st->rds[i];
      const double z = zs[i];
      auto run = std::make_unique<w3Run>();
      run->rd = &rd, run->side = 1, run->a = runA, run->b = runB;
      for (double s = runA; s <= runB; s += 2) {
        w3Smp m;
        // The road starts at x = 2, so distance s lies at x = 2 + s, and the kerb lies 4 m from
        // the axis, half the road's width.
        m.s = s, m.e = {2 + s, z + 4}, m.n = {0, 1}, m.W = W, m.drop = drop, m.ramp = ramp, m.dt = front;
        run->smp.push_back(m);
      }
      rd.runs[0].push_back(std::move(run));
      dw.walk(0, z + 4, 256, z + 4 + W);
    }
    return dw.make();
  }
};

// Each row after the first changes a single property of a street that does get trees, so a failure
// points at one condition. The lengths 23.9 and 2.9 sit just under the limits of 24 and 3.
TEST(Wd3StreetTrees, WhereTreesStandByTable) {
  struct Case {
    const char* what;
    std::function<void(TreeStreet&)> set;
    bool some;
  } cases[] = {
      {"a wide front walk", [](TreeStreet&) {}, true},
      {"a service road", [](TreeStreet& s) { s.kind = "service"; }, false},
      {"a bridge", [](TreeStreet& s) { s.bridge = true; }, false},
      {"a run of 23.9 m", [](TreeStreet& s) { s.runB = s.runA + 23.9; }, false},
      {"a walk of 2.9 m", [](TreeStreet& s) { s.W = 2.9; }, false},
      {"kerb drops", [](TreeStreet& s) { s.drop = 0.1; }, false},
      {"ramps", [](TreeStreet& s) { s.ramp = 1; }, false},
      {"no front walk", [](TreeStreet& s) { s.front = false; }, false},
  };
  for (const auto& c : cases) {
    TreeStreet s;
    c.set(s);
    auto& d = s.make();
    d.streetTrees();
    EXPECT_EQ(d.stTrees > 0, c.some) << c.what;
    EXPECT_EQ(s.dw.counter("deco street trees"), d.stTrees) << c.what;
    EXPECT_EQ(d.tris, 2 * d.stTrees) << c.what;  // one grate each
    // The four input trees stay in the list and each planted one is appended after them.
    EXPECT_EQ(s.dw.w.t.Trees.size(), size_t(4 + d.stTrees)) << c.what;
  }
}

TEST(Wd3StreetTrees, SpacedAlongTheRunInsideTheWalk) {
  TreeStreet s;
  auto& d = s.make();
  d.streetTrees();
  // There are 214 m between the end margins and steps of at most 32 m, so five trees leave room
  // for some refused samples.
  ASSERT_GE(d.stTrees, 5);
  const auto& T = s.dw.w.t.Trees;
  // Entries 0 to 3 are input trees and entry 4 is the first planted, so the first pair to compare
  // is 4 and 5.
  for (size_t i = 5; i < T.size(); i++) {
    EXPECT_GE(T[i][0] - T[i - 1][0], 20);
    // The axis at 100, plus 4 to the kerb, plus 0.85 into the walk.
    EXPECT_NEAR(T[i][1], 104.85, 1e-9);
  }
  for (size_t i = 4; i < T.size(); i++) {
    EXPECT_EQ(T[i][3], 0);
    EXPECT_GE(T[i][2], 5.5);
    EXPECT_LE(T[i][2], 7.5);
    // Taking off 2 turns x back into the distance along the road.
    EXPECT_GE(T[i][0] - 2, s.runA + 8);
    EXPECT_LE(T[i][0] - 2, s.runB - 8);
  }
  // The grate lies on the walk, a hair above it, 1.2 m square.
  for (const auto& p : d.m->P) EXPECT_NEAR(p[1], 0.012, 1e-6);
  EXPECT_NEAR(d.m->P[1][0] - d.m->P[0][0], 1.2, 1e-5);
}

// The first block has more room than the tile's limit, the other two change only the input trees
// and expect none planted.
TEST(Wd3StreetTrees, CapsOfTheTile) {
  {
    TreeStreet s;
    auto& d = s.make({20, 50, 80, 110, 140, 170, 200, 230});
    d.streetTrees();
    EXPECT_EQ(d.stTrees, 40);
    EXPECT_EQ(s.dw.counter("deco street trees"), 40);
  }
  {
    TreeStreet s;
    // These stand at z = 250, far from the street at z = 100, so it is their number and not the 9
    // m spacing that stops planting.
    for (int i = 0; i < 595; i++) s.dw.w.t.Trees.push_back({250, 250, 6, 0});
    auto& d = s.make();  // 599 input trees
    d.streetTrees();
    EXPECT_EQ(d.stTrees, 0);
  }
  {
    TreeStreet s;
    s.make();
    s.dw.w.t.Trees.clear();
    // Built a second time so that the decoration starts from the emptied tree list.
    auto& d = s.dw.make();  // no input tree anywhere
    d.streetTrees();
    EXPECT_EQ(d.stTrees, 0);
  }
}

wtGreenIn green(const std::string& k, double x0, double z0, double x1, double z1) {
  wtGreenIn g;
  g.K = k, g.Pts = {{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}};
  return g;
}

// The 0.4 m flower bed has no point more than 0.2 m from its outline, under the 0.25 m needed, yet
// it still counts as mapped. In the 9 m park the middle is 4.5 m from the sides, under the least
// 4.6 m. The large park and garden stop at their limits of 6 and 10.
TEST(Wd3Greens, BedsParksAndGardensByTable) {
  struct Case {
    const char* what;
    wtGreenIn g;
    int64_t mapped, parkBeds;
    bool drawn;
  } cases[] = {
      {"a flower bed", green("flowerbed", 50, 50, 54, 53), 1, 0, true},
      {"a flower bed without room", green("flowerbed", 50, 50, 50.4, 50.4), 1, 0, false},
      {"a park", green("park", 20, 20, 236, 236), 0, 6, true},
      {"a garden", green("garden", 20, 20, 236, 236), 0, 10, true},
      {"a park 9 m wide", green("park", 20, 20, 29, 236), 0, 0, false},
      {"a meadow", green("meadow", 20, 20, 236, 236), 0, 0, false},
  };
  for (const auto& c : cases) {
    DecoWorld dw;
    dw.w.t.Green.push_back(c.g);
    auto& d = dw.make();
    d.greens();
    EXPECT_EQ(dw.counter("deco mapped beds"), c.mapped) << c.what;
    EXPECT_EQ(dw.counter("deco park beds"), c.parkBeds) << c.what;
    EXPECT_EQ(d.tris > 0, c.drawn) << c.what;
    EXPECT_EQ(dw.w.out.deco3.empty(), !c.drawn) << c.what;
  }
}

TEST(Wd3Greens, OutlinesOfTooFewOrTooManyPointsIgnored) {
  // The nearest counts outside the accepted range of 3 to 2000 points.
  for (size_t n : {size_t(2), size_t(2001)}) {
    DecoWorld dw;
    wtGreenIn g;
    g.K = "flowerbed";
    for (size_t i = 0; i < n; i++) {
      const double a = 2 * 3.14159265358979 * double(i) / double(n);
      g.Pts.push_back({100 + 20 * std::cos(a), 100 + 20 * std::sin(a)});
    }
    dw.w.t.Green.push_back(g);
    dw.make().greens();
    EXPECT_EQ(dw.counter("deco mapped beds"), 0) << n;
  }
  DecoWorld huge;  // an outline far larger than the tile costs no more than the tile
  huge.w.t.Green.push_back(green("flowerbed", -1e9, -1e9, 1e9, 1e9));
  huge.w.t.Green.push_back(green("park", -1e12, -1e12, 1e12, 1e12));
  huge.make().greens();
  EXPECT_EQ(huge.counter("deco mapped beds"), 1);
}

TEST(Wd3Islands, ShrubsOnIslandsOfThreeMetresOrMore) {
  struct Case {
    double len;
    int64_t count;
  } cases[] = {{2.9, 0}, {3.0, 1}, {8, 1}};
  for (const auto& c : cases) {
    DecoWorld dw;
    dw.st = dw.w.bare();
    wd3Isle is;
    // The long side runs along z, so c.len is the distance between the middles of the short sides.
    is.q = {wl2P{100, 100}, wl2P{101.2, 100}, wl2P{101.2, 100 + c.len}, wl2P{100, 100 + c.len}};
    is.y = 0.15;
    dw.st->isles.push_back(is);
    auto& d = dw.make();
    d.islands();
    EXPECT_EQ(dw.counter("deco lot islands"), c.count) << c.len;
    // A shrub has three rings of seven sides: two bands of 14 triangles and a top of 7 make 35,
    // and each island carries two shrubs.
    EXPECT_EQ(d.tris, c.count * 2 * 35) << c.len;
  }
}

}  // namespace
}  // namespace ov::tile
