// Street-name signs on small street worlds: which junctions get one, which two names
// they show, twins, the pole and post forms, the free stretch of a mast arm and the
// atlas height.
#include "world/tile/streets/markings/street_names.h"

#include <gtest/gtest.h>

#include <cmath>

#include "world/tile/streets/blades.h"
#include "world/tile/streets/furniture/signal_arm.h"
#include "world/tile/streets/street_test_util.h"
namespace ov::tile {
namespace {
using testutil::StreetWorld;

// Uses find so that a missing counter reads as zero without being added to the map.
int64_t signs(const StreetWorld& w) {
  auto it = w.out.street3.find("street name signs");
  return it == w.out.street3.end() ? 0 : it->second;
}

TEST(StreetNames, WhichCrossingsGetASign) {
  // Two equal names merge into one and an empty name is skipped, so both of those crossings are
  // left with a single name and get no sign.
  struct Case {
    const char* a;
    const char* b;
    int64_t want;
  } cases[] = {{"NORTH MAIN STREET", "Saint Louis Avenue", 1}, {"Elm Street", "Elm Street", 0}, {"Elm Street", "", 0}};
  for (auto& c : cases) {
    StreetWorld w;
    w.road("residential", {{20, 128}, {236, 128}}, 8).Name = c.a;
    w.road("residential", {{128, 20}, {128, 236}}, 8).Name = c.b;
    w.run();
    EXPECT_EQ(signs(w), c.want) << c.a << " × " << c.b;
    auto tex = w.out.texs.find("names3_atlas");
    // The atlas must appear only together with a sign.
    EXPECT_EQ(tex != w.out.texs.end(), c.want > 0) << c.a;
    if (tex != w.out.texs.end()) {
      EXPECT_EQ(tex->second.W, 2048);
      EXPECT_EQ(tex->second.H, 64);  // one row in use
      ASSERT_NE(w.node("streetNames3"), nullptr);
      EXPECT_FALSE(w.node("streetNames3")->mesh->Idx.empty());
    }
  }
}

TEST(StreetNames, TwinsWithinThirtyMetresShareOneSign) {
  // The two gaps lie on either side of the 30 m limit. Both crossings show the same pair, Main and
  // Oak, so only the distance decides.
  for (double gap : {25.0, 35.0}) {
    StreetWorld w;
    w.road("residential", {{20, 100}, {236, 100}}, 8).Name = "Main Street";
    w.road("residential", {{100, 20}, {100, 236}}, 8).Name = "Oak Street";
    w.road("residential", {{100 + gap, 20}, {100 + gap, 236}}, 8).Name = "Oak Street";
    w.run();
    EXPECT_EQ(signs(w), gap < 30 ? 1 : 2) << gap;
  }
}

TEST(StreetNames, ThreeNamesShowTheTwoOfHighestRank) {
  StreetWorld w;
  // The roads are added from lowest to highest rank, so the expected order can come only from the
  // sort.
  w.road("residential", {{128, 128}, {128, 236}}, 8).Name = "Low Street";
  w.road("secondary", {{128, 128}, {236, 128}}, 8).Name = "High Road";
  w.road("primary", {{20, 128}, {128, 128}}, 8).Name = "Top Avenue";
  auto st = w.bare();
  // A bare world has not run the street pass, so the junction steps are called by hand, in this
  // order.
  st->junctions();
  st->junctionRules();
  bool seen = false;
  for (auto& j : st->jn) {
    auto ns = w3JnNames(*st, *j);
    if (ns.empty()) continue;
    seen = true;
    ASSERT_EQ(ns.size(), 2u);
    EXPECT_EQ(ns[0].name, "Top Ave");
    EXPECT_EQ(ns[1].name, "High Rd");
  }
  // Without this the test would pass even if no junction had names.
  EXPECT_TRUE(seen);
}

TEST(StreetNames, BladesOnTheFirstSignalPole) {
  StreetWorld w;
  w.road("residential", {{20, 128}, {236, 128}}, 8).Name = "Main Street";
  w.road("residential", {{128, 20}, {128, 236}}, 8).Name = "Oak Street";
  auto st = w.bare();
  st->junctions();
  st->junctionRules();
  ASSERT_FALSE(st->jn.empty());
  // The pole is given by hand to junction 0, the one crossing of these two roads. Its third value
  // is the base height, from which the blade is measured.
  st->sigAt[0] = {{122, 122, 1.0}};
  st->streetNames();
  auto* n = w.node("streetNames3");
  ASSERT_NE(n, nullptr);
  // The highest vertex belongs to blade A: the brackets are thinner than the plate and blade B
  // hangs lower.
  float top = -1e9f;
  for (auto& p : n->mesh->P) top = std::max(top, p[1]);
  EXPECT_NEAR(top, 1.0 + 4.45 + 0.1, 1e-4);  // blade A centred 4.45 m above the pole's base
  EXPECT_EQ(w.out.street3["street name signs"], 1);
  EXPECT_TRUE(st->lamps.empty());  // no post of its own
}

// An arm over road `rd` reaching 6 m along +x from (110, 120) at 7 m, heads as given.
std::shared_ptr<w3SigArm> armOver(w3Rd* rd, std::vector<double> heads) {
  auto a = std::make_shared<w3SigArm>();
  a->px = 110, a->pz = 120, a->gy = 0.5, a->out = {1, 0}, a->face = {0, -1}, a->reach = 6, a->rd = rd;
  a->y = [](double) { return 7.0; };
  a->r = [](double t) { return 0.13 - 0.01 * t; };
  a->heads = std::move(heads);
  return a;
}

TEST(StreetNames, MastArmCarriesTheCrossStreet) {
  StreetWorld w;
  w.road("residential", {{20, 128}, {236, 128}}, 8).Name = "Main Street";
  w.road("residential", {{128, 20}, {128, 236}}, 8).Name = "Oak Street";
  w.road("residential", {{140, 200}, {236, 200}}, 8).Name = "Far Street";  // meets nothing
  auto st = w.bare();
  st->junctions();
  st->junctionRules();
  w3Rd *main = nullptr, *oak = nullptr, *far = nullptr;
  // Sorts the roads by their index in the order they were added; whatever is neither 0 nor 1
  // becomes far.
  for (auto& r : st->rds) (r->i == 0 ? main : r->i == 1 ? oak : far) = r.get();
  ASSERT_TRUE(main && oak && far);
  const w3Jn* j = nullptr;
  for (auto& jp : st->jn)
    if (std::hypot(jp->p[0] - 128, jp->p[1] - 128) < 1) j = jp.get();
  ASSERT_NE(j, nullptr);
  w3Blades at = newW3Blades();
  // Has to be set by hand, since w3ArmSigns divides by it.
  at.h = 64;
  // Both boxes are 200 wide, so the tall blade is 1.44 m long and the small one 0.96 m, each
  // needing 0.1 m more. The gap of 1.46 m in the third case is therefore too short for the tall
  // blade but enough for the small one; in the fourth the widest gap is 0.76 m.
  const std::array<int, 4> boxA{0, 0, 200, 64}, boxB{300, 0, 500, 64};
  struct C {
    w3Rd* rd;
    std::vector<double> heads;
    float u0;      // the blade's left texture edge: the cross street's box
    double tall;   // 0: no blade
  } cases[] = {{main, {1.0}, 301.5f / 2048, 0.45},
               {oak, {1.0}, 1.5f / 2048, 0.45},
               {main, {1.0, 3.3, 4.9}, 301.5f / 2048, 0.3},  // 1.46 m between the first heads
               {main, {1.0, 2.6, 4.2, 5.4}, 0, 0},
               {far, {1.0}, 0, 0},
               {nullptr, {1.0}, 0, 0}};
  for (auto& c : cases) {
    // Replaces the arms of the case before, so each case sees one arm only.
    st->sigArm[st->jnIndex(j)] = {armOver(c.rd, c.heads)};
    wsMesh m;
    const bool hung = w3ArmSigns(*st, m, at, *j, "Main St", "Oak St", boxA, boxB);
    EXPECT_EQ(hung, c.tall > 0);
    if (!hung) {
      // A refused arm must leave no stray bracket behind.
      EXPECT_TRUE(m.P.empty());
      continue;
    }
    float u0 = 1, ylo = 1e9f, yhi = -1e9f;
    // Vertices at u = 0.994 belong to the grey brackets; leaving them out measures the plate
    // alone.
    for (size_t i = 0; i < m.UV.size(); i++)
      if (m.UV[i][0] < 0.99f) u0 = std::min(u0, m.UV[i][0]), ylo = std::min(ylo, m.P[i][1]), yhi = std::max(yhi, m.P[i][1]);
    EXPECT_NEAR(u0, c.u0, 1e-6);
    EXPECT_NEAR(yhi - ylo, c.tall, 1e-4);
    EXPECT_NEAR((yhi + ylo) / 2, 7 - 0.04, 1e-4);
  }
  // Through the pass: both arms carry a blade, nothing is fixed to a pole or a post.
  st->sigArm[st->jnIndex(j)] = {armOver(main, {1.0}), armOver(oak, {1.0})};
  // A pole is offered as well, to show that the arms are preferred to it.
  st->sigAt[st->jnIndex(j)] = {{110, 120, 0.5}};
  // The cases above have already raised this counter, so only the difference is checked.
  const int64_t before = w.out.street3["arm name signs"];
  st->streetNames();
  EXPECT_EQ(w.out.street3["arm name signs"] - before, 2);
  // One sign is counted for the junction, however many arms carry a blade.
  EXPECT_EQ(w.out.street3["street name signs"], 1);
  EXPECT_TRUE(st->lamps.empty());
}

TEST(StreetNames, ArmGapsAndAtlasHeights) {
  // In the last case the heads block 0.58 to 1.42 and 1.78 to 2.62. The 0.36 m between them just
  // holds 0.25 + 0.1, so the centre is 1.42 + 0.05 + 0.125 = 1.595. With L = 1 no gap on the same
  // arm is wide enough.
  struct Gap {
    std::vector<double> heads;
    double reach, L;
    bool ok;
    double s;
  } gaps[] = {{{}, 6, 1.0, true, 1.0},             // after the root: 0.45 + 0.05 + L/2
              {{1.0}, 6, 1.0, true, 1.97},         // past the head at 1 m (ends 1.42)
              {{1.0, 2.2, 3.4}, 4.2, 1.0, false, 0},
              {{1.0, 2.2, 3.4}, 4.2, 0.25, true, 1.595}};  // 0.36 m between heads
  for (auto& g : gaps) {
    auto [ok, s] = w3ArmGap(g.heads, g.reach, g.L);
    EXPECT_EQ(ok, g.ok) << g.L;
    if (ok) EXPECT_NEAR(s, g.s, 1e-9) << g.L;
  }
  // Row 2 with x = 0 has been opened but not used, so two rows count and the height is 128; row 15
  // in use makes all sixteen rows.
  struct H {
    int row, x, h;
  } hs[] = {{0, 0, 64}, {0, 500, 64}, {2, 10, 256}, {2, 0, 128}, {15, 3, 1024}};
  for (auto& c : hs) {
    w3Blades b = newW3Blades();
    b.row = c.row, b.x = c.x;
    EXPECT_EQ(w3BladeAtlasH(b), c.h) << c.row << "," << c.x;
  }
}

}  // namespace
}  // namespace ov::tile
