// The ground cover against the walks, kerbs and roads beside it, in the top view of every
// detail-3 fixture the tile tests build: with the terrain drawn in the marker colour, no
// line of it one pixel wide shows between the cover and the paving (a gap between the cover's meshes and
// the paving's, which the game shows as a dark hairline).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "render.h"
#include "tile_scene.h"
#include "world/tile/fixture_memo_test_util.h"
#include "world/tile/ground/paved.h"
#include "world/tile/kit/shapes_file.h"
#include "world/tile/test_util.h"

namespace {
using namespace ov::tile::testutil;
namespace fs = std::filesystem;

// 4096 px over the tile: a few centimetres a pixel.
constexpr int kSide = 4096;
// A hairline: this many pixels of one-pixel marker runs, joined side by side or corner to
// corner. The tip of a bare patch or a single stray pixel is shorter.
constexpr size_t kLine = 8;

struct Hairlines {
  size_t lines = 0, pixels = 0;
  std::vector<std::string> where;  // the first few lines' boxes, in pixels
};

// The paving's nodes: the meshes the cover is cut against, or a piece of one cut by the
// big-mesh split (its name and a number).
bool pavingNode(const std::string& name) {
  for (size_t k = 0; k <= 3 && k < name.size(); ++k) {
    const std::string base = name.substr(0, name.size() - k);
    if (k > 0 && !std::isdigit(static_cast<unsigned char>(name[base.size()]))) break;
    if (ov::tile::wg3IsPaved(base)) return true;
  }
  return false;
}

bool isMarker(const tileview::Image& img, int x, int y) {
  const uint8_t* p = img.at(x, y);
  return p[0] == tileview::kMarker[0] && p[1] == tileview::kMarker[1] && p[2] == tileview::kMarker[2];
}

// The pixels of bare ground (marked in `ground`) in a run of exactly one pixel across or
// down, between two other pixels, with the paving (marked in `paving`) within two pixels
// on one side of it and the cover (marked in `cover`) on the other; grouped into lines.
Hairlines hairlines(const tileview::Image& ground, const tileview::Image& paving, const tileview::Image& cover) {
  const int W = ground.W, H = ground.H;
  const auto g = [&](int x, int y) { return isMarker(ground, x, y); };
  // Whether img is marked within two pixels of (x, y) in the direction (dx, dy).
  const auto near = [&](const tileview::Image& img, int x, int y, int dx, int dy) {
    for (int k = 1; k <= 2; ++k) {
      const int px = x + k * dx, py = y + k * dy;
      if (px >= 0 && py >= 0 && px < W && py < H && isMarker(img, px, py)) return true;
    }
    return false;
  };
  const auto between = [&](int x, int y, int dx, int dy) {
    return (near(paving, x, y, -dx, -dy) && near(cover, x, y, dx, dy)) ||
           (near(cover, x, y, -dx, -dy) && near(paving, x, y, dx, dy));
  };
  std::vector<uint8_t> thin(size_t(W) * size_t(H));
  for (int y = 1; y + 1 < H; ++y)
    for (int x = 1; x + 1 < W; ++x)
      if (g(x, y) && ((!g(x - 1, y) && !g(x + 1, y) && between(x, y, 1, 0)) ||
                      (!g(x, y - 1) && !g(x, y + 1) && between(x, y, 0, 1))))
        thin[size_t(y) * size_t(W) + size_t(x)] = 1;
  Hairlines h;
  std::vector<std::pair<int, int>> stack;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      if (thin[size_t(y) * size_t(W) + size_t(x)] != 1) continue;
      size_t n = 0;
      int x0 = x, x1 = x, y0 = y, y1 = y;
      thin[size_t(y) * size_t(W) + size_t(x)] = 2;
      stack.assign(1, {x, y});
      while (!stack.empty()) {
        const auto [cx, cy] = stack.back();
        stack.pop_back();
        ++n;
        x0 = std::min(x0, cx), x1 = std::max(x1, cx), y0 = std::min(y0, cy), y1 = std::max(y1, cy);
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = cx + dx, ny = cy + dy;
            if (nx < 0 || ny < 0 || nx >= W || ny >= H) continue;
            uint8_t& t = thin[size_t(ny) * size_t(W) + size_t(nx)];
            if (t == 1) t = 2, stack.push_back({nx, ny});
          }
      }
      if (n < kLine) continue;
      ++h.lines, h.pixels += n;
      if (h.where.size() < 8) h.where.push_back(fmt::format("{} px in x {}–{}, y {}–{}", n, x0, x1, y0, y1));
    }
  return h;
}

size_t markerPixels(const tileview::Image& img) {
  size_t n = 0;
  for (int y = 0; y < img.H; ++y)
    for (int x = 0; x < img.W; ++x) n += isMarker(img, x, y);
  return n;
}

struct GapCase {
  const char* fixture;
  // The lines still there, none but where the cover's cut follows the ground raster
  // rather than the paving (driveways on a 512 m tile, a motorway's long chords on a
  // coarse grid): no more may come.
  size_t most = 0;
};

class GroundGaps : public ::testing::TestWithParam<GapCase> {};

TEST_P(GroundGaps, NoHairlineOfBareGroundAlongThePaving) {
  const std::string name = GetParam().fixture;
  TempDir d;
  fixtureBuild(name, 3, d / "t");
  ov::tile::setShapesLog([](std::string_view) {});
  const auto scene = tileview::loadTile(d / "t");
  tileview::RenderOptions opt;
  opt.view = tileview::View::top;
  opt.size = kSide;
  opt.marked = [](const std::string& n) { return tileview::groundPiece(n); };
  const auto ground = tileview::renderTile(scene, opt);
  opt.marked = pavingNode;
  const auto paving = tileview::renderTile(scene, opt);
  opt.marked = [](const std::string& n) { return tileview::coverPiece(n); };
  const auto cover = tileview::renderTile(scene, opt);
  EXPECT_GT(markerPixels(ground), 0u) << name << ": the terrain shows nowhere, so the check sees nothing";
  EXPECT_GT(markerPixels(paving), 0u) << name << ": no paving in the top view";
  EXPECT_GT(markerPixels(cover), 0u) << name << ": no cover in the top view";
  const Hairlines h = hairlines(ground, paving, cover);
  std::string where;
  for (const auto& w : h.where) where += "\n  " + w;
  EXPECT_LE(h.lines, GetParam().most) << name << ": " << h.lines
                                      << " one-pixel lines of bare ground between the cover and the paving ("
                                      << h.pixels << " px) in the " << kSide << " px top view:" << where;
}

// The fixtures the tile tests build at detail 3 as they come (the memo shares the builds),
// but the airfield strips, which have neither cover nor paving.
const GapCase kCases[] = {
    {"buildings_d3"}, {"d3_barriers"}, {"d3_borders"},     {"d3_bridges"},       {"d3_furniture"}, {"d3_lanes"},
    {"d3_motorway", 18}, {"d3_names", 1}, {"d3_roadlife", 4}, {"fitting_d3", 2}, {"gen2_buildings", 2},
    {"gen2_streets", 1}, {"rail_air"},     {"surface_d3"},       {"water_life"},
};
INSTANTIATE_TEST_SUITE_P(Detail3, GroundGaps, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.fixture); });

}  // namespace
