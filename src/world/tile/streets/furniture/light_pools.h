// The light pools under the street lamps and the paved surfaces they (and the night
// pass's wet streaks) lie on.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "world/tile/kit/ground.h"
#include "world/tile/kit/lights.h"
#include "world/tile/kit/stage_types.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {

// One near-level paved triangle; low for the street-object meshes.
struct wlpTri {
  std::array<std::array<double, 3>, 3> p{};
  std::array<double, 2> lo{}, hi{};  // smallest and largest x and z
  bool low = false;
};
// Paved surfaces of the tile's nodes, filed by 4 m cells for height lookups.
struct wlpSurf {
  std::vector<wlpTri> tris;
  // Cells x0 … x0 + nx - 1 by z0 … z0 + nz - 1, row by row: cell k's triangles are
  // items[start[k]] … items[start[k + 1] - 1], positions in tris in ascending order.
  int64_t x0 = 0, z0 = 0, nx = 0, nz = 0;
  std::vector<uint32_t> start, items;
  bool scan = false;  // no grid: top visits every triangle (the same answers)
  // The ground height plus lift, raised to any paved triangle over (x, z) below the ceiling.
  double top(const wtGround& g, double x, double z, double ceiling, double lift) const;
};
// With scan set the cells are not filed and top scans every triangle in order: the
// plain form the grid must agree with, kept for the tests and benchmarks.
wlpSurf wlpSurfaces(const std::vector<wl2Node>& nodes, bool scan = false);
// The light-pool stage (wl3LampPools) on surfaces filed by cells or, with scan, scanned.
int wlpLampPoolsOn(wtTileIn& t, wtGround& grid, const NewMeshFn& newMesh, wl2Out& out, double mpu, bool scan);

}  // namespace ov::tile
