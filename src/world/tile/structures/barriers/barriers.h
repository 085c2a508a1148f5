// Barrier and fence lines of detail-3 tiles: the style of a record, the paved-ground
// occupancy that runs keep off, and the runs a record's line is cut into.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>
#include "world/tile/kit/stage_types.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {
// One of "chain", "picket", "metal", "boards", "hedge", "cable", "sound", "jersey",
// "guard", "wall" with its row of the barrier sheet (0..7), height and thickness.
struct bwStyle {
  std::string style;
  int row = 0;
  double h = 0, w = 0;
};
bwStyle bwStyleOf(const wl3BarIn& r);

// Paved ground of one tile in 0.25 m cells, one bit per cell.
struct bwOcc {
  int64_t n = 0;
  std::vector<uint64_t> bits;
  bool get(int64_t j, int64_t i) const;
  void set(int64_t j, int64_t i);
  // A paved cell lies within r of (x, z).
  bool near(double x, double z, double r) const;
};
// Tiles wider than this get no occupancy grid (and no barriers).
inline constexpr double kBwMaxOccSize = 4096;
// The occupancy of the paved meshes among the nodes, for a tile of `size` metres.
bwOcc bwOccOf(const std::vector<wl2Node>& nodes, double size);
void bwFillTri(bwOcc& occ, double x0, double z0, double x1, double z1, double x2, double z2);
// 0 inside the triangle, else the distance to its nearest edge.
double bwTriDist(double x, double z, double x0, double z0, double x1, double z1, double x2, double z2);

using bwRun = std::vector<std::array<double, 2>>;
// Samples taken per tile before the barrier stage stops cutting runs.
inline constexpr int64_t kBwMaxSamples = 2000000;
// The runs of one record: off paved ground (when occ is given) by `clear`, out of its
// gates and inside the tile. `budget` counts down the tile's samples.
std::vector<bwRun> bwRuns(const bwOcc* occ, double mpu, double size, double clear, const wl3BarIn& r,
                          int64_t& budget);
}  // namespace ov::tile
