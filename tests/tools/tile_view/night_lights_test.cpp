// Lit windows at night, in every detail-3 fixture whose buildings have windows with rooms
// behind them or painted city facades, read from the tile as the program writes it (the
// lit materials of tile.i3d, hidden night layers included, whatever node the glow was
// merged into): among the buildings with such windows, the share that shows at least one
// lit window pane on its walls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tile_scene.h"
#include "world/tile/fixture_memo_test_util.h"
#include "world/tile/kit/building_kinds.h"
#include "world/tile/kit/shapes_file.h"
#include "world/tile/kit/tile_input.h"
#include "world/tile/test_util.h"

namespace {
using namespace ov::tile::testutil;
namespace fs = std::filesystem;

struct NightCase {
  const char* name;
  const char* fixture;
  // Which of the fixture's buildings are counted (all when none).
  std::function<bool(const ov::tile::wtBldIn&)> counted;
  // The least share of the counted buildings with windows that shows a lit one.
  double leastShare = 0;
};
void PrintTo(const NightCase& c, std::ostream* os) { *os << c.name; }

bool smallHouse(const ov::tile::wtBldIn& b) { return ov::tile::w3IsHouse(b.Kind) && b.Levels <= 2; }

// A node that carries window glow: the lit windows' own nodes or the lamps' they were merged into.
bool glowNode(const std::string& name) { return name.rfind("windowsLit", 0) == 0 || name.rfind("lampsLit", 0) == 0; }
// A node of windows: the rooms behind them or the painted city facades.
bool windowNode(const std::string& name) { return name.rfind("winRooms", 0) == 0 || name.rfind("bld3_city", 0) == 0; }

// The buildings' outlines in metres, found by the cell of a point.
struct Outlines {
  std::vector<std::vector<std::array<double, 2>>> polys;
  std::map<std::pair<int64_t, int64_t>, std::vector<size_t>> cells;
  static constexpr double kCell = 8, kNear = 0.4;
  void add(std::vector<std::array<double, 2>> p) {
    double x0 = INFINITY, z0 = INFINITY, x1 = -INFINITY, z1 = -INFINITY;
    for (const auto& q : p) x0 = std::min(x0, q[0]), z0 = std::min(z0, q[1]), x1 = std::max(x1, q[0]), z1 = std::max(z1, q[1]);
    for (int64_t i = int64_t(std::floor((x0 - kNear) / kCell)); i <= int64_t(std::floor((x1 + kNear) / kCell)); i++)
      for (int64_t k = int64_t(std::floor((z0 - kNear) / kCell)); k <= int64_t(std::floor((z1 + kNear) / kCell)); k++)
        cells[{i, k}].push_back(polys.size());
    polys.push_back(std::move(p));
  }
  // The building a point lies in or within kNear of (the nearest), or -1.
  int64_t at(double x, double z) const {
    const auto it = cells.find({int64_t(std::floor(x / kCell)), int64_t(std::floor(z / kCell))});
    if (it == cells.end()) return -1;
    int64_t best = -1;
    double bd = kNear;
    for (size_t b : it->second) {
      const auto& p = polys[b];
      bool in = false;
      double d = INFINITY;
      for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
        const auto &a = p[j], &e = p[i];
        if ((e[1] > z) != (a[1] > z) && x < (a[0] - e[0]) * (z - e[1]) / (a[1] - e[1]) + e[0]) in = !in;
        const double ex = e[0] - a[0], ez = e[1] - a[1], L = ex * ex + ez * ez;
        const double t = L > 0 ? std::clamp(((x - a[0]) * ex + (z - a[1]) * ez) / L, 0.0, 1.0) : 0;
        d = std::min(d, std::hypot(x - a[0] - t * ex, z - a[1] - t * ez));
      }
      if (in) d = 0;
      if (d < bd || (d == 0 && best < 0)) bd = d, best = int64_t(b);
    }
    return best;
  }
};

class NightLights : public ::testing::TestWithParam<NightCase> {};

TEST_P(NightLights, BuildingsWithWindowsShowLitOnes) {
  const NightCase& c = GetParam();
  ov::tile::setShapesLog([](std::string_view) {});
  const auto t = fixtureTile(c.fixture, 3);
  TempDir d;
  fixtureBuild(c.fixture, 3, d / "t");
  const auto scene = tileview::loadTile(d / "t");
  Outlines o;
  std::vector<bool> counted;
  for (const auto& b : t.Bld) {
    std::vector<std::array<double, 2>> p;
    for (const auto& q : b.Pts) p.push_back({q[0] * t.MPU, q[1] * t.MPU});
    o.add(std::move(p));
    counted.push_back(b.Pts.size() >= 3 && (!c.counted || c.counted(b)));
  }
  std::vector<size_t> windows(o.polys.size()), lit(o.polys.size());
  for (const auto& n : scene.nodes) {
    const bool glow = scene.mats[n.material].lit && glowNode(n.name), win = windowNode(n.name);
    if (!glow && !win) continue;
    const auto& m = *n.mesh;
    for (size_t i = 0; i + 2 < m.Idx.size(); i += 3) {
      std::array<std::array<double, 3>, 3> p;
      for (size_t k = 0; k < 3; k++)
        for (size_t j = 0; j < 3; j++) p[k][j] = double(m.P[m.Idx[i + k]][j]) + n.at[j];
      const double ux = p[1][0] - p[0][0], uy = p[1][1] - p[0][1], uz = p[1][2] - p[0][2];
      const double vx = p[2][0] - p[0][0], vy = p[2][1] - p[0][1], vz = p[2][2] - p[0][2];
      const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
      const double area = std::sqrt(nx * nx + ny * ny + nz * nz) / 2;
      // A pane stands upright on a wall, no larger than a shop window.
      if (glow && !(area > 0.02 && area < 30 && std::fabs(ny) < 0.3 * 2 * area)) continue;
      const int64_t b = o.at((p[0][0] + p[1][0] + p[2][0]) / 3, (p[0][2] + p[1][2] + p[2][2]) / 3);
      if (b < 0) continue;
      (glow ? lit : windows)[size_t(b)]++;
    }
  }
  size_t withWindows = 0, showing = 0;
  for (size_t b = 0; b < o.polys.size(); b++) {
    if (!counted[b] || windows[b] == 0) continue;
    ++withWindows;
    if (lit[b] > 0) ++showing;
  }
  ASSERT_GT(withWindows, 0u) << c.name << ": no counted building has windows, so the check sees nothing";
  const double share = double(showing) / double(withWindows);
  std::printf("%s: %zu of %zu buildings with windows show a lit one (%.3f)\n", c.name, showing, withWindows, share);
  EXPECT_GE(share, c.leastShare) << c.name << ": " << showing << " of " << withWindows
                                 << " buildings with windows show a lit one at night";
}

// The detail-3 fixtures with room boxes or city facades. A house lights almost half its
// windows, a city building one window on about a fifth of the storeys of each open wall
// (up to its budget), a city house of a dense town the same; so every house shows one, and
// about half the buildings of the dense town.
const NightCase kCases[] = {
    {"buildings_d3", "buildings_d3", nullptr, 0.9},
    {"city", "city", nullptr, 0.9},
    {"d3_furniture", "d3_furniture", nullptr, 0.9},
    {"d3_motorway", "d3_motorway", nullptr, 0.9},
    {"d3_roadlife", "d3_roadlife", nullptr, 0.9},
    {"fitting_d3", "fitting_d3", nullptr, 0.9},
    {"lowland_d3", "lowland_d3", nullptr, 1},
    {"slope_d3", "slope_d3", nullptr, 0.9},
    {"streets_d3", "streets_d3", nullptr, 0.9},
    {"wynd_centre_d3", "wynd_centre_d3", nullptr, 0.5},
    {"wynd_centre_d3_small_houses", "wynd_centre_d3", smallHouse, 0.4},
};
INSTANTIATE_TEST_SUITE_P(Fixtures, NightLights, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
