// Sidewalks: walk kinds and samples, the runs at a crossing with their corner pads,
// and the shop aprons.
#include <gtest/gtest.h>

#include <cmath>

#include "world/tile/kit/mesh_inspect.h"
#include "world/tile/streets/street_test_util.h"
namespace ov::tile {
namespace {
using testutil::StreetWorld;

// Checks the walks on small worlds of straight roads and box buildings. Where single values
// matter, a test takes the bare state and calls sampling, walk kind or apron code directly with a
// hand-made run; the others run the stage and inspect runs, pads, counters and mesh nodes. Most
// roads are 6 m wide, so their curbs lie 3 m from the centre line, and expected numbers follow
// from that. The last test needs no world and feeds plain curves to the pad check.
TEST(Sidewalks, SamplesAndHeights) {
  StreetWorld w;
  w.road("residential", {{20, 100}, {220, 100}}, 6).Town = 1;
  auto st = w.bare();
  w3Rd& R = *st->rds[0];
  // The cut lies on side 1, the side of the run below, and far enough from both ends that no case
  // mixes a drop with a corner or ramp.
  R.cuts[1].push_back({50, 60});
  w3Run run{&R, 1, 30, 200, 1, 2, {}, nullptr, nullptr};  // a corner end at 30, a ramp end at 200
  const double ye = R.edge(100, 1).y;
  // Expected values are worked out by hand. At 2 m from the corner end mono is 1 - (2 - 1) / 5 =
  // 0.8, which puts oi at 0.2 * 1.5 + 0.15 = 0.45, and the width fills up to the unchanged outer
  // edge at 3.15 m.
  struct C {
    const char* what;
    double s;
    double mono, W, drop, ramp, oi;
  } cases[] = {
      {"plain walk", 100, 0, 1.5, 0, 0, 1.65},
      {"0.8 m past a cut", 60.8, 0, 1.5, 1 - 0.8 / 0.9, 0, 1.65},
      {"inside the cut", 55, 0, 1.5, 1, 0, 1.65},
      {"2 m from a corner end", 32, 0.8, 2.7, 0, 0, 0.45},
      {"6.2 m from a corner end", 36.2, 0, 1.5, 0, 0, 1.65},
      {"0.3 m from a ramp end", 199.7, 0, 1.5, 0, 1, 1.65},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto m = st->sample(run, false, c.s);
    EXPECT_NEAR(m.mono, c.mono, 1e-12);
    EXPECT_NEAR(m.W, c.W, 1e-12);
    EXPECT_NEAR(m.drop, c.drop, 1e-12);
    EXPECT_NEAR(m.ramp, c.ramp, 1e-12);
    EXPECT_NEAR(m.oi, c.oi, 1e-12);
    EXPECT_NEAR(m.ye, ye, 1e-12);
    double cT = ye + std::max(0.02, 0.15 - 0.11 * c.drop - 0.13 * c.ramp);
    EXPECT_NEAR(m.cT, cT, 1e-12);
    // At a full ramp the blend ends exactly at the curb top, so only the ground minimum can still
    // raise the walk.
    if (c.ramp == 1) {
      EXPECT_NEAR(m.wi, std::max(cT, m.gi + 0.02), 1e-12);
      EXPECT_NEAR(m.wo, std::max(cT, m.gOut + 0.02), 1e-12);
    } else {
      EXPECT_NEAR(m.wo, ye + 0.15, 1e-12);  // behind a verge the walk keeps its height
    }
  }
}

// Walks through each branch of walkKind: open ground, a house close by, and shops whose width is
// clamped at 4.5, follows the wall, or takes the fixed 3.2 beyond 7 m.
TEST(Sidewalks, WalkKindFromTheBuildingsBehindTheCurb) {
  struct C {
    const char* what;
    const char* kind;
    double gap;  // from the curb to the building
    bool front;
    double mono, width;
  } cases[] = {
      {"nothing near", nullptr, 0, false, 0, 1.5},
      {"a house 2.5 m behind the curb", "house", 2.5, false, 1, 2.15},
      {"a shop 5 m behind the curb", "retail", 5, true, 1, 4.5},
      {"a shop 3 m behind the curb", "retail", 3, true, 1, 2.8},
      {"a shop 10 m behind the curb", "retail", 10, true, 1, 3.2},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    StreetWorld w;
    w.road("residential", {{20, 100}, {220, 100}}, 6).Town = 1;
    // The curb runs along z = 103, so the gap is added to that.
    if (c.kind) w.bld(c.kind, StreetWorld::rect(90, 103 + c.gap, 130, 120 + c.gap));
    auto st = w.bare();
    auto k = st->walkKind(*st->rds[0], 90, 1);  // x = 110, mid-front
    EXPECT_EQ(k.front, c.front);
    EXPECT_NEAR(k.mono, c.mono, 1e-12);
    EXPECT_NEAR(k.width, c.width, 1e-12);
  }
}

TEST(Sidewalks, CrossingGetsFourCornerPadsAndRunsStopShortOfThem) {
  StreetWorld w;
  w.road("residential", {{28, 128}, {228, 128}}, 6).Town = 1;
  w.road("residential", {{128, 28}, {128, 228}}, 6).Town = 1;
  auto& st = w.run();
  // One pad for each of the four wedges of a plain crossing.
  ASSERT_EQ(st.pads.size(), 4u);
  EXPECT_EQ(w.counter("corner ramps"), 4);
  for (const auto& k : st.pads) {
    // Both links must be set, which shows that the two runs were long enough to keep and end
    // exactly where the corner expects them.
    ASSERT_TRUE(k->ra && k->rb);
    // Ordinary walks at 90°: 3.65 m past the crossing of the curb lines, 3 m from the edge.
    EXPECT_NEAR(std::fabs(k->endA - k->A->sJ), 3 + 3.65, 1e-9);
    EXPECT_NEAR(std::fabs(k->endB - k->B->sJ), 3 + 3.65, 1e-9);
    ASSERT_EQ(k->fill.size(), 12u);
    EXPECT_EQ(k->fill[0], k->C);
    EXPECT_NEAR(std::fabs(k->C[0] - 128), 3, 1e-9);
    EXPECT_NEAR(std::fabs(k->C[1] - 128), 3, 1e-9);
    // The pad starts at the crossing of the curb lines: a point 0.3 m further out on both axes is
    // inside, one 0.3 m towards the junction is on the road.
    EXPECT_TRUE(st.inFill(0, {k->C[0] + (k->C[0] - 128) * 0.1, k->C[1] + (k->C[1] - 128) * 0.1}));
    EXPECT_FALSE(st.inFill(0, {k->C[0] - (k->C[0] - 128) * 0.1, k->C[1] - (k->C[1] - 128) * 0.1}));
  }
  // The crossing splits each side of each road into one run before it and one after it.
  for (const auto& r : st.rds)
    for (int j = 0; j < 2; ++j) EXPECT_EQ(r->runs[size_t(j)].size(), 2u);
  const wl2Node* tactile = w.node("street3");
  ASSERT_TRUE(tactile);
  // Six quads per pad, laid before the street lights of the furniture stage join them.
  ASSERT_GE(tactile->mesh->Idx.size(), 4u * 6 * 2 * 3);
  // Only the first indices are looked at, 4 pads of 6 quads with 6 indices each, as later parts of
  // the same node need not face up.
  for (size_t t = 0; t < 4u * 6 * 2 * 3; t += 3) EXPECT_GT(tactile->mesh->N[tactile->mesh->Idx[t]][1], 0.99f);
  EXPECT_TRUE(tactile->shadows);
  EXPECT_FALSE(tactile->isStatic);
  EXPECT_EQ(tactile->clip, 600);
  const wl2Node* fill = w.node("roads_asphalt3");
  ASSERT_TRUE(fill);
  // Ten triangles per pad, the number it takes to fill an outline of 12 points.
  EXPECT_EQ(fill->mesh->Idx.size(), 4u * 10 * 3);
  for (const char* name : {"walks3", "walks3v", "street3s"}) {
    const wl2Node* n = w.node(name);
    ASSERT_TRUE(n) << name;
    EXPECT_EQ(n->tex, std::string(name) == "street3s" ? "street3.dds" : "walk3.dds");
  }
  EXPECT_TRUE(w.node("walks3")->isStatic);
  EXPECT_FALSE(w.node("walks3")->shadows);
  EXPECT_EQ(w.node("walks3")->clip, 700);
  EXPECT_EQ(w.node("walks3")->spec, "0.15 1 0");
  EXPECT_FALSE(w.node("walks3v")->isStatic);
  EXPECT_EQ(w.node("walks3v")->clip, 500);
  EXPECT_TRUE(w.node("street3s")->isStatic && w.node("street3s")->shadows);
  EXPECT_EQ(w.node("street3s")->clip, 700);
  // Every level quad the pass lays faces up.
  for (const char* name : {"walks3", "street3s", "street3", "roads_asphalt3"}) {
    const auto& m = *w.node(name)->mesh;
    for (size_t t = 0; t + 2 < m.Idx.size(); t += 3) {
      const auto &a = m.P[m.Idx[t]], &b = m.P[m.Idx[t + 1]], &c = m.P[m.Idx[t + 2]];
      double ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2], vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
      double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
      double l = std::sqrt(nx * nx + ny * ny + nz * nz);
      // Undersides of street furniture face down on purpose, as their normals say.
      float sy = m.N[m.Idx[t]][1] + m.N[m.Idx[t + 1]][1] + m.N[m.Idx[t + 2]][1];
      // Skips slivers and faces steeper than about 45°. For the rest the winding must agree with
      // the upward normal, so a flipped index order is caught even when the stored normals are
      // right.
      if (l > 1e-9 && std::fabs(ny) / l > 0.7 && sy >= 0) EXPECT_GT(ny, 0) << name << " triangle " << t / 3;
    }
  }
}

// With no junction nothing is cut off, so the road length is the piece length and the 3 m limit is
// tested on both sides.
TEST(Sidewalks, ShortPiecesAreDropped) {
  for (auto [len, runs] : {std::pair{3.0, 1u}, {2.99, 0u}}) {
    StreetWorld w;
    w.road("residential", {{100, 100}, {100 + len, 100}}, 6).Town = 1;
    auto& st = w.run();
    ASSERT_EQ(st.rds.size(), 1u);
    EXPECT_EQ(st.rds[0]->runs[0].size(), runs) << len;
  }
}

TEST(Sidewalks, ServiceRoadCutsTheCurbInsteadOfACorner) {
  StreetWorld w;
  w.road("residential", {{28, 128}, {228, 128}}, 6).Town = 1;
  w.road("service", {{128, 128}, {128, 200}}, 4);
  auto& st = w.run();
  // The service road has no corner of its own with the main road, so the main walk continues and
  // only its curb is lowered.
  EXPECT_TRUE(st.pads.empty());
  EXPECT_EQ(w.counter("mapped drives"), 2);  // both wedges beside the service road
  ASSERT_EQ(st.rds[0]->cuts[1].size(), 2u);
  // The drive is 4 m wide and the cut adds 0.4 m on each side.
  EXPECT_NEAR(st.rds[0]->cuts[1][0][1] - st.rds[0]->cuts[1][0][0], 4 + 0.8, 1e-9);
}

TEST(Sidewalks, ShopApronsPaveUpToTheFront) {
  struct C {
    const char* what;
    const char* kind;
    double curbToFront;
    double ds;
    // The count follows from the depth. With the front at 6.65 m the walk is 4.5 m wide and ends
    // at 4.65, leaving 2 + 0.4 = 2.4 m in one piece; at 9.35 m it ends at 3.35, leaving 6.4 m in
    // two.
    size_t quads;
  } cases[] = {
      {"2 m gap: one piece across", "retail", 6.65, 2, 1},
      {"6 m gap: two pieces across", "retail", 9.35, 2, 2},
      {"5 m apart: three along", "retail", 6.65, 5, 3},
      {"an ordinary house", "house", 6.65, 2, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    StreetWorld w;
    w.road("residential", {{20, 100}, {220, 100}}, 6).Town = 1;
    const double z0 = 103 + c.curbToFront, z1 = 120 + c.curbToFront;
    if (std::string(c.kind) == "house") {
      // The walk is a front walk (a shop beside), but straight out lies the house.
      w.bld("house", StreetWorld::rect(90, z0, 117, z1));
      w.bld("retail", StreetWorld::rect(117.5, z0, 130, z1));
    } else {
      w.bld(c.kind, StreetWorld::rect(90, z0, 130, z1));
    }
    auto st = w.bare();
    w3Rd& R = *st->rds[0];
    // Both ends are of kind 0 and the samples are set by hand, so no ramp, corner or thinning
    // affects the count.
    w3Run run{&R, 1, 20, 200, 0, 0, {}, nullptr, nullptr};
    run.smp = {st->sample(run, true, 90), st->sample(run, true, 90 + c.ds)};
    EXPECT_TRUE(run.smp[0].dt && run.smp[1].dt);
    st->shopApron(run);
    const wl2Node* n = w.node("walks3");
    // Every quad has four vertices of its own, so a quarter of the vertex count is the number of
    // quads.
    EXPECT_EQ(n ? n->mesh->P.size() / 4 : 0u, c.quads);
    // The counter goes up once per pair of samples, not per quad, so three pieces along still
    // count as one.
    EXPECT_EQ(w.counter("shop aprons"), c.quads ? 1 : 0);
    if (n && c.quads) {
      // From the walk's outer edge to 0.4 m inside the front.
      double zmax = -1e9;
      for (auto& p : n->mesh->P) zmax = std::max(zmax, double(p[2]));
      // Vertices are stored as floats, hence the wider tolerance.
      EXPECT_NEAR(zmax, 103 + c.curbToFront + 0.4, 1e-4);
    }
  }
}

// The check takes two curves of 11 points: a clean band 2 m wide passes, one whose outer curve
// changes sides halfway fails, and so does a band of no width.
TEST(Sidewalks, PadBandFoldTest) {
  std::array<wl2P, 11> I, O, X;
  for (int k = 0; k <= 10; ++k) {
    I[size_t(k)] = {double(k), 0};
    O[size_t(k)] = {double(k), 2};
    X[size_t(k)] = {double(k), k < 5 ? 2.0 : -2.0};  // the outer curve crosses the curb
  }
  EXPECT_TRUE(w3PadBandOK(I, O));
  EXPECT_FALSE(w3PadBandOK(I, X));
  EXPECT_FALSE(w3PadBandOK(I, I));  // nothing counts
}

}  // namespace
}  // namespace ov::tile
