/*
 * Adds a point's fraction of the tile side to the tile indices, then inverts the Web-Mercator
 * projection.
 */
#include "world/tile/kit/lonlat.h"

#include <algorithm>
#include <cmath>

#include "world/tile/kit/tile_input.h"
namespace ov::tile {
std::pair<double, double> lx3LonLat(const wtTileIn& t, double mpu, double x, double z) {
  const double T = mpu * t.Units;
  const double n = std::ldexp(1.0, int(std::clamp<int64_t>(t.Z, -1000, 1000)));  // 2^Z, kept finite for any zoom
  const double lon = (x / T + double(t.X)) / n * 360 - 180;
  // Latitude falls as z grows: Y = 0, z = 0 gives about 85.05, mid-map 0.
  const double lat = std::atan(std::sinh(M_PI * (1 - 2 * (z / T + double(t.Y)) / n))) * 180 / M_PI;
  return {lon, lat};
}
}  // namespace ov::tile
