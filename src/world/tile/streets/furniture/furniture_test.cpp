/*
 * Runs the furniture stage and its parts on small hand-made street worlds, then reads back the
 * counters, meshes, light lines and kept lamp places. Stop signs, signal plans and the mast pieces
 * are tried alone first. Crossings are then taken through junctions, junctionRules and furniture
 * in that order, since the signals need the arms and rules to be ready. The last tests feed mapped
 * lamps and hand-built sidewalk runs to the whole stage to pin its spacing, side and limit rules.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>

#include "world/tile/kit/mesh_inspect.h"
#include "world/tile/streets/furniture/signal_arm.h"
#include "world/tile/streets/furniture/signal_plans.h"
#include "world/tile/kit/lights.h"
#include "world/tile/streets/street_sheets.h"
#include "world/tile/streets/street_test_util.h"
namespace ov::tile {
namespace {
using testutil::StreetWorld;

// An arm of road 0 leaving a junction at station 100 towards higher stations.
w3Arm armAt(w3Rd* rd, double barAt) {
  // The stop flag is set on every arm made here, so a test that wants no sign must take away the
  // bar or add a signal.
  w3Arm a;
  a.rd = rd, a.sJ = 100, a.dir = 1, a.d = {1, 0}, a.barAt = barAt, a.stop = true;
  return a;
}

TEST(StopSigns, PlaceSpacingAndFace) {
  struct C {
    const char* what;
    bool town;
    double ground;
    double lampAt;  // an existing lamp this far along the arm from the sign, or 0
    bool built;
    double off, edgeFoot;  // 1: the foot is 0.1 m over the road edge
  } cases[] = {
      {"sidewalk: 0.6 m out", true, 0, 0, true, 0.6, 1},
      {"no sidewalk: 1.4 m out", false, 0, 0, true, 1.4, 1},
      {"ground below the edge: foot 0.1 m over the edge", false, -0.3, 0, true, 1.4, 1},
      {"lamp 1.4 m away", false, 0, 1.4, false, 0, 0},
      {"lamp 1.6 m away", false, 0, 1.6, true, 1.4, 1},
  };
  // Every row has the bar at 4 and the arm towards higher stations; only ground, sidewalk and a
  // neighbouring lamp vary.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StreetWorld w(c.ground);
    w.road("residential", {{0, 128}, {256, 128}}, 6).Town = c.town;
    auto st = w.bare();
    w3Arm a = armAt(st->rds[0].get(), 4);
    // The sign stands 0.6 m beyond the bar: 100 + 4 + 0.6 = 104.6, on the left edge.
    const w3EdgeAt E = st->rds[0]->edge(104.6, -1);
    const double foot = std::max(c.ground, E.y + 0.1);
    // Checks the row's own premise, that the edge and not the ground sets the foot.
    if (c.built) EXPECT_EQ(foot == E.y + 0.1, c.edgeFoot > 0);
    wl2P want{E.p[0] + c.off * E.o[0], E.p[1] + c.off * E.o[1]};
    // The road runs along x, so in the rows without a sidewalk this lamp is exactly lampAt from
    // the sign's place. The two rows bracket the spacing: 1.4 m refuses the sign, 1.6 m allows it.
    if (c.lampAt > 0) st->lamps.push_back({E.p[0] + 1.4 * E.o[0] + c.lampAt, E.p[1] + 1.4 * E.o[1]});
    st->stopSign(a);
    EXPECT_EQ(w.counter("stop signs"), c.built ? 1 : 0);
    if (!c.built) {
      EXPECT_FALSE(w.node("street3"));
      continue;
    }
    ASSERT_FALSE(st->lamps.empty());
    // A built sign enters its own place among the lamps, so later lamps keep their distance from
    // it.
    EXPECT_NEAR(st->lamps.back()[0], want[0], 1e-9);
    EXPECT_NEAR(st->lamps.back()[1], want[1], 1e-9);
    const wsMesh& face = *w.node("street3")->mesh;
    // Two octagons, each a centre and eight corners: 2 * 9 vertices and 2 * 8 triangles.
    ASSERT_EQ(face.P.size(), 18u);
    EXPECT_EQ(face.Idx.size() / 3, 16u);
    float lo = 1e9f, hi = -1e9f;
    for (auto& p : face.P) lo = std::min(lo, p[1]), hi = std::max(hi, p[1]);
    // The octagon is 0.76 high about a centre 2.2 above the foot, so it spans 1.82 to 2.58.
    EXPECT_NEAR(lo, foot + 1.82, 1e-4);
    EXPECT_NEAR(hi, foot + 2.58, 1e-5);
    const wsMesh& post = *w.node("street3s")->mesh;
    EXPECT_EQ(post.P.size(), 9u);
    EXPECT_NEAR(testutil::faceNormal(post, 0)[1], 0, 1e-6);
    float top = -1e9f;
    for (auto& p : post.P) top = std::max(top, p[1]);
    EXPECT_NEAR(top, foot + 2.55, 1e-5);
    // Corner coordinates: front 22.5° and 67.5°, back 22.5°; the front looks along the arm.
    EXPECT_EQ(face.UV[1], w3sUV(12, 0, 1 - std::sqrt(0.5)));
    EXPECT_EQ(face.UV[2], w3sUV(12, 1 - std::sqrt(0.5), 0));
    // An octagon of half width 0.38 about the cell's middle: 0.5 + 0.38 = 0.88 and 0.5 + 0.38 *
    // tan 22.5° = 0.6574.
    auto back = w3sUV(8, 0.88, 0.6574);
    EXPECT_NEAR(face.UV[10][0], back[0], 1e-6);
    EXPECT_NEAR(face.UV[10][1], back[1], 1e-5);
    // Triangle 0 belongs to the front and triangle 8 is the first of the back, so their normals
    // must point opposite ways.
    EXPECT_GT(testutil::faceNormal(face, 0)[0], 0);
    EXPECT_LT(testutil::faceNormal(face, 8)[0], 0);
  }
  // The sign stands on the right of traffic arriving: the left edge for dir +1.
  StreetWorld w;
  w.road("track", {{0, 128}, {256, 128}}, 6);
  auto st = w.bare();
  w3Arm a = armAt(st->rds[0].get(), 4);
  // Turning the arm round mirrors the station to 100 - 4.6 = 95.4 and moves the sign to the other
  // edge.
  a.dir = -1, a.d = {-1, 0};
  st->stopSign(a);
  ASSERT_EQ(st->lamps.size(), 1u);
  EXPECT_NEAR(st->lamps[0][0], 100 - 4.6, 1e-9);
  const w3EdgeAt R = st->rds[0]->edge(95.4, 1);
  EXPECT_NEAR(std::hypot(st->lamps[0][0] - R.p[0], st->lamps[0][1] - R.p[1]), 1.4, 1e-9);
}

TEST(SignalPlans, StatesNodesAndColours) {
  // The plan without letters has five states; the rows below show that letters add arrow states
  // after them.
  EXPECT_EQ(w3SigStatesOf(""), (std::vector<std::string>{"G0", "Y0", "R", "G1", "Y1"}));
  // Five base states, L0 and A0 for l, L1 and A1 for s; that makes nine, so M adds none.
  EXPECT_EQ(w3SigStatesOf("Mls").size(), 9u);
  EXPECT_EQ(w3SigStatesOf("s"), (std::vector<std::string>{"G0", "Y0", "R", "G1", "Y1", "L1", "A1"}));
  EXPECT_EQ(w3SigNode("", "G0"), "ovwSig_G0");
  EXPECT_EQ(w3SigNode("Mls", "A1"), "ovwSig_Mls_A1");
  // A null junction is allowed and gets the empty plan.
  EXPECT_EQ(w3JnPlan(nullptr), "");
  struct C {
    int g;
    bool overLeft;
    const char* lit;  // per state of G0 Y0 R G1 Y1 L0 A0 L1 A1: r, a, g, or A/G for arrows
  } cases[] = {
      {0, false, "garrrrrrr"},
      {1, true, "rrrgarrGA"},
      {0, true, "garrrGArr"},
  };
  const char* states[] = {"G0", "Y0", "R", "G1", "Y1", "L0", "A0", "L1", "A1"};
  for (const auto& c : cases)
    for (int k = 0; k < 9; ++k) {
      auto [cell, arrow] = w3SigColorL(states[k], c.g, c.overLeft);
      // Character k belongs to states[k]. In "rrrgarrGA" index 3 is green in G1, and index 7 is
      // the green arrow in L1.
      char want = c.lit[k];
      // An arrow uses the same colour cell as the round lens; upper case changes the arrow flag
      // alone.
      int wantCell = (want == 'g' || want == 'G') ? 3 : (want == 'a' || want == 'A') ? 2 : 1;
      EXPECT_EQ(cell, wantCell) << c.g << " " << states[k];
      EXPECT_EQ(arrow, want == 'G' || want == 'A') << c.g << " " << states[k];
    }
  // The cell's UV is a single point in the middle of a quarter of the sheet, so a whole lens takes
  // one flat colour.
  EXPECT_EQ(w3LitCellUV(3), (w3UV{0.75f, 0.75f}));
  EXPECT_EQ(w3LitCellUV(1), (w3UV{0.75f, 0.25f}));
}

TEST(Signals, PoleArmAndTieRod) {
  StreetWorld w;
  auto st = w.bare();
  auto rp = st->sigPole3(10, 10, 1);
  // The returned function takes an absolute height. The radius falls by 0.075 over 9.2 m counted
  // from 0.3 m below the ground, so 6.4 m up gives 6.7 / 9.2 of the taper, about 0.1354.
  EXPECT_NEAR(rp(1 + 6.4), 0.19 - 0.075 * 6.7 / 9.2, 1e-12);
  EXPECT_NEAR(rp(1 + 6.4), 0.1354, 1e-4);
  struct C {
    double L, rise;
    bool tie;
  } cases[] = {{10, 0.6, false}, {10.01, 0.6006, true}, {12, 0.72, false}, {15, 0.75, false}};
  for (const auto& c : cases) {
    StreetWorld v;
    auto s2 = v.bare();
    auto [y, r] = s2->mastArm3(0, 0, 7, 0.135, c.L, {1, 0});
    // The rise is 0.06 of the length up to the 12 m row; at 15 m it is 0.75, not 0.9.
    EXPECT_NEAR(y(c.L) - y(0), c.rise, 1e-9) << c.L;
    EXPECT_NEAR(r(0), 0.13, 1e-12);
    // The end radii don't depend on the length, so a longer arm tapers more gently.
    EXPECT_NEAR(r(c.L), 0.07, 1e-12);
    // Arm 9 rings of 10 and a tip, the clamp 4 rings of 12, the tie rod 2 rings of 6.
    EXPECT_EQ(v.node("street3")->mesh->P.size(), 91u + 48u + (c.L > 10 ? 12u : 0u)) << c.L;
  }
}

// A signalled 4-way crossing of two town tertiaries with a mapped signal.
struct SignalWorld {
  // Declared before st, so the state made from this world is destroyed first.
  StreetWorld w;
  std::shared_ptr<w3St> st;
  explicit SignalWorld(const char* turnB = "") {
    auto& a = w.road("tertiary", {{20, 128}, {240, 128}}, 9);
    a.Town = true;
    a.Lanes = 4;
    // An empty argument leaves the road's Turn as the helper made it.
    if (*turnB) a.Turn = turnB;
    w.road("tertiary", {{128, 48}, {128, 208}}, 7).Town = true;
    // About 2.8 m from the crossing at (128, 128), near enough for the junction to become
    // signalled.
    w.t.Sig.push_back({130, 130});
    st = w.bare();
    // The rules work on the junctions found just before. The furniture is left to each test, so it
    // can check the arms first.
    st->junctions();
    st->junctionRules();
  }
};

TEST(Signals, FourApproachesGetPolesHeadsAndLenses) {
  SignalWorld s;
  ASSERT_EQ(s.st->jn.size(), 1u);
  const w3Jn& J = *s.st->jn[0];
  ASSERT_TRUE(J.signal);
  size_t want = 0;
  // Uses the same three conditions by which the stage picks its signalled arms.
  for (const auto& a : J.arms) want += a->signal && a->approach && a->barAt > 0;
  ASSERT_EQ(want, 4u);
  s.st->furniture();
  EXPECT_EQ(s.w.counter("signal poles"), 4);
  ASSERT_EQ(s.st->sigAt[0].size(), 4u);
  ASSERT_EQ(s.st->sigArm[0].size(), 4u);
  size_t k = 0;
  // The stage builds signals one after another in arm order, so the k-th record belongs to the
  // k-th arm here.
  for (const auto& a : J.arms) {
    const auto& rec = *s.st->sigArm[0][k++];
    EXPECT_EQ(rec.rd, a->rd);
    EXPECT_EQ(rec.face, a->d);
    ASSERT_GE(rec.heads.size(), 2u);
    // Heads are kept from the farthest to the nearest, which makes the front one the measure of
    // the reach below.
    for (size_t h = 1; h < rec.heads.size(); ++h) EXPECT_GT(rec.heads[h - 1], rec.heads[h]);
    EXPECT_NEAR(rec.reach, rec.heads.front() + 0.7, 1e-9);
  }
  // The luminaires come first among the lights; every lamp line has its light line.
  auto lights = wlpLights(s.st->lights);
  ASSERT_GE(lights.size(), 4u);
  // Signals are built before any street light, so a radius of 24 on the first four shows the order
  // was kept.
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(lights[i].r, 24);
  EXPECT_EQ(int64_t(s.st->lights.size()), s.w.out.lamps);
  for (const char* st : {"G0", "Y0", "R", "G1", "Y1"}) {
    auto* n = s.w.node(std::string("ovwSig_") + st);
    ASSERT_TRUE(n) << st;
    EXPECT_GT(n->mesh->P.size(), 0u);
    // No vertex of a lit lens may point at cell 0.
    for (auto& uv : n->mesh->UV) EXPECT_NE(uv, w3LitCellUV(0));
  }
}

TEST(Signals, LeftOnlyLaneMakesArrowPhases) {
  SignalWorld s("left|through");
  ASSERT_TRUE(s.st->jn[0]->signal);
  // The lane that may only turn left gives the plan its l, which then appears in the node names.
  EXPECT_EQ(w3JnPlan(s.st->jn[0].get()), "l");
  s.st->furniture();
  for (const char* st : {"G0", "Y0", "R", "G1", "Y1", "L0", "A0"}) EXPECT_TRUE(s.w.node(std::string("ovwSig_l_") + st)) << st;
  // L0 shows one green arrow (two quads) on the head over the left-only lane.
  const wsMesh& L0 = *s.w.node("ovwSig_l_L0")->mesh;
  size_t green = 0;
  for (auto& uv : L0.UV) green += uv == w3LitCellUV(3);
  // Two quads of four vertices give 8; a round green lens lit by mistake in this state would raise
  // the count.
  EXPECT_EQ(green, 8u);
}

TEST(FurniturePass, SignalWinsOverStopAndBarsDecide) {
  StreetWorld w;
  w.road("residential", {{20, 128}, {240, 128}}, 6);
  auto st = w.bare();
  auto j = std::make_unique<w3Jn>();
  j->p = {128, 128};
  // The first arm has both signal and stop, the second a stop alone, and the third a stop but no
  // bar.
  for (int k = 0; k < 3; ++k) {
    auto a = std::make_unique<w3Arm>(armAt(st->rds[0].get(), k == 2 ? 0 : 4));
    // Stations 108, 148 and 188 keep the arms 40 m apart, so the spacing rule can't be what drops
    // a sign.
    a->sJ = 108 + 40 * k;
    a->signal = k == 0, a->approach = true, a->back = 2;
    j->arms.push_back(std::move(a));
  }
  st->jn.push_back(std::move(j));
  st->furniture();
  EXPECT_EQ(w.counter("signal poles"), 1);
  EXPECT_EQ(w.counter("stop signs"), 1);  // the signalled arm gets none, the arm without a bar neither
}

TEST(FurniturePass, MappedLamps) {
  struct C {
    const char* what;
    bool road;
    std::vector<int64_t> lk;
    const char* counter;
    double dx;  // expected arm direction x (the light lies along it)
  } cases[] = {
      {"no road: arm (1, 0)", false, {1}, "street lights", 1},
      {"index past lk: code 0", true, {}, "residential lights", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StreetWorld w;
    if (c.road) w.road("residential", {{0, 128}, {256, 128}}, 6);
    // The second lamp is half a metre from the first and is still built, because mapped lamps skip
    // the free-distance check. The third has no finite place and is dropped.
    w.t.Lamps = {{100, 120}, {100.5, 120}, {std::nan(""), 3}};
    // Lamps beyond the end of this list fall back to code 0, which happens to the second lamp in
    // the first row and to both in the second.
    w.t.LampK = c.lk;
    auto st = w.bare();
    st->furniture();
    EXPECT_EQ(w.counter(c.counter), 2);  // the second stands beside the first
    auto lights = wlpLights(st->lights);
    ASSERT_EQ(lights.size(), 2u);
    // Without a road the arm keeps its default direction along x. With one it points from the lamp
    // at z 120 to the road's middle at z 128, so the light moves in z.
    if (c.dx > 0) EXPECT_GT(lights[0].x, 100 + 2);
    else EXPECT_GT(lights[0].z, 120.5);
  }
}

// At most 4 000 mapped lamps of a tile are read: the 4 001st stands nowhere.
TEST(FurniturePass, AtMost4000MappedLampsAreRead) {
  StreetWorld w;
  // Rows of 63 at 4 m steps end at x 250, and the 4001st lamp falls in row 63 at z 254, so none is
  // lost for lying outside the tile.
  for (int i = 0; i < 4001; ++i) w.t.Lamps.push_back({2 + 4.0 * (i % 63), 2 + 4.0 * (i / 63)});
  auto st = w.bare();
  st->furniture();
  // The counter shows what was built and the lamp list what was kept; both must stop at the limit.
  EXPECT_EQ(w.counter("street lights"), 4000);
  EXPECT_EQ(st->lamps.size(), 4000u);
  EXPECT_EQ(wlpLights(st->lights).size(), 4000u);
}

TEST(FurniturePass, RoadGridsAlternateSides) {
  struct C {
    const char* kind;
    double spacing;
  } cases[] = {{"tertiary", 40}, {"residential", 52}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    StreetWorld w;
    w.road(c.kind, {{0, 128}, {256, 128}}, 7).Town = true;
    auto st = w.bare();
    auto& rd = *st->rds[0];
    for (int k = 0; k < 2; ++k) {
      auto run = std::make_unique<w3Run>();
      // One run per side over the whole road, so the stations depend on the grid and the cut
      // alone.
      run->rd = &rd, run->side = k == 0 ? -1 : 1, run->a = 0, run->b = 256;
      for (double s = 0; s <= 256; s += 4) {
        w3Smp m;
        // A mono of 1 selects the 0.45 m offset from the edge in place of 0.75.
        m.s = s, m.mono = 1;
        run->smp.push_back(m);
      }
      rd.runs[size_t(k)].push_back(std::move(run));
    }
    // For spacing 40 the cut is 57 to 59. Its margin of 2.5 m reaches 61.5 and so removes station
    // 60.
    rd.cuts[1].push_back({c.spacing * 1.5 - 3, c.spacing * 1.5 - 1});  // 1 m from the second right station
    st->furniture();
    std::set<long> left, right;
    for (const auto& p : st->lamps) {
      // Projecting the lamp back on the road recovers its station, side and offset, which checks
      // the edge arithmetic independently.
      auto pr = rd.project(p);
      EXPECT_NEAR(pr.dist - rd.hw, 0.45, 1e-6);
      (pr.side < 0 ? left : right).insert(std::lround(pr.s));
    }
    std::set<long> wantL, wantR;
    // Station 0 falls within 3 m of the run's start, so the left side begins one spacing in; 253
    // is the run's end less the same 3 m.
    for (double s = c.spacing; s < 253; s += c.spacing) wantL.insert(std::lround(s));
    // The right grid is shifted by half a spacing: 20, 100, 140, 180 and 220 for spacing 40, with
    // 60 lost to the cut.
    for (double s = c.spacing / 2; s < 253; s += c.spacing)
      if (std::abs(s - c.spacing * 1.5) > 1) wantR.insert(std::lround(s));
    EXPECT_EQ(left, wantL);
    EXPECT_EQ(right, wantR);
  }
}

TEST(FurniturePass, RunWithoutSamplesGetsNoLights) {
  StreetWorld w;
  w.road("tertiary", {{0, 128}, {256, 128}}, 7);
  auto st = w.bare();
  auto run = std::make_unique<w3Run>();
  // The range is long enough for several stations, so the missing samples alone must keep it bare.
  // Without that early skip the nearest sample would be null.
  run->rd = st->rds[0].get(), run->side = 1, run->a = 0, run->b = 256;
  st->rds[0]->runs[1].push_back(std::move(run));
  st->furniture();
  EXPECT_TRUE(st->lamps.empty());
}

}  // namespace
}  // namespace ov::tile
