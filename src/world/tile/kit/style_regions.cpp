/*
 * Sorts a point into a style region by fixed boxes and one circle, and swaps facade kinds by
 * weighted draws on a number r that the caller supplies. The tile versions look up the tile's
 * centre and then ask the point versions. No random state is kept, so equal inputs give equal
 * answers.
 */
#include "world/tile/kit/style_regions.h"

#include <array>
#include <cmath>
#include <utility>

#include "world/tile/kit/lonlat.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {

std::string w3Region(double lon, double lat) {
  if (lon >= 129 && lon <= 146 && lat >= 30 && lat <= 46) return "jp";
  // Written as a negated test so that a NaN coordinate also ends as "us".
  if (!(lon >= -11 && lon <= 40 && lat >= 35 && lat <= 71)) return "us";
  // Flat offsets in kilometres; the cosine takes latitude 48.8566 in radians and shrinks a degree
  // of longitude to about 73 km.
  const double dx = 111.32 * (lon - 2.3522) * std::cos(0.8527085313298616), dy = 110.57 * (lat - 48.8566);
  if (std::hypot(dx, dy) < 25) return "paris";
  return lat < 46 ? "eus" : "eun";
}

namespace {
std::pair<double, double> centreOf(const wtTileIn& t, double mpu) {
  const double c = t.Units * mpu / 2;
  return lx3LonLat(t, mpu, c, c);
}
}  // namespace

std::string w3RegionOf(const wtTileIn* t, double mpu) {
  if (!t || t->Z <= 0) return "us";
  auto [lon, lat] = centreOf(*t, mpu);
  return w3Region(lon, lat);
}

bool w3SunBelt(double lon, double lat) {
  // Each box is lat min, lat max, lon min, lon max: latitude first, unlike the parameters.
  static const double boxes[5][4] = {{18.5, 22.5, -160.8, -154.5},
                                     {24.3, 31.1, -87.7, -79.8},
                                     {25.8, 30.6, -100.5, -87.7},
                                     {31.0, 37.3, -116.0, -104.0},
                                     {32.4, 35.0, -120.8, -114.0}};
  for (const auto& b : boxes)
    if (lat >= b[0] && lat <= b[1] && lon >= b[2] && lon <= b[3]) return true;
  return false;
}

bool w3SunOf(const wtTileIn* t, double mpu) {
  if (!t || t->Z <= 0) return false;
  auto [lon, lat] = centreOf(*t, mpu);
  return w3Region(lon, lat) == "us" && w3SunBelt(lon, lat);
}

int64_t ctSunUp(int64_t kind, int64_t floors, bool officeLike, double height, double r) {
  if (kind <= 2) return kind;
  using Row = std::array<std::pair<int64_t, double>, 4>;
  const Row office{{{3, 4}, {4, 3}, {19, 2}, {17, 1}}}, tall{{{18, 5}, {3, 2}, {4, 2}, {17, 1}}},
      other{{{4, 4}, {3, 3}, {17, 2}, {6, 1}}};
  const Row& row = officeLike ? office : (floors >= 6 || height >= 20) ? tall : other;
  double sum = 0;
  for (const auto& e : row) sum += e.second;
  // Scales r to the total weight. For office, r = 0.75 gives t = 7.5, which passes the weights 4
  // and 3 and stops with 0.5 left inside the weight 2, so kind 19.
  double t = r * sum;
  for (const auto& [k, w] : row) {
    if (w > t) return k;
    t -= w;
  }
  // Reached when r is 1, since t then equals the last weight and is not below it.
  return row.back().first;
}

// The bounds on r are cumulative: in "eun" kind 5 takes 0.4 up to 0.75, a share of 0.35, and the
// rest gives −1.
int64_t ctRegionUp(const std::string& region, int64_t floors, bool officeLike, double height, double r) {
  if (floors >= 16 || height >= 55) return -1;
  if (region == "jp") {
    if (officeLike) return r < 0.75 ? 19 : 18;
    return r < 0.7 ? 18 : r < 0.92 ? 19 : -1;
  }
  if (region == "eun") return r < 0.4 ? 17 : r < 0.75 ? 5 : -1;
  if (region == "eus") return r < 0.7 ? 17 : r < 0.82 ? 4 : -1;
  if (region == "paris" && floors <= 10) return r < 0.78 ? 16 : r < 0.92 ? 17 : -1;
  return -1;
}

}  // namespace ov::tile
