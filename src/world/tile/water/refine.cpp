// The ground mesh is refined into quarter cells at shores and tunnel mouths; the
// refined points are carved like the nodes.
#include <cmath>
#include <unordered_map>

#include "world/tile/kit/ground.h"
#include "world/tile/kit/texture_rows.h"
#include "world/tile/ground/tunnel_holes.h"
#include "world/tile/water/model.h"
namespace ov::tile {

// Splits marked cells into 4 x 4 quarter cells and rebuilds the triangle list; the other cells
// keep their two triangles. The mesh must start with the grid's nodes row by row, because vert
// returns node numbers as vertex numbers. fine and fineH keep the water values and heights of the
// points asked for.
void wl3Water::refineGround(wsMesh& ground, const wtGround& grid) {
  const std::optional<wl3HoleTest> hole = wl3HoleOf(grid);
  if (in.empty() && !hole) return;
  if (grid.n < 2 || !(grid.cell > 0) || ground.P.size() < size_t(grid.n * grid.n)) return;
  const int64_t N = grid.n, C = N - 1;
  const double q = grid.cell / 4, size = double(C) * grid.cell;
  shore.assign(size_t(C * C), 0);
  std::vector<uint8_t> holeCell(size_t(C * C), 0);
  static const double kHolePts[9][2] = {{0, 0},       {1, 0},       {0, 1},       {1, 1},      {0.5, 0.5},
                                        {0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}};
  for (int64_t j = 0; j < C; ++j)
    for (int64_t i = 0; i < C; ++i) {
      const size_t c = size_t(j * C + i);
      if (!in.empty()) shore[c] = shoreCell(i, j);
      if (hole) {
        // A cell counts as a hole cell when one of nine sample points, its corners, centre and
        // quarter points, lies in the hole.
        for (const auto& p : kHolePts)
          if ((*hole)((double(i) + p[0]) * grid.cell, (double(j) + p[1]) * grid.cell)) {
            holeCell[c] = 1;
            break;
          }
        if (holeCell[c]) shore[c] = 1;
      }
    }
  fine.clear();
  fineH.clear();
  std::unordered_map<uint64_t, uint32_t> verts;
  size_t marked = 0;
  for (uint8_t m : shore) marked += m;
  fine.reserve(marked * 25);
  fineH.reserve(marked * 25);
  verts.reserve(marked * 24);
  auto refined = [&](int64_t c, int64_t r) { return c >= 0 && c < C && r >= 0 && r < C && shore[size_t(r * C + c)]; };
  auto H = [&](int64_t a, int64_t b) -> double {
    const uint64_t key = fineKey(a, b);
    if (auto it = fineH.find(key); it != fineH.end()) return it->second;
    const double x = double(a) * q, z = double(b) * q;
    double h = grid.at(x, z);
    const int64_t ci = a / 4, cj = b / 4;
    const bool ea = a % 4 == 0, eb = b % 4 == 0;
    // Nodes keep the height they already have. A point on a cell edge is shaped just when the
    // cells on both sides are split, since an unsplit neighbour keeps a straight edge and a moved
    // point would open a crack. At the tile's border one side is missing, so those points stay
    // too.
    bool shaped = true;
    if (ea && eb) shaped = false;
    else if (ea) shaped = refined(ci - 1, std::min(cj, N - 2)) && refined(ci, std::min(cj, N - 2));
    else if (eb) shaped = refined(std::min(ci, N - 2), cj - 1) && refined(std::min(ci, N - 2), cj);
    // Without water the level stays NaN, which turns the shaping off.
    wl3Probe pr{kWaterInf, kWaterNaN, 0};
    if (!in.empty()) {
      pr = probe(x, z);
      ++fineProbes;
    }
    fine[key] = {pr.sd, pr.lvl};
    if (shaped && !std::isnan(pr.lvl) && !onRoad(x, z)) {
      h = shapedK(h, pr.sd, pr.lvl, pr.depthCap, lastSlope());
      h = beachH(h, pr.sd, pr.lvl, {x, z});
    }
    fineH[key] = h;
    return h;
  };
  auto vert = [&](int64_t a, int64_t b) -> uint32_t {
    if (a % 4 == 0 && b % 4 == 0) return uint32_t((b / 4) * N + a / 4);
    const uint64_t key = fineKey(a, b);
    if (auto it = verts.find(key); it != verts.end()) return it->second;
    const double h = H(a, b);
    // The slope comes from the points a quarter cell away on both sides, which may lie in a
    // neighbouring cell, so H is also called outside marked cells.
    const double gx = (H(a + 1, b) - H(a - 1, b)) / (2 * q), gz = (H(a, b + 1) - H(a, b - 1)) / (2 * q);
    const double L = std::sqrt(gx * gx + 1 + gz * gz);
    const double x = double(a) * q, z = double(b) * q;
    const uint32_t v = uint32_t(ground.addVert({float(x), float(h), float(z)}, {float(-gx / L), float(1 / L), float(-gz / L)},
                                               {float(wtGroundAt(x / size)), float(wtMeshV(wtTex::ground, wtGroundAt(z / size)))}));
    verts.emplace(key, v);
    return v;
  };
  std::vector<uint32_t> idx;
  idx.reserve(ground.Idx.size());
  for (int64_t j = 0; j < C; ++j)
    for (int64_t i = 0; i < C; ++i) {
      const size_t c = size_t(j * C + i);
      if (!shore[c]) {
        const uint32_t A = uint32_t(j * N + i), B = A + 1, Cc = uint32_t((j + 1) * N + i), D = Cc + 1;
        idx.insert(idx.end(), {A, D, B, A, Cc, D});
        continue;
      }
      for (int64_t r = 0; r < 4; ++r)
        for (int64_t s = 0; s < 4; ++s) {
          const int64_t X = 4 * i + s, Z = 4 * j + r;
          // Quarter cells are left out by their centre, so the opening follows the hole in steps
          // of a quarter cell.
          if (holeCell[c] && (*hole)((double(X) + 0.5) * q, (double(Z) + 0.5) * q)) continue;
          const uint32_t P = vert(X, Z), Q = vert(X + 1, Z), R = vert(X + 1, Z + 1), T = vert(X, Z + 1);
          // Wound like the two triangles of an unsplit cell, so both kinds face up.
          idx.insert(idx.end(), {P, R, Q, P, T, R});
        }
    }
  ground.Idx = std::move(idx);
}

}  // namespace ov::tile
