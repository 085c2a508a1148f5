// Barrier styles, the paved occupancy, runs, stretches and posts, the barrier pieces,
// the shrubs on hedge lines and the material pass.
#include "world/tile/structures/barriers/barriers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "world/tile/kit/image_kit.h"
#include "world/tile/structures/barriers/meshes.h"
#include "world/tile/structures/barriers/sheets.h"
#include "world/tile/structures/stages.h"
#include "world/tile/water/water_test_util.h"
namespace ov::tile {
namespace {

wl3BarIn brRec(const char* k, const char* t = "", double h = 0, wtPts p = {{0, 0}, {10, 0}}, const char* kd = "") {
  wl3BarIn r;
  r.K = k, r.T = t, r.H = h, r.Pts = std::move(p), r.Kd = kd;
  return r;
}

TEST(BwStyleOf, Table) {
  struct Case {
    const char* k;
    const char* t;
    double h;
    const char* kd;
    const char* style;
    int row;
    double height, thick;
  } cases[] = {
      {"wall", "noise_barrier", 0, "", "sound", 2, 4.5, 0.25},
      {"retaining_wall", "noise_barrier", 0, "", "wall", 2, 1.0, 0.4},
      {"fence", "", 2, "jersey_barrier", "jersey", 2, 0.81, 0.6},
      {"fence", "chain", 6, "", "chain", 5, 4, 0.06},
      {"wall", "", 20, "", "wall", 2, 15, 0.3},
      {"guard_rail", "", 2, "", "guard", 7, 0.75, 0.3},
      {"fence", "", 0, "", "boards", 3, 1.8, 0.1},
      {"fence", "", NAN, "", "boards", 3, 1.8, 0.1},
      {"Wall", "Brick", 0, "", "wall", 0, 1.5, 0.3},
      {"wall", "dry_stone", 0.1, "", "wall", 1, 0.3, 0.3},
      {"city_wall", "", 0, "", "wall", 1, 6, 1.5},
      {"hedge", "", 0, "", "hedge", 4, 1.4, 0.8},
      {"fence", "railing", 0, "", "metal", 5, 1.0, 0.06},
      {"fence", "wrought_iron", 0, "", "metal", 5, 1.5, 0.06},
      {"fence", "picket", 0, "", "picket", 6, 1.0, 0.08},
      {"barrier", "", 3, "cable_barrier", "cable", 5, 0.8, 0.1},
      {"\xff\xfe", "\xc3", 0, "", "boards", 3, 1.8, 0.1},  // invalid UTF-8 is only a word
  };
  for (const auto& c : cases) {
    const bwStyle s = bwStyleOf(brRec(c.k, c.t, c.h, {}, c.kd));
    EXPECT_EQ(s.style, c.style) << c.k << "/" << c.t;
    EXPECT_EQ(s.row, c.row) << c.k << "/" << c.t;
    EXPECT_DOUBLE_EQ(s.h, c.height) << c.k << "/" << c.t;
    EXPECT_DOUBLE_EQ(s.w, c.thick) << c.k << "/" << c.t;
  }
}

std::vector<double> brXs(const bwRun& r) {
  std::vector<double> xs;
  for (const auto& p : r) xs.push_back(std::round(p[0] * 1e6) / 1e6);
  return xs;
}

TEST(BwRuns, PointsGatesPavementAndTheEdge) {
  int64_t budget = kBwMaxSamples;
  // A straight 10 m line keeps a point every 1.75 m and both ends.
  auto runs = bwRuns(nullptr, 1, 100, 0.33, brRec("fence", "chain", 0, {{0, 5}, {10, 5}}), budget);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(brXs(runs[0]), (std::vector<double>{0, 1.75, 3.5, 5.25, 7, 8.75, 9.75, 10}));
  // Gates: width 0 cuts 3 m, 12 cuts 8 m.
  struct Case {
    double w, gap;
  } gates[] = {{0, 3}, {12, 8}, {-1, 3}, {5, 5}};
  for (const auto& c : gates) {
    wl3BarIn r = brRec("fence", "chain", 0, {{0, 5}, {40, 5}});
    r.G = {{20, 5, c.w}};
    runs = bwRuns(nullptr, 1, 100, 0.33, r, budget);
    ASSERT_EQ(runs.size(), 2u) << c.w;
    EXPECT_NEAR(runs[1].front()[0] - runs[0].back()[0], c.gap + 0.25, 0.26) << c.w;
    EXPECT_GE(runs[1].front()[0] - runs[0].back()[0], c.gap) << c.w;
  }
  // Off the tile and across pavement.
  runs = bwRuns(nullptr, 1, 100, 0.33, brRec("fence", "", 0, {{-5, 5}, {5, 5}}), budget);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_DOUBLE_EQ(runs[0].front()[0], 0);
  bwOcc occ;
  occ.n = 401;
  occ.bits.assign(size_t((occ.n * occ.n + 63) / 64), 0);
  bwFillTri(occ, 19, 0, 21, 0, 21, 10);
  bwFillTri(occ, 19, 0, 21, 10, 19, 10);
  runs = bwRuns(&occ, 1, 100, 0.33, brRec("fence", "", 0, {{0, 5}, {40, 5}}), budget);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_LT(runs[0].back()[0], 19 - 0.33 + 0.01);
  EXPECT_GT(runs[1].front()[0], 21 + 0.33 - 0.01);
  // Pieces under 0.5 m vanish; hostile lines are skipped or bounded.
  EXPECT_TRUE(bwRuns(nullptr, 1, 100, 0.33, brRec("fence", "", 0, {{0, 5}, {0.4, 5}}), budget).empty());
  EXPECT_TRUE(bwRuns(nullptr, 1, 100, 0.33, brRec("fence", "", 0, {{0, 5}, {NAN, 5}}), budget).empty());
  EXPECT_TRUE(bwRuns(nullptr, 1, 1e4, 0.33, brRec("fence", "", 0, {{0, 5}, {6000, 5}}), budget).empty());
  int64_t little = 10;
  runs = bwRuns(nullptr, 1, 100, 0.33, brRec("fence", "", 0, {{0, 5}, {40, 5}}), little);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_NEAR(runs[0].back()[0], 2.25, 1e-9);  // the tile's samples end the run
}

TEST(BwOcc, NearAndTriangles) {
  EXPECT_EQ(bwTriDist(1, 1, 0, 0, 4, 0, 0, 4), 0);
  EXPECT_NEAR(bwTriDist(1, -2, 0, 0, 4, 0, 0, 4), 2, 1e-12);
  bwOcc occ;
  occ.n = 41;
  occ.bits.assign(size_t((occ.n * occ.n + 63) / 64), 0);
  occ.set(20, 20);  // the cell [5, 5.25] × [5, 5.25]
  struct Case {
    double x, z, r;
    bool near;
  } cases[] = {{5.1, 5.1, 0, true}, {4.5, 5.1, 0.49, false}, {4.5, 5.1, 0.5, true}, {5.5, 5.5, 0.36, true},
               {5.5, 5.5, 0.35, false}, {-100, 5, 1, false}};
  for (const auto& c : cases) EXPECT_EQ(occ.near(c.x, c.z, c.r), c.near) << c.x << "," << c.z << " " << c.r;
  EXPECT_EQ(bwOccOf({}, 5000).n, 0);  // larger tiles get no grid
}

// The fill passes over cells it can tell are out of reach without measuring them: it must
// set exactly the cells whose centre measures within 0.1775 of the triangle, whichever way
// the triangle turns, however thin, and with corners given twice.
TEST(BwOcc, FillSetsTheMeasuredCells) {
  const std::array<double, 6> tris[] = {
      {1, 1, 9, 2, 4, 8},          {4, 8, 9, 2, 1, 1},           {0.3, 0.3, 9.7, 9.6, 9.7, 9.61},
      {2, 5, 8, 5.0001, 5, 5.0002}, {3, 3, 7, 7, 5, 5},           {2, 2, 2, 2, 6, 3},
      {1.1, 7.3, 1.1, 7.3, 1.1, 7.3}, {0.13, 9.87, 9.91, 0.07, 5.02, 4.98}, {4.99, 0.5, 5.01, 0.5, 5, 9.5},
  };
  for (const auto& t : tris) {
    bwOcc occ;
    occ.n = 41;
    occ.bits.assign(size_t((occ.n * occ.n + 63) / 64), 0);
    bwFillTri(occ, t[0], t[1], t[2], t[3], t[4], t[5]);
    const int64_t j0 = w3FloorI(4 * std::min({t[0], t[2], t[4]})), j1 = w3FloorI(4 * std::max({t[0], t[2], t[4]}));
    const int64_t i0 = w3FloorI(4 * std::min({t[1], t[3], t[5]})), i1 = w3FloorI(4 * std::max({t[1], t[3], t[5]}));
    for (int64_t i = 0; i < occ.n; ++i)
      for (int64_t j = 0; j < occ.n; ++j) {
        const double x = (double(j) + 0.5) / 4, z = (double(i) + 0.5) / 4;
        const bool in = j >= j0 && j <= j1 && i >= i0 && i <= i1 &&
                        bwTriDist(x, z, t[0], t[1], t[2], t[3], t[4], t[5]) <= 0.1775;
        EXPECT_EQ(occ.get(j, i), in) << "triangle " << t[0] << "," << t[1] << " cell " << j << "," << i;
      }
  }
}

wtGround brFlat() { return testutil::flatGrid(0, 65, 2); }

TEST(BwPosts, PlacesByStyle) {
  const wtGround g = brFlat();
  int64_t budget = kBwMaxSamples;
  const auto run10 = bwRuns(nullptr, 1, 100, 0.33, brRec("fence", "", 0, {{0, 5}, {10, 5}}), budget)[0];
  const auto run101 = bwRuns(nullptr, 1, 100, 0.33, brRec("fence", "", 0, {{0, 5}, {10.1, 5}}), budget)[0];
  const auto runL = bwRuns(nullptr, 1, 100, 0.33, brRec("fence", "", 0, {{0, 0}, {5, 0}, {5, 4}}), budget)[0];
  struct Case {
    const char* what;
    const bwRun* run;
    double spacing;
    std::vector<double> at;  // along x, or along the L: x + z
  } cases[] = {
      {"chain", &run10, 3, {0, 3.5, 7, 9.75, 10}},
      {"cable", &run10, 4.5, {0, 3.5, 7, 9.75, 10}},
      {"picket", &run10, 2.4, {0, 1.75, 3.5, 5.25, 7, 8.75, 10}},
      {"guard", &run10, 1.9, {0, 1.75, 3.5, 5.25, 7, 8.75, 10}},
      {"sound", &run10, 6, {0, 5.25, 9.75, 10}},
      {"chain 10.1", &run101, 3, {}},
      {"L picket", &runL, 2.4, {0, 1.75, 3.5, 5, 6.75, 8.5, 9}},
  };
  for (const auto& c : cases) {
    wsMesh m;
    std::vector<double> y(c.run->size(), 0);
    const auto at = bwPanelRun(m, *c.run, y, c.spacing, 0.06, 1.8, {0, 0});
    if (c.at.empty()) {  // a post at every run point
      EXPECT_EQ(at.size(), c.run->size()) << c.what;
      continue;
    }
    std::vector<double> got;
    for (const auto& p : at) got.push_back(std::round((p[0] + p[1] - (*c.run)[0][1]) * 1e6) / 1e6);
    EXPECT_EQ(got, c.at) << c.what;
    EXPECT_EQ(m.P.size(), at.size() * 5 * 4) << c.what;  // a box of five faces each
    float top = -1;
    for (const auto& p : m.P) top = std::max(top, p[1]);
    EXPECT_NEAR(top, 1.84, 1e-5) << c.what;
  }
  EXPECT_EQ(brXs(runL).size(), 9u);
  EXPECT_EQ(bwStretches(runL, std::vector<double>(runL.size(), 0), g).size(), 2u);
  EXPECT_EQ(bwStretches(run10, std::vector<double>(run10.size(), 0), g).size(), 1u);
  const auto run40 = bwRuns(nullptr, 1, 100, 0.33, brRec("wall", "", 0, {{0, 5}, {40, 5}}), budget)[0];
  const auto st = bwStretches(run40, std::vector<double>(run40.size(), 0), g);
  ASSERT_EQ(st.size(), 2u);
  EXPECT_NEAR(run40[st[0][1]][0], 29.75, 1e-9);
}

TEST(BwBuild, PiecesByStyle) {
  const wtGround g = brFlat();
  int64_t budget = kBwMaxSamples;
  const auto run = bwRuns(nullptr, 1, 100, 0.33, brRec("fence", "", 0, {{0, 5}, {10, 5}}), budget)[0];
  struct Case {
    const char* k;
    const char* t;
    size_t fabQuads;
    double lo, hi;  // height range of the visible mesh
  } cases[] = {
      {"fence", "chain", 2, -0.1, 1.84},
      {"fence", "", 0, -0.1, 1.84},  // boards: two end posts 1.84 high
      {"wall", "noise_barrier", 0, -0.2, 4.56},
      {"fence", "jersey", 0, -0.1, 0.81},
      {"wall", "", 0, -0.2, 1.5},
      {"hedge", "", 0, -0.2, 1.55},
  };
  for (const auto& c : cases) {
    wsMesh m, fab, col;
    wl3BarIn r = brRec(c.k, c.t);
    if (std::string(c.t) == "jersey") r.Kd = "jersey_barrier";
    const bwStyle s = bwStyleOf(r);
    bwBuild(m, fab, run, s, g);
    bwCollide(col, run, s, g);
    EXPECT_EQ(fab.P.size(), c.fabQuads * 4) << c.k << c.t;
    float lo = 1e9f, hi = -1e9f;
    for (const auto& p : m.P) lo = std::min(lo, p[1]), hi = std::max(hi, p[1]);
    EXPECT_NEAR(lo, c.lo, 1e-5) << c.k << c.t;
    EXPECT_NEAR(hi, c.hi, 1e-5) << c.k << c.t;
    float ctop = -1e9f;
    for (const auto& p : col.P) ctop = std::max(ctop, p[1]);
    EXPECT_NEAR(ctop, std::max(s.h, 1.0), 1e-5) << c.k << c.t;
    EXPECT_EQ(col.P.size(), 5u * 4) << c.k << c.t;  // one stretch, capped both ends
  }
  // The sound wall's sides: five bands from −0.2 to 4.5, the last 0.7 m high.
  wsMesh m, fab;
  bwBuild(m, fab, run, bwStyleOf(brRec("wall", "noise_barrier")), g);
  size_t atBandEdge = 0;
  for (size_t i = 0; i < m.P.size(); ++i)
    if (std::abs(m.P[i][1] - 3.8f) < 1e-5 && std::abs(m.N[i][2]) > 0.9f) ++atBandEdge;
  EXPECT_EQ(atBandEdge, 2u * 2 * 2);  // where the fourth band ends and the fifth begins, both ends, both sides
  // The fabric of the 1.8 m chain fence runs from 0.05 to 1.77.
  wsMesh cm, cf;
  bwBuild(cm, cf, run, bwStyleOf(brRec("fence", "chain")), g);
  float flo = 1e9f, fhi = -1e9f;
  for (const auto& p : cf.P) flo = std::min(flo, p[1]), fhi = std::max(fhi, p[1]);
  EXPECT_NEAR(flo, 0.05, 1e-5);
  EXPECT_NEAR(fhi, 1.77, 1e-5);
}

TEST(BwPrep, ShrubsOnHedgeLines) {
  wtTileIn t = testutil::waterTile();
  t.Bar = {brRec("Hedge", "", 0, {{0, 0}, {40, 0}})};
  t.Trees = {{10, 1.4, 2, 3}, {20, 1.6, 2, 3}, {30, 1.4, 8, 2}, {35, 1.4, 2, 3.7}, {5, 1}};
  const wtTileIn out = bwPrep(t, 1.0);
  ASSERT_EQ(out.Trees.size(), 3u);
  EXPECT_EQ(out.Trees[0][0], 20);
  EXPECT_EQ(out.Trees[1][0], 30);
  EXPECT_EQ(out.Trees[2].size(), 2u);
  EXPECT_EQ(bwPrep(t, 0.5).Trees.size(), 2u);  // 1.5 m is 3 units at 0.5 m per unit
  t.Detail = 2;
  EXPECT_EQ(bwPrep(t, 1.0).Trees.size(), 5u);
}

TEST(Bw3Apply, CollisionTwinAndSharedMaterials) {
  const auto mesh = [](const char* n) { return std::make_shared<wsMesh>(n, 1); };
  const auto node = [](std::shared_ptr<wsMesh> m, int64_t mat) {
    wsNode n;
    n.Mesh = std::move(m), n.Material = mat, n.Shadows = true;
    return n;
  };
  std::vector<wsMaterial> mats(3);
  mats[0].Texture = "ground.dds", mats[1].Texture = "bar3.dds", mats[2].Texture = "barfab3.dds";
  const std::vector<wsNode> nodes{node(mesh("ground"), 0), node(mesh("barriers3"), 1), node(mesh("barriers3c"), 1)};
  wtTileIn t = testutil::waterTile();
  wl3SharedSet set;
  set.name = "_s3_x";
  set.files = {{"m3_bar", "a"}, {"m3_barfab", "b"}};

  t.Detail = 2;
  auto p = bw3Apply(t, &set, mats, nodes);
  EXPECT_FALSE(p.used);
  EXPECT_FALSE(p.nodes[2].NonRender);

  t.Detail = 3;
  p = bw3Apply(t, nullptr, mats, nodes);
  EXPECT_FALSE(p.used);
  EXPECT_TRUE(p.nodes[2].NonRender && p.nodes[2].Static && !p.nodes[2].Shadows);
  EXPECT_EQ(p.mats.size(), 3u);

  p = bw3Apply(t, &set, mats, nodes);
  EXPECT_TRUE(p.used);
  ASSERT_EQ(p.mats.size(), 2u);  // ground, then the shared bar material; both per-tile ones dropped
  EXPECT_EQ(p.mats[1].Name, "wm3_m3_bar");
  EXPECT_EQ(p.mats[1].Texture, "../_s3_x/m3_bar.dds");
  EXPECT_EQ(p.mats[1].Normal, "../_s3_x/m3_bar_n.dds");
  EXPECT_EQ(p.mats[1].Gloss, "../_s3_x/m3_bar_g.dds");
  EXPECT_EQ(p.nodes[1].Material, 1);
  EXPECT_EQ(p.nodes[2].Material, 1);
  // A tile that names another folder for the set (its Ultra variant) leads there.
  p = bw3Apply(t, &set, mats, nodes, "_s3u_xr3");
  ASSERT_EQ(p.mats.size(), 2u);
  EXPECT_EQ(p.mats[1].Texture, "../_s3u_xr3/m3_bar.dds");
  EXPECT_EQ(p.mats[1].Normal, "../_s3u_xr3/m3_bar_n.dds");
  EXPECT_EQ(p.mats[1].Gloss, "../_s3u_xr3/m3_bar_g.dds");

  // A per-tile barrier material some node still uses stays.
  auto more = nodes;
  more.push_back(node(mesh("other"), 1));
  p = bw3Apply(t, &set, mats, more);
  ASSERT_EQ(p.mats.size(), 3u);
  EXPECT_EQ(p.mats[1].Texture, "bar3.dds");
  EXPECT_EQ(p.nodes[3].Material, 1);
  EXPECT_EQ(p.nodes[1].Material, 2);
}

// The guard-rail row's bolts: pairs 8 cm apart every 2 m at half height, 25 mm in
// radius, raised and darkened; the wave's relief everywhere else.
TEST(BwSheet, GuardRailBoltsInPairsEveryTwoMetres) {
  constexpr int kGuardRail = 7;
  struct Case {
    double u, t;
    bool bolt;
  } cases[] = {
      {0, 0.5, true},     {0.08, 0.5, true},  {2, 0.5, true},     {2.08, 0.5, true},  {4, 0.5, true},
      {4.08, 0.5, true},  {6, 0.5, true},     {6.08, 0.5, true},  {2.02, 0.51, true}, {0.04, 0.5, false},
      {0.11, 0.5, false}, {1, 0.5, false},    {2.5, 0.5, false},  {3, 0.5, false},    {7.5, 0.5, false},
      {2, 0.53, false},   {2.08, 0.47, false}, {2, 0.9, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "u " << c.u << " t " << c.t);
    const m3Px p = bwPx(kGuardRail, c.u, c.t);
    if (c.bolt) EXPECT_DOUBLE_EQ(p.h, 0.025);
    else EXPECT_NEAR(p.h, 0.02 * std::sin(4 * std::acos(-1.0) * c.t), 1e-12);
    EXPECT_DOUBLE_EQ(p.m, 0.6);
  }
  // A bolt is the rail's colour times 0.7; 4 cm along, the rail's grain alone cannot
  // make up that difference.
  const m3Px bolt = bwPx(kGuardRail, 2, 0.5), rail = bwPx(kGuardRail, 2.04, 0.5);
  EXPECT_LT(bolt.c.r, 0.85 * rail.c.r);
}

// The sheet's rows are tasks on the workers: one worker paints the bytes the process's
// once-painted sheet holds.
TEST(BwSheet, OneWorkerPaintsTheSameBytes) {
  const wtFiles& once = bwSheet();
  wtSetWorkers(1);
  const bwPaintedSheet one = bwPaintSheet();
  wtSetWorkers(0);
  EXPECT_TRUE(one.files == once);
  EXPECT_TRUE(one.colour.Pix == bwSheetColour().Pix);
}

}  // namespace
}  // namespace ov::tile
