// The clean-up passes on hand-built meshes: walks cut to the tile and cut back where
// level surfaces overlap, road triangles folded onto a ground ridge, and small pockets
// between roads paved.
#include "world/tile/streets/cleanup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "world/tile/kit/image_kit.h"
#include "world/tile/streets/stages.h"
namespace ov::tile {
namespace {

std::shared_ptr<wsMesh> clMesh(const std::string& name) { return std::make_shared<wsMesh>(name, 1); }

uint32_t clV(wsMesh& m, double x, double y, double z) {
  return uint32_t(m.addVert({float(x), float(y), float(z)}, {0, 1, 0}, {float(x / 10), float(z / 10)}));
}
void clTri(wsMesh& m, std::array<double, 3> a, std::array<double, 3> b, std::array<double, 3> c) {
  const uint32_t i = clV(m, a[0], a[1], a[2]), j = clV(m, b[0], b[1], b[2]), k = clV(m, c[0], c[1], c[2]);
  m.Idx.insert(m.Idx.end(), {i, j, k});
}
// A level rectangle [x0, x1] × [z0, z1] at height y, facing up.
void clRect(wsMesh& m, double x0, double z0, double x1, double z1, double y) {
  clTri(m, {x0, y, z0}, {x1, y, z1}, {x1, y, z0});
  clTri(m, {x0, y, z0}, {x0, y, z1}, {x1, y, z1});
}

double clArea(const wsMesh& m) {
  double a = 0;
  for (size_t i = 0; i + 2 < m.Idx.size(); i += 3) {
    const auto &A = m.P[m.Idx[i]], &B = m.P[m.Idx[i + 1]], &C = m.P[m.Idx[i + 2]];
    a += 0.5 * std::fabs((double(B[0]) - A[0]) * (double(C[2]) - A[2]) - (double(C[0]) - A[0]) * (double(B[2]) - A[2]));
  }
  return a;
}

bool clAllUsed(const wsMesh& m) {
  std::vector<bool> u(m.P.size(), false);
  for (uint32_t i : m.Idx) {
    if (i >= m.P.size()) return false;
    u[i] = true;
  }
  return std::all_of(u.begin(), u.end(), [](bool b) { return b; });
}

wtTileIn clTile() {
  wtTileIn t;
  t.V = 2, t.Detail = 3, t.DetailSet = true, t.Units = 64;
  return t;
}

TEST(StreetCleanup, WalkFixCutsToTheTile) {
  struct Case {
    const char* what;
    double x0, x1;
    bool cut;
    double minX, maxX;
  } cases[] = {
      {"3 m past the far edge", 60, 67, true, 60, 64},
      {"4 mm before the edge", -0.004, 5, false, -0.004, 5},
      {"6 mm before the edge", -0.006, 5, true, 0, 5},
  };
  for (const auto& c : cases) {
    wtTileIn t = clTile();
    wl2Out out;
    auto w = clMesh("walks3");
    clRect(*w, c.x0, 10, c.x1, 12, 0.1);
    w->P.push_back({500, 0, 500}), w->N.push_back({0, 1, 0}), w->UV.push_back({0, 0});  // unused
    out.nodes.push_back({w});
    const auto before = w->Idx;
    wl3WalkFix(t, out, 1);
    double lo = 1e9, hi = -1e9;
    for (const auto& p : w->P) lo = std::min<double>(lo, p[0]), hi = std::max<double>(hi, p[0]);
    EXPECT_FLOAT_EQ(float(lo), float(c.minX)) << c.what;
    EXPECT_FLOAT_EQ(float(hi), float(c.maxX)) << c.what;
    EXPECT_NEAR(clArea(*w), 2 * (c.maxX - c.minX), 1e-4) << c.what;
    EXPECT_TRUE(clAllUsed(*w)) << c.what;
    if (!c.cut) EXPECT_EQ(w->Idx, before) << c.what;
    for (size_t i = 0; i < w->P.size(); i++) {
      EXPECT_NEAR(w->UV[i][0], w->P[i][0] / 10, 1e-5) << c.what;  // blended with the position
      EXPECT_NEAR(std::hypot(w->N[i][0], w->N[i][1], w->N[i][2]), 1, 1e-6);
    }
  }
  // A post across the edge stays whole; a flat plate across it is cut.
  wtTileIn t = clTile();
  wl2Out out;
  auto s = clMesh("street3s");
  clTri(*s, {63.9, 0, 5}, {64.1, 0, 5}, {64.1, 2, 5});
  clTri(*s, {63.9, 0, 5}, {64.1, 2, 5}, {63.9, 2, 5});
  clRect(*s, 62, 20, 66, 22, 0.1);
  out.nodes.push_back({s});
  wl3WalkFix(t, out, 1);
  int past = 0;
  for (const auto& p : s->P) past += p[0] > 64.001 ? 1 : 0;
  EXPECT_EQ(past, 3);  // the post's corners, nothing of the plate
  EXPECT_NEAR(clArea(*s), 2 * 2 + 0, 1e-4);
  EXPECT_TRUE(clAllUsed(*s));
}

TEST(StreetCleanup, WalkOverlapsCutTheLaterSurface) {
  struct Case {
    const char* what;
    double y;  // of the later surface; the earlier one lies at 0.2
    double x0;
    bool cut;
  } cases[] = {
      {"0.30 apart", 0.5, 5, true},
      {"0.31 apart", 0.51, 5, false},
      {"touching by an edge", 0.2, 10, false},
      {"1 mm over the edge", 0.2, 9.999, false},
  };
  for (const auto& c : cases) {
    auto m = clMesh("walks3");
    clRect(*m, 0, 0, 10, 10, 0.2);
    clRect(*m, c.x0, 0, c.x0 + 10, 10, c.y);
    const auto before = m->Idx;
    wl3WalkOverlaps(*m, {});
    // The earlier surface keeps its triangles and their indices.
    ASSERT_GE(m->Idx.size(), 6u);
    EXPECT_EQ(std::vector<uint32_t>(m->Idx.begin(), m->Idx.begin() + 6), std::vector<uint32_t>(before.begin(), before.begin() + 6));
    // The cut follows the earlier surface's edge to the depth of the subdivision.
    if (c.cut) EXPECT_NEAR(clArea(*m), 150, 0.1) << c.what;
    else EXPECT_EQ(m->Idx, before) << c.what;
  }
  // A trailing incomplete triple and an index past the vertices do not crash the step.
  auto m = clMesh("walks3");
  clRect(*m, 0, 0, 10, 10, 0);
  m->Idx.insert(m->Idx.end(), {0, 1, 99, 2});
  wl3WalkOverlaps(*m, {});
  wl3Compact(*m);
  EXPECT_EQ(m->Idx.size(), 6u);
  EXPECT_TRUE(clAllUsed(*m));
}

// A road covers a later walk where it lies at most its reach (6 mm) below it: a walk
// further above stays whole, one within the reach is cut where the road lies over it, and
// a road sloping through the reach cuts the part of the walk it rises over. A surface
// held wholly by an earlier triangle at its height goes.
TEST(StreetCleanup, WalkOverlapsUnderRoadsAndInsideEarlierSurfaces) {
  struct Case {
    const char* what;
    double x0, y0, y1;  // the road spans [x0, 20] × [0, 10], rising from y0 to y1; the walk lies at 0.2
    double lo, hi;      // the walk's area after the cut
  } cases[] = {
      {"1 cm under the walk", 5, 0.19, 0.19, 100, 100},
      {"5 mm under the walk", 5, 0.195, 0.195, 49.9, 50.1},
      {"level with the walk", 5, 0.2, 0.2, 49.9, 50.1},
      {"rising through the reach", 0, 0.1, 0.3, 92, 96},  // over it from x = 9.4 on
  };
  for (const auto& c : cases) {
    auto road = clMesh("roads_asphalt3");
    clTri(*road, {c.x0, c.y0, 0}, {20, c.y1, 10}, {20, c.y1, 0});
    clTri(*road, {c.x0, c.y0, 0}, {c.x0, c.y0, 10}, {20, c.y1, 10});
    auto m = clMesh("walks3v");
    clRect(*m, 0, 0, 10, 10, 0.2);
    const auto before = m->Idx;
    wl3WalkOverlaps(*m, {{road.get(), 0.006, false}});
    EXPECT_GE(clArea(*m), c.lo) << c.what;
    EXPECT_LE(clArea(*m), c.hi) << c.what;
    if (c.lo == 100) EXPECT_EQ(m->Idx, before) << c.what;
  }
  auto m = clMesh("walks3");
  clRect(*m, 0, 0, 10, 10, 0.2);
  clRect(*m, 6, 1, 9, 4, 0.25);  // within one triangle of the earlier rectangle
  const std::vector<uint32_t> first(m->Idx.begin(), m->Idx.begin() + 6);
  wl3WalkOverlaps(*m, {});
  EXPECT_EQ(m->Idx, first);
}

wtGround clRidge(double top) {
  wtGround g;
  g.n = 3, g.cell = 10;
  g.h = {0, top, 0, 0, top, 0, 0, top, 0};  // a ridge along x = 10
  return g;
}

TEST(StreetCleanup, RoadFoldFollowsTheGround) {
  struct Case {
    const char* what;
    const char* mesh;
    std::array<std::array<double, 3>, 3> tri;
    int folded;
    double top;  // highest new vertex
  } cases[] = {
      {"level road over the ridge", "roads_asphalt3", {{{2, 0.1, 2}, {2, 0.1, 18}, {18, 0.1, 2}}}, 1, 0.212},
      {"road paint over the ridge", "street3p", {{{2, 0.1, 2}, {2, 0.1, 18}, {18, 0.1, 2}}}, 1, 0.228},
      {"above the ridge", "roads_asphalt3", {{{2, 0.5, 2}, {2, 0.5, 18}, {18, 0.5, 2}}}, 0, 0},
      {"steep", "roads_asphalt3", {{{2, 0, 2}, {18, 0, 2}, {2, 40, 3}}}, 0, 0},
      {"off the grid", "roads_asphalt3", {{{-2, 0.1, 2}, {2, 0.1, 18}, {18, 0.1, 2}}}, 0, 0},
      {"another mesh", "walks3", {{{2, 0.1, 2}, {2, 0.1, 18}, {18, 0.1, 2}}}, 0, 0},
  };
  for (const auto& c : cases) {
    wtTileIn t = clTile();
    wtGround g = clRidge(0.2);
    wl2Out out;
    auto m = clMesh(c.mesh);
    clTri(*m, c.tri[0], c.tri[1], c.tri[2]);
    out.nodes.push_back({m});
    const auto before = m->Idx;
    EXPECT_EQ(wl3RoadFold(t, g, out), c.folded) << c.what;
    if (c.folded == 0) {
      EXPECT_EQ(m->Idx, before) << c.what;
      continue;
    }
    EXPECT_NEAR(clArea(*m), 128, 1e-3) << c.what;
    double top = -1;
    for (size_t i = 0; i + 2 < m->Idx.size(); i += 3) {
      const auto &A = m->P[m->Idx[i]], &B = m->P[m->Idx[i + 1]], &C = m->P[m->Idx[i + 2]];
      const double ny = (double(B[2]) - A[2]) * (double(C[0]) - A[0]) - (double(B[0]) - A[0]) * (double(C[2]) - A[2]);
      EXPECT_GE(ny, 0) << c.what;  // faces up
      for (const auto* p : {&A, &B, &C}) {
        top = std::max<double>(top, (*p)[1]);
        EXPECT_GE((*p)[1], 0.1 - 1e-6);
      }
    }
    EXPECT_NEAR(top, c.top, 1e-5) << c.what;
  }
  wtTileIn t2 = clTile();
  t2.Detail = 2;
  wtGround g = clRidge(0.2);
  wl2Out out;
  EXPECT_EQ(wl3RoadFold(t2, g, out), 0);
}

// A mesh of many triangles folds in runs side by side; the runs' new vertices must land
// where the fold of the whole mesh in one run puts them (a mesh with one UV too many is
// folded in one run).
TEST(StreetCleanup, RoadFoldRunsJoinInOrder) {
  auto build = [](bool oneRun, int workers) {
    wtTileIn t = clTile();
    wtGround g = clRidge(0.2);
    wl2Out out;
    auto m = clMesh("roads_asphalt3");
    for (double z = 2; z < 18; z += 0.25)
      for (double x = 2; x < 18; x += 0.25) clRect(*m, x, z, x + 0.25, z + 0.25, 0.1);
    if (oneRun) m->UV.push_back({0, 0});
    out.nodes.push_back({m});
    wtSetWorkers(workers);
    const int n = wl3RoadFold(t, g, out);
    wtSetWorkers(0);
    return std::make_pair(n, m);
  };
  const auto [n1, one] = build(true, 1);
  EXPECT_GT(n1, 500);
  EXPECT_LT(n1, 8192);  // some triangles stay as they were
  for (int workers : {1, 4, 7}) {
    const auto [n, m] = build(false, workers);
    EXPECT_EQ(n, n1) << workers;
    EXPECT_EQ(m->P, one->P) << workers;
    EXPECT_EQ(m->Idx, one->Idx) << workers;
    const size_t verts = m->P.size();
    EXPECT_TRUE(std::all_of(m->Idx.begin(), m->Idx.end(), [verts](uint32_t i) { return i < verts; })) << workers;
  }
}

TEST(StreetCleanup, SplitAndCutByWalks) {
  const wl3Poly sq{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  EXPECT_EQ(wl3SplitBy(sq, {1, 2, 0, -1e-10}).size(), 1u);
  EXPECT_EQ(wl3SplitBy(sq, {-1, -2, 0, 1e-10}).size(), 1u);
  const auto two = wl3SplitBy(sq, {-5, 5, 5, -5});
  ASSERT_EQ(two.size(), 2u);
  // A sliver of area 1e-7 or less is dropped.
  EXPECT_EQ(wl3SplitBy({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {-1e-8, 1, 1, -1e-8}).size(), 1u);
  // Twenty walk edges cross the square: only eight lines cut.
  wg3Paved w;
  for (int i = 1; i <= 9; i++) {
    wg3PTri tr;
    tr.a = {i + 0.05, -5}, tr.b = {i + 0.05, 15}, tr.c = {i + 0.06, 15};
    tr.lo = {i + 0.05, -5}, tr.hi = {i + 0.06, 15};
    w.add(tr);
  }
  const auto parts = wl3CutByWalks(sq, [](double x, double) { return x < 5; }, &w);
  EXPECT_EQ(parts.size(), 9u);
  EXPECT_EQ(wl3CutByWalks(sq, [](double, double) { return true; }, &w).size(), 1u);
}

// A road tile of 64 m with an unpaved hole; more holes may be cut by the caller.
struct GapWorld {
  wtTileIn t = clTile();
  wtGround g;
  wl2Out out;
  std::shared_ptr<wsMesh> road = clMesh("roads_asphalt3"), walk = clMesh("walks3");
  GapWorld() {
    g.n = 2, g.cell = 64, g.h = {0, 0, 0, 0};
    out.nodes.push_back({road});
    out.nodes.push_back({walk});
  }
};

TEST(StreetCleanup, RoadGapsFillSmallPockets) {
  struct Case {
    const char* what;
    double hx0, hx1;  // hole in x; z from 20 to 25
    bool notch, walkSide, worn;
    int want;
  } cases[] = {
      {"640 cells", 20, 28, false, false, false, 1},
      {"641 cells", 20, 28, true, false, false, 0},
      {"on the border", 0, 8, false, false, false, 0},
      {"a sidewalk on one side", 20, 28, false, true, false, 0},
      {"worn asphalt", 20, 28, false, false, true, 1},
  };
  for (const auto& c : cases) {
    GapWorld w;
    if (c.worn) {
      w.t.Style = wtStyleIn{};
      w.t.Style->Asphalt = "worn";
      w.road->Name = "roads_asphalt3_w";
    }
    clRect(*w.road, 0, 0, 64, 20, 0.05);
    clRect(*w.road, 0, 25, 64, 64, 0.05);
    if (c.hx0 > 0) clRect(c.walkSide ? *w.walk : *w.road, 0, 20, c.hx0, 25, 0.05);
    if (c.notch) {
      clRect(*w.road, c.hx1 + 0.25, 20, 64, 20.25, 0.05);
      clRect(*w.road, c.hx1, 20.25, 64, 25, 0.05);
    } else {
      clRect(*w.road, c.hx1, 20, 64, 25, 0.05);
    }
    const size_t before = w.road->Idx.size();
    EXPECT_EQ(wl3RoadGaps(w.t, w.g, w.out), c.want) << c.what;
    if (c.want == 0) {
      EXPECT_EQ(w.road->Idx.size(), before) << c.what;
      continue;
    }
    EXPECT_EQ(w.road->Idx.size(), before + 20 * 6) << c.what;  // one quad per row
    for (size_t i = before; i < w.road->Idx.size(); i++) {
      const auto& p = w.road->P[w.road->Idx[i]];
      EXPECT_NEAR(p[1], 0.044, 1e-6);
      EXPECT_GE(p[0], c.hx0 - 0.15 - 1e-5);
    }
  }
  // Never lower than 12 mm over the ground.
  GapWorld low;
  clRect(*low.road, 0, 0, 64, 20, 0.01);
  clRect(*low.road, 0, 25, 64, 64, 0.01);
  clRect(*low.road, 0, 20, 20, 25, 0.01);
  clRect(*low.road, 28, 20, 64, 25, 0.01);
  const size_t before = low.road->Idx.size();
  EXPECT_EQ(wl3RoadGaps(low.t, low.g, low.out), 1);
  EXPECT_NEAR(low.road->P[low.road->Idx[before]][1], 0.012, 1e-6);
  // A hostile tile edge skips the pass instead of allocating its grids.
  GapWorld big;
  big.g.cell = 2049;
  EXPECT_EQ(wl3RoadGaps(big.t, big.g, big.out), 0);
}

// The raster runs in bands of 8 m and the classes in bands of 16 m: pockets and road
// strips across those edges give the one-worker answer on any number of workers.
TEST(StreetCleanup, RoadGapsAcrossBandEdges) {
  struct Pocket {
    double x0, z0, x1, z1;
  };
  const Pocket pockets[] = {{10, 6, 18, 9}, {30, 15, 38, 18}, {46, 30, 54, 33}, {20, 45, 23, 51}};
  struct Run {
    int filled;
    size_t before;
    wsMesh road;
  };
  auto build = [&](int workers) {
    GapWorld w;
    // Strips 3 m deep, each a little higher than the last, with the pockets left out.
    for (double z0 = 0; z0 < 64; z0 += 3) {
      const double z1 = std::min(64.0, z0 + 3), y = 0.05 + 0.001 * z0;
      double x = 0;
      for (const auto& p : pockets)
        if (p.z0 < z1 && p.z1 > z0) {
          clRect(*w.road, x, z0, p.x0, z1, y);
          x = p.x1;
        }
      clRect(*w.road, x, z0, 64, z1, y);
    }
    const size_t before = w.road->Idx.size();
    wtSetWorkers(workers);
    const int n = wl3RoadGaps(w.t, w.g, w.out);
    wtSetWorkers(0);
    return Run{n, before, *w.road};
  };
  const Run one = build(1);
  EXPECT_EQ(one.filled, 4);
  // One quad per 25 cm row of each pocket: 12, 12, 12 and 24 rows.
  EXPECT_EQ(one.road.Idx.size(), one.before + 60 * 6);
  for (int workers : {2, 4, 7}) {
    const Run r = build(workers);
    EXPECT_EQ(r.filled, one.filled) << workers;
    EXPECT_EQ(r.road.P, one.road.P) << workers;
    EXPECT_EQ(r.road.UV, one.road.UV) << workers;
    EXPECT_EQ(r.road.Idx, one.road.Idx) << workers;
  }
}

TEST(StreetCleanup, RasterCellsByCentre) {
  std::vector<std::pair<int64_t, double>> got;
  qaRasterCells(4, [&](int64_t k, double y) { got.push_back({k, y}); }, 1, {0, 1, 0}, {2, 1, 0}, {0, 1, 2});
  // Centres (0.5, 0.5), (1.5, 0.5), (0.5, 1.5); (1.5, 1.5) lies outside.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].first, 0);
  EXPECT_EQ(got[1].first, 1);
  EXPECT_EQ(got[2].first, 4);
  EXPECT_EQ(got[0].second, 1);
  got.clear();
  qaRasterCells(4, [&](int64_t k, double y) { got.push_back({k, y}); }, 1, {0, 1, 0}, {1, 1, 0}, {2, 1, 0});
  EXPECT_TRUE(got.empty());
}

// The raster walks each row near the triangle only; it must still take every centre the
// barycentric test takes over the whole box, long thin slanted triangles included.
TEST(StreetCleanup, RasterCellsMissNoCentre) {
  const int64_t n = 96;
  const double s = 0.125;
  const std::array<std::array<float, 3>, 3> tris[] = {
      {{{0.3f, 0, 0.2f}, {11.7f, 0, 9.1f}, {11.9f, 0, 9.0f}}},   // a sliver across the grid
      {{{1.0f, 0, 11.0f}, {11.0f, 0, 0.5f}, {1.1f, 0, 11.05f}}},  // the other slant
      {{{2.0f, 0, 2.0f}, {9.0f, 0, 2.0f}, {5.0f, 0, 2.2f}}},      // flat and wide
      {{{4.0f, 0, 0.0f}, {4.3f, 0, 12.0f}, {4.0f, 0, 12.0f}}},    // steep and narrow
      {{{-3.0f, 0, -1.0f}, {14.0f, 0, 3.0f}, {6.0f, 0, 15.0f}}},  // past every edge
      {{{5.0625f, 0, 5.0625f}, {7.0625f, 0, 5.0625f}, {5.0625f, 0, 7.0625f}}},  // edges on centres
  };
  for (const auto& t : tris) {
    std::vector<int64_t> got, want;
    qaRasterCells(n, [&](int64_t k, double) { got.push_back(k); }, s, t[0], t[1], t[2]);
    const double ax = t[0][0], az = t[0][2], bx = t[1][0], bz = t[1][2], cx = t[2][0], cz = t[2][2];
    const double d = (ax - cx) * (bz - cz) + (az - cz) * (cx - bx);
    for (int64_t z = 0; z < n; z++)
      for (int64_t x = 0; x < n; x++) {
        const double px = (double(x) + 0.5) * s, pz = (double(z) + 0.5) * s;
        const double wa = ((pz - cz) * (cx - bx) + (px - cx) * (bz - cz)) / d;
        const double wb = ((pz - cz) * (ax - cx) + (px - cx) * (cz - az)) / d;
        if (wa >= -1e-9 && wb >= -1e-9 && 1 - wa - wb >= -1e-9) want.push_back(z * n + x);
      }
    EXPECT_FALSE(want.empty());
    EXPECT_EQ(got, want);
  }
}

}  // namespace
}  // namespace ov::tile
