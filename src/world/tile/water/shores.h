// The man-made edges of a tile's water: piers, quays, seawalls, groynes, breakwaters and
// the walls along steep banks, drawn from the surface atlas into one mesh.
#pragma once
#include <cstdint>
#include <array>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "world/tile/kit/tile_input.h"
#include "world/tile/water/stages.h"
namespace ov::tile {

using wl3PtQuery = std::function<double(double x, double z)>;
using wl3OnTile = std::function<bool(double x, double z)>;
// One pier: a deck on piles with a fascia, over the outline (area) or a strip round the line.
void wl3Pier(bool area, const wtPts& pts, double width, const wl3PtQuery& level, const wl3PtQuery& ground,
             const wl3OnTile& onTile, wsMesh& mesh);

// How many of the given points lie less than r from a point, from a grid of cells of r.
struct wl3PointCount {
  double r = 120;
  std::vector<std::array<double, 2>> pts;
  std::map<std::pair<int64_t, int64_t>, std::vector<uint32_t>> cells;
  wl3PointCount(const std::vector<std::array<double, 2>>& points, double radius);
  int64_t near(double x, double z) const;
};

}  // namespace ov::tile
