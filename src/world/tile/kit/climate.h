// Climate figures of a place on Earth: tree line, snow lines, tundra, red rock,
// ice cap and dry country, from fixed tables and soft latitude and longitude boxes.
// Pure functions, safe on any thread; the ground look, the land use, the building style
// region and the far view all read them, so their results must not drift. The point of a
// tile in longitude and latitude is lx3LonLat (lonlat.h).
#pragma once
#include <array>
#include <vector>
namespace ov::tile {
struct lx3Clim {
  double lon = 0, lat = 0;
  double tree = 0;      // tree-line altitude, metres
  double snowS = 0;     // summer snow line
  double snowW = 0;     // winter snow line
  double snowF = 0;     // fall snow line
  double tundra = 0;    // 0..1
  double red = 0;       // red-rock share 0..1
  double maritime = 0;  // 1 or 0
  double base = 0;
};
// Piecewise-linear lookup in rows (x, y) sorted by x; the ends hold. The table must not be empty.
double lx3Lerp(const std::vector<std::array<double, 2>>& pts, double v);
double lx3Maritime(double lon, double lat);
double lx3Treeline(double lon, double lat);
double lx3SnowSummer(double lon, double lat);
double lx3SnowDrop(double lat);
double lx3SnowWinter(double lon, double lat);
double lx3SnowFall(double lon, double lat);
double lx3IceCap(double lon, double lat, double alt);
double lx3Region(double lon, double lat, double lon0, double lon1, double lat0, double lat1, double soft);
double lx3Tundra(double lat);
double lx3Red(double lon, double lat);
double lx3Dry(double lon, double lat, double alt);
lx3Clim lx3ClimAt(double lon, double lat);
// Metres added to a point's altitude before it meets a snow line: shady slopes hold
// snow lower, hollows (negative curvature) too. nx is accepted and not used.
double lx3SnowShift(double nx, double nz, double lat, double curv);
}  // namespace ov::tile
