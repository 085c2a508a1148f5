// The paved-triangle grid, the cover tests, the ground cut and the berms beside walks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <random>

#include "base/error.h"
#include "world/tile/ground/ground_test_util.h"
#include "world/tile/ground/paved.h"
#include "world/tile/ground/raster.h"
#include "world/tile/ground/stages.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/stroke_font.h"
namespace ov::tile {
namespace {

// A node of one triangle given as three (x, y, z) corners.
wl2Node triNode(const std::string& name, std::array<std::array<float, 3>, 3> c) {
  wl2Node n;
  n.mesh = std::make_shared<wsMesh>(name, 1);
  for (auto& p : c) n.mesh->addVert(p, {0, 1, 0}, {0, 0});
  n.mesh->Idx = {0, 1, 2};
  return n;
}
// A flat triangle at height y around (x, z).
wl2Node flat(const std::string& name, float x, float z, float y) {
  return triNode(name, {{{x, y, z}, {x + 1, y, z}, {x, y, z + 1}}});
}

// Adds the triangle a, b, c with its box.
void addTri(wg3Paved& pv, wg3Pt a, wg3Pt b, wg3Pt c) {
  pv.add({a, b, c, {std::min({a[0], b[0], c[0]}), std::min({a[1], b[1], c[1]})},
          {std::max({a[0], b[0], c[0]}), std::max({a[1], b[1], c[1]})}});
}

TEST(GroundPavedGrid, WhichTrianglesArePaving) {
  const wtGround g = testutil::GroundWorld(256).g;  // flat at 0
  const float k40 = float(std::tan(40 * 3.14159265358979 / 180));
  struct Case {
    const char* what;
    wl2Node node;
    bool paved;
  } cases[] = {
      {"roads_ is six characters", flat("roads_", 10, 10, 0), false},
      {"roads_x", flat("roads_x", 10, 10, 0), true},
      {"walks3", flat("walks3", 10, 10, 0.05f), true},
      {"a tree mesh", flat("trees", 10, 10, 0), false},
      {"deck 0.7 m up", flat("roads_asphalt", 10, 10, 0.7f), false},
      {"deck 0.5 m up", flat("roads_asphalt", 10, 10, 0.5f), true},
      {"kerb face", triNode("walks3", {{{10, 0, 10}, {11, 0, 10}, {10, 0.15f, 10}}}), false},
      {"40 degree ramp", triNode("walks3", {{{10, 0, 10}, {10, 0, 11}, {11, k40, 10}}}), true},
      {"2 m under ground without a hole test", flat("roads_asphalt", 10, 10, -2), false},
      {"400 m wide", triNode("roads_x", {{{0, 0, 0}, {401, 0, 0}, {0, 0, 1}}}), false},
  };
  for (auto& c : cases) {
    auto pv = wg3PavedOf({c.node}, &g);
    EXPECT_EQ(!pv->tris.empty(), c.paved) << c.what;
  }
  EXPECT_TRUE(wg3PavedOf({}, nullptr)->tris.empty());
}

TEST(GroundPavedGrid, NearAndTouches) {
  wg3Paved pv;
  pv.add({{0, 0}, {10, 0}, {0, 10}, {0, 0}, {10, 10}});
  EXPECT_TRUE(pv.near(5, 0, 0));       // on an edge, r 0
  EXPECT_TRUE(pv.near(2, 2, 0));       // inside
  EXPECT_FALSE(pv.near(6, 6, 0.5));    // 0.7 m past the long edge
  EXPECT_TRUE(pv.near(6, 6, 1.5));
  EXPECT_TRUE(pv.touches(0, {8, 8}, {9, 9}));  // misses the triangle, inside its box
  EXPECT_FALSE(pv.touches(0.5, {11, 11}, {12, 12}));
  EXPECT_DOUBLE_EQ(wg3TriDist(5, -3, {0, 0}, {10, 0}, {0, 10}), 3);
}

TEST(GroundPavedGrid, SegmentDistanceIsTheStrokeFontsBitForBit) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> pos(-700, 700);
  for (int i = 0; i < 20000; ++i) {
    const double x = pos(rng), z = pos(rng), ax = pos(rng), az = pos(rng);
    const double bx = i % 5 == 0 ? ax : pos(rng), bz = i % 5 == 0 ? az : pos(rng);  // points among them
    EXPECT_EQ(wg3SegDist(x, z, ax, az, bx, bz), w3SegDist(x, z, ax, az, bx, bz));
  }
}

// Triangles from a few centimetres to some metres across, flat ones among them, and
// points on and near their corners and edges as well as anywhere.
TEST(GroundPavedGrid, FineCellsGiveTheGridsAnswers) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> pos(-10, 50), step(-4, 4), tiny(-0.06, 0.06), unit(0, 1);
  wg3Paved pv;
  const auto add = [&](wg3Pt a, wg3Pt b, wg3Pt c) { addTri(pv, a, b, c); };
  for (int i = 0; i < 400; ++i) {
    const wg3Pt a{pos(rng), pos(rng)};
    const double k = i % 3 == 0 ? 0.05 : 1;
    add(a, {a[0] + k * step(rng), a[1] + k * step(rng)}, {a[0] + k * step(rng), a[1] + k * step(rng)});
  }
  add({3, 3}, {5, 4}, {7, 5});        // flat
  add({20, 20}, {20, 20}, {20, 20});  // a point
  const wg3Paved plain = pv;
  pv.index();
  ASSERT_GT(pv.fine.count, 0u);
  const double reach[] = {0, 0.01, 0.02, wg3PavedCells::kReach, 0.3};
  int hits = 0, n = 0;
  for (int q = 0; q < 40000; ++q) {
    const auto& t = pv.tris[size_t(q) % pv.tris.size()];
    const double u = unit(rng), v = unit(rng) * (1 - u);
    wg3Pt p{pos(rng), pos(rng)};
    if (q % 4 == 1) p = {t.a[0] + tiny(rng), t.a[1] + tiny(rng)};
    if (q % 4 == 2) p = {t.a[0] + (t.b[0] - t.a[0]) * u + tiny(rng), t.a[1] + (t.b[1] - t.a[1]) * u + tiny(rng)};
    if (q % 4 == 3)
      p = {t.a[0] + (t.b[0] - t.a[0]) * u + (t.c[0] - t.a[0]) * v, t.a[1] + (t.b[1] - t.a[1]) * u + (t.c[1] - t.a[1]) * v};
    const double r = reach[size_t(q) % std::size(reach)];
    const bool got = pv.near(p[0], p[1], r);
    EXPECT_EQ(got, plain.near(p[0], p[1], r)) << p[0] << " " << p[1] << " " << r;
    hits += got, ++n;
  }
  EXPECT_GT(hits, n / 4);
  EXPECT_LT(hits, n * 3 / 4);
  add({100, 100}, {101, 100}, {100, 101});  // past the fine cells: the grid answers again
  EXPECT_TRUE(pv.near(100.2, 100.2, 0.02));
}

// A paving of thousands of triangles is listed in runs side by side: on four workers
// every cell lists the same triangles in the same order as on one, in the triangles'
// order.
TEST(GroundPavedGrid, FineCellsTheSameOnOneAndFourWorkers) {
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> pos(0, 300), step(-3, 3);
  wg3Paved pv;
  for (int i = 0; i < 9000; ++i) {
    const wg3Pt a{pos(rng), pos(rng)};
    addTri(pv, a, {a[0] + step(rng), a[1] + step(rng)}, {a[0] + step(rng), a[1] + step(rng)});
  }
  std::array<wg3PavedCells, 2> fine;
  for (const int workers : {1, 4}) {
    wtSetWorkers(workers);
    wg3Paved p = pv;
    p.index();
    fine[workers == 1 ? 0 : 1] = p.fine;
  }
  wtSetWorkers(0);
  ASSERT_GT(fine[0].count, 0u);
  EXPECT_EQ(fine[0].start, fine[1].start);
  EXPECT_EQ(fine[0].ids, fine[1].ids);
  EXPECT_GT(fine[1].ids.size(), pv.tris.size());
  for (size_t k = 0; k + 1 < fine[1].start.size(); ++k)
    ASSERT_TRUE(std::is_sorted(fine[1].ids.begin() + fine[1].start[k], fine[1].ids.begin() + fine[1].start[k + 1]))
        << "cell " << k;
}

// near() against its definition, a scan measuring every triangle: points on, just
// beside and farther from edges, triangles of both turns, slivers and points.
TEST(GroundPavedGrid, NearIsTheMeasuredDistance) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> pos(0, 40), step(-3, 3), off(-0.05, 0.05), unit(0, 1);
  wg3Paved pv;
  const auto add = [&](wg3Pt a, wg3Pt b, wg3Pt c) { addTri(pv, a, b, c); };
  for (int i = 0; i < 300; ++i) {
    const wg3Pt a{pos(rng), pos(rng)}, b{a[0] + step(rng), a[1] + step(rng)};
    const double k = i % 5 == 0 ? 1e-7 : 1;  // every fifth a sliver
    add(a, b, {a[0] + (b[0] - a[0]) * 0.5 + k * step(rng), a[1] + (b[1] - a[1]) * 0.5 + k * step(rng)});
  }
  add({10, 10}, {10, 10}, {10, 10});
  pv.index();
  const auto scan = [&](double x, double z, double r) {
    return std::any_of(pv.tris.begin(), pv.tris.end(), [&](const wg3PTri& t) {
      return x >= t.lo[0] - r && x <= t.hi[0] + r && z >= t.lo[1] - r && z <= t.hi[1] + r &&
             r >= wg3TriDist(x, z, t.a, t.b, t.c);
    });
  };
  const double reach[] = {0, 0.02, wg3PavedCells::kReach, 0.5, 2};
  int hits = 0;
  for (int q = 0; q < 30000; ++q) {
    const auto& t = pv.tris[size_t(q) % pv.tris.size()];
    const double r = reach[size_t(q) % std::size(reach)], u = unit(rng);
    wg3Pt p{pos(rng), pos(rng)};
    if (q % 3 == 1) p = {t.a[0] + (t.b[0] - t.a[0]) * u + off(rng), t.a[1] + (t.b[1] - t.a[1]) * u + off(rng)};
    if (q % 3 == 2) {  // r (and a hair either side) past the middle of an edge, square to it
      const double ex = t.c[0] - t.b[0], ez = t.c[1] - t.b[1], L = std::hypot(ex, ez), h = r + (q % 2 ? 1e-9 : -1e-9);
      if (L > 0) p = {t.b[0] + ex * 0.5 + ez / L * h, t.b[1] + ez * 0.5 - ex / L * h};
    }
    const bool got = pv.near(p[0], p[1], r);
    EXPECT_EQ(got, scan(p[0], p[1], r)) << p[0] << " " << p[1] << " " << r;
    hits += got;
  }
  EXPECT_GT(hits, 3000);
}

// The fine cells list a triangle only where it may come near: near() against the scan
// over every triangle, with triangles metres to tens of metres long (slanted strips, as
// roads give, flat ones and points), on a tile and spread so wide that the cells grow, at
// points anywhere, a hair either side of an edge and of the cells' borders, and past the grid.
TEST(GroundPavedGrid, CellsListOnlyTheTrianglesThatComeNear) {
  struct Layout {
    const char* what;
    double spread;  // the triangles' corners lie in 0 .. spread
  } layouts[] = {{"a tile", 120}, {"cells wider than a metre", 5000}};
  for (const auto& L : layouts) {
    std::mt19937 rng(23);
    std::uniform_real_distribution<double> pos(0, L.spread), len(2, 60), wide(0.5, 12), unit(0, 1), hair(-1e-9, 1e-9);
    wg3Paved pv;
    const auto add = [&](wg3Pt a, wg3Pt b, wg3Pt c) { addTri(pv, a, b, c); };
    for (int i = 0; i < 240; ++i) {
      const wg3Pt a{pos(rng), pos(rng)};
      const double th = 6.283185307179586 * unit(rng), l = len(rng), w = i % 7 == 0 ? 0 : wide(rng);
      const wg3Pt b{a[0] + l * std::cos(th), a[1] + l * std::sin(th)};
      if (i % 2) add(a, b, {a[0] - w * std::sin(th), a[1] + w * std::cos(th)});  // a strip's half, or flat
      else add(a, {b[0] - w * std::sin(th), b[1] + w * std::cos(th)}, b);          // the other turn
    }
    add({30, 30}, {30, 30}, {30, 30});
    pv.index();
    ASSERT_GT(pv.fine.count, 0u) << L.what;
    const auto scan = [&](double x, double z, double r) {
      return std::any_of(pv.tris.begin(), pv.tris.end(), [&](const wg3PTri& t) {
        return x >= t.lo[0] - r && x <= t.hi[0] + r && z >= t.lo[1] - r && z <= t.hi[1] + r &&
               r >= wg3TriDist(x, z, t.a, t.b, t.c);
      });
    };
    const double cell = 1 / pv.fine.inv;
    const double reach[] = {0, 0.02, wg3PavedCells::kReach};
    int hits = 0;
    for (int q = 0; q < 40000; ++q) {
      const auto& t = pv.tris[size_t(q) % pv.tris.size()];
      const double r = reach[size_t(q) % std::size(reach)], u = unit(rng);
      wg3Pt p{pos(rng), pos(rng)};
      if (q % 4 == 1) {  // r, and a hair either side, off the middle of an edge
        const double ex = t.b[0] - t.a[0], ez = t.b[1] - t.a[1], l = std::hypot(ex, ez), h = r + hair(rng);
        if (l > 0) p = {t.a[0] + ex * u + ez / l * h, t.a[1] + ez * u - ex / l * h};
      }
      if (q % 4 == 2)  // on a cell's border, or a hair off it
        p = {pv.fine.x0 + std::round((p[0] - pv.fine.x0) / cell) * cell + hair(rng),
             pv.fine.z0 + std::round((p[1] - pv.fine.z0) / cell) * cell + hair(rng)};
      if (q % 4 == 3 && q % 8 == 7) p = {p[0] - L.spread, p[1] + L.spread * u};  // past the grid
      const bool got = pv.near(p[0], p[1], r);
      EXPECT_EQ(got, scan(p[0], p[1], r)) << L.what << ": " << p[0] << " " << p[1] << " " << r;
      hits += got;
    }
    EXPECT_GT(hits, 1000) << L.what;
  }
}

// cornerBeside against its definition, a scan over every triangle's corners: segments
// anywhere and past the grid, along the axes, slanted and metres long, beside a corner
// (a hair inside and outside the reach, and near the segment's ends, where a corner
// beside an end is not one between them), on a tile and spread so wide that the cells
// grow.
TEST(GroundPavedGrid, CornerBesideIsTheScansAnswer) {
  const double spreads[] = {120, 5000};
  for (const double spread : spreads) {
    std::mt19937 rng(31);
    std::uniform_real_distribution<double> pos(0, spread), len(0.5, 40), wide(0.2, 6), unit(0, 1), hair(-1e-6, 1e-6);
    wg3Paved pv;
    for (int i = 0; i < 300; ++i) {
      const wg3Pt a{pos(rng), pos(rng)};
      const double th = 6.283185307179586 * unit(rng), l = len(rng), w = wide(rng);
      addTri(pv, a, {a[0] + l * std::cos(th), a[1] + l * std::sin(th)}, {a[0] - w * std::sin(th), a[1] + w * std::cos(th)});
    }
    pv.index();
    ASSERT_GT(pv.fine.count, 0u) << spread;
    const auto scan = [&](wg3Pt a, wg3Pt b, double r) {
      const double dx = b[0] - a[0], dz = b[1] - a[1], L2 = dx * dx + dz * dz, L = std::sqrt(L2), clear = 0.001 / L;
      std::optional<wg3Pt> best;
      double bestOff = 2;
      for (const auto& t : pv.tris)
        for (const wg3Pt& p : {t.a, t.b, t.c}) {
          const double u = ((p[0] - a[0]) * dx + (p[1] - a[1]) * dz) / L2;
          const double off = std::abs((p[0] - a[0]) * dz - (p[1] - a[1]) * dx) / L;
          // Within the reach, and its foot farther from either end than it stands off.
          if (!(u > clear && u < 1 - clear) || off > r || !(u * L > off + 0.001) || !((1 - u) * L > off + 0.001)) continue;
          if (std::abs(u - 0.5) < bestOff) bestOff = std::abs(u - 0.5), best = p;
        }
      return best;
    };
    const double reach[] = {0, 0.02, wg3PavedCells::kReach};
    int found = 0;
    for (int q = 0; q < 20000; ++q) {
      const auto& t = pv.tris[size_t(q) % pv.tris.size()];
      const double r = reach[size_t(q) % std::size(reach)], th = 6.283185307179586 * unit(rng);
      const double l = q % 5 == 0 ? 12 * unit(rng) + 0.01 : 3 * unit(rng) + 0.01, u = unit(rng);
      // The segment's direction: slanted, or along one of the axes.
      const wg3Pt d = q % 3 == 0 ? wg3Pt{std::cos(th), std::sin(th)} : q % 3 == 1 ? wg3Pt{1, 0} : wg3Pt{0, 1};
      wg3Pt a{pos(rng), pos(rng)};
      if (q % 4 != 0) {  // passing a corner at the reach, a hair either side of it, or well inside
        const double side = q % 8 < 4 ? r + hair(rng) : r * unit(rng);
        const wg3Pt& c = t.c;
        a = {c[0] - d[0] * l * u - d[1] * side, c[1] - d[1] * l * u + d[0] * side};
      }
      if (q % 16 == 15) a = {a[0] - 2 * spread, a[1]};  // past the grid
      const wg3Pt b{a[0] + d[0] * l, a[1] + d[1] * l};
      const auto got = pv.cornerBeside(a, b, r);
      EXPECT_EQ(got, scan(a, b, r)) << spread << ": " << a[0] << " " << a[1] << " to " << b[0] << " " << b[1] << " " << r;
      found += got.has_value();
    }
    EXPECT_GT(found, 3000) << spread;
  }
}

// Of two corners as near the segment's middle, the first listed: the first triangle's,
// whichever stands first in x; a corner shared by two triangles is the one point.
TEST(GroundPavedGrid, CornerBesideTakesTheFirstListedOfEquals) {
  // The segment from (10, 10.5) to (11, 10.5), corners a quarter of it from its middle a
  // 64th of a metre off it, all to the bit.
  const wg3Pt left{10.25, 10.5 + 1.0 / 64}, right{10.75, 10.5 + 1.0 / 64};
  struct Case {
    const char* what;
    std::vector<wg3Tri> tris;
    wg3Pt want;
  } cases[] = {
      {"the right one listed first",
       {wg3Tri{right, wg3Pt{11.25, 11}, wg3Pt{10.75, 11}}, wg3Tri{left, wg3Pt{10.25, 11}, wg3Pt{10.05, 11}}},
       right},
      {"the left one listed first",
       {wg3Tri{left, wg3Pt{10.25, 11}, wg3Pt{10.05, 11}}, wg3Tri{right, wg3Pt{11.25, 11}, wg3Pt{10.75, 11}}},
       left},
      {"one corner of two triangles, and one farther from the middle",
       {wg3Tri{wg3Pt{10.125, 10.5}, wg3Pt{10.125, 11}, wg3Pt{10.0625, 11}},
        wg3Tri{right, wg3Pt{11.25, 11}, wg3Pt{10.75, 11}}, wg3Tri{right, wg3Pt{10.75, 11}, wg3Pt{10.5, 11.25}}},
       right},
  };
  for (const Case& c : cases) {
    wg3Paved pv;
    for (const wg3Tri& t : c.tris) addTri(pv, t[0], t[1], t[2]);
    pv.index();
    ASSERT_GT(pv.fine.count, 0u) << c.what;
    const auto got = pv.cornerBeside({10, 10.5}, {11, 10.5}, wg3PavedCells::kReach);
    ASSERT_TRUE(got.has_value()) << c.what;
    EXPECT_EQ(*got, c.want) << c.what;
  }
}

TEST(GroundCoverTests, RoadThresholdDependsOnPaving) {
  wg3Ground wg = testutil::classRaster(64, 64, 1);
  std::fill(wg.rd.begin(), wg.rd.end(), 0.3f);
  EXPECT_FALSE(coverOK(wg, 20, 20));  // without paving the threshold is 0.35
  wg.pv = std::make_shared<wg3Paved>();
  wg.pv->add({{40, 40}, {41, 40}, {40, 41}, {40, 40}, {41, 41}});
  EXPECT_TRUE(coverOK(wg, 20, 20));  // with paving −0.25
  EXPECT_FALSE(coverOK(wg, 40.2, 40.2));
  EXPECT_FALSE(coverOK(wg, 40.5, 39.99));  // within 0.02 m
  wg.mask[wg.at(10, 10)] = kG3Pitch;
  EXPECT_FALSE(coverOK(wg, 10.5, 10.5));
  EXPECT_TRUE(coverBusy(wg, {9, 9}, {12, 12}));
  EXPECT_FALSE(coverBusy(wg, {20, 20}, {25, 25}));
  EXPECT_TRUE(coverBusy(wg, {39, 39}, {39.99, 39.99}));  // the box grown by 0.02 touches
}

// Which road ends count as free: the ends of a road 4 m wide from (16, 6) to (16, 20) on a
// 32 m tile, with other roads (4 m wide) beside it, and whether each end is listed.
TEST(GroundCoverTests, FreeRoadEndsByCase) {
  struct Case {
    const char* what;
    wtPts road;
    std::vector<wtPts> others;
    bool bridge;  // the others are bridges: not measured
    size_t caps;  // free ends in all
  };
  const Case cases[] = {
      {"both ends in the grass", {{16, 6}, {16, 20}}, {}, false, 2},
      {"one end on a crossing road", {{16, 6}, {16, 20}}, {{{4, 20}, {28, 20}}}, false, 3},
      {"one end on a crossing bridge", {{16, 6}, {16, 20}}, {{{4, 20}, {28, 20}}}, true, 2},
      {"one end going on as another road", {{16, 6}, {16, 20}}, {{{16, 20}, {26, 27}}}, false, 2},
      {"two roads side by side, their edges touching", {{16, 6}, {16, 20}}, {{{20, 6}, {20, 20}}}, false, 4},
      {"two roads nearly on one line", {{16, 6}, {16, 20}}, {{{16.5, 6}, {16.5, 20}}}, false, 0},
      {"one end a metre short of the tile's edge", {{16, 6}, {16, 31}}, {}, false, 2},
      {"one end on the tile's edge", {{16, 6}, {16, 32}}, {}, false, 1},
      {"one end past the tile's edge", {{16, 6}, {16, 40}}, {}, false, 1},
      {"one end a hand short of the west edge", {{0.1, 16}, {20, 16}}, {}, false, 2},
      {"a last segment shorter than a quarter of the width", {{16, 6}, {16, 20}, {16, 20.8}}, {}, false, 1},
  };
  for (const auto& c : cases) {
    testutil::GroundWorld w(32, 17);
    w.road("residential", c.road, 4);
    for (const auto& o : c.others) w.road("residential", o, 4).Bridge = c.bridge ? 1 : 0;
    const wg3Ground wg = testutil::pavedRoadRaster(w.t, 128);
    ASSERT_TRUE(wg.ends) << c.what;
    EXPECT_EQ(wg.ends->caps.size(), c.caps) << c.what;
  }
  // Without paving no end is free.
  testutil::GroundWorld w(32, 17);
  w.road("residential", {{16, 6}, {16, 20}}, 4);
  wg3Ground wg = testutil::classRaster(128, 32, 1);
  wg.pv = std::make_shared<wg3Paved>();
  EXPECT_TRUE(wg3RoadEndsOf(w.t, wg, 1)->caps.empty());
}

// Past a free end the ground is clear while every other road's clearance there is above
// the threshold: told to the micrometre at that clearance's edge, near the road and far
// from it, and whatever the distance when the threshold lies below minus the half width.
TEST(GroundCoverTests, FreeEndClearAtTheClearancesEdge) {
  // The end at (16, 6) of a road 4 m wide, and beside it a road 4 m wide along x = 20:
  // its clearance at x is 20 - x - 2.
  testutil::GroundWorld w(32, 17);
  w.road("residential", {{16, 6}, {16, 20}}, 4);
  w.road("residential", {{20, 0}, {20, 16}}, 4);
  const wg3Ground wg = testutil::pavedRoadRaster(w.t, 128);
  ASSERT_TRUE(wg.ends);
  ASSERT_TRUE(std::any_of(wg.ends->caps.begin(), wg.ends->caps.end(),
                          [](const wg3RoadEnds::Cap& c) { return c.e == wg3Pt{16, 6}; }));
  struct Case {
    double x, thr;
    bool clear;
  } cases[] = {
      {18.25 - 1e-6, -0.25, true},  {18.25 + 1e-6, -0.25, false}, {18.25 - 1e-7, -0.25, true},
      {18.25 + 1e-7, -0.25, false}, {17, -0.25, true},            {16.5, 0.35, true},
      {17.65 - 1e-6, 0.35, true},   {17.65 + 1e-6, 0.35, false},  {18.6, -3, true},  {18.6, -0.25, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(wg.ends->clear(c.x, 5.8, c.thr), c.clear) << "x " << c.x << ", threshold " << c.thr;
}

// Past a free end, the point beyond for ground that may carry cover: coverPastEnd where
// coverGround holds, nothing else, over the ground around the end, a pitch masked there.
TEST(GroundCoverTests, PastEndOpenIsPastEndOnOpenGround) {
  testutil::GroundWorld w(32, 17);
  w.road("residential", {{16, 6}, {16, 20}}, 4);
  wg3Ground wg = testutil::pavedRoadRaster(w.t, 128);
  ASSERT_TRUE(wg.ends && !wg.ends->caps.empty());
  for (int j = 0; j < 128; ++j)
    for (int i = 0; i < 128; ++i)
      if ((i + 0.5) / 4 > 16.5 && (j + 0.5) / 4 < 5) wg.mask[size_t(i + 128 * j)] = kG3Pitch;
  size_t beyond = 0, masked = 0;
  for (double z = 2; z <= 7; z += 0.13)
    for (double x = 12; x <= 20; x += 0.17) {
      const auto want = coverGround(wg, x, z) ? coverPastEnd(wg, x, z) : std::nullopt;
      EXPECT_EQ(coverPastEndOpen(wg, x, z), want) << x << ", " << z;
      beyond += want.has_value();
      masked += coverPastEnd(wg, x, z) && !want;
    }
  EXPECT_GT(beyond, 0u);
  EXPECT_GT(masked, 0u);
}

TEST(GroundCoverTests, HitFindsTrianglesCloserThanOneCentimetre) {
  wg3Ground wg = testutil::classRaster(16, 16, 1);
  wg.pv = std::make_shared<wg3Paved>();
  wg.pv->add({{0, 0}, {4, 0}, {0, 4}, {0, 0}, {4, 4}});
  const auto shifted = [](double gap) {  // the mirror triangle across the hypotenuse, moved out
    const double d = gap / std::sqrt(2.0);
    return wg3Tri{wg3Pt{4 + d, d}, wg3Pt{4 + d, 4 + d}, wg3Pt{d, 4 + d}};
  };
  EXPECT_TRUE(coverHit(wg, shifted(0.005)));
  EXPECT_FALSE(coverHit(wg, shifted(0.02)));
  EXPECT_TRUE(coverHit(wg, {wg3Pt{1, 1}, wg3Pt{2, 1}, wg3Pt{1, 2}}));
}

double area(const wg3Poly& p) {
  double s = 0;
  for (size_t i = 0; i < p.size(); ++i) s += p[i][0] * p[(i + 1) % p.size()][1] - p[(i + 1) % p.size()][0] * p[i][1];
  return std::abs(s) / 2;
}

TEST(GroundCut, EdgeCases) {
  const auto all = [](double, double) { return true; };
  const auto none = [](double, double) { return false; };
  const auto clear = [](wg3Pt, wg3Pt) { return false; };
  const auto busy = [](wg3Pt, wg3Pt) { return true; };
  const wg3Tri T{wg3Pt{0, 0}, wg3Pt{4, 0}, wg3Pt{0, 4}};
  std::vector<wg3Poly> got;
  const auto keep = [&](const wg3Poly& p) { got.push_back(p); };
  int okCalls = 0;
  const auto count = [&](double, double) { return ++okCalls, false; };

  wg3Cut(0, all, clear, keep, nullptr, T);  // clear: one piece, the triangle itself
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], (wg3Poly{T[0], T[1], T[2]}));
  got.clear();
  wg3Cut(1, all, busy, keep, nullptr, T);  // busy box, nothing paved: merged back whole
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], (wg3Poly{T[0], T[1], T[2]}));
  got.clear();
  wg3Cut(1, count, clear, keep, nullptr, T);  // corners, centroid and midpoints fail: dropped
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(okCalls, 3 + 4);  // without recursing into the children
  got.clear();
  wg3Cut(0, none, clear, keep, nullptr, T);
  EXPECT_TRUE(got.empty());
  // Half of the triangle passes: the pieces cover that half.
  const auto left = [](double x, double) { return x < 2; };
  wg3Cut(2, left, clear, keep, nullptr, T);
  double a = 0;
  for (auto& p : got) a += area(p);
  EXPECT_NEAR(a, 6, 0.05);  // the part of T with x < 2
  got.clear();
  // A degenerate triangle passes its pieces on as they are, all of area 0.
  wg3Cut(1, left, busy, keep, nullptr, {wg3Pt{0, 0}, wg3Pt{2, 2}, wg3Pt{4, 4}});
  for (auto& p : got) EXPECT_EQ(area(p), 0);
}

// The corners of a row of cells are read from a table of where each cell starts, or,
// when the corners span far more cells than they are (one far off), searched in the
// list: both give every triangle the same pieces, k corners inside its edges k + 1.
TEST(GroundCorners, SplitsAlikeTabledOrSearched) {
  struct Case {
    const char* what;
    wg3Tri t;
    std::vector<wg3Pt> on;  // corners inside the triangle's edges
    std::vector<wg3Pt> off;  // corners that split nothing: its own, outside, in its middle
  };
  const Case cases[] = {
      {"one corner on each edge", {wg3Pt{0, 0}, wg3Pt{0, 3}, wg3Pt{3, 0}}, {{0, 1.3}, {1.5, 1.5}, {2.2, 0}}, {{0.5, 0.5}}},
      {"corners along one edge across many cells", {wg3Pt{0.2, 0.1}, wg3Pt{0.2, 7.9}, wg3Pt{5.7, 0.1}},
       {{0.2, 1.05}, {0.2, 2.5}, {0.2, 3.99}, {0.2, 6.4}, {0.2, 7.2}}, {{6.5, 0.1}, {0.2, 8.4}}},
      {"at negative cells, a corner a hair off the edge", {wg3Pt{-4.5, -3.5}, wg3Pt{-4.5, -0.5}, wg3Pt{-1.5, -3.5}},
       {{-4.5003, -2.0}, {-3.1, -3.5}}, {{-4.5, -3.5}, {-1.0, -3.5}, {-3.5, -2.5}}},
      {"no corner inside an edge", {wg3Pt{1, 1}, wg3Pt{1, 2}, wg3Pt{2, 1}}, {}, {{1.2, 1.2}, {2.5, 1}, {1, 0.5}}},
      {"corners a hair inside the reach of an edge, and a hair past it", {wg3Pt{0, 0}, wg3Pt{0, 3}, wg3Pt{3, 0}},
       {{0.0004, 1.7}, {1.1, 0.00045}}, {{0.0007, 2.2}, {2.5, -0.0007}, {-0.0007, 0.6}}},
  };
  const auto piecesOf = [](const wg3Corners& c, const wg3Tri& t) {
    std::vector<std::array<wg3Pt, 3>> out;
    c.split(t[0], t[1], t[2], [&](wg3Pt a, wg3Pt b, wg3Pt d) { out.push_back({a, b, d}); });
    return out;
  };
  for (const Case& k : cases) {
    for (const double cell : {1.0, 0.25}) {
      wg3Corners tabled(cell), searched(cell);
      for (wg3Corners* c : {&tabled, &searched}) {
        for (const wg3Pt& p : k.t) c->add(p);
        for (const wg3Pt& p : k.on) c->add(p);
        for (const wg3Pt& p : k.off) c->add(p);
      }
      searched.add({1e7, -1e7});  // the cells the corners span are then far too many to table
      tabled.finish(), searched.finish();
      const auto a = piecesOf(tabled, k.t), b = piecesOf(searched, k.t);
      EXPECT_EQ(a.size(), k.on.size() + 1) << k.what << ", cells of " << cell << " m";
      EXPECT_EQ(a, b) << k.what << ", cells of " << cell << " m";
    }
  }
}

// A list of corners past a few tens of thousands is dealt, sorted, thinned and indexed by
// rows side by side: on four workers, added in a scattered order one by one or by runs
// side by side, it splits every triangle as one sort on one worker does. Grid triangles
// of a metre with a corner inside each of their two short edges, and the corners of cells
// that cross no edge; twins a tenth of a millimetre either side of some corners, which
// the list keeps once (the least).
TEST(GroundCorners, ALargeListSplitsAlikeOnOneAndFourWorkers) {
  constexpr int kN = 160;
  std::vector<wg3Pt> pts;
  for (int i = 0; i <= kN; ++i)
    for (int j = 0; j <= kN; ++j) {
      pts.push_back({double(i), double(j)});
      pts.push_back({i + 0.37, double(j)});
      pts.push_back({double(i), j + 0.61});
      pts.push_back({i + 0.2, j + 0.7});  // off every edge
      if ((i + j) % 3 == 0) pts.push_back({i + 0.3701, double(j)}), pts.push_back({i + 0.3699, double(j)});
    }
  std::shuffle(pts.begin(), pts.end(), std::mt19937(5));
  ASSERT_GT(pts.size(), size_t(1) << 16);
  // Runs of uneven sizes, the last few empty.
  std::vector<size_t> runs;
  for (size_t left = pts.size(), k = 1; left > 0; ++k) runs.push_back(std::min(left, 997 * k)), left -= runs.back();
  runs.insert(runs.end(), {0, 0});
  std::array<std::vector<std::array<wg3Pt, 3>>, 3> pieces;
  for (const int way : {0, 1, 2}) {  // one worker; four, one by one; four, by runs
    wtSetWorkers(way == 0 ? 1 : 4);
    for (const double cell : {1.0, 0.25}) {
      wg3Corners c(cell);
      if (way < 2) {
        for (const wg3Pt& p : pts) c.add(p);
      } else {
        std::vector<size_t> from(runs.size() + 1, 0);
        for (size_t r = 0; r < runs.size(); ++r) from[r + 1] = from[r] + runs[r];
        c.addRuns(runs, [&](size_t r, const std::function<void(wg3Pt)>& add) {
          for (size_t i = from[r]; i < from[r + 1]; ++i) add(pts[i]);
        });
      }
      c.finish();
      auto& out = pieces[size_t(way)];
      for (int i = 0; i < kN; i += 3)
        for (int j = 0; j < kN; j += 7)
          c.split({double(i), double(j)}, {double(i), j + 1.0}, {i + 1.0, double(j)},
                  [&](wg3Pt a, wg3Pt b, wg3Pt d) { out.push_back({a, b, d}); });
    }
  }
  wtSetWorkers(0);
  const size_t tris = 2 * size_t((kN + 2) / 3) * size_t((kN + 6) / 7);  // at both cell sizes
  EXPECT_EQ(pieces[0].size(), 3 * tris);  // each split at its two corners
  EXPECT_EQ(pieces[0], pieces[1]);
  EXPECT_EQ(pieces[0], pieces[2]);
  // A run that adds other than it counted is refused.
  wg3Corners bad(1.0);
  EXPECT_THROW(bad.addRuns({2}, [](size_t, const std::function<void(wg3Pt)>& add) { add({0, 0}); }), Error);
  EXPECT_THROW(bad.addRuns({1}, [](size_t, const std::function<void(wg3Pt)>& add) { add({0, 0}), add({1, 1}); }),
               Error);
}

// The pieces of a cut against a set of paved squares match the triangle minus the
// squares, measured by sampling.
TEST(GroundCut, PiecesMatchTheTriangleMinusThePaving) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> U(0, 20);
  for (int rep = 0; rep < 20; ++rep) {
    const wg3Tri T{wg3Pt{U(rng), U(rng)}, wg3Pt{U(rng), U(rng)}, wg3Pt{U(rng), U(rng)}};
    const double cx = U(rng), cz = U(rng), h = 1 + U(rng) / 5;
    const auto ok = [&](double x, double z) { return !(std::abs(x - cx) < h && std::abs(z - cz) < h); };
    const auto busy = [&](wg3Pt a, wg3Pt b) { return a[0] < cx + h && b[0] > cx - h && a[1] < cz + h && b[1] > cz - h; };
    std::vector<wg3Poly> got;
    wg3Cut(3, ok, busy, [&](const wg3Poly& p) { got.push_back(p); }, nullptr, T);
    int in = 0, wrong = 0, total = 0;
    for (int i = 0; i < 60; ++i)
      for (int j = 0; j < 60 - i; ++j) {
        const double a = (i + 0.5) / 60, b = (j + 0.5) / 60;
        const double x = T[0][0] + (T[1][0] - T[0][0]) * a + (T[2][0] - T[0][0]) * b;
        const double z = T[0][1] + (T[1][1] - T[0][1]) * a + (T[2][1] - T[0][1]) * b;
        bool covered = false;
        for (auto& p : got) covered = covered || wg3InPoly(p, x, z);
        ++total, in += ok(x, z);
        wrong += covered && !ok(x, z);
      }
    EXPECT_LE(wrong, total / 50 + 2) << rep;  // pieces stay off the paving
    double a = 0;
    for (auto& p : got) a += area(p);
    EXPECT_LE(a, area({T[0], T[1], T[2]}) * 1.000001) << rep;
    EXPECT_GE(a, area({T[0], T[1], T[2]}) * double(in) / total - 0.1 * area({T[0], T[1], T[2]}) - 0.5) << rep;
  }
}

TEST(GroundBerm, LiftBesideWalks) {
  wtGround g = testutil::GroundWorld(256).g;
  // A walk 0.1 m up from x 10 to 20 (plan), z 10 to 20.
  wl2Node walk;
  walk.mesh = std::make_shared<wsMesh>("walks3", 1);
  for (auto p : {std::array<float, 3>{10, 0.1f, 10}, {20, 0.1f, 10}, {20, 0.1f, 20}, {10, 0.1f, 20}})
    walk.mesh->addVert(p, {0, 1, 0}, {0, 0});
  walk.mesh->Idx = {0, 2, 1, 0, 3, 2};
  auto b = wg3BermOf({walk}, &g);
  ASSERT_TRUE(b);
  EXPECT_NEAR(wg3Lift(b.get(), 9.97, 15, 0), 0.075, 1e-6);
  EXPECT_EQ(wg3Lift(b.get(), 8.1, 15, 0), 0);             // 1.9 m away
  EXPECT_EQ(wg3Lift(b.get(), 9.97, 15, 0.2), 0);          // above the walk already
  EXPECT_GT(wg3Lift(b.get(), 9, 15, 0), 0);
  EXPECT_LT(wg3Lift(b.get(), 9, 15, 0), 0.075);
  EXPECT_LE(wg3Lift(b.get(), 9.97, 15, -5), 0.4);          // never above 0.4
  EXPECT_NEAR(wg3Lift(b.get(), 9.97, 15, -5), 0.4, 1e-6);
  EXPECT_FALSE(wg3BermOf({}, &g));                          // no walks: no grid
  EXPECT_EQ(wg3Lift(nullptr, 1, 1, 0), 0);
  wl2Node high = flat("walks3", 30, 30, 0.45f);             // a raised platform
  EXPECT_FALSE(wg3BermOf({high}, &g));
  wl2Node longWalk = triNode("street3s", {{{0, 0, 0}, {70, 0, 0}, {0, 0, 1}}});
  EXPECT_FALSE(wg3BermOf({longWalk}, &g));
  EXPECT_FALSE(wg3BermOf({walk}, nullptr));
}

}  // namespace
}  // namespace ov::tile
