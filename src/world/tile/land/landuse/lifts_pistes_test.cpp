/*
 * Calls the lift and piste builders directly on a flat square tile, without the rest of the land
 * things step. SkiWorld holds the inputs and hands out a context; a test fills its lines or areas,
 * runs one builder and then measures the counts, effect records and triangles. Expected values
 * follow from the flat ground at 3 m and from one tile unit being one metre. The piste tests also
 * check that snow keeps off roads, water, walks and building parts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "world/tile/kit/ground.h"
#include "world/tile/land/landuse/build_context.h"
#include "world/tile/ground/paved.h"
#include "world/tile/ground/raster.h"
#include "world/tile/kit/mesh.h"
#include "world/tile/kit/tri_helpers.h"
#include "world/tile/kit/tile_input.h"

namespace ov::tile {
namespace {

// A flat 1000 m tile, ground at 3 m, one pixel every 2 m.
struct SkiWorld {
  wtTileIn t;
  wtGround g;
  wg3Ground w = wg3Ground::make(500, 1000);
  lx3In lx;
  int64_t ids = 0;
  SkiWorld() {
    t.V = 2, t.Units = 1000, t.Detail = 3, t.DetailSet = true;
    g.n = 2, g.cell = 1000, g.h = {3, 3, 3, 3};
  }
  // Makes a fresh context with empty meshes and counts. The mesh factory captures this world, so
  // the world must outlive the context; ids gives each mesh its own number.
  lx3Build ctx() {
    return lx3Build(t, 1, g, &w, [this](const std::string& n) { return std::make_shared<wsMesh>(n, ++ids); });
  }
  // Without py the towers are spaced by the builder; with it they stand at exactly those points.
  void lift(const std::string& k, wtPts p, wtPts py = {}) {
    lx3Line l;
    l.K = k, l.Nm = "Summit", l.P = std::move(p), l.Py = std::move(py);
    lx.Lift.push_back(l);
  }
};

// Reads a missing entry as 0, since things that were never built have no key.
int64_t skiCount(const lx3Build& b, const std::string& k) {
  const auto it = b.counts.find(k);
  return it == b.counts.end() ? 0 : it->second;
}

TEST(SkiLifts, LiftTable) {
  struct Case {
    std::string name, kind;
    wtPts p, py;
    int64_t huts, towers;
    std::vector<double> towerAt;  // x of the towers' cable points (lines along x at z 500)
    size_t path;                  // points of the effect record, 0 for none
  };
  // For the 500 m line the towers stand 110, 220, 330 and 440 m from the start at x 100, and the
  // next at 550 would be past the end; with two huts the path has 6 points. The two-segment line
  // shows that spacing carries over the corner: 110 m is 10 m into the second segment, at x 210.
  const std::vector<Case> cases = {
      {"500 m chair lift", "chair_lift", {{100, 500}, {600, 500}}, {}, 2, 4, {210, 320, 430, 540}, 6},
      {"the same drag lift", "drag_lift", {{100, 500}, {600, 500}}, {}, 2, 4, {210, 320, 430, 540}, 0},
      {"100 + 150 m", "gondola", {{100, 500}, {200, 500}, {350, 500}}, {}, 2, 2, {210, 320}, 4},
      {"far end outside the tile", "chair_lift", {{800, 500}, {1300, 500}}, {}, 1, 2, {910, 1020}, 2},
      {"tower points from the map", "chair_lift", {{100, 500}, {600, 500}}, {{300, 500}}, 2, 1, {300}, 3},
      {"one point", "chair_lift", {{100, 500}}, {}, 0, 0, {}, 0},
      {"repeated points", "chair_lift", {{100, 500}, {100, 500}, {100, 500}}, {}, 2, 0, {}, 2},
      {"a million metres", "chair_lift", {{0, 500}, {1e6, 500}}, {}, 0, 0, {}, 0},
  };
  for (const auto& c : cases) {
    SkiWorld sw;
    sw.lift(c.kind, c.p, c.py);
    lx3Build b = sw.ctx();
    b.lifts(sw.lx);
    EXPECT_EQ(skiCount(b, "liftTerminal"), c.huts) << c.name;
    // Towers beyond the tile edge are not built ("far end" has one inside at 910 only).
    const int64_t towersIn = int64_t(std::count_if(c.towerAt.begin(), c.towerAt.end(), [](double x) { return x <= 1000; }));
    EXPECT_EQ(skiCount(b, "liftTower"), std::min(c.towers, towersIn)) << c.name;
    ASSERT_EQ(b.fx.lifts.size(), c.path ? 1u : 0u) << c.name;
    if (!c.path) continue;
    const auto& L = b.fx.lifts[0];
    EXPECT_EQ(L.k, c.kind);
    EXPECT_EQ(L.name, "Summit");
    EXPECT_TRUE(b.solid && b.solid->Solid) << c.name;
    ASSERT_EQ(L.path.size(), c.path) << c.name;
    // The path starts at a hut, whose cable point is 4.2 m above the ground.
    EXPECT_NEAR(L.path.front()[1], 3 + 4.2, 1e-9) << c.name;
    // First and last point are stations at the ends of the path, so only the points between them
    // are compared with the towers.
    for (size_t k = 1; k + 1 < L.path.size(); ++k) {
      EXPECT_NEAR(L.path[k][0], c.towerAt[k - 1], 1e-9) << c.name;
      // An aerial tower's cable point: 9 m high, less 0.2 m sunk into the ground and 0.3 m below
      // the top.
      EXPECT_NEAR(L.path[k][1], 3 + 8.5, 1e-9) << c.name;
    }
  }
}

TEST(SkiPistes, WidthAndAreaTable) {
  struct Case {
    std::string name;
    lx3Area a;
    double across;  // ribbon width (line pistes) or 0
    double area;    // covered plan area
  };
  // Two 100 m lines test the limits of the width, giving 200 and 6000 m². The square repeats its
  // first point at the end, and the last area has half of its 20 by 10 m beyond the tile edge.
  lx3Area line0, line100, sq, edge;
  line0.P = {{100, 100}, {200, 100}}, line0.W = 0;
  line100.P = {{100, 300}, {200, 300}}, line100.W = 100;
  sq.A = 1, sq.P = {{402, 402}, {422, 402}, {422, 422}, {402, 422}, {402, 402}};
  edge.A = 1, edge.P = {{990, 600}, {1010, 600}, {1010, 610}, {990, 610}};
  // A negative area marks an upper bound instead of an exact value: -100 accepts more than 80 and
  // at most 100 m².
  const std::vector<Case> cases = {
      {"width 0 is 2 m", line0, 2, 200},
      {"width 100 is 60 m", line100, 60, 6000},
      {"20 m square", sq, 0, 400},
      {"over the tile edge", edge, 0, -100},  // up to the edge, points on it not allowed
  };
  for (const auto& c : cases) {
    SkiWorld sw;
    sw.lx.Piste = {c.a};
    lx3Build b = sw.ctx();
    b.pistes(sw.lx);
    ASSERT_TRUE(b.piste) << c.name;
    const wsMesh& m = *b.piste;
    double area = 0, z0 = 1e9, z1 = -1e9, x1 = 0;
    for (size_t k = 0; k < m.Idx.size(); k += 3) {
      const auto &p = m.P[m.Idx[k]], &q = m.P[m.Idx[k + 1]], &r = m.P[m.Idx[k + 2]];
      // Twice the signed area in plan. With y up, a negative value means that the triangle faces
      // upwards, so a wrong winding fails here even when the area is right.
      const double cr = (q[0] - p[0]) * (r[2] - p[2]) - (q[2] - p[2]) * (r[0] - p[0]);
      EXPECT_LT(cr, 0) << c.name;
      area += std::abs(cr) / 2;
    }
    for (const auto& p : m.P) z0 = std::min(z0, double(p[2])), z1 = std::max(z1, double(p[2])), x1 = std::max(x1, double(p[0]));
    if (c.area > 0) EXPECT_NEAR(area, c.area, 1e-2) << c.name;
    if (c.area < 0) EXPECT_TRUE(area <= -c.area + 1e-6 && area > -0.8 * c.area) << c.name << " " << area;
    if (c.across > 0) EXPECT_NEAR(z1 - z0, c.across, 1e-3) << c.name;
    EXPECT_LE(x1, 1000) << c.name;
    // Snow lies 0.1 m above the ground at 3 m.
    EXPECT_FLOAT_EQ(m.P[0][1], 3.1f) << c.name;
    // The count is of triangles, not of pistes.
    EXPECT_EQ(skiCount(b, "piste"), int64_t(m.Idx.size() / 3)) << c.name;
  }
}

// The square from 402 to 422 m touches cells 50, 51 and 52 of the 8 m grid on each axis, three by
// three.
TEST(SkiPistes, SquareAreaFillsNineCells) {
  SkiWorld sw;
  lx3Area sq;
  sq.A = 1, sq.P = {{402, 402}, {422, 402}, {422, 422}, {402, 422}};
  sw.lx.Piste = {sq};
  lx3Build b = sw.ctx();
  b.pistes(sw.lx);
  std::vector<std::pair<int, int>> cells;
  for (size_t k = 0; k < b.piste->Idx.size(); k += 3) {
    double cx = 0, cz = 0;
    // The centroid lies strictly inside a triangle, so it names one cell where a corner on a grid
    // line could belong to two. Cells covered by several triangles are merged below.
    for (int j = 0; j < 3; ++j) cx += b.piste->P[b.piste->Idx[k + j]][0] / 3.0, cz += b.piste->P[b.piste->Idx[k + j]][2] / 3.0;
    cells.emplace_back(int(cx / 8), int(cz / 8));
  }
  std::sort(cells.begin(), cells.end());
  cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
  EXPECT_EQ(cells.size(), 9u);
}

TEST(SkiPistes, OffRoadsAndWater) {
  SkiWorld sw;
  // Marks pixel column 50 in each row. At 2 m per pixel it covers x from 100 to 102, and the check
  // below looks at the metre in the middle of it.
  for (int64_t i = 0; i < sw.w.S; ++i) sw.w.rd[size_t(i * sw.w.S + 50)] = 0.2f;  // a road along x ≈ 100 m
  sw.w.fill({{100, 150}, {140, 150}, {140, 170}, {100, 170}}, kG3Water);
  lx3Area a;
  a.A = 1, a.P = {{60, 120}, {140, 120}, {140, 180}, {60, 180}};
  sw.lx.Piste = {a};
  lx3Build b = sw.ctx();
  b.pistes(sw.lx);
  ASSERT_TRUE(b.piste);
  for (const auto& p : b.piste->P) {
    EXPECT_FALSE(p[0] > 100.5f && p[0] < 101.5f) << p[0];
    // The box is 2 m, one pixel, smaller than the water on each side, so snow may end anywhere
    // within the border pixel.
    EXPECT_FALSE(p[0] > 102 && p[0] < 138 && p[2] > 152 && p[2] < 168) << p[0] << " " << p[2];
  }
  // Neither area sets A, so both are line pistes. The first is far too long and must add nothing;
  // the second has a negative width and must fall back to 2 m.
  lx3Area hostile;
  hostile.P = {{0, 0}, {1e9, 1e9}}, hostile.W = 1e9;
  lx3Area negative = hostile;
  negative.P = {{10, 10}, {50, 10}}, negative.W = -5;
  sw.lx.Piste = {hostile, negative};
  // A second context, because the first still holds the snow of the area above.
  lx3Build c = sw.ctx();
  c.pistes(sw.lx);
  ASSERT_TRUE(c.piste);  // the short one, 2 m wide
  EXPECT_LT(c.piste->P.size(), 200u);
}

// A walk 1 m wide and a porch 2 m deep pass between the corners of the area's 8 m cells:
// no snow lies on either, and the rest of the square keeps its snow.
TEST(SkiPistes, OffWalksAndBuildingPartsBetweenTheCorners) {
  SkiWorld sw;
  sw.w.pv = std::make_shared<wg3Paved>();
  // Cuts a rectangle into two triangles along its diagonal, the form that both the paved index and
  // the house mesh take.
  const auto strip = [](double x0, double z0, double x1, double z1) {
    return std::vector<std::array<wl3P, 3>>{{{{x0, z0}, {x1, z0}, {x1, z1}}}, {{{x0, z0}, {x1, z1}, {x0, z1}}}};
  };
  // The walk runs inside the cell column from 400 to 408 m and the porch inside the row from 416
  // to 424 m, so neither touches a cell corner. Within the area, which ends at 424 m, they cover 1
  // by 24 m and 14 by 2 m.
  const auto walk = strip(403.5, 400, 404.5, 440), porch = strip(410, 419, 430, 421);
  for (const auto& t : walk) {
    wg3PTri p;
    p.a = t[0], p.b = t[1], p.c = t[2];
    // Both triangles carry the bounds of the whole walk, which enclose each of them.
    p.lo = {403.5, 400}, p.hi = {404.5, 440};
    sw.w.pv->add(p);
  }
  wl2Node house;
  house.mesh = std::make_shared<wsMesh>("bld3_solid", 99);
  for (const auto& t : porch) {
    // The index of the triangle's first vertex, taken before its three vertices are added.
    const auto b = uint32_t(house.mesh->P.size());
    for (const auto& p : t) house.mesh->addVert({float(p[0]), 3.4f, float(p[1])}, {0, 1, 0}, {0, 0});
    house.mesh->Idx.insert(house.mesh->Idx.end(), {b, b + 1, b + 2});
  }
  lx3Area a;
  a.A = 1, a.P = {{400, 400}, {424, 400}, {424, 424}, {400, 424}};
  sw.lx.Piste = {a};
  lx3Build b = sw.ctx();
  // The house reaches the piste builder as a finished node, the way lx3Things passes out.nodes.
  b.pistes(sw.lx, {house});
  ASSERT_TRUE(b.piste);
  const wsMesh& m = *b.piste;
  double area = 0;
  for (size_t k = 0; k < m.Idx.size(); k += 3) {
    const std::array<wl3P, 3> t{{{m.P[m.Idx[k]][0], m.P[m.Idx[k]][2]},
                                 {m.P[m.Idx[k + 1]][0], m.P[m.Idx[k + 1]][2]},
                                 {m.P[m.Idx[k + 2]][0], m.P[m.Idx[k + 2]][2]}}};
    area += std::abs((t[1][0] - t[0][0]) * (t[2][1] - t[0][1]) - (t[1][1] - t[0][1]) * (t[2][0] - t[0][0])) / 2;
    // Each snow triangle is tested against both strips as whole triangles, since a check of its
    // corners alone would miss a strip that passes between them.
    for (const auto& w : walk) EXPECT_FALSE(wl3TrisOverlap(0.01, t, w)) << "walk " << t[0][0] << " " << t[0][1];
    for (const auto& p : porch) EXPECT_FALSE(wl3TrisOverlap(0.01, t, p)) << "porch " << t[0][0] << " " << t[0][1];
  }
  // 576 m² less the walk (24 m²), the porch (28 m²) and some of their 0.3 m margins.
  EXPECT_GT(area, 576 - 24 - 28 - 25);
  // The lower bound shows that only the strips and their margins are cut out, not whole cells; the
  // upper bound shows that some margin was really left.
  EXPECT_LT(area, 576 - 24 - 28);
}

}  // namespace
}  // namespace ov::tile
