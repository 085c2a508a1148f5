/*
 * Turns a longitude and latitude into tree and snow altitudes by interpolating tables over the
 * absolute latitude and lowering the result on maritime coasts. The winter and fall snow lines are
 * the summer line less all or 0.45 of one drop by latitude, which keeps winter no higher than fall
 * and fall no higher than summer. Red rock and dryness come from soft-edged boxes, and lx3ClimAt
 * gathers the figures that need no altitude.
 */
#include "world/tile/kit/climate.h"

#include <algorithm>
#include <cmath>

#include "world/tile/kit/image_kit.h"

namespace ov::tile {

double lx3Lerp(const std::vector<std::array<double, 2>>& pts, double v) {
  if (v <= pts.front()[0]) return pts.front()[1];
  for (size_t i = 1; i < pts.size(); ++i) {
    // The first row at or past v ends the segment: in the tree-line table, latitude 25 lies
    // between rows 20 and 30 and gives 3900 - 200 × 5/10 = 3800.
    if (pts[i][0] >= v) {
      const auto& a = pts[i - 1];
      const auto& b = pts[i];
      if (b[0] == a[0]) return b[1];
      return a[1] + (b[1] - a[1]) * (v - a[0]) / (b[0] - a[0]);
    }
  }
  // Past the last row the last value holds, also for a NaN v, which fails both comparisons above.
  return pts.back()[1];
}

double lx3Maritime(double lon, double lat) {
  // These boxes have hard edges, so crossing one moves the tree line by up to 300 m and the summer
  // snow line by up to 350 m at once.
  if (lon < -120.8 && lat > 42 && lat < 61) return 1;
  if (lon > 4 && lon < 12 && lat > 58 && lat < 71) return 1;
  if (lon < -71 && lat < -40) return 1;
  return 0;
}

double lx3Treeline(double lon, double lat) {
  static const std::vector<std::array<double, 2>> t = {{0, 3900},  {20, 3900}, {30, 3700}, {39, 3500}, {44, 2900},
                                                        {49, 2000}, {55, 1200}, {62, 600},  {68, 150},  {70, 0}};
  return std::max(0.0, lx3Lerp(t, std::fabs(lat)) - 300 * lx3Maritime(lon, lat));
}

double lx3SnowSummer(double lon, double lat) {
  static const std::vector<std::array<double, 2>> t = {{0, 4900},  {20, 5000}, {30, 4700}, {35, 4500},
                                                        {39, 4300}, {43, 3500}, {47, 2900}, {55, 1800},
                                                        {62, 1100}, {70, 300},  {75, 0}};
  return std::max(0.0, lx3Lerp(t, std::fabs(lat)) - 350 * lx3Maritime(lon, lat));
}

double lx3SnowDrop(double lat) { return 2050 * w3Smooth(15, 32, std::fabs(lat)); }
// At latitude 55 inland, 1800 less the full drop of 2050 is negative and is held at 0, while the
// fall line is 1800 - 922.5 = 877.5.
double lx3SnowWinter(double lon, double lat) { return std::max(0.0, lx3SnowSummer(lon, lat) - lx3SnowDrop(lat)); }
double lx3SnowFall(double lon, double lat) {
  return std::max(0.0, lx3SnowSummer(lon, lat) - 0.45 * lx3SnowDrop(lat));
}

double lx3IceCap(double lon, double lat, double alt) {
  if (lat <= -62 || lat >= 78) return 1;
  if (lat > 60 && lon > -73 && lon < -12) return w3Smooth(59.5, 62, lat) * w3Smooth(200, 600, alt);
  return 0;
}

double lx3Region(double lon, double lat, double lon0, double lon1, double lat0, double lat1, double soft) {
  // Each side is a ramp 2 × soft wide, centred on its bound, so a point exactly on lon0 gets 0.5
  // from that factor.
  return w3Smooth(lon0 - soft, lon0 + soft, lon) * (1 - w3Smooth(lon1 - soft, lon1 + soft, lon)) *
         w3Smooth(lat0 - soft, lat0 + soft, lat) * (1 - w3Smooth(lat1 - soft, lat1 + soft, lat));
}

double lx3Tundra(double lat) { return w3Smooth(65, 67.5, std::fabs(lat)); }
double lx3Red(double lon, double lat) { return lx3Region(lon, lat, -114.5, -106, 34, 40.5, 0.6); }

double lx3Dry(double lon, double lat, double alt) {
  auto R = [&](double a, double b, double c, double d, double s) { return lx3Region(lon, lat, a, b, c, d, s); };
  auto S = [&](double a, double b) { return w3Smooth(a, b, alt); };
  double d = 0;
  // Overlapping areas take the strongest value, not the sum. The last factor cuts a milder patch
  // out of this box's western end.
  d = std::max(d, (1 - S(1500, 2000)) * R(-118.6, -108.4, 31, 37.3, 0.4) * (1 - R(-121, -117.15, 32, 34.6, 0.15)));
  d = std::max(d, 0.9 * R(-108.4, -102.3, 29, 33.6, 0.4) * (1 - S(1700, 2200)));
  d = std::max(d, 0.7 * R(-120.3, -111.2, 37.3, 44, 0.4) * (1 - S(2100, 2600)));
  d = std::max(d, 0.35 * R(-105.5, -100.5, 32, 49, 0.6) * (1 - S(1900, 2400)));
  // Each row holds the two longitudes, the two latitudes and the strength at full effect.
  static const double world[][5] = {{-17, 34, 15, 32, 1.0},  {34, 60, 13, 32, 1.0},   {69, 75.5, 24, 30, 0.9},
                                    {-71.5, -68.5, -27, -17, 1.0}, {12, 22, -28, -17, 0.8}, {119, 146, -32, -19, 0.8},
                                    {95, 112, 38, 46, 0.8},  {52, 70, 36, 46, 0.7}};
  for (const auto& w : world) d = std::max(d, w[4] * R(w[0], w[1], w[2], w[3], 1) * (1 - S(2200, 3000)));
  return std::clamp(d, 0.0, 1.0);
}

lx3Clim lx3ClimAt(double lon, double lat) {
  lx3Clim k;
  k.lon = lon;
  k.lat = lat;
  k.tree = lx3Treeline(lon, lat);
  k.snowS = lx3SnowSummer(lon, lat);
  k.snowW = lx3SnowWinter(lon, lat);
  k.snowF = lx3SnowFall(lon, lat);
  k.tundra = lx3Tundra(lat);
  k.red = lx3Red(lon, lat);
  k.maritime = lx3Maritime(lon, lat);
  return k;
}

double lx3SnowShift(double, double nz, double lat, double curv) {
  // The sign of nz flips south of the equator, where the shady side is the opposite one. The
  // curvature part stops growing at 4.4 either way, as 25 × 4.4 = 110.
  return 220 * (lat < 0 ? nz : -nz) - std::clamp(25 * curv, -110.0, 110.0);
}

}  // namespace ov::tile
