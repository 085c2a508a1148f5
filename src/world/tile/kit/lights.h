// What the night passes use of the street lights: the light lines, the light-pool
// picture and the paved surfaces that streaks lie on.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "world/tile/kit/dds.h"
#include "world/tile/kit/ground.h"
#include "world/tile/kit/stage_types.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {

struct wlpLight {
  double x = 0, y = 0, z = 0, r = 0;
  int c = 0;  // lamp class
};
// The "<light …/>" lines among the tile.xml lines, in order; lines that do not read
// as a light with a positive radius and finite position are skipped.
std::vector<wlpLight> wlpLights(const std::vector<std::string>& lines);
// The 64 × 64 light-pool picture.
ddsImage wlpTexture();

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
