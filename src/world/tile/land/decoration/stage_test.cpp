/*
 * Checks the decoration stage from its small helpers up to the whole run. The placement tests fill
 * a DecoWorld's input and output first and call make() last, because the record is already
 * gathered when make() returns; they then probe free() and clear() just inside and just outside
 * each limit. The stage tests run deco() on a StreetWorld and read back the node, counters,
 * textures and spot lines it left. Most expected values follow from margins written as plain
 * numbers in the stage, so changing a margin there means changing the cases here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "world/tile/land/decoration/deco.h"
#include "world/tile/land/decoration/deco_test_util.h"
#include "world/tile/land/decoration/sheet.h"

namespace ov::tile {
namespace {
using testutil::DecoWorld;

TEST(Wd3Place, MarginDiscsAndClearPoints) {
  DecoWorld dw;
  wtFxIn fx;
  fx.K = "smoke", fx.P = {30, 30};
  dw.w.t.Fx.push_back(fx);
  dw.w.out.xmlMore.push_back("  <bp k=\"planter\" v=\"0\" x=\"40.00\" y=\"0.00\" z=\"40.00\" ry=\"0.000\"/>");
  dw.w.out.xmlMore.push_back("  <pot x=\"60.00\" y=\"0\" z=\"60.00\"/>");
  auto& d = dw.make();
  // Stands in for an earlier planting: a disc of radius 1 that the three disc cases measure
  // against.
  d.take(100, 100, 1);
  // The limits follow from the margins. The far edge is 256 − 1.5 = 254.5. Effects and spots need
  // r + 0.6, so r = 0.4 asks for 1.0 and 30.99 fails where 31.01 passes; the pot case asks for 0.8
  // and gets 0.79. Discs at share 0.5 need (1 − 0.5) · (1 + 1) = 1.0, and exactly 1.0 passes
  // because the comparison is strict.
  struct Case {
    const char* what;
    double r, s;
    wl2P p;
    bool ok;
  } cases[] = {
      {"1.5 m from the edge", 0.1, 0, {1.5, 50}, true},
      {"1.49 m from the edge", 0.1, 0, {1.49, 50}, false},
      {"1.5 m from the far edge", 0.1, 0, {254.5, 50}, true},
      {"1.49 m from the far edge", 0.1, 0, {50, 254.51}, false},
      {"discs at share 0.5, 1.0 m apart", 1, 0.5, {101.0, 100}, true},
      {"discs at share 0.5, 0.9 m apart", 1, 0.5, {100.9, 100}, false},
      {"discs without share, 1.99 m apart", 1, 0, {100, 101.99}, false},
      {"effect at 0.6 m plus the radius", 0.4, 0, {31.01, 30}, true},
      {"effect inside 0.6 m plus the radius", 0.4, 0, {30.99, 30}, false},
      {"planter spot", 0.4, 0, {40, 40.99}, false},
      {"planter spot passed", 0.4, 0, {40, 41.01}, true},
      {"pot spot", 0.2, 0, {60.79, 60}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(d.free(c.r, c.s, c.p), c.ok) << c.what;
}

TEST(Wd3Place, OwnKeepRectangleSparedOnlyForItsBuilding) {
  DecoWorld dw;
  auto& d = dw.make();
  wd3Rect k;
  // The frame starts at (20, 20), runs along +x and faces −z, so the rectangle covers x 20..24 and
  // z 18..20.
  k.f = w3F{20, 20, 1, 0, 0, -1}, k.a0 = 0, k.a1 = 4, k.o0 = 0, k.o1 = 2, k.bi = 5;
  d.ownNotes.keep.push_back(k);
  const wl2P p{22, 19};  // 1 m out from the wall, inside the rectangle
  EXPECT_FALSE(d.clear(0.2, 0, p));
  d.skipBld = 5;
  EXPECT_TRUE(d.clear(0.2, 0, p));
  // Sparing another building must not open this one's rectangle.
  d.skipBld = 6;
  EXPECT_FALSE(d.clear(0.2, 0, p));
  d.skipBld = -1;
  wd3Rect deck = k;
  // Moving the origin to z = 60 puts the deck far from the keep rectangle, so only the deck can
  // refuse the points below.
  deck.f.oz = 60;
  d.ownNotes.deck.push_back(deck);
  // Along the wall the point lies at 24.2 − 20 = 4.2, under 4 + 0.25; the next one, at 4.3, is
  // past it.
  EXPECT_FALSE(d.clear(0.2, 0, {24.2, 59}));  // grown by r + 0.05
  EXPECT_TRUE(d.clear(0.2, 0, {24.3, 59}));
}

TEST(Wd3Place, TreesWaterAndBarriers) {
  DecoWorld dw;
  dw.w.t.Trees.push_back({50, 50, 8, 0});
  dw.w.t.Trees.push_back({1});  // a row of one value is no tree
  wl3WaterIn pond;
  pond.Pts = {{100, 100}, {120, 100}, {120, 120}, {100, 120}};
  dw.w.t.WaterL.push_back(pond);
  wl3BarIn one;
  one.Pts = {{10, 10}};
  // A barrier of one point has no length, so it must leave bars false.
  dw.w.t.Bar.push_back(one);
  auto& d = dw.make();
  EXPECT_EQ(d.trees.size(), 1u);
  // The tile is split at 128 into two by two quarters, and the tree at (50, 50) marks the first
  // alone.
  EXPECT_TRUE(d.treeQ[0]);
  EXPECT_FALSE(d.treeQ[1] || d.treeQ[2] || d.treeQ[3]);
  EXPECT_FALSE(d.bars);
  // Trees need r + 0.7, here 1.0.
  EXPECT_FALSE(d.clear(0.3, 0, {50.99, 50}));
  EXPECT_TRUE(d.clear(0.3, 0, {51.01, 50}));
  EXPECT_FALSE(d.clear(0.3, 0, {110, 110}));   // in the pond
  EXPECT_FALSE(d.clear(0.3, 0, {110, 99.8}));  // on the shore, inside the box grown by r
  EXPECT_TRUE(d.clear(0.3, 0, {110, 99.6}));   // the box grown by r is the reach
  EXPECT_TRUE(d.treeOK({60, 60}));
  EXPECT_FALSE(d.treeOK({200, 60}));  // a quarter without input trees

  DecoWorld two;
  wl3BarIn bar;
  bar.Pts = {{10, 10}, {20, 10}};
  two.w.t.Bar.push_back(bar);
  EXPECT_TRUE(two.make().bars);
}

// The tile counts as "chain" only through a record of two or more points whose style is
// chain; game-model footprints are kept clear of by 0.25 m plus the radius.
TEST(Wd3Place, ChainBarriersAndGameModelFootprints) {
  // The rows vary one thing at a time. Letter case in K and T makes no difference, a kind other
  // than fence is not chain whatever its T says, and a Kd of "cable_barrier" takes the style from
  // a chain fence.
  struct Case {
    const char *k, *t, *kd;
    size_t pts;
    bool chain;
  } cases[] = {
      {"fence", "chain_link", "", 2, true},  {"fence", "Chain", "", 2, true},
      {"fence", "chain_link", "", 1, false}, {"fence", "wood", "", 2, false},
      {"fence", "", "", 2, false},           {"wall", "chain", "", 2, false},
      {"hedge", "chain", "", 2, false},      {"guard_rail", "chain", "", 2, false},
      {"fence", "chain", "cable_barrier", 2, false}, {"FENCE", "CHAIN", "fence", 2, true},
  };
  for (const auto& c : cases) {
    DecoWorld dw;
    wl3BarIn b;
    b.K = c.k, b.T = c.t, b.Kd = c.kd;
    for (size_t i = 0; i < c.pts; i++) b.Pts.push_back({10.0 + 10 * double(i), 10});
    dw.w.t.Bar.push_back(b);
    auto& d = dw.make();
    EXPECT_EQ(d.chain, c.chain) << c.k << " " << c.t << " " << c.kd;
    // bars depends on the number of points alone, so a hedge sets it without setting chain.
    EXPECT_EQ(d.bars, c.pts >= 2) << c.k;
  }
  DecoWorld dw;
  auto& d = dw.makeWithModel(7, "+z", 100, 100, 0.4);
  ASSERT_EQ(d.gbr.count(7), 1u);
  ASSERT_EQ(d.gbr[7].size(), 4u);
  EXPECT_FALSE(d.clear(0.3, 0, {100, 100}));
  // The footprint needs 0.3 + 0.25 = 0.55. Going 0.56 past the corner distance of a square with
  // half side 5 (about 7.07) clears it however the model is turned.
  const double far = 5 * std::sqrt(2.0) + 0.56;  // beyond every corner
  EXPECT_TRUE(d.clear(0.3, 0, {100 + far, 100}));
  // skipGB spares a game model's footprint as skipBld spares a building's rectangles.
  d.skipGB = 7;
  EXPECT_TRUE(d.clear(0.3, 0, {100, 100}));
}

TEST(Wd3SpotOf, ReadsOnlyWholeFiniteNumbers) {
  // Each refused row breaks one rule: not finite, z absent, out of range, trailing letters,
  // another element, no closing quote. One bad coordinate refuses the whole spot.
  struct Case {
    const char* line;
    bool ok;
    double x, z;
  } cases[] = {
      {"  <bp k=\"shed\" v=\"1\" x=\"12.50\" y=\"3\" z=\"-4.25\" ry=\"0\"/>", true, 12.5, -4.25},
      {"  <pot x=\"1\" z=\"2\"/>", true, 1, 2},
      {"  <bp k=\"shed\" x=\"nan\" z=\"2\"/>", false, 0, 0},
      {"  <bp k=\"shed\" x=\"1\" y=\"2\"/>", false, 0, 0},
      {"  <bp k=\"shed\" x=\"1e999\" z=\"2\"/>", false, 0, 0},
      {"  <bp k=\"shed\" x=\"1m\" z=\"2\"/>", false, 0, 0},
      {"  <light x=\"1\" z=\"2\"/>", false, 0, 0},
      {"  <bp x=\"1\" z=\"2", false, 0, 0},
  };
  for (const auto& c : cases) {
    const auto s = wd3SpotOf(c.line);
    EXPECT_EQ(s.ok, c.ok) << c.line;
    if (!s.ok) continue;
    // Exact comparison works because 12.5 and −4.25 have exact binary forms.
    EXPECT_EQ(s.x, c.x) << c.line;
    EXPECT_EQ(s.z, c.z) << c.line;
  }
}

TEST(Wd3FitRect, TurnsScalesAndKeepsCounterClockwise) {
  const auto q = wd3FitRect({-1, -2, 1, 2}, 10, 20, 0, 2);
  ASSERT_EQ(q.size(), 4u);
  // Corner 0 is −1 · 2 + 10 = 8 and −2 · 2 + 20 = 16. With no turn, cosine and sine are exactly 1
  // and 0, so the corners can be compared exactly.
  EXPECT_EQ(q[0], (wl2P{8, 16}));
  EXPECT_EQ(q[2], (wl2P{12, 24}));
  const auto m = wd3FitRect({-1, -2, 1, 2}, 0, 0, 0, -1);  // a mirrored fit
  // The same signed sum the function uses; this 2 by 4 box gives +16.
  double a = 0;
  for (size_t i = 0; i < 4; i++) a += m[i][0] * m[(i + 1) % 4][1] - m[i][1] * m[(i + 1) % 4][0];
  EXPECT_GT(a, 0);
}

// A park large enough for beds, on a tile of the given generation and detail.
void parkTile(testutil::StreetWorld& w, int64_t v, int64_t detail) {
  w.t.V = v, w.t.Detail = detail;
  wtGreenIn g;
  g.K = "park", g.Pts = {{40, 40}, {200, 40}, {200, 200}, {40, 200}};
  w.t.Green.push_back(g);
}

TEST(Wd3Stage, OnlyGeneration2Detail3TilesAreDecorated) {
  struct Case {
    int64_t v, detail;
    bool decorated;
  } cases[] = {{1, 3, false}, {2, 2, false}, {2, 3, true}};
  for (const auto& c : cases) {
    testutil::StreetWorld w;
    parkTile(w, c.v, c.detail);
    auto st = w.bare();
    st->deco();
    const auto* n = w.node("deco3");
    EXPECT_EQ(n != nullptr, c.decorated) << c.v << " " << c.detail;
    EXPECT_EQ(w.out.texs.count("deco3"), c.decorated ? 1u : 0u);
    EXPECT_EQ(w.counter("deco (triangles)") > 0, c.decorated);
    // Undecorated tiles have no node to look into, so the checks below run for the last row only.
    if (!n) continue;
    EXPECT_EQ(n->tex, "deco3.dds");
    EXPECT_EQ(n->spec, "0.12 1 0");
    EXPECT_FALSE(n->isStatic);
    EXPECT_TRUE(n->shadows);
    EXPECT_EQ(n->clip, 1200);
    // Each triangle takes three indices, so the counter must agree with what really went into the
    // mesh.
    EXPECT_EQ(w.counter("deco (triangles)"), int64_t(n->mesh->Idx.size() / 3));
    // The tile holds nothing but a park, so that step must account for every triangle.
    EXPECT_EQ(w.counter("deco tris: parks"), w.counter("deco (triangles)"));
    EXPECT_EQ(w.counter("deco tris: street trees"), 0);
    for (const auto& v : wd3Variants()) EXPECT_EQ(w.out.texs.count(wd3SheetName(v)), 1u) << v;
    EXPECT_FALSE(w.out.deco3.empty());
  }
}

TEST(Wd3Stage, NoTriangleNoCounterNoSheets) {
  testutil::StreetWorld w;
  auto st = w.bare();
  st->deco();
  EXPECT_EQ(w.counter("deco (triangles)"), 0);
  // deco() returns before it fetches the sheets when no step drew anything.
  EXPECT_TRUE(w.out.texs.empty());
  // rfind with position 0 matches only at the start, so this asks that no counter begins with the
  // prefix.
  for (const auto& [name, k] : w.out.street3) EXPECT_NE(name.rfind("deco tris: ", 0), 0u) << name;
}

// Outside input the stage meets and skips without a word: tree rows of two values among
// 10 000 trees, greens of 2 and 2 001 points, spot lines with "nan" or without z, a
// barrier of one point, a house of three collinear points, a driveway of length 0, roads
// of width 0 and 61.
TEST(Wd3Stage, HostileInputIsSkippedSilently) {
  testutil::StreetWorld w;
  w.road("residential", {{2, 100}, {254, 100}}, 8);
  w.road("residential", {{2, 150}, {254, 150}}, 0);
  w.road("residential", {{2, 200}, {254, 200}}, 61);
  w.bld("house", {{60, 110}, {70, 110}, {80, 110}}, 6, 1);
  w.bld("house", testutil::StreetWorld::rect(100, 110, 110, 118), 6, 1);
  // i / 40 is integer division: x runs over 0..249 and z over rows 0..249.
  for (int i = 0; i < 10000; i++) w.t.Trees.push_back({double(i % 250), double(i / 40), 8, 0});
  w.t.Trees.push_back({5, 5});
  for (size_t n : {2, 2001}) {
    wtGreenIn g;
    g.K = "park";
    for (size_t k = 0; k < n; k++) {
      // Points evenly spaced on a circle of radius 40 around (128, 60); with n = 2 they collapse
      // to a line.
      const double a = 2 * M_PI * double(k) / double(n);
      g.Pts.push_back({128 + 40 * std::cos(a), 60 + 40 * std::sin(a)});
    }
    w.t.Green.push_back(g);
  }
  wl3BarIn one;
  one.K = "fence", one.T = "chain_link", one.Pts = {{10, 10}};
  w.t.Bar.push_back(one);
  w.out.xmlMore = {"  <bp k=\"x\" x=\"nan\" y=\"0\" z=\"5\"/>", "  <pot x=\"5\" y=\"0\"/>"};
  auto st = w.bare();
  st->drives.push_back({1, {105, 110}, {0, -1}, 3, 0});
  st->deco();
  // The bound leaves 2 000 triangles of room above kWd3Tris.
  EXPECT_LE(w.counter("deco (triangles)"), kWd3Tris + 2000);
  EXPECT_EQ(w.counter("deco drive cars"), 0);
  for (size_t i = 1; i < w.out.xmlMore.size(); i++)  // nothing the stage wrote holds a NaN
    EXPECT_EQ(w.out.xmlMore[i].find("nan"), std::string::npos) << w.out.xmlMore[i];
}

}  // namespace
}  // namespace ov::tile
