#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "world/tile/land/decoration/deco.h"
#include "world/tile/land/decoration/deco_test_util.h"

namespace ov::tile {
namespace {
using testutil::DecoWorld;
using testutil::StreetWorld;

// A street of 8 m along z = 100 (edge at 104) and a house of 10 × 8 m whose front wall
// lies at z = 120, 16 m from the street's edge; an input tree in every quarter.
struct Yard {
  DecoWorld dw;
  explicit Yard(double depth = 8) {
    dw.w.road("residential", {{2, 100}, {254, 100}}, 8);
    dw.w.bld("house", StreetWorld::rect(60, 120, 70, 120 + depth));
    for (auto [x, z] : {wl2P{3, 3}, wl2P{253, 3}, wl2P{3, 253}, wl2P{253, 253}}) dw.w.t.Trees.push_back({x, z, 8, 0});
  }
  wd3& make() { return dw.make(); }
  std::optional<wd3Lot> lot() { return dw.d->lotOf(*dw.st->bl.at(0)); }
};

TEST(Wd3Lot, FrameYardsAndNeighbours) {
  Yard y;
  y.make();
  auto lot = y.lot();
  ASSERT_TRUE(lot);
  EXPECT_NEAR(lot->f.nz, -1, 1e-12);  // towards the street
  EXPECT_NEAR(lot->a1 - lot->a0, 10, 1e-9);
  EXPECT_NEAR(lot->D, 8, 1e-9);
  EXPECT_NEAR(lot->of, 16 - 3.6, 1e-9);
  EXPECT_NEAR(-lot->D - lot->ob, 12, 1e-9);  // nothing behind
  EXPECT_FALSE(lot->sideL || lot->sideR);
  EXPECT_NEAR(lot->l0, lot->a0 - 6, 1e-9);
  EXPECT_NEAR(lot->l1, lot->a1 + 6, 1e-9);
  EXPECT_FALSE(lot->old);

  struct Case {
    double behind;
    double back;
  } cases[] = {{20, 10}, {31, 15.5}, {32.5, 12}, {40, 12}};
  for (const auto& c : cases) {
    Yard b;
    b.dw.w.bld("house", StreetWorld::rect(60, 127.95 + c.behind, 70, 135 + c.behind));
    b.make();
    auto l = b.lot();
    ASSERT_TRUE(l);
    EXPECT_NEAR(-l->D - l->ob, c.back, 1e-6) << c.behind;
  }
  Yard s;  // a neighbour 4 m to the left: half the gap
  s.dw.w.bld("house", StreetWorld::rect(50, 120, 56, 128));
  s.dw.w.t.Bld[0].Yr = 1949;
  s.make();
  auto l = s.lot();
  ASSERT_TRUE(l);
  EXPECT_TRUE(l->sideL);
  EXPECT_FALSE(l->sideR);
  EXPECT_NEAR(l->a0 - l->l0, 2.025, 1e-9);  // the ray starts 0.05 m in
  EXPECT_TRUE(l->old);
}

TEST(Wd3Lot, NoStreetWithin40MetresNoLot) {
  struct Case {
    double z;
    bool lot;
  } cases[] = {{139.5, true}, {140.5, false}};  // the street's box grown by 40 m must hold the front
  for (const auto& c : cases) {
    DecoWorld dw;
    dw.w.road("residential", {{2, 100}, {254, 100}}, 8);
    dw.w.bld("house", StreetWorld::rect(60, c.z, 70, c.z + 8));
    dw.make();
    dw.d->ownNotes.front[0] = 0;  // the wall towards the street
    EXPECT_EQ(dw.d->lotOf(*dw.st->bl[0]).has_value(), c.lot) << c.z;
  }
}

TEST(Wd3Fences, LinesCapsAndSharedSideOnce) {
  Yard y;
  auto& d = y.make();
  auto lot = *y.lot();
  lot.h = 0.5;
  d.fence(lot);  // no neighbour on either side
  EXPECT_TRUE(d.fences.empty());
  lot.sideL = lot.sideR = true;
  d.crowded = true;  // crowded, no mapped barriers
  d.fence(lot);
  EXPECT_TRUE(d.fences.empty());
  d.crowded = false;
  const size_t bars = y.dw.w.t.Bar.size();
  d.fence(lot);
  EXPECT_EQ(d.fences.size(), 5u);  // two returns, two sides, the back
  ASSERT_EQ(y.dw.w.t.Bar.size(), bars + 5);
  const auto& ret = y.dw.w.t.Bar[bars];
  EXPECT_EQ(ret.K, "fence");
  EXPECT_EQ(ret.T, "wood");
  ASSERT_EQ(ret.G.size(), 1u);
  EXPECT_EQ(ret.G[0][2], 1.1);
  EXPECT_TRUE(y.dw.w.t.Bar[bars + 4].G.empty());
  EXPECT_EQ(y.dw.counter("deco fences"), 5);
  d.fence(lot);  // the same lines again: all laid already
  EXPECT_EQ(d.fences.size(), 5u);
  (*y.dw.st->n)["deco fences"] = 900;
  lot.ob -= 3;
  d.fence(lot);
  EXPECT_EQ(d.fences.size(), 5u);
}

// A chain-style barrier record in the tile makes the lots whose hash is under 0.3 fence
// with "chain_link"; without one every yard fence is "wood".
TEST(Wd3Fences, ChainLinkOnlyWithAChainBarrierInTheTile) {
  double chainH = -1, woodH = -1;
  for (double h = 0; h < 0.78; h += 0.001) {
    const bool low = wl2Hash(13 * h, 3.3) < 0.3;
    if (low && chainH < 0) chainH = h;
    if (!low && woodH < 0) woodH = h;
  }
  ASSERT_GE(chainH, 0);
  ASSERT_GE(woodH, 0);
  struct Case {
    bool chainBarrier;
    double h;
    const char* type;
  } cases[] = {{true, chainH, "chain_link"}, {true, woodH, "wood"}, {false, chainH, "wood"}};
  for (const auto& c : cases) {
    Yard y;
    wl3BarIn b;
    b.K = "fence", b.T = c.chainBarrier ? "chain_link" : "wood", b.Pts = {{200, 240}, {240, 240}};
    y.dw.w.t.Bar.push_back(b);
    auto& d = y.make();
    auto lot = *y.lot();
    lot.h = c.h, lot.sideL = true;
    d.fence(lot);
    ASSERT_GT(y.dw.w.t.Bar.size(), 1u);
    for (size_t i = 1; i < y.dw.w.t.Bar.size(); i++) EXPECT_EQ(y.dw.w.t.Bar[i].T, c.type) << c.chainBarrier << " " << c.h;
  }
}

TEST(Wd3Fences, PicketOnlyBeforeNineteenFifty) {
  for (bool old : {false, true}) {
    Yard y;
    auto& d = y.make();
    auto lot = *y.lot();
    lot.old = old, lot.sideL = true;
    // A lot hash that asks for a picket front and lets the fences be.
    for (double h = 0; h < 0.78; h += 0.001)
      if (wl2Hash(17 * h, 6.1) < 0.45) {
        lot.h = h;
        break;
      }
    d.fence(lot);
    size_t pickets = 0;
    for (const auto& b : y.dw.w.t.Bar) pickets += b.T == "picket";
    EXPECT_EQ(pickets, old ? 2u : 0u);
  }
}

TEST(Wd3YardTrees, PlacedUntilTheTileCap) {
  Yard y;
  auto& d = y.make();
  auto lot = *y.lot();
  lot.h = 0.3;  // a front tree on the left and back trees
  d.yardTrees(lot);
  const auto placed = y.dw.counter("deco yard trees");
  EXPECT_GE(placed, 1);
  EXPECT_EQ(y.dw.w.t.Trees.size(), size_t(4 + placed));
  for (size_t i = 4; i < y.dw.w.t.Trees.size(); i++) EXPECT_EQ(y.dw.w.t.Trees[i].size(), 4u);
  (*y.dw.st->n)["deco yard trees"] = 420;
  Yard z;
  auto& e = z.make();
  (*z.dw.st->n)["deco yard trees"] = 420;
  e.yardTrees(*z.lot());
  EXPECT_EQ(z.dw.w.t.Trees.size(), 4u);
}

TEST(Wd3Yards, CrowdedTileGetsYardTreesOnly) {
  Yard y;
  y.dw.w.bld("house", StreetWorld::rect(50, 120, 56, 128));
  auto& d = y.make();
  d.crowded = true;
  d.yards();
  EXPECT_TRUE(d.fences.empty());
  EXPECT_TRUE(y.dw.w.out.lawn3.empty());
  EXPECT_EQ(d.tris, 0);
}

// A lot hash whose object pick lies in [lo, hi).
double pickIn(double lo, double hi, const std::function<bool(double)>& also = nullptr) {
  for (double h = 0.0005; h < 1; h += 0.0005) {
    const double w = wl2Hash(53 * h, 9.7);
    if (w >= lo && w < hi && (!also || also(h))) return h;
  }
  ADD_FAILURE() << "no lot hash";
  return 0;
}

TEST(Wd3YardLife, ObjectsByBackYardDepth) {
  struct Case {
    const char* what;
    double h, back;
    const char* counter;
    int64_t n;
  } cases[] = {
      {"patio at 6.5 m", pickIn(0, 0.45), 6.5, "deco patios", 1},
      {"no patio at 6 m", pickIn(0, 0.45), 6, "deco patios", 0},
      {"shed at 9.5 m", pickIn(0.56, 0.8), 9.5, "deco sheds", 1},
      {"no shed at 9 m", pickIn(0.56, 0.8), 9, "deco sheds", 0},
      {"play at 8.5 m", pickIn(0, 1, [](double h) { return wl2Hash(71 * h, 15) < 0.3 && wl2Hash(h, 17) < 0.5; }), 8.5,
       "deco trampolines", 1},
      {"no play at 8 m", pickIn(0, 1, [](double h) { return wl2Hash(71 * h, 15) < 0.3 && wl2Hash(h, 17) < 0.5; }), 8,
       "deco trampolines", 0},
      {"swings at 8.5 m", pickIn(0, 1, [](double h) { return wl2Hash(71 * h, 15) < 0.3 && wl2Hash(h, 17) >= 0.5; }),
       8.5, "deco swing sets", 1},
  };
  for (const auto& c : cases) {
    // The patio's first probes lie 0.2 m behind the house, just at the building test's
    // reach: a depth of 7.5 m keeps them on the clear side of it.
    Yard y(7.5);
    auto& d = y.make();
    auto lot = *y.lot();
    lot.h = c.h, lot.ob = -lot.D - c.back;
    d.yardLife(lot);
    EXPECT_EQ(y.dw.counter(c.counter), c.n) << c.what;
    EXPECT_EQ(y.dw.counter("deco patios") > 0 && y.dw.counter("deco sheds") > 0, false) << c.what;
  }
}

TEST(Wd3YardLife, CarsOnDrivewaysOfSixMetres) {
  const double h = pickIn(0, 1, [](double v) { return wl2Hash(91 * v, 21) <= 0.35; });
  struct Case {
    double L;
    size_t cars;
  } cases[] = {{5.9, 0}, {6, 1}};
  for (const auto& c : cases) {
    Yard y;
    auto& d = y.make();
    auto lot = *y.lot();
    lot.h = h, lot.ob = -lot.D - 3;
    w3Drive dr;
    dr.bi = 0, dr.p = {66, 120}, dr.out = {0, -1}, dr.w = 3, dr.L = c.L;
    y.dw.st->drives.push_back(dr);
    d.yardLife(lot);
    EXPECT_EQ(y.dw.counter("deco drive cars"), int64_t(c.cars)) << c.L;
    if (!c.cars) continue;
    char want[120];
    std::snprintf(want, sizeof want, "  <parked x=\"66.00\" y=\"0.06\" z=\"116.60\" yaw=\"%.3f\" k=\"%d\"/>",
                  std::atan2(-dr.out[0], -dr.out[1]), int(wl2Hash(66, 116.6) * 1023.99));
    EXPECT_EQ(y.dw.w.out.xmlMore.back(), want);
  }
}

// A house replaced by a game model takes the model's fitted footprint as its outline and
// the street wall of that footprint as its front, whatever the notes' door wall says.
TEST(Wd3Lot, GameModelFootprintIsTheOutline) {
  Yard y;  // the house is 10 × 8 m; the model a 10 m square
  y.dw.st = y.dw.w.bare();
  auto& d = y.dw.makeWithModel(0, "-z", 65, 125, 0);
  d.ownNotes.front[0] = 2;  // the outline's back wall: ignored for a model
  auto lot = y.lot();
  ASSERT_TRUE(lot);
  EXPECT_NEAR(lot->f.nz, -1, 1e-12);
  EXPECT_NEAR(lot->a1 - lot->a0, 10, 1e-9);
  EXPECT_NEAR(lot->D, 10, 1e-9);
}

}  // namespace
}  // namespace ov::tile
