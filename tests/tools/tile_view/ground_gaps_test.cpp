// The ground cover against the walks, kerbs and roads beside it, in the top view of every
// detail-3 fixture the tile tests build, each built where the fixture lies and where the
// program builds it for the tile pictures: with the terrain drawn in the marker colour, no
// line of it one pixel wide shows between the cover and the paving (a gap between the
// cover's meshes and the paving's, which the game shows as a dark hairline), and little
// bare terrain shows within 2 m of the paving (teeth where the cover's cut lost a piece
// beside a bend of the paving, strips along it), and few edges of the cover run past a
// vertex of it (T-junctions, counted as `tile_view --cracks` counts them); where a row
// bounds it, little bare terrain shows within 2 m of the buildings (a yard the cut lost);
// and no triangle of a cover mesh repeats another of it, there and in every other
// generation-2 fixture.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <ostream>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "fixture_places.h"
#include "render.h"
#include "tile_scene.h"
#include "world/tile/fixture_memo_test_util.h"
#include "world/tile/ground/paved.h"
#include "world/tile/kit/mesh_inspect.h"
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

// A building's meshes (walls, roofs, their parts).
bool buildingNode(const std::string& name) { return name.rfind("bld", 0) == 0; }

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

// Squared distances in pixels to the nearest marked pixel of img, each capped at cap²
// (exact below it): the distance transform of rows, then of columns, each the lower
// envelope of parabolas.
std::vector<float> squaredDistances(const tileview::Image& img, int cap) {
  const int W = img.W, H = img.H;
  const float far = float(cap) * float(cap), inf = std::numeric_limits<float>::infinity();
  std::vector<float> d(size_t(W) * size_t(H));
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) d[size_t(y) * size_t(W) + size_t(x)] = isMarker(img, x, y) ? 0 : inf;
  std::vector<float> f, out;
  std::vector<int> v;
  std::vector<double> z;
  // One line of n values at stride apart, transformed in place.
  const auto line = [&](float* at, int n, size_t stride) {
    f.resize(size_t(n)), out.resize(size_t(n)), v.assign(size_t(n), 0), z.assign(size_t(n) + 1, 0);
    for (int q = 0; q < n; ++q) f[size_t(q)] = at[size_t(q) * stride];
    int k = -1;
    for (int q = 0; q < n; ++q) {
      if (!std::isfinite(f[size_t(q)])) continue;
      double s = 0;
      while (k >= 0) {
        const int p = v[size_t(k)];
        s = ((f[size_t(q)] + double(q) * q) - (f[size_t(p)] + double(p) * p)) / (2.0 * (q - p));
        if (s > z[size_t(k)]) break;
        --k;
      }
      ++k;
      v[size_t(k)] = q, z[size_t(k)] = k == 0 ? -1e30 : s, z[size_t(k) + 1] = 1e30;
    }
    for (int q = 0, j = 0; q < n; ++q) {
      if (k < 0) {
        out[size_t(q)] = inf;
        continue;
      }
      while (j < k && z[size_t(j) + 1] < q) ++j;
      const int p = v[size_t(j)];
      out[size_t(q)] = float(double(q - p) * (q - p) + f[size_t(p)]);
    }
    for (int q = 0; q < n; ++q) at[size_t(q) * stride] = std::min(out[size_t(q)], far);
  };
  for (int y = 0; y < H; ++y) line(d.data() + size_t(y) * size_t(W), W, 1);
  for (int x = 0; x < W; ++x) line(d.data() + size_t(x), H, size_t(W));
  return d;
}

// The bare terrain between the paving and the cover: the marked pixels of `ground` within
// 2 m of a pixel of `paving` and within 2 m of one of `cover` (ground the raster keeps bare,
// beside no cover, is not counted), over the paving's edge (its pixels beside one of
// another colour). Asked with the buildings for `paving`, the bare terrain between the
// buildings and the cover, over the buildings' outline.
struct Bare {
  double area = 0, edge = 0;  // m², m
  double perMetre() const { return edge > 0 ? area / edge : 0; }
  std::vector<std::string> where;  // the largest few patches: their area and box in metres
};
Bare bareBeside(const tileview::TileScene& scene, const tileview::Image& ground, const tileview::Image& paving,
                const tileview::Image& cover) {
  const int W = ground.W, H = ground.H;
  const auto o = tileview::topPixel(scene, W, 0, 0), e = tileview::topPixel(scene, W, 1, 1);
  const double ppm = e[0] - o[0], flip = e[1] - o[1];  // pixels per metre; the sign of z down the picture
  const int reach = int(std::ceil(2 * ppm));
  const std::vector<float> toPaving = squaredDistances(paving, reach + 1), toCover = squaredDistances(cover, reach + 1);
  const float within = float(2 * ppm * 2 * ppm);
  std::vector<uint8_t> bare(size_t(W) * size_t(H));
  Bare b;
  size_t edgePx = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const size_t i = size_t(y) * size_t(W) + size_t(x);
      if (isMarker(ground, x, y) && toPaving[i] <= within && toCover[i] <= within) bare[i] = 1;
      if (isMarker(paving, x, y) && x > 0 && y > 0 && x + 1 < W && y + 1 < H &&
          (!isMarker(paving, x - 1, y) || !isMarker(paving, x + 1, y) || !isMarker(paving, x, y - 1) ||
           !isMarker(paving, x, y + 1)))
        ++edgePx;
    }
  b.edge = double(edgePx) / ppm;
  // The patches, joined side by side.
  struct Patch {
    size_t n;
    int x0, x1, y0, y1;
  };
  std::vector<Patch> patches;
  std::vector<std::pair<int, int>> stack;
  size_t total = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      if (bare[size_t(y) * size_t(W) + size_t(x)] != 1) continue;
      Patch p{0, x, x, y, y};
      bare[size_t(y) * size_t(W) + size_t(x)] = 2;
      stack.assign(1, {x, y});
      while (!stack.empty()) {
        const auto [cx, cy] = stack.back();
        stack.pop_back();
        ++p.n;
        p.x0 = std::min(p.x0, cx), p.x1 = std::max(p.x1, cx), p.y0 = std::min(p.y0, cy), p.y1 = std::max(p.y1, cy);
        for (const auto& [nx, ny] : {std::pair{cx - 1, cy}, std::pair{cx + 1, cy}, std::pair{cx, cy - 1}, std::pair{cx, cy + 1}}) {
          if (nx < 0 || ny < 0 || nx >= W || ny >= H) continue;
          uint8_t& t = bare[size_t(ny) * size_t(W) + size_t(nx)];
          if (t == 1) t = 2, stack.push_back({nx, ny});
        }
      }
      total += p.n;
      patches.push_back(p);
    }
  b.area = double(total) / (ppm * ppm);
  std::sort(patches.begin(), patches.end(), [](const Patch& a, const Patch& c) { return a.n > c.n; });
  for (size_t k = 0; k < patches.size() && k < 6; ++k) {
    const Patch& p = patches[k];
    const double xa = (p.x0 - o[0]) / ppm, xb = (p.x1 + 1 - o[0]) / ppm;
    const double za = (p.y0 - o[1]) / flip, zb = (p.y1 + 1 - o[1]) / flip;
    b.where.push_back(fmt::format("{:.1f} m² in x {:.0f}–{:.0f}, z {:.0f}–{:.0f}", double(p.n) / (ppm * ppm),
                                  std::min(xa, xb), std::max(xa, xb), std::min(za, zb), std::max(za, zb)));
  }
  return b;
}

size_t markerPixels(const tileview::Image& img) {
  size_t n = 0;
  for (int y = 0; y < img.H; ++y)
    for (int x = 0; x < img.W; ++x) n += isMarker(img, x, y);
  return n;
}

// The outline in plan of the cover meshes whose names begin with `prefix`, taken as one
// surface (the tile's border left out), and how much of it runs in straight lines along the
// grid's rows, columns or diagonals for more than half a grid cell: the steps of an outline
// cut along the grid's cells rather than along the ground it follows. Edges inside the
// surface cancel, the two triangles beside one running it either way, also where one side
// is split into shorter edges.
struct Outline {
  double length = 0, straight = 0;  // m
  double share() const { return length > 0 ? straight / length : 0; }
  std::vector<std::string> where;  // the first few straight runs
};
Outline coverOutline(const tileview::TileScene& scene, const std::string& prefix, double cell, double size) {
  const double r2 = std::sqrt(0.5);
  const std::array<std::array<double, 2>, 4> dirs = {{{1, 0}, {0, 1}, {r2, r2}, {r2, -r2}}};
  using Pt = std::array<int64_t, 2>;
  const auto key = [](double x, double z) { return Pt{int64_t(std::llround(x * 1000)), int64_t(std::llround(z * 1000))}; };
  // Along the grid's lines: per direction and offset (mm), the runs' ends with the count
  // each adds from there on. Across them: per edge (its ends' keys, the lower first), its
  // count and length.
  std::map<std::pair<int, int64_t>, std::vector<std::pair<double, int>>> along;
  std::map<std::pair<Pt, Pt>, std::pair<int, double>> across;
  for (const auto& n : scene.nodes) {
    if (n.mesh->name.rfind(prefix, 0) != 0) continue;
    const auto& m = *n.mesh;
    for (size_t i = 0; i + 2 < m.Idx.size(); i += 3) {
      std::array<std::array<double, 2>, 3> t;
      for (size_t k = 0; k < 3; ++k) {
        const auto& p = m.P[m.Idx[i + k]];
        t[k] = {double(p[0]) + n.at[0], double(p[2]) + n.at[2]};
      }
      const double turn = (t[1][0] - t[0][0]) * (t[2][1] - t[0][1]) - (t[2][0] - t[0][0]) * (t[1][1] - t[0][1]);
      if (turn == 0) continue;
      if (turn < 0) std::swap(t[1], t[2]);  // every triangle turned one way
      for (size_t k = 0; k < 3; ++k) {
        const auto& a = t[k];
        const auto& b = t[(k + 1) % 3];
        const double ex = b[0] - a[0], ez = b[1] - a[1], l = std::hypot(ex, ez);
        int dir = -1;
        for (int d = 0; d < 4 && dir < 0; ++d)
          if (std::abs(dirs[size_t(d)][0] * ez - dirs[size_t(d)][1] * ex) < 1e-4 * l) dir = d;
        if (dir >= 0) {
          const auto& D = dirs[size_t(dir)];
          const double sa = D[0] * a[0] + D[1] * a[1], sb = D[0] * b[0] + D[1] * b[1];
          const int64_t off = std::llround((D[0] * a[1] - D[1] * a[0]) * 1000);
          auto& ev = along[{dir, off}];
          const int sign = sb > sa ? 1 : -1;
          ev.push_back({std::min(sa, sb), sign});
          ev.push_back({std::max(sa, sb), -sign});
        } else {
          const Pt ka = key(a[0], a[1]), kb = key(b[0], b[1]);
          auto& e = across[ka < kb ? std::pair{ka, kb} : std::pair{kb, ka}];
          e.first += ka < kb ? 1 : -1;
          e.second = l;
        }
      }
    }
  }
  Outline o;
  for (const auto& [k, e] : across)
    if (e.first != 0) o.length += e.second;
  const int64_t edge0 = 0, edge1 = std::llround(size * 1000);
  for (auto& [k, ev] : along) {
    // The tile's border: a row or column line at its edge.
    if ((k.first == 0 && (k.second == edge0 || k.second == edge1)) ||
        (k.first == 1 && (k.second == -edge0 || k.second == -edge1)))
      continue;
    std::sort(ev.begin(), ev.end());
    int net = 0;
    double from = 0;
    const auto line = k;  // clang 14 captures no structured binding
    const auto close = [&](double to) {
      const double run = to - from;
      o.length += run;
      if (run > cell / 2) {
        o.straight += run;
        if (o.where.size() < 6)
          o.where.push_back(fmt::format("{:.1f} m along the {} line at {:.2f} m", run,
                                        line.first == 0 ? "row" : line.first == 1 ? "column" : "diagonal",
                                        double(line.second) / 1000));
      }
    };
    // Ends within a millimetre of each other count as one place.
    for (size_t q = 0; q < ev.size();) {
      const double at = ev[q].first;
      const int was = net;
      for (; q < ev.size() && ev[q].first - at < 0.001; ++q) net += ev[q].second;
      if (was == 0 && net != 0) from = at;
      if (was != 0 && net == 0) close(at);
    }
  }
  return o;
}

struct GapCase {
  const char* name;     // the row
  const char* fixture;  // the fixture it builds
  // The lines still there, none but where the cover's cut follows the ground raster
  // rather than the paving (driveways on a 512 m tile, a motorway's long chords on a
  // coarse grid, the square ends of a ramp): no more may come.
  size_t most = 0;
  // The bare terrain within 2 m of the paving, in m² per metre of the paving's edge: what
  // the raster keeps bare there (water, parking, class-0 ground beside the roads, the
  // round clearance past a road's square end beside another road) and no more.
  double bareMost = 0;
  // The edges of the cover with a vertex of it inside (T-junctions: the GPU leaves a crack
  // along each), at either place.
  size_t tMost = 0;
  // A change to the fixture's input (and its name in the memo's recipe), if any.
  std::function<void(ov::tile::wtTileIn&)> change;
  const char* changed = "";
  // The cover meshes (by the start of their names) whose outline is measured, and the
  // share of it that may run straight along the grid for more than half a cell.
  const char* outline = nullptr;
  double straightMost = 0;
  // Whether the fixture has paving to measure the cover against.
  bool paved = true;
  // The bare terrain within 2 m of the buildings and the cover, in m² per metre of the
  // buildings' outline (a yard the cut lost beside a wall), when bounded; every row with
  // buildings prints it.
  double bareByBuildingsMost = std::numeric_limits<double>::infinity();
};

// A motorway ramp alone on the motorway fixture's grass: a quarter circle of 60 m radius
// in the tile's middle, its points 8 m apart, as a mapped ramp bends.
void tightRamp(ov::tile::wtTileIn& t) {
  ov::tile::wtRoadIn ramp = t.Roads.at(2);
  const double y = ramp.Y.at(0);
  ramp.Pts.clear(), ramp.Y.clear();
  const double r = 60 / t.MPU, cx = 256, cz = 768;  // in tile units
  for (double s = 0; s <= M_PI / 2 * r + 1e-9; s += 8 / t.MPU) {
    ramp.Pts.push_back({cx + r * std::sin(s / r), cz - r * std::cos(s / r)});
    ramp.Y.push_back(y);
  }
  t.Roads = {ramp};
  t.Hwy.clear();
  t.Bld.clear();
}

void PrintTo(const GapCase& c, std::ostream* os) { *os << c.name; }

class GroundGaps : public ::testing::TestWithParam<GapCase> {};

TEST_P(GroundGaps, NoHairlineOfBareGroundAlongThePaving) {
  const GapCase& c = GetParam();
  ov::tile::setShapesLog([](std::string_view) {});
  const tileview::FixturePlace program = tileview::fixturePlace(c.fixture);
  const auto own = fixtureTile(c.fixture, 3);
  struct Place {
    std::string what;
    std::array<int64_t, 3> at;
  } places[] = {{"where the fixture lies", {own.Z, own.X, own.Y}},
                {"where the program builds it", {program.z, program.x, program.y}}};
  for (const Place& pl : places) {
    SCOPED_TRACE(pl.what);
    TempDir d;
    if (c.change) {
      auto t = fixtureTile(c.fixture, 3);
      c.change(t);
      t.Z = pl.at[0], t.X = pl.at[1], t.Y = pl.at[2];
      memoBuildIn(memo_detail::memoFolder(), t,
                  memo_detail::fixtureRecipe(c.fixture, 3, false, t.MPU, pl.at) + "\n" + c.changed, d / "t");
    } else {
      FixtureBuildOptions o;
      o.at = pl.at;
      fixtureBuild(c.fixture, 3, d / "t", o);
    }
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
    EXPECT_GT(markerPixels(ground), 0u) << c.name << ": the terrain shows nowhere, so the check sees nothing";
    EXPECT_GT(markerPixels(cover), 0u) << c.name << ": no cover in the top view";
    if (c.outline) {
      const auto t = fixtureTile(c.fixture, 3);
      const double size = t.Units * t.MPU;
      const Outline o = coverOutline(scene, c.outline, size / double(t.N - 1), size);
      EXPECT_GT(o.length, 0) << c.name << ": no outline of " << c.outline;
      std::string runs;
      for (const auto& w : o.where) runs += "\n  " + w;
      EXPECT_LE(o.share(), c.straightMost) << c.name << ": " << o.straight << " m of the " << o.length << " m outline of "
                                           << c.outline << " runs straight along the grid; the first runs:" << runs;
      std::printf("%s, %s: %.1f m of %.1f m outline of %s straight along the grid (%.3f)\n", c.name, pl.what.c_str(),
                  o.straight, o.length, c.outline, o.share());
    }
    // No triangle of the cover stands where another of its mesh stands: the game would
    // draw it twice, and the cover's passes work it twice.
    const tileview::CoverRepeats rep = tileview::coverRepeats(scene);
    EXPECT_EQ(rep.repeated, 0u) << c.name << ": " << rep.repeated << " of the cover's " << rep.tris
                                << " triangles repeat one before them in their mesh; the first:" << rep.first;
    std::printf("%s, %s: %zu of %zu cover triangles repeat one of their mesh (%.2f %%)\n", c.name, pl.what.c_str(),
                rep.repeated, rep.tris, rep.share());
    if (!c.paved) {
      EXPECT_EQ(markerPixels(paving), 0u) << c.name << ": paving in the top view of a row that measures none";
      const TJunctions tj = tJunctions(tileview::coverTriangles(scene));
      EXPECT_LE(tj.edges, c.tMost) << c.name << ": " << tj.edges << " edges of the cover with a vertex inside";
      std::printf("%s, %s: %zu T-junctions\n", c.name, pl.what.c_str(), tj.edges);
      continue;
    }
    EXPECT_GT(markerPixels(paving), 0u) << c.name << ": no paving in the top view";
    const Hairlines h = hairlines(ground, paving, cover);
    std::string where;
    for (const auto& w : h.where) where += "\n  " + w;
    EXPECT_LE(h.lines, c.most) << c.name << ": " << h.lines
                               << " one-pixel lines of bare ground between the cover and the paving (" << h.pixels
                               << " px) in the " << kSide << " px top view:" << where;
    const Bare b = bareBeside(scene, ground, paving, cover);
    std::string patches;
    for (const auto& w : b.where) patches += "\n  " + w;
    EXPECT_LE(b.perMetre(), c.bareMost) << c.name << ": " << b.area << " m² of bare ground within 2 m of the paving and the cover "
                                        << "along " << b.edge << " m of paving edge; the largest patches:" << patches;
    opt.marked = buildingNode;
    const auto buildings = tileview::renderTile(scene, opt);
    if (markerPixels(buildings) > 0) {
      const Bare bb = bareBeside(scene, ground, buildings, cover);
      std::string yards;
      for (const auto& w : bb.where) yards += "\n  " + w;
      EXPECT_LE(bb.perMetre(), c.bareByBuildingsMost)
          << c.name << ": " << bb.area << " m² of bare ground within 2 m of the buildings and the cover along " << bb.edge
          << " m of their outline; the largest patches:" << yards;
      std::printf("%s, %s: %.4f m² bare per metre of the buildings' outline (%.1f m² along %.0f m)\n", c.name,
                  pl.what.c_str(), bb.perMetre(), bb.area, bb.edge);
    }
    const TJunctions tj = tJunctions(tileview::coverTriangles(scene));
    std::string at;
    for (size_t k = 0; k < tj.first.size(); ++k) {
      const auto& p = tj.first[k];
      const auto& e = tj.firstEdges[k];
      at += fmt::format("\n  x {:.3f} z {:.3f}, inside the edge from x {:.3f} z {:.3f} to x {:.3f} z {:.3f}", p[0], p[2],
                        e[0][0], e[0][2], e[1][0], e[1][2]);
    }
    EXPECT_LE(tj.edges, c.tMost) << c.name << ": " << tj.edges << " edges of the cover with a vertex inside; at:" << at;
    std::printf("%s, %s: %zu hairlines, %.4f m² bare per metre of paving edge (%.1f m² along %.0f m), %zu T-junctions\n",
                c.name, pl.what.c_str(), h.lines, b.perMetre(), b.area, b.edge, tj.edges);
  }
}

// The fixtures the tile tests build at detail 3 as they come, but the airfield strips,
// which have neither cover nor paving, with the other detail-3 fixtures whose cover the
// paving cuts most; and the motorway's ramp bent tighter, alone.
const GapCase kCases[] = {
    {"buildings_d3", "buildings_d3", 0, 0.36, 0},
    {"d3_barriers", "d3_barriers", 0, 0.0005, 0},
    {"d3_borders", "d3_borders", 0, 0.0032, 0},
    {"d3_bridges", "d3_bridges", 0, 0.0014, 0},
    {"d3_furniture", "d3_furniture", 0, 0.026, 0},
    {"d3_lanes", "d3_lanes", 0, 0.0037, 1},
    {"d3_motorway", "d3_motorway", 17, 0.0022, 0},  // (its houses' yards lawn since: 0.0021)
    {"d3_names", "d3_names", 1, 0.029, 1},
    {"d3_parking", "d3_parking", 1, 0.08, 0},
    {"d3_roadlife", "d3_roadlife", 0, 0.0165, 0, nullptr, "", nullptr, 0, true, 0.034},
    {"fitting_d3", "fitting_d3", 0, 0.042, 0},
    {"gen2_buildings", "gen2_buildings", 1, 0.205, 0},
    {"gen2_land", "gen2_land", 1, 0.0011, 0},
    // (the round clearance past the square end of the road that stops 3 m short of the avenue,
    // x 46-53, z 25-26: 5.3 m², hidden in the top view under a street tree's crown until the
    // trees stood back from the carriageway)
    {"gen2_streets", "gen2_streets", 1, 0.0015, 0},
    {"greens_d3", "greens_d3", 0, 0.00042, 0},
    {"gen2_roofs", "gen2_roofs", 0, 0.206, 1},
    {"ground_d3", "ground_d3", 15, 0.0046, 4},
    {"mountain_d3", "mountain_d3", 0, 0, 0, nullptr, "", "lawnRock", 0.05, false},
    {"rail_air", "rail_air", 0, 0.0015, 0},
    {"streets_d3", "streets_d3", 0, 0.0085, 3},
    {"surface_d3", "surface_d3", 0, 0.0007, 0},
    {"water_life", "water_life", 0, 0.0077, 0},
    // (the town centre, whose side yards and gaps between houses showed bare: 0.043; its
    // T-junctions 51 before the split along the paving stopped at a vertex it came down through;
    // 0.0140 and 58 before each house was built by the tile holding its centroid and the roads
    // cut to the square: the ground under a house the east neighbour builds shows beside the
    // sidewalk, x 565-600; the eight T-junctions more came with the same change)
    {"wynd_centre_d3", "wynd_centre_d3", 1, 0.0158, 66, nullptr, "", nullptr, 0, true, 0.035},
    {"d3_tight_ramp", "d3_motorway", 6, 0.004, 0, tightRamp, "the ramp alone, a quarter circle of 60 m"},
};
INSTANTIATE_TEST_SUITE_P(Detail3, GroundGaps, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The cover's triangles repeating one of their mesh, counted as above, in every other
// generation-2 fixture of tests/fixtures/tile/input built at detail 3 where it lies (the
// water tiles, the centre tile, the landscapes): none in any.
std::vector<std::string> otherFixtures() {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(fs::path(OV_SOURCE_DIR) / "tests/fixtures/tile/input")) {
    if (e.path().extension() != ".json") continue;
    const std::string name = e.path().stem().string();
    if (std::any_of(std::begin(kCases), std::end(kCases), [&](const GapCase& c) { return name == c.fixture; })) continue;
    // (The input decoder's own, without a ground photo, builds no tile.)
    const auto t = fixtureTile(name, 3);
    if (t.V != 2 || t.Img.empty()) continue;
    out.push_back(name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

class CoverRepeats : public ::testing::TestWithParam<std::string> {};

TEST_P(CoverRepeats, NoTriangleOfTheCoverComesTwice) {
  const std::string& fixture = GetParam();
  ov::tile::setShapesLog([](std::string_view) {});
  TempDir d;
  fixtureBuild(fixture, 3, d / "t");
  const auto scene = tileview::loadTile(d / "t");
  const tileview::CoverRepeats rep = tileview::coverRepeats(scene);
  EXPECT_EQ(rep.repeated, 0u) << fixture << ": " << rep.repeated << " of the cover's " << rep.tris
                              << " triangles repeat one before them in their mesh; the first:" << rep.first;
  std::printf("%s: %zu of %zu cover triangles repeat one of their mesh (%.2f %%)\n", fixture.c_str(), rep.repeated,
              rep.tris, rep.share());
}
INSTANTIATE_TEST_SUITE_P(Detail3, CoverRepeats, ::testing::ValuesIn(otherFixtures()),
                         [](const auto& info) { return info.param; });

}  // namespace
