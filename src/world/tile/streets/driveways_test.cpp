// Driveways: garage wishes laid to the street, and drives beside houses.
#include <gtest/gtest.h>

#include "world/tile/streets/street_test_util.h"
namespace ov::tile {
namespace {
using testutil::StreetWorld;

TEST(Driveways, GarageWishesFindTheirStreet) {
  struct C {
    const char* what;
    wl2P end, out;
    bool laid;
    size_t verts;  // strip vertices
  } cases[] = {
      {"12 m from the centre line", {120, 112}, {0, -1}, true, 6},
      {"12.5 m from the centre line", {120, 112.5}, {0, -1}, false, 0},
      {"pointing away", {120, 108}, {0, 1}, false, 0},
      {"beside the road's end", {21, 106}, {0, -1}, false, 0},
      {"4 m from the edge: two rows", {120, 107}, {0, -1}, true, 4},
      {"3.4 m from the edge: a cut but no strip", {120, 106.4}, {0, -1}, true, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    StreetWorld w;
    w.road("residential", {{20, 100}, {220, 100}}, 6).Town = 1;
    auto st = w.bare();
    w3Drive d;
    // The drive's end is p + out * L, so p is set back from the wanted end: for the end (120,
    // 112), out (0, -1) and L 2 it starts at (120, 114).
    d.bi = 7, d.w = 3, d.L = 2, d.out = c.out;
    d.p = {c.end[0] - c.out[0] * d.L, c.end[1] - c.out[1] * d.L};
    st->drives.push_back(d);
    st->driveways();
    EXPECT_EQ(w.counter("drives (garage)"), c.laid ? 1 : 0);
    // The drives that are laid come from the z > 100 side of the road, and their cuts are expected
    // in cuts[1].
    auto& cuts = st->rds[0]->cuts[1];
    ASSERT_EQ(cuts.size(), c.laid ? 1u : 0u);
    if (c.laid) {
      // The cut is measured along the road from its first point: x 120 less 20 is 100, and half of
      // the 3 m drive to each side gives 98.5 to 101.5.
      EXPECT_NEAR(cuts[0][0], 98.5, 1e-9);
      EXPECT_NEAR(cuts[0][1], 101.5, 1e-9);
    }
    const wl2Node* n = w.node("walks3v");
    // A missing node counts as 0 vertices, so the 3.4 m case passes with a cut and no strip.
    EXPECT_EQ(n ? n->mesh->P.size() : 0u, c.verts);
    if (n) {
      EXPECT_FALSE(n->isStatic);
      EXPECT_EQ(n->clip, 500);
      EXPECT_EQ(n->tex, "walk3.dds");
    }
  }
}

TEST(Driveways, HousesGetADriveBesideThemWhereItIsClear) {
  struct C {
    const char* what;
    bool neighbours;
    int64_t drives;
  } cases[] = {{"clear on both sides", false, 1}, {"neighbours on both sides", true, 0}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    StreetWorld w;
    w.road("residential", {{20, 100}, {220, 100}}, 6).Town = 1;
    w.bld("house", StreetWorld::rect(100, 110, 110, 118), 6, 1);
    // Each shed leaves a gap of 0.5 m beside the house (99.5 to 100 and 110 to 110.5), too narrow
    // for the 3.2 m drive checked below.
    if (c.neighbours) {
      w.bld("shed", StreetWorld::rect(94, 108, 99.5, 118), 3, 1);
      w.bld("shed", StreetWorld::rect(110.5, 108, 116, 118), 3, 1);
    }
    auto& st = w.run();
    EXPECT_EQ(w.counter("drives (beside house)"), c.drives);
    EXPECT_EQ(st.rds[0]->cuts[1].size(), size_t(c.drives));
    if (c.drives) EXPECT_NEAR(st.rds[0]->cuts[1][0][1] - st.rds[0]->cuts[1][0][0], 3.2, 1e-9);
  }
}

TEST(Driveways, TheSameCentreChoosesTheSameSide) {
  double first[2];
  for (int i = 0; i < 2; ++i) {
    StreetWorld w;
    w.road("residential", {{20, 100}, {220, 100}}, 6).Town = 1;
    w.bld("house", StreetWorld::rect(100, 110, 110, 118), 6, 1);
    auto& st = w.run();
    ASSERT_EQ(st.rds[0]->cuts[1].size(), 1u);
    first[i] = st.rds[0]->cuts[1][0][0];
  }
  // Two worlds built alike must give the very same number, so this comparison has no tolerance.
  EXPECT_EQ(first[0], first[1]);
}

}  // namespace
}  // namespace ov::tile
