// Small inputs of the water tests: flat grids, a detail-3 tile and rectangles.
#pragma once
#include <vector>
#include "world/tile/ground.h"
#include "world/tile/tile_input.h"
namespace ov::tile::testutil {

// An n-sample grid of cells metres at height h everywhere.
inline wtGround flatGrid(double h, int64_t n = 33, double cell = 2) {
  wtGround g;
  g.n = n, g.cell = cell;
  g.h.assign(size_t(n * n), h);
  return g;
}
// A generation-2 input at detail 3 of 33 samples over 64 units.
inline wtTileIn waterTile() {
  wtTileIn t;
  t.V = 2, t.N = 33, t.Units = 64, t.Detail = 3, t.DetailSet = true;
  return t;
}
inline wtPts rectPts(double x0, double z0, double x1, double z1) { return {{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}}; }

}  // namespace ov::tile::testutil
