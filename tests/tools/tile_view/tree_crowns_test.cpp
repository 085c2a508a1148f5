// Trees beside the streets of the detail-3 fixtures, read back from the files the program
// writes: wherever a tree's crown reaches over a carriageway, it keeps 4.5 m above it (a
// lorry passes under), or the tree stands back. A trunk on a carriageway counts too.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "tile_scene.h"
#include "world/tile/fixture_memo_test_util.h"
#include "world/tile/kit/shapes_file.h"
#include "world/tile/test_util.h"

namespace {
using namespace ov::tile::testutil;

struct RoadTri {
  std::array<std::array<double, 3>, 3> p;
  double x0, z0, x1, z1;
};

// The height of the triangle's plane at (x, z) when the point lies in its plan.
bool heightIn(const RoadTri& t, double x, double z, double& y) {
  const auto &a = t.p[0], &b = t.p[1], &c = t.p[2];
  const double d = (b[2] - c[2]) * (a[0] - c[0]) + (c[0] - b[0]) * (a[2] - c[2]);
  if (std::fabs(d) < 1e-12) return false;
  const double wa = ((b[2] - c[2]) * (x - c[0]) + (c[0] - b[0]) * (z - c[2])) / d;
  const double wb = ((c[2] - a[2]) * (x - c[0]) + (a[0] - c[0]) * (z - c[2])) / d;
  const double wc = 1 - wa - wb;
  if (wa < 0 || wb < 0 || wc < 0) return false;
  y = wa * a[1] + wb * b[1] + wc * c[1];
  return true;
}

class TreeCrowns : public ::testing::TestWithParam<const char*> {};

TEST_P(TreeCrowns, KeepClearOverTheCarriageway) {
  const std::string fixture = GetParam();
  ov::tile::setShapesLog([](std::string_view) {});
  const auto own = fixtureTile(fixture, 3);
  TempDir d;
  FixtureBuildOptions o;
  o.at = {own.Z, own.X, own.Y};  // as the ground-gap test builds it, so the memo serves both
  fixtureBuild(fixture, 3, d / "t", o);
  const auto scene = tileview::loadTile(d / "t");
  // The carriageways: the up-facing triangles of the road nodes, filed in 4 m cells.
  std::vector<RoadTri> roads;
  std::map<std::pair<int64_t, int64_t>, std::vector<size_t>> cells;
  const auto cell = [](double v) { return int64_t(std::floor(v / 4)); };
  for (const auto& n : scene.nodes) {
    if (n.name.rfind("roads_", 0) != 0) continue;
    const auto& m = *n.mesh;
    for (size_t k = 0; k + 2 < m.Idx.size(); k += 3) {
      RoadTri t{};
      for (size_t j = 0; j < 3; ++j) {
        const auto& q = m.P[m.Idx[k + j]];
        t.p[j] = {q[0] + n.at[0], q[1] + n.at[1], q[2] + n.at[2]};
      }
      const double ux = t.p[1][0] - t.p[0][0], uy = t.p[1][1] - t.p[0][1], uz = t.p[1][2] - t.p[0][2];
      const double vx = t.p[2][0] - t.p[0][0], vy = t.p[2][1] - t.p[0][1], vz = t.p[2][2] - t.p[0][2];
      const double ny = uz * vx - ux * vz, len = std::hypot(uy * vz - uz * vy, ny, ux * vy - uy * vx);
      if (!(len > 1e-9) || std::fabs(ny) / len < 0.7) continue;
      t.x0 = std::min({t.p[0][0], t.p[1][0], t.p[2][0]}), t.x1 = std::max({t.p[0][0], t.p[1][0], t.p[2][0]});
      t.z0 = std::min({t.p[0][2], t.p[1][2], t.p[2][2]}), t.z1 = std::max({t.p[0][2], t.p[1][2], t.p[2][2]});
      if (t.x1 - t.x0 > 400 || t.z1 - t.z0 > 400) continue;
      for (int64_t x = cell(t.x0); x <= cell(t.x1); ++x)
        for (int64_t z = cell(t.z0); z <= cell(t.z1); ++z) cells[{x, z}].push_back(roads.size());
      roads.push_back(t);
    }
  }
  ASSERT_FALSE(roads.empty()) << fixture << ": no carriageway in the scene";
  // The road surfaces also pave car parks and pockets between roads: a carriageway is
  // where a road for vehicles runs, within its half width of its line.
  struct Lane {
    std::array<double, 2> a, b;
    double hw;
  };
  std::vector<Lane> lanes;
  for (const auto& r : own.Roads) {
    static const char* const foot[] = {"footway", "path", "cycleway", "bridleway", "steps", "pedestrian", "corridor"};
    if (std::any_of(std::begin(foot), std::end(foot), [&](const char* k) { return r.Kind == k; })) continue;
    if (!(r.Width > 0 && r.Width <= 60)) continue;  // a road the build does not draw
    for (size_t k = 1; k < r.Pts.size(); ++k)
      lanes.push_back({{r.Pts[k - 1][0] * own.MPU, r.Pts[k - 1][1] * own.MPU},
                       {r.Pts[k][0] * own.MPU, r.Pts[k][1] * own.MPU},
                       r.Width / 2});
  }
  const auto onCarriageway = [&](double x, double z) {
    for (const auto& l : lanes) {
      const double dx = l.b[0] - l.a[0], dz = l.b[1] - l.a[1], L = dx * dx + dz * dz;
      const double t = L > 0 ? std::clamp(((x - l.a[0]) * dx + (z - l.a[1]) * dz) / L, 0.0, 1.0) : 0;
      if (std::hypot(l.a[0] + t * dx - x, l.a[1] + t * dz - z) < l.hw + 0.3) return true;
    }
    return false;
  };
  size_t treeVerts = 0, over = 0, low = 0;
  double lowest = INFINITY;
  std::string where;
  for (const auto& n : scene.nodes) {
    if (n.name.rfind("trees", 0) != 0) continue;
    for (const auto& q : n.mesh->P) {
      ++treeVerts;
      const double x = q[0] + n.at[0], y = q[1] + n.at[1], z = q[2] + n.at[2];
      const auto it = cells.find({cell(x), cell(z)});
      if (it == cells.end()) continue;
      for (size_t i : it->second) {
        double ry = 0;
        // A deck above the tree passes over it, not under its crown.
        if (!heightIn(roads[i], x, z, ry) || ry > y || !onCarriageway(x, z)) continue;
        ++over;
        lowest = std::min(lowest, y - ry);
        if (y - ry < 4.5 - 0.01) {
          if (++low <= 6) where += fmt::format("\n  x {:.1f} z {:.1f}: {:.2f} m over the road at {:.2f} m", x, z, y - ry, ry);
        }
        break;
      }
    }
  }
  EXPECT_GT(treeVerts, 0u) << fixture << ": no tree in the scene";
  EXPECT_EQ(low, 0u) << fixture << ": " << low << " of the " << over
                     << " vertices of trees over a carriageway lie less than 4.5 m above it:" << where;
  std::printf("%s: %zu tree vertices, %zu over a carriageway, the lowest %.2f m above it\n", fixture.c_str(), treeVerts,
              over, over ? lowest : 0.0);
}

// The detail-3 fixtures with trees beside their streets: input trees, and the street,
// yard and park trees of the decoration.
INSTANTIATE_TEST_SUITE_P(Detail3, TreeCrowns,
                         ::testing::Values("wynd_centre_d3", "ground_d3", "gen2_streets", "deco_d3", "deco_d3_crowded",
                                           "fitting_d3", "lowland_d3", "zpair_a_west_d3"));

}  // namespace
