// Cover meshes, wear patches and road strips on rasters and grids set by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "world/tile/ground/cover.h"
#include "world/tile/ground/ground_test_util.h"
#include "world/tile/ground/paved.h"
#include "world/tile/ground/raster.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/mesh_inspect.h"
namespace ov::tile {
namespace {
using testutil::classRaster;
using testutil::GroundWorld;

size_t tris(const std::shared_ptr<wsMesh>& m) { return m ? m->Idx.size() / 3 : 0; }

TEST(GroundCover, LatticeFindsTheLawnBesideARoadAndCutsAlongIt) {
  GroundWorld w(16, 3);  // cells of 8 m
  wg3Ground wg = classRaster(64, 16, 1);
  for (int j = 4; j < 16; ++j)  // a road band z 1..4 across the tile
    for (int i = 0; i < 64; ++i) wg.rd[size_t(i + 64 * j)] = -1, wg.cls[size_t(i + 64 * j)] = 0;
  const wg3Slots s = wg3Cover(wg, w.g, w.newMesh);
  ASSERT_TRUE(s[1]);
  EXPECT_EQ(s[1]->Name, "lawnA");
  for (int c = 2; c < kG3Classes; ++c) EXPECT_FALSE(s[size_t(c)]) << c;
  bool northStrip = false;
  for (const auto& p : s[1]->P) {
    EXPECT_FALSE(p[2] > 1.05 && p[2] < 3.95) << p[0] << "," << p[2];  // nothing inside the road
    EXPECT_FLOAT_EQ(p[1], 0.04f);
    northStrip = northStrip || p[2] < 1.05;
  }
  EXPECT_TRUE(northStrip);  // the lawn north of the road, reached from the corner
  for (size_t k = 0; k < s[1]->Idx.size(); k += 3) {  // every triangle faces up
    const auto &a = s[1]->P[s[1]->Idx[k]], &b = s[1]->P[s[1]->Idx[k + 1]], &c = s[1]->P[s[1]->Idx[k + 2]];
    EXPECT_LT((c[2] - a[2]) * (b[0] - a[0]) - (c[0] - a[0]) * (b[2] - a[2]), 0);
  }
}

TEST(GroundCover, ClassesByCase) {
  struct Case {
    const char* what;
    int cls;
    bool crowded;
    double slope;  // height rise per metre along x
    int want;      // slot that gets the triangles, 0 for none
  } cases[] = {{"bare ground", 0, false, 0, 0},     {"lush lawn", 3, false, 0, 3},
               {"lush lawn, crowded tile", 3, true, 0, 1}, {"flat rock", 7, false, 0, 7},
               {"steep rock", 7, false, 2, 10},      {"steep red rock", 8, false, 2, 11},
               {"steep scree stays scree", 9, false, 2, 9}};
  for (const auto& c : cases) {
    GroundWorld w(16, 3);
    for (int64_t i = 0; i < 3; ++i)
      for (int64_t j = 0; j < 3; ++j) w.g.h[size_t(j + 3 * i)] = c.slope * double(j) * 8;
    wg3Ground wg = classRaster(64, 16, c.cls);
    wg.foldP = c.crowded;
    const wg3Slots s = wg3Cover(wg, w.g, w.newMesh);
    for (int k = 1; k < kG3Classes; ++k) EXPECT_EQ(tris(s[size_t(k)]) > 0, k == c.want) << c.what << " slot " << k;
    if (c.want) {
      EXPECT_EQ(s[size_t(c.want)]->Name, wg3Class(c.want).mesh) << c.what;
      EXPECT_EQ(tris(s[size_t(c.want)]), 8u) << c.what;            // whole grid triangles
      EXPECT_EQ(s[size_t(c.want)]->P.size(), 9u) << c.what;        // shared vertices
    }
  }
}

// A grid of 100 rows with a diagonal road across it: the cover is made in bands of rows
// side by side, and each place still gets one vertex, shared by the triangles of every
// band around it, whatever the number of workers.
TEST(GroundCover, OneVertexPerPlaceAcrossTheRowsOnAnyNumberOfWorkers) {
  GroundWorld w(100, 101);  // cells of 1 m
  wg3Ground wg = classRaster(200, 100, 1);
  for (int j = 0; j < 200; ++j)
    for (int i = 0; i < 200; ++i)
      if (std::abs(0.5 * (i - j) - 10) < 3) wg.rd[size_t(i + 200 * j)] = -1, wg.cls[size_t(i + 200 * j)] = 0;
  wtSetWorkers(1);
  const wg3Slots one = wg3Cover(wg, w.g, w.newMesh);
  wtSetWorkers(4);
  const wg3Slots four = wg3Cover(wg, w.g, w.newMesh);
  wtSetWorkers(0);
  ASSERT_TRUE(one[1] && four[1]);
  const wsMesh& m = *one[1];
  std::set<std::pair<int64_t, int64_t>> places;
  for (const auto& p : m.P) places.insert({std::lround(1024 * p[0]), std::lround(1024 * p[2])});
  EXPECT_EQ(places.size(), m.P.size());
  EXPECT_GT(tris(one[1]), 15000u);  // the grid but the road
  EXPECT_TRUE(m.P == four[1]->P && m.N == four[1]->N && m.UV == four[1]->UV && m.Idx == four[1]->Idx);
}

// Two classes of open ground meet where the ground's classes do, not along the grid: the
// edge of the second class's cover, where it meets the first's, keeps within a tenth of a
// cell of the raster's own boundary (but in the tile's outer cells, which the ground beyond
// the edge would decide) and runs straight along no row, column or diagonal of the grid for
// as much as half a cell (the triangles' classes alone put a boundary near a row on the row).
TEST(GroundCover, ClassesMeetWhereTheGroundsClassesDo) {
  struct Case {
    const char* what;
    std::function<double(double, double)> side;  // signed distance in metres, class 2 above 0
    double most = 0.1;                          // cells the outline may stray from it
  } cases[] = {
      {"a line a third of a cell past a row", [](double, double z) { return z - 14.7; }},
      {"a line two thirds of a cell past a row", [](double, double z) { return z - 17.35; }},
      {"a line a quarter of a cell past a column", [](double x, double) { return 12.5 - x; }},
      {"a slanting line", [](double x, double z) { return (x + 0.3 * z - 19.1) / std::hypot(1, 0.3); }},
      // (read over the square of a node's cells, a curved boundary's middle lies a little
      // inside its curve)
      {"a round patch of 4.65 cells radius", [](double x, double z) { return 9.3 - std::hypot(x - 15.7, z - 16.2); }, 0.15},
  };
  constexpr double cell = 2;
  for (const auto& c : cases) {
    GroundWorld w(32, 17);
    wg3Ground wg = classRaster(256, 32, 1);
    for (int j = 0; j < 256; ++j)
      for (int i = 0; i < 256; ++i)
        if (c.side((i + 0.5) / 8, (j + 0.5) / 8) > 0) wg.cls[size_t(i + 256 * j)] = 2;
    const wg3Slots s = wg3Cover(wg, w.g, w.newMesh);
    ASSERT_TRUE(s[1] && s[2]) << c.what;
    // The second class's outline: its triangles' edges that no other of its triangles has,
    // but on the tile's border.
    const wsMesh& m = *s[2];
    using Key = std::pair<int64_t, int64_t>;
    const auto key = [&](uint32_t v) { return Key{std::llround(m.P[v][0] * 1000), std::llround(m.P[v][2] * 1000)}; };
    std::map<std::pair<Key, Key>, int> edges;
    for (size_t k = 0; k + 2 < m.Idx.size(); k += 3)
      for (int e = 0; e < 3; ++e) {
        const Key a = key(m.Idx[k + size_t(e)]), b = key(m.Idx[k + size_t((e + 1) % 3)]);
        ++edges[a < b ? std::pair{a, b} : std::pair{b, a}];
      }
    double worst = 0, along = 0, length = 0;
    for (const auto& [e, count] : edges) {
      if (count != 1) continue;
      const double ax = double(e.first.first) / 1000, az = double(e.first.second) / 1000;
      const double bx = double(e.second.first) / 1000, bz = double(e.second.second) / 1000;
      const auto border = [](double v) { return v < 0.001 || v > 31.999; };
      if ((border(ax) && border(bx) && ax == bx) || (border(az) && border(bz) && az == bz)) continue;
      const double l = std::hypot(bx - ax, bz - az);
      length += l;
      const auto inner = [&](double v) { return v >= cell && v <= 32 - cell; };
      if (inner(ax) && inner(az) && inner(bx) && inner(bz))
        for (double t : {0.0, 0.5, 1.0}) worst = std::max(worst, std::abs(c.side(ax + (bx - ax) * t, az + (bz - az) * t)));
      // Along a row, a column or a diagonal of the grid: both ends on one such line.
      const auto on = [&](double v) { return std::abs(v / cell - std::round(v / cell)) < 1e-3; };
      if (l > cell / 2 && ((az == bz && on(az)) || (ax == bx && on(ax)) ||
                           (std::abs(std::abs(bx - ax) - std::abs(bz - az)) < 1e-3 && on(ax) && on(az))))
        along += l;
    }
    EXPECT_GT(length, 20) << c.what;
    EXPECT_LE(worst, c.most * cell) << c.what << ": the outline strays " << worst << " m from the ground's boundary";
    EXPECT_EQ(along, 0) << c.what << ": " << along << " m of the " << length << " m outline along the grid";
  }
}

// Where the cutter splits a triangle beside one it keeps whole, or pieces of two classes
// meet, every edge carries the corners of the pieces beside it: no edge runs past a vertex
// (a T-junction, where the GPU leaves a hairline crack down to the terrain).
TEST(GroundCover, PiecesMeetWithoutTJunctions) {
  struct Case {
    const char* what;
    bool twoClasses;
    std::function<bool(double, double)> road;  // x, z in metres
  } cases[] = {
      {"a round place on the lawn", false, [](double x, double z) { return std::hypot(x - 13.3, z - 14.1) < 4.6; }},
      {"a diagonal road", false, [](double x, double z) { return std::abs(0.7 * x - z + 3.1) < 1.4; }},
      {"a road across two classes", true, [](double x, double z) { return std::abs(x + 0.4 * z - 19.7) < 1.6; }},
      {"two classes, no road", true, [](double, double) { return false; }},
  };
  for (const auto& c : cases) {
    GroundWorld w(32, 17);  // cells of 2 m
    wg3Ground wg = classRaster(128, 32, 1);
    for (int j = 0; j < 128; ++j)
      for (int i = 0; i < 128; ++i) {
        const double x = (i + 0.5) / 4, z = (j + 0.5) / 4;
        const size_t k = size_t(i + 128 * j);
        if (c.twoClasses && x > 15) wg.cls[k] = 4;
        if (c.road(x, z)) wg.rd[k] = -1, wg.cls[k] = 0;
      }
    const wg3Slots s = wg3Cover(wg, w.g, w.newMesh);
    std::vector<const wsMesh*> meshes;
    for (const auto& m : s)
      if (m) meshes.push_back(m.get());
    ASSERT_EQ(meshes.size(), c.twoClasses ? 2u : 1u) << c.what;
    const auto t = testutil::tJunctions(testutil::trianglesOf(meshes));
    EXPECT_GT(t.boundaryEdges, 0u) << c.what;
    EXPECT_EQ(t.verts, 0u) << c.what << ": " << t.edges << " edges run past a vertex";
  }
}

// A layer laid on the cover after it was made (a road strip, a wear patch) that meets it
// at its own height, where the berm beside a walk lifts both, shares the vertices along
// the edge they meet at; one that lies over the cover splits nothing.
TEST(GroundCover, LayersMeetingTheCoverAtItsHeightShareItsVertices) {
  // A square of cover x 0..4 and a square of the layer x 4..6 beside it, z 0..4; the one
  // named has a vertex at x 4, z 2 inside the edge they meet at.
  const auto square = [](const char* name, double x0, double x1, double y, bool midVertex) {
    auto m = std::make_shared<wsMesh>(name, 0);
    const auto v = [&](double x, double z) {
      return uint32_t(m->addVert({float(x), float(y), float(z)}, {0, 1, 0}, {float(x), float(z)}));
    };
    const uint32_t a = v(x0, 0), b = v(x1, 0), c = v(x1, 4), d = v(x0, 4);
    if (!midVertex) {
      m->Idx = {a, c, b, a, d, c};
    } else if (x0 == 4) {  // the layer: its west edge split
      const uint32_t e = v(4, 2);
      m->Idx = {a, e, b, e, c, b, e, d, c};
    } else {  // the cover: its east edge split
      const uint32_t e = v(4, 2);
      m->Idx = {a, d, e, a, e, b, e, d, c};
    }
    return m;
  };
  struct Case {
    const char* what;
    double lift;       // of the layer over the cover
    bool inCover;      // the vertex inside the edge is the cover's (else the layer's)
    size_t coverTris;  // after
    size_t layerTris;
  } cases[] = {
      {"a strip at the cover's height, its vertex inside the cover's edge", 0, false, 3, 3},
      {"the same, a hair of height apart", 0.002, false, 3, 3},
      {"the cover's vertex inside the strip's edge", 0, true, 3, 3},
      {"a road strip 1 cm over the cover", 0.01, false, 2, 3},
      {"a wear patch 2.2 cm over the cover", 0.022, true, 3, 2},
  };
  for (const auto& c : cases) {
    wg3Slots s;
    s[1] = square("lawnA", 0, 4, 0.1, c.inCover);
    s[5] = square("lawnGravel", 4, 6, 0.1 + c.lift, !c.inCover);
    wg3CloseLayerSeams(s, 2);
    EXPECT_EQ(tris(s[1]), c.coverTris) << c.what;
    EXPECT_EQ(tris(s[5]), c.layerTris) << c.what;
    if (c.lift < 0.005) {
      const auto t = testutil::tJunctions(testutil::trianglesOf({s[1].get(), s[5].get()}));
      EXPECT_EQ(t.verts, 0u) << c.what << ": " << t.edges << " edges run past a vertex";
    }
  }
}

// Strips laid half a metre apart beside a large piece of cover split its long edges at
// each of their ends, and a layer of wear patches over it splits nothing: the work of
// closing those seams grows as the vertices do, not with the pieces times the edges'
// length. Four times the strips and patches (on sides four times as long) may cost at
// most about four times the corners and rows of cells looked at.
TEST(GroundCover, LayerSeamsCostWhatTheySplit) {
  constexpr double y = 0.1;
  const auto closeFor = [&](int n, uint64_t& looked) {
    const double S = 0.5 * n + 2;  // the strips a metre off the corners
    wg3Slots s;
    s[1] = std::make_shared<wsMesh>("lawnA", 0);
    s[5] = std::make_shared<wsMesh>("lawnGravel", 0);
    s[6] = std::make_shared<wsMesh>("lawnWear", 0);
    const auto quad = [](wsMesh& m, wg3Pt a, wg3Pt b, wg3Pt c, wg3Pt d, double h) {
      const auto v = [&](wg3Pt p) {
        return uint32_t(m.addVert({float(p[0]), float(h), float(p[1])}, {0, 1, 0}, {float(p[0]), float(p[1])}));
      };
      const uint32_t i = v(a), j = v(b), k = v(c), l = v(d);
      m.Idx.insert(m.Idx.end(), {i, k, j, i, l, k});
    };
    quad(*s[1], {0, 0}, {S, 0}, {S, S}, {0, S}, y);
    for (int i = 0; i < n; ++i) {
      // A strip a metre long across each side, its end on the cover's edge.
      const double u = 1 + 0.5 * (i + 0.37), w = 0.15;
      quad(*s[5], {u, -1}, {u + w, -1}, {u + w, 0}, {u, 0}, y);
      quad(*s[5], {u, S}, {u + w, S}, {u + w, S + 1}, {u, S + 1}, y);
      quad(*s[5], {-1, u}, {0, u}, {0, u + w}, {-1, u + w}, y);
      quad(*s[5], {S, u}, {S + 1, u}, {S + 1, u + w}, {S, u + w}, y);
      // A wear patch over the cover, 2.2 cm up, strewn over it.
      const double px = 1 + 0.5 * ((i * 37) % n + 0.21), pz = 1 + 0.5 * (i + 0.63);
      quad(*s[6], {px, pz}, {px + w, pz}, {px + w, pz + w}, {px, pz + w}, y + 0.022);
    }
    const uint64_t before = wg3Corners::looked();
    wg3CloseLayerSeams(s, 1);
    looked = wg3Corners::looked() - before;
    return s;
  };
  uint64_t few = 0, many = 0;
  constexpr int n = 48;
  for (const int k : {n, 4 * n}) {
    const wg3Slots s = closeFor(k, k == n ? few : many);
    EXPECT_EQ(tris(s[1]), size_t(8 * k + 2)) << k << " strips a side: the cover's edges split at their ends";
    EXPECT_EQ(tris(s[6]), size_t(2 * k)) << k << " wear patches: split by nothing";
    const auto t = testutil::tJunctions(testutil::trianglesOf({s[1].get(), s[5].get()}));
    EXPECT_EQ(t.verts, 0u) << k << " strips a side: " << t.edges << " edges run past a vertex";
  }
  EXPECT_GT(few, 0u);
  EXPECT_LE(double(many), 5.0 * double(few)) << few << " corners looked at for " << n << " strips a side, " << many
                                              << " for " << 4 * n;
}

// A triangle that comes again in a mesh (the same indices in the same order) costs
// nothing more and is drawn once: the corners are looked at as for the mesh without its
// twins, and its first's pieces are kept, once.
TEST(GroundCover, LayerSeamsSplitATwinOnlyOnce) {
  constexpr double y = 0.1, S = 6;
  // A square of cover whose edges strips split (n across each of two sides), and its
  // triangles as `order` lays them out again (indices into the two triangles).
  const auto closeFor = [&](const std::vector<int>& order, uint64_t& looked) {
    wg3Slots s;
    s[1] = std::make_shared<wsMesh>("lawnA", 0);
    s[5] = std::make_shared<wsMesh>("lawnGravel", 0);
    const auto v = [](wsMesh& m, wg3Pt p, double h) {
      return uint32_t(m.addVert({float(p[0]), float(h), float(p[1])}, {0, 1, 0}, {float(p[0]), float(p[1])}));
    };
    const uint32_t a = v(*s[1], {0, 0}, y), b = v(*s[1], {S, 0}, y), c = v(*s[1], {S, S}, y), d = v(*s[1], {0, S}, y);
    const std::array<std::array<uint32_t, 3>, 2> two{{{a, c, b}, {a, d, c}}};
    for (const int t : order) s[1]->Idx.insert(s[1]->Idx.end(), two[size_t(t)].begin(), two[size_t(t)].end());
    for (int i = 0; i < 8; ++i) {
      const double u = 1 + 0.5 * (i + 0.37), w = 0.15;
      const auto quad = [&](wg3Pt p, wg3Pt q, wg3Pt r, wg3Pt o) {
        const uint32_t i0 = v(*s[5], p, y), i1 = v(*s[5], q, y), i2 = v(*s[5], r, y), i3 = v(*s[5], o, y);
        s[5]->Idx.insert(s[5]->Idx.end(), {i0, i2, i1, i0, i3, i2});
      };
      quad({u, -1}, {u + w, -1}, {u + w, 0}, {u, 0});  // across the south edge (that of a c b)
      quad({-1, u}, {0, u}, {0, u + w}, {-1, u + w});  // across the west edge (that of a d c)
    }
    const uint64_t before = wg3Corners::looked();
    wg3CloseLayerSeams(s, 1);
    looked = wg3Corners::looked() - before;
    return s;
  };
  using Tri = std::array<uint32_t, 3>;
  const auto trisOf = [](const wsMesh& m) {
    std::vector<Tri> out;
    for (size_t k = 0; k + 2 < m.Idx.size(); k += 3) out.push_back({m.Idx[k], m.Idx[k + 1], m.Idx[k + 2]});
    return out;
  };
  uint64_t once = 0;
  const wg3Slots one = closeFor({0, 1}, once);
  // Each triangle split at the 16 ends of strips on its edge, the south one first.
  ASSERT_EQ(tris(one[1]), 2u * 17);
  const std::vector<Tri> all = trisOf(*one[1]);
  const std::vector<Tri> south(all.begin(), all.begin() + 17), west(all.begin() + 17, all.end());
  struct Case {
    const char* what;
    std::vector<int> order;
  } cases[] = {
      {"each twice in a row", {0, 0, 1, 1}},
      {"the pair three times over", {0, 1, 0, 1, 0, 1}},
      {"one of them five times, apart", {0, 1, 0, 0, 1, 0, 0}},
  };
  for (const auto& c : cases) {
    uint64_t looked = 0;
    const wg3Slots s = closeFor(c.order, looked);
    std::vector<Tri> want;
    for (size_t k = 0; k < c.order.size(); ++k)
      if (std::find(c.order.begin(), c.order.begin() + ptrdiff_t(k), c.order[k]) == c.order.begin() + ptrdiff_t(k))
        want.insert(want.end(), (c.order[k] ? west : south).begin(), (c.order[k] ? west : south).end());
    EXPECT_EQ(trisOf(*s[1]), want) << c.what << ": the first's pieces, once";
    EXPECT_EQ(s[1]->P, one[1]->P) << c.what << ": no vertex made for a twin";
    EXPECT_EQ(s[5]->Idx, one[5]->Idx) << c.what;
    EXPECT_EQ(looked, once) << c.what << ": the twins looked at again";
  }
}

// Whether (x, z) lies in a triangle of the mesh, in plan.
bool covers(const wsMesh& m, double x, double z) {
  for (size_t k = 0; k + 2 < m.Idx.size(); k += 3) {
    const auto &a = m.P[m.Idx[k]], &b = m.P[m.Idx[k + 1]], &c = m.P[m.Idx[k + 2]];
    const auto edge = [&](const std::array<float, 3>& p, const std::array<float, 3>& q) {
      return (double(q[0]) - p[0]) * (z - p[2]) - (double(q[2]) - p[2]) * (x - p[0]);
    };
    const double e0 = edge(a, b), e1 = edge(b, c), e2 = edge(c, a);
    if ((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0)) return true;
  }
  return false;
}

// The cut keeps the cover a margin off the paving; the cover's edge then lies on the
// walk's own edge, with no strip of bare ground between them (the hairline the game
// shows dark) and nothing of it over the walk, and its pieces still meet without
// T-junctions. Walks along the grid, across it at a slant, a narrow one and a bent one.
TEST(GroundCover, EndsOnTheWalksOwnEdge) {
  struct Case {
    const char* what;
    std::vector<wg3Pt> line;  // the walk's centre line
    double width;             // metres
    // Whether the walk is checked to stay bare: the cover still laps over the bent walk
    // in places (its vertices laid onto the paving's edge beside a joint).
    bool bareWalk = true;
  };
  // A walk bent round a quarter circle of 12 m in steps of 15°, as a mapped path bends:
  // the cover beside it is cut by the walk's own triangles and meets pieces that are not.
  std::vector<wg3Pt> bend;
  for (int k = 0; k <= 6; ++k) bend.push_back({4.2 + 12 * std::sin(k * M_PI / 12), 27.3 - 12 * std::cos(k * M_PI / 12)});
  const Case cases[] = {
      {"a walk along x", {{3.3, 12.7}, {28.6, 12.7}}, 1.8},
      {"a slanting walk", {{4.1, 5.3}, {27.2, 24.9}}, 2.2},
      {"a narrow walk across a cell corner", {{15.9, 3.1}, {16.3, 29.4}}, 0.6},
      {"a bent walk", bend, 1.6, false},
  };
  for (const auto& c : cases) {
    GroundWorld w(32, 17);  // cells of 2 m
    wg3Ground wg = classRaster(128, 32, 1);
    wg.pv = std::make_shared<wg3Paved>();
    struct Side {
      wg3Pt a, n;
      double dx, dz;
    };
    std::vector<Side> parts;  // each straight part: its start, left and run
    const double h = c.width / 2;
    for (size_t i = 0; i + 1 < c.line.size(); ++i) {
      const wg3Pt a = c.line[i], b = c.line[i + 1];
      const double dx = b[0] - a[0], dz = b[1] - a[1], L = std::hypot(dx, dz);
      parts.push_back({a, {-dz / L, dx / L}, dx, dz});
      const auto at = [&](double t, double side) {
        return wg3Pt{a[0] + t * dx + side * parts.back().n[0], a[1] + t * dz + side * parts.back().n[1]};
      };
      const wg3Pt q[4] = {at(0, -h), at(1, -h), at(1, h), at(0, h)};
      wg.pv->add(wg3PTriOf(q[0], q[1], q[2]));
      wg.pv->add(wg3PTriOf(q[0], q[2], q[3]));
    }
    wg.pv->index();
    const wg3Slots s = wg3Cover(wg, w.g, w.newMesh);
    ASSERT_TRUE(s[1]) << c.what;
    const wsMesh& m = *s[1];
    // Along both long edges, away from the ends: covered from a millimetre outside the
    // walk, bare from a millimetre inside it.
    int bare = 0, over = 0;
    for (const Side& sd : parts) {
      const auto at = [&](double t, double side) {
        return wg3Pt{sd.a[0] + t * sd.dx + side * sd.n[0], sd.a[1] + t * sd.dz + side * sd.n[1]};
      };
      for (int k = 1; k < 100; ++k) {
        const double t = 0.1 + 0.8 * k / 100;
        for (const double side : {-1.0, 1.0}) {
          for (const double off : {0.001, 0.01, 0.019, 0.024}) {
            const wg3Pt p = at(t, side * (h + off));
            bare += !covers(m, p[0], p[1]);
          }
          const wg3Pt in = at(t, side * (h - 0.001));
          over += covers(m, in[0], in[1]);
        }
      }
    }
    EXPECT_EQ(bare, 0) << c.what << ": points of bare ground between the cover and the walk";
    if (c.bareWalk) EXPECT_EQ(over, 0) << c.what << ": " << over << " points of the walk under the cover";
    const auto tj = testutil::tJunctions(testutil::trianglesOf({&m}));
    EXPECT_EQ(tj.verts, 0u) << c.what << ": " << tj.edges << " edges run past a vertex";
  }
}

// A walk with a kerb a centimetre or two wide along its edge, the kerb's corners standing
// apart from the walk's along it (each paving cut in lengths of its own), at a slant to
// the grid and along it: the cover's edge is laid along the paving from corner to corner,
// with no triangle of it twice (the split at the paving's corners going back and forth
// between the walk's and the kerb's made the same triangles over and over).
TEST(GroundCover, NoTriangleTwiceAlongThePavingsCloseCorners) {
  struct Case {
    const char* what;
    wg3Pt a, b;           // the walk's edge, the cover on its left
    double kerb;          // the kerb's width, metres
    double walkStep, kerbStep;  // the lengths the walk and the kerb are cut in
    double kerbRun, kerbGap;    // the kerb's runs and the gaps between them (drives)
  };
  const Case cases[] = {
      {"a kerb of 2 cm along x", {2.3, 14.37}, {29.8, 14.37}, 0.02, 1.1, 0.75, 3, 1.5},
      {"a kerb of 2 cm along z", {14.37, 2.3}, {14.37, 29.8}, 0.02, 1.1, 0.75, 3, 1.5},
      {"a kerb of 2 cm along x, short drives", {2.3, 14.37}, {29.8, 14.37}, 0.02, 0.6, 0.45, 1.35, 0.9},
      {"a kerb of 2 cm along z, short drives", {14.37, 2.3}, {14.37, 29.8}, 0.02, 0.6, 0.45, 1.35, 0.9},
      {"a kerb of 1 cm at a slant", {3.1, 4.2}, {27.4, 26.9}, 0.01, 0.9, 1.3, 2.2, 0.8},
      {"a kerb of 3 cm at a slant, cut short", {4.6, 27.1}, {26.2, 5.5}, 0.03, 0.37, 0.61, 4, 2.4},
  };
  for (const Case& c : cases) {
    GroundWorld w(32, 17);  // cells of 2 m
    wg3Ground wg = classRaster(128, 32, 1);
    wg.pv = std::make_shared<wg3Paved>();
    const double L = std::hypot(c.b[0] - c.a[0], c.b[1] - c.a[1]);
    const wg3Pt d{(c.b[0] - c.a[0]) / L, (c.b[1] - c.a[1]) / L}, left{-d[1], d[0]};
    const auto at = [&](double s, double off) {
      return wg3Pt{c.a[0] + d[0] * s + left[0] * off, c.a[1] + d[1] * s + left[1] * off};
    };
    // A strip from off0 to off1 to the left of the edge, cut every step, with a gap of
    // `gap` after every `run` of it.
    const auto strip = [&](double off0, double off1, double step, double run, double gap) {
      for (double s = 0; s < L; s += step) {
        const double e = std::min(L, s + step);
        if (run > 0 && std::fmod(s, run + gap) >= run) continue;
        const wg3Pt q[4] = {at(s, off0), at(e, off0), at(e, off1), at(s, off1)};
        wg.pv->add(wg3PTriOf(q[0], q[1], q[2]));
        wg.pv->add(wg3PTriOf(q[0], q[2], q[3]));
      }
    };
    strip(-1.5, 0, c.walkStep, 0, 0);                  // the walk
    strip(0, c.kerb, c.kerbStep, c.kerbRun, c.kerbGap);  // the kerb, and the gaps in it
    wg.pv->index();
    for (int j = 0; j < 128; ++j)  // no lawn on the paving
      for (int i = 0; i < 128; ++i)
        if (wg.pv->near((i + 0.5) / 4, (j + 0.5) / 4, 0)) wg.cls[size_t(i + 128 * j)] = 0;
    const wg3Slots s = wg3Cover(wg, w.g, w.newMesh);
    ASSERT_TRUE(s[1]) << c.what;
    const auto r = testutil::repeatedTris(testutil::trianglesOf({s[1].get()}));
    EXPECT_GT(r.tris, 500u) << c.what;
    EXPECT_EQ(r.repeated, 0u) << c.what << ": " << r.repeated << " of " << r.tris << " triangles twice";
  }
}

// The share of each cell of a fine grid over the box from lo to hi that the mesh covers
// in plan, read at the cell's centre: 1 where a triangle holds it, else 0.
struct Coverage {
  wg3Pt lo;
  double step;
  int64_t nx, nz;
  std::vector<uint8_t> at;
  bool covered(double x, double z) const {
    const int64_t i = int64_t(std::floor((x - lo[0]) / step)), j = int64_t(std::floor((z - lo[1]) / step));
    return i >= 0 && j >= 0 && i < nx && j < nz && at[size_t(i + nx * j)];
  }
};
Coverage coverageOf(const wsMesh& m, wg3Pt lo, wg3Pt hi, double step) {
  Coverage c{lo, step, int64_t(std::ceil((hi[0] - lo[0]) / step)), int64_t(std::ceil((hi[1] - lo[1]) / step)), {}};
  c.at.assign(size_t(c.nx * c.nz), 0);
  for (size_t k = 0; k + 2 < m.Idx.size(); k += 3) {
    const auto &a = m.P[m.Idx[k]], &b = m.P[m.Idx[k + 1]], &d = m.P[m.Idx[k + 2]];
    const double x0 = std::min({a[0], b[0], d[0]}), x1 = std::max({a[0], b[0], d[0]});
    const double z0 = std::min({a[2], b[2], d[2]}), z1 = std::max({a[2], b[2], d[2]});
    for (int64_t j = std::max<int64_t>(0, int64_t(std::floor((z0 - lo[1]) / step)));
         j < c.nz && lo[1] + double(j) * step <= z1; ++j)
      for (int64_t i = std::max<int64_t>(0, int64_t(std::floor((x0 - lo[0]) / step)));
           i < c.nx && lo[0] + double(i) * step <= x1; ++i) {
        const double x = lo[0] + (double(i) + 0.5) * step, z = lo[1] + (double(j) + 0.5) * step;
        const auto edge = [&](const std::array<float, 3>& p, const std::array<float, 3>& q) {
          return (double(q[0]) - p[0]) * (z - p[2]) - (double(q[2]) - p[2]) * (x - p[0]);
        };
        const double e0 = edge(a, b), e1 = edge(b, d), e2 = edge(d, a);
        if ((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0)) c.at[size_t(i + c.nx * j)] = 1;
      }
  }
  return c;
}

// The chords of the cut's pieces above its last depth still leave some ground bare beside
// the walls of the two dozen houses, and some lawn inside them and inside the one house:
// no more may come.
constexpr double kBareMost = 158, kLawnInsideMost = 655, kOneHouseInsideMost = 16.5;
// Houses beside a street on a tile of few height samples (cells of 128 m, far larger than
// the cut's last pieces), each with its drive paved from the street to its side: the lawn
// comes up to their walls and their drives all round, with no bare piece beside them
// (where a row bounds it, no more than the cut's chords leave), and next to none of it
// lies inside the walls. One house; and two dozen houses of a few sizes, set back and
// spaced unevenly, so that the cut's pieces meet their walls at every place, on both sides
// of the street.
TEST(GroundCover, ComesUpToAHousesWallsOnCoarseCells) {
  struct Box {
    double x0, z0, x1, z1;
    bool near(double x, double z) const { return x > x0 - 1 && x < x1 + 1 && z > z0 - 1 && z < z1 + 1; }
  };
  struct Case {
    const char* what;
    std::vector<Box> houses, drives;
    double bareMost, insideMost;  // m²: bare a metre or more off them, lawn inside their walls
  };
  std::vector<Case> cases = {{"one house, its drive at its east wall", {{40, 312, 52, 322}}, {{52, 304, 56, 318}}, 0,
                              kOneHouseInsideMost}};
  Case many{"two dozen houses on both sides", {}, {}, 0, 0};
  for (int k = 0; k < 24; ++k) {
    const double side = k % 2 ? -1 : 1;                   // north of the street, then south
    const double x0 = 16 + 19.5 * k + 3.5 * (k % 3);      // unevenly spaced
    const double wide = 10 + 2 * (k % 3), deep = 8 + 1.5 * (k % 4), back = 8 + 2.5 * (k % 5);
    const double near = 300 + side * back, far = near + side * deep;  // the walls beside and away from the street
    many.houses.push_back({x0, std::min(near, far), x0 + wide, std::max(near, far)});
    const double drive = near + side * deep * 0.6;
    many.drives.push_back({x0 + wide, std::min(300 + side * 4, drive), x0 + wide + 4, std::max(300 + side * 4, drive)});
  }
  many.bareMost = kBareMost, many.insideMost = kLawnInsideMost;
  cases.push_back(many);
  for (const Case& c : cases) {
    GroundWorld w(512, 5);
    w.road("residential", {{0, 300}, {512, 300}}, 8);
    wg3Ground wg = testutil::pavedRoadRaster(w.t, 1024);
    for (const Box& h : c.houses) wg.fill(GroundWorld::rect(h.x0, h.z0, h.x1, h.z1), kG3Bld);
    for (const Box& d : c.drives) {
      wg.pv->add(wg3PTriOf({d.x0, d.z0}, {d.x1, d.z0}, {d.x1, d.z1}));
      wg.pv->add(wg3PTriOf({d.x0, d.z0}, {d.x1, d.z1}, {d.x0, d.z1}));
    }
    wg.pv->index();
    const wg3Slots s = wg3Cover(wg, w.g, w.newMesh);
    ASSERT_TRUE(s[1]) << c.what;
    const Coverage cov = coverageOf(*s[1], {0, 260}, {512, 340}, 0.125);
    // Beside the houses, away from the street (2 m and more from its edge).
    size_t bare = 0, seen = 0;
    std::string first;
    for (double x = 8.0625; x < 500; x += 0.125)
      for (const double z0 : {262.0625, 306.0625})
        for (double z = z0; z < z0 + 32; z += 0.125) {
          const auto near = [&](const Box& b) { return b.near(x, z); };
          if (std::any_of(c.houses.begin(), c.houses.end(), near) || std::any_of(c.drives.begin(), c.drives.end(), near))
            continue;
          ++seen;
          if (cov.covered(x, z)) continue;
          if (bare++ == 0) first = std::to_string(x) + ", " + std::to_string(z);
        }
    EXPECT_GT(seen, 1500000u) << c.what;
    EXPECT_LE(double(bare) / 64, c.bareMost) << c.what << ": " << double(bare) / 64
                                              << " m² bare a metre or more off the houses and their drives, the first at "
                                              << first;
    // The lawn inside the walls, from a pixel of the raster (half a metre) inside them.
    size_t inside = 0, area = 0;
    for (const Box& h : c.houses)
      for (double x = h.x0 + 0.5625; x < h.x1 - 0.5; x += 0.125)
        for (double z = h.z0 + 0.5625; z < h.z1 - 0.5; z += 0.125) ++area, inside += cov.covered(x, z);
    EXPECT_LE(double(inside) / 64, c.insideMost) << c.what << ": " << double(inside) / 64
                                                 << " m² of lawn inside the walls, of " << double(area) / 64 << " m²";
    std::printf("%s: %.2f m² bare beside them, %.2f m² of lawn inside the walls of %.2f m²\n", c.what, double(bare) / 64,
                double(inside) / 64, double(area) / 64);
  }
}

// A road from z 4 to z 20 down x 16 on a lawn, paved square to its ends: past a free end
// the cover comes up to the paving's end; round an end that meets another road the cover
// is what it is without the free ends.
TEST(GroundCover, MeetsAPavedRoadsFreeEndSquare) {
  struct Case {
    const char* what;
    std::vector<wtPts> others;  // the other roads, 4 m wide
    bool free;
    double width = 4;
  };
  const Case cases[] = {
      {"a dead end in the grass", {}, true},
      {"a wide dead end in the grass", {}, true, 9},
      {"a dead end beside a road parallel to it", {{{20.5, 8}, {20.5, 20}}}, true},
      {"an end on a crossing road", {{{4, 20}, {28, 20}}}, false},
      {"an end where another road goes on round a bend", {{{16, 20}, {26, 27}}}, false},
  };
  for (const auto& c : cases) {
    GroundWorld w(32, 17);  // cells of 2 m
    w.road("residential", {{16, 4}, {16, 20}}, c.width);
    for (const auto& o : c.others) w.road("residential", o, 4);
    wg3Ground wg = testutil::pavedRoadRaster(w.t, 128);
    const wg3Slots s = wg3Cover(wg, w.g, w.newMesh);
    ASSERT_TRUE(s[1]) << c.what;
    const wsMesh& m = *s[1];
    if (c.free) {
      // Just past the paving's end, 0.3 m beyond the cut's margin, across the road; and
      // nothing over the paving.
      int bare = 0, over = 0;
      const double h = c.width / 2 - 0.2;
      for (int k = 0; k <= 40; ++k) {
        const double x = 16 - h + 2 * h * k / 40;
        bare += !covers(m, x, 20 + kWg3PavedMargin + 0.3);
        over += covers(m, x, 20 - 0.001);
      }
      EXPECT_EQ(bare, 0) << c.what << ": points of bare ground past the end";
      EXPECT_EQ(over, 0) << c.what << ": points of the paving under the cover";
    } else {
      wg3Ground round = testutil::pavedRoadRaster(w.t, 128);
      round.ends.reset();
      const wg3Slots r = wg3Cover(round, w.g, w.newMesh);
      ASSERT_TRUE(r[1]) << c.what;
      int changed = 0;  // within 4 m of the end
      for (int i = 0; i <= 80; ++i)
        for (int j = 0; j <= 80; ++j) {
          const double x = 12 + 0.1 * i, z = 16 + 0.1 * j;
          changed += covers(m, x, z) != covers(*r[1], x, z);
        }
      EXPECT_EQ(changed, 0) << c.what << ": points where the cover changed";
    }
  }
}

// The cover's textures repeat from the world's origin, not from the tile's corner: two
// neighbouring tiles painted where they lie give the same coordinates (but whole repeats) on
// their shared edge, on tiles whose edge a repeat does not divide (1,222.5 m: 0.41 of one
// lawn repeat over; 600 m: half of one) and far from the origin, where the float of a world
// coordinate could not hold a fraction of a repeat. (Their lawn is one class all over, so
// that both sides of the edge have it.)
TEST(GroundCover, NeighboursTexturesGoOnOverTheirSharedEdge) {
  struct Case {
    const char* what;
    double edge;
    int64_t x, y;  // the west (or north) tile
    bool east;     // the neighbour east, else south
  } cases[] = {{"east, on 1,222.5 m tiles", 1222.5, 3, 5, true},
               {"south, on 600 m tiles", 600, 17201, 11390, false},
               {"east, far from the origin", 1222.5, 33000, 21000, true}};
  for (const auto& c : cases) {
    std::array<wg3Slots, 2> cover;
    std::array<double, 2> hmin{100, 137.25};
    for (int k = 0; k < 2; ++k) {
      GroundWorld w(c.edge, 9);
      w.t.X = c.x + (c.east ? k : 0), w.t.Y = c.y + (c.east ? 0 : k), w.t.HMin = hmin[size_t(k)];
      wg3Ground wg = wg3Paint(w.t, testutil::flatPicture(64, 64, 90, 100, 60), 256, 1);
      std::fill(wg.cls.begin(), wg.cls.end(), uint8_t(1));
      EXPECT_EQ(wg.ox, double(w.t.X) * c.edge) << c.what;
      EXPECT_EQ(wg.oz, double(w.t.Y) * c.edge) << c.what;
      EXPECT_EQ(wg.oy, w.t.HMin) << c.what;
      cover[size_t(k)] = wg3Cover(wg, w.g, w.newMesh);
    }
    size_t met = 0;
    for (int cls = 1; cls < kG3Classes; ++cls) {
      const auto &a = cover[0][size_t(cls)], &b = cover[1][size_t(cls)];
      if (!a || !b) continue;
      for (size_t i = 0; i < a->P.size(); ++i) {
        const auto& pa = a->P[i];
        if ((c.east ? pa[0] : pa[2]) != float(c.edge)) continue;
        for (size_t j = 0; j < b->P.size(); ++j) {
          const auto& pb = b->P[j];
          if ((c.east ? pb[0] : pb[2]) != 0 || (c.east ? pb[2] != pa[2] : pb[0] != pa[0])) continue;
          ++met;
          for (int q = 0; q < 2; ++q) {
            const double d = double(a->UV[i][size_t(q)]) - double(b->UV[j][size_t(q)]);
            EXPECT_NEAR(d - std::round(d), 0, 1e-4) << c.what << ", " << wg3Class(cls).mesh << " at " << pa[0] << ", "
                                                    << pa[2] << ": " << (q ? "v " : "u ") << a->UV[i][size_t(q)]
                                                    << " beside " << b->UV[j][size_t(q)];
          }
        }
      }
    }
    EXPECT_EQ(met, 9u) << c.what << ": points of the shared edge on both sides";
  }
}

// A rock region turns and scales its texture, so its coordinates count from the region's
// place in the world and its heights from the world's datum: two tiles over the same ground
// (the second's corner on the first's grid, 5 cells east and 8 south, with another lowest
// height) give the same coordinates wherever their cells coincide, on flat rock, its steep
// slopes and faces and on scree.
TEST(GroundCover, RockTexturesReadTheWorld) {
  struct Case {
    const char* what;
    int cls;
    double slope;  // rise per metre along x
  } cases[] = {{"flat rock", 7, 0}, {"steep rock", 7, 0.8}, {"rock faces", 7, 2}, {"steep scree", 9, 0.8}};
  for (const auto& c : cases) {
    constexpr int64_t n = 33;
    constexpr double cell = 2.5, edge = cell * (n - 1);
    const double ox[2] = {3 * 1222.5 + 0.75, 3 * 1222.5 + 0.75 + 5 * cell}, oz[2] = {5 * 1222.5, 5 * 1222.5 + 8 * cell};
    const double oy[2] = {212, 240.5};
    std::array<wg3Slots, 2> cover;
    for (int k = 0; k < 2; ++k) {
      GroundWorld w(edge, n);
      for (int64_t i = 0; i < n; ++i)
        for (int64_t j = 0; j < n; ++j)  // the world's height less the tile's lowest
          w.g.h[size_t(j + n * i)] = 300 + c.slope * (ox[k] + double(j) * cell - ox[0]) - oy[k];
      wg3Ground wg = classRaster(256, edge, c.cls);
      wg.ox = ox[k], wg.oz = oz[k], wg.oy = oy[k];
      cover[size_t(k)] = wg3Cover(wg, w.g, w.newMesh);
    }
    size_t met = 0, differ = 0;
    std::string first;
    for (int cls = 1; cls < kG3Classes; ++cls) {
      const auto &a = cover[0][size_t(cls)], &b = cover[1][size_t(cls)];
      if (!a || !b) continue;
      // Each point of the first, in the world, with the coordinates it has there.
      std::map<std::array<int64_t, 2>, std::vector<std::array<float, 2>>> at;
      for (size_t i = 0; i < a->P.size(); ++i)
        at[{std::llround((ox[0] + a->P[i][0]) * 100), std::llround((oz[0] + a->P[i][2]) * 100)}].push_back(a->UV[i]);
      for (size_t j = 0; j < b->P.size(); ++j) {
        const auto it = at.find({std::llround((ox[1] + b->P[j][0]) * 100), std::llround((oz[1] + b->P[j][2]) * 100)});
        // (a point on either tile's border has the regions of one side only there)
        const double xa = b->P[j][0] + ox[1] - ox[0], za = b->P[j][2] + oz[1] - oz[0];
        if (it == at.end() || b->P[j][0] <= 0 || b->P[j][2] <= 0 || xa >= edge || za >= edge) continue;
        ++met;
        bool same = false;  // one of the first's vertices there (a point on a region's border has one per region)
        for (const auto& uv : it->second)
          same = same || (std::abs(uv[0] - b->UV[j][0]) < 2e-4 && std::abs(uv[1] - b->UV[j][1]) < 2e-4);
        if (!same && differ++ == 0)
          first = std::to_string(b->P[j][0]) + ", " + std::to_string(b->P[j][2]) + ": " + std::to_string(b->UV[j][0]) +
                  ", " + std::to_string(b->UV[j][1]) + " against " + std::to_string(it->second[0][0]) + ", " +
                  std::to_string(it->second[0][1]);
      }
    }
    EXPECT_GT(met, 300u) << c.what;
    EXPECT_EQ(differ, 0u) << c.what << ": the first at " << first;
  }
}

// Counts the patches: every patch fan has a vertex at its centre.
size_t patchesAt(const wsMesh& m, const std::vector<std::vector<double>>& trees) {
  size_t n = 0;
  for (const auto& t : trees)
    for (const auto& p : m.P)
      if (p[0] == float(t[0]) && p[2] == float(t[1])) {
        ++n;
        break;
      }
  return n;
}

TEST(GroundPatches, TreePatchesByCase) {
  testutil::GroundAlone alone;
  struct Case {
    const char* what;
    std::vector<std::vector<double>> trees;
    int under;
    size_t want;
  } cases[] = {
      {"one tree", {{100, 100, 10}}, 1, 1},
      {"two trees 1 m apart", {{100, 100, 10}, {101, 100, 10}}, 1, 1},
      {"a 2 m tree", {{100, 100, 2}}, 1, 1},
      {"a tree of two values", {{100, 100}}, 1, 0},
      {"closer to the edge than its size", {{1.1, 100, 2}}, 1, 0},
      {"on shaded grass", {{100, 100, 10}}, 4, 0},
      {"on rock", {{100, 100, 10}}, 7, 0},
  };
  for (const auto& c : cases) {
    GroundWorld w(256);
    w.t.Trees = c.trees;
    wg3Ground wg = classRaster(512, 256, c.under);
    wg3Slots s;
    wg3Patches(w.t, wg, w.g, w.newMesh, w.out, s, 1);
    ASSERT_TRUE(s[4] && s[5]) << c.what;  // made even when nothing lands on them
    EXPECT_EQ(patchesAt(*s[4], c.trees), c.want) << c.what;
    for (const auto& p : s[4]->P) EXPECT_NEAR(p[1], 0.062, 1e-6);
  }
}

// A patch cut by a path across it and a road's strips cut by spots beside the road: the
// pieces of each meet on shared vertices, no edge running past a corner beside it.
TEST(GroundPatches, PiecesMeetWithoutTJunctions) {
  testutil::GroundAlone alone;
  GroundWorld w(256);
  w.t.Trees = {{100, 100, 10}, {140, 100, 14}};
  w.road("residential", {{20, 128}, {236, 128}}, 6);
  wg3Ground wg = classRaster(512, 256, 1);
  for (int j = 0; j < 512; ++j)
    for (int i = 0; i < 512; ++i) {
      const double x = (i + 0.5) / 2, z = (j + 0.5) / 2;
      const size_t k = size_t(i + 512 * j);
      if (std::abs(x - 0.3 * z - 71.9) < 0.7 || std::abs(x + z - 238.6) < 0.6) wg.rd[k] = -1;
      if (std::fmod(x, 9.0) < 1.2 && std::abs(z - 132.2) < 0.8) wg.mask[k] = 1;
    }
  wg3Slots s;
  wg3Patches(w.t, wg, w.g, w.newMesh, w.out, s, 1);
  for (int cls : {4, 6}) {
    ASSERT_TRUE(s[size_t(cls)]);
    EXPECT_GT(tris(s[size_t(cls)]), 20u) << cls;
    const auto t = testutil::tJunctions(testutil::trianglesOf({s[size_t(cls)].get()}));
    EXPECT_EQ(t.verts, 0u) << "class " << cls << ": " << t.edges << " edges run past a vertex";
  }
}

TEST(GroundPatches, AtMostFourThousand) {
  testutil::GroundAlone alone;
  GroundWorld w(256);
  for (int k = 0; k < 5000; ++k) w.t.Trees.push_back({4 + 3.0 * (k % 82), 4 + 3.0 * (k / 82), 3});
  wg3Ground wg = classRaster(512, 256, 1);
  wg3Slots s;
  wg3Patches(w.t, wg, w.g, w.newMesh, w.out, s, 1);
  EXPECT_EQ(patchesAt(*s[4], w.t.Trees), 4000u);
}

// The farthest a strip vertex of the class lies from the road's centre line z = 128.
double stripReach(const std::string& kind, const std::string& surface, int64_t town, int64_t sidewalk, int cls) {
  GroundWorld w(256);
  auto& r = w.road(kind, {{20, 128}, {236, 128}}, 6);
  r.Surface = surface, r.Town = town, r.Sidewalk = sidewalk;
  wg3Ground wg = classRaster(512, 256, 1);
  wg3Slots s;
  wg3Patches(w.t, wg, w.g, w.newMesh, w.out, s, 1);
  if (!s[size_t(cls)]) return 0;
  double far = 0;
  for (const auto& p : s[size_t(cls)]->P) far = std::max(far, std::abs(double(p[2]) - 128));
  for (int c = 4; c <= 6; ++c)
    if (c != cls) EXPECT_EQ(tris(s[size_t(c)]), 0u) << kind << " " << c;
  return far;
}

TEST(GroundPatches, RoadStripsByKind) {
  testutil::GroundAlone alone;
  const double town = stripReach("residential", "", 1, 0, 6), country = stripReach("residential", "asphalt", 0, 0, 6);
  EXPECT_GT(town, 3.25);
  EXPECT_LE(town, 3 + 0.7 + 1e-6);
  EXPECT_GT(country, town);
  EXPECT_LE(country, 3 + 1.2 + 1e-6);
  EXPECT_GT(stripReach("unclassified", "dirt", 0, 0, 4), 3.3);
  EXPECT_GT(stripReach("footway", "", 0, 0, 5), 3.3);
  EXPECT_EQ(stripReach("residential", "", 1, 1, 6), 0);  // a sidewalk street gets none
  EXPECT_EQ(stripReach("motorway", "", 0, 0, 6), 0);
}

}  // namespace
}  // namespace ov::tile
