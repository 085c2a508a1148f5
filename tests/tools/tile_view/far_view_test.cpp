// The far view as the mod places it: the far fixture's tile (heights above its base height)
// and its town (the Hub's own ground heights), built by the program's far writers and put
// together by the viewer, has every far building standing on the far ground under it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>

#include "tile_scene.h"
#include "world/tile/far/far_bld.h"
#include "world/tile/far/far_tile.h"
#include "world/tile/test_util.h"

namespace {
using namespace ov::tile;
using namespace ov::tile::testutil;
namespace fs = std::filesystem;

// The far mesh's height at (x, z): bilinear over its grid, whose m × m vertices come first.
double groundAt(const tileview::ViewNode& far, double x, double z) {
  const auto& P = far.mesh->P;
  const auto m = int64_t(std::lround(std::sqrt(24.0 + double(P.size())) - 4));  // m² + 8(m − 1) vertices
  const double s = double(P[1][0] - P[0][0]);
  const double fx = std::clamp((x - far.at[0]) / s, 0.0, double(m - 1) - 1e-9);
  const double fz = std::clamp((z - far.at[2]) / s, 0.0, double(m - 1) - 1e-9);
  const auto c = int64_t(fx), r = int64_t(fz);
  const double tx = fx - double(c), tz = fz - double(r);
  auto h = [&](int64_t rr, int64_t cc) { return double(P[size_t(rr * m + cc)][1]); };
  const double top = h(r, c) + (h(r, c + 1) - h(r, c)) * tx, bottom = h(r + 1, c) + (h(r + 1, c + 1) - h(r + 1, c)) * tx;
  return top + (bottom - top) * tz + far.at[1];
}

TEST(FarView, TheTownStandsOnItsGround) {
  const fs::path fixtures = fs::path(OV_SOURCE_DIR) / "tests/fixtures/far";
  TempDir d;
  const wfTileIn tile = wfDecodeTileIn(readBytes(fixtures / "far_tile.json"));
  const double hmin = buildFarFiles(tile, d / "far", 1);
  buildFarBldFiles(wfbDecode(readBytes(fixtures / "far_bld.json")), d / "farb", 1);
  const auto view = tileview::loadFarView(d / "far", hmin, d / "farb");
  const tileview::ViewNode* far = nullptr;
  for (const auto& n : view.nodes)
    if (n.name == "far") far = &n;
  ASSERT_NE(far, nullptr);
  int blocks = 0, houses = 0;
  for (const auto& n : view.nodes) {
    const bool block = n.name.rfind("fb_", 0) == 0, house = n.name.rfind("fh_", 0) == 0;
    if (!block && !house) continue;
    // Each building's walls reach a little into the ground (3 m for a block, 1.5 m for a
    // house; the far grid keeps the lowest of its samples): the foot of every wall corner
    // (the lowest of the vertices at one place that span a metre or more) lies a few metres
    // under the ground there, never above it, nor deep below.
    std::map<std::pair<int64_t, int64_t>, std::pair<double, double>> corners;  // place → lowest, highest y
    for (const auto& q : n.mesh->P) {
      auto [it, fresh] = corners.try_emplace({std::lround(q[0] * 10), std::lround(q[2] * 10)}, q[1], q[1]);
      it->second.first = std::min(it->second.first, double(q[1]));
      it->second.second = std::max(it->second.second, double(q[1]));
    }
    for (const auto& [at, ys] : corners) {
      if (ys.second - ys.first < 1) continue;
      const double x = double(at.first) / 10 + n.at[0], z = double(at.second) / 10 + n.at[2];
      const double under = groundAt(*far, x, z) - (ys.first + n.at[1]);
      EXPECT_GT(under, -0.5) << n.name << " at " << x << ", " << z << " floats";
      EXPECT_LT(under, 15.0) << n.name << " at " << x << ", " << z << " is sunk";
    }
    (block ? blocks : houses)++;
  }
  EXPECT_GT(blocks, 0);
  EXPECT_GT(houses, 0);
}

}  // namespace
