// Geographic position of a point of a tile.
#pragma once
#include <utility>
namespace ov::tile {
struct wtTileIn;
// (longitude, latitude) in degrees of the point (x, z) in metres inside the tile
// (Web-Mercator tile of the input's zoom and indices).
std::pair<double, double> lx3LonLat(const wtTileIn& t, double mpu, double x, double z);
}  // namespace ov::tile
