/*
 * Finds the segment of a line nearest to a point by projecting the point onto each segment, and
 * tells whether a point lies in a polygon by counting the edges crossed on one side of it.
 */
#include "world/tile/water/polyline.h"

#include <algorithm>
#include <cmath>
#include <limits>
namespace ov::tile {

wl3SegHit wl3DistSeg(const std::vector<std::array<double, 2>>& line, double x, double z) {
  wl3SegHit r{0, std::numeric_limits<double>::infinity(), 0};
  if (line.size() == 1) {
    r.d = std::hypot(x - line[0][0], z - line[0][1]);
    return r;
  }
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    const auto& a = line[i];
    const auto& b = line[i + 1];
    double dx = b[0] - a[0], dz = b[1] - a[1];
    double l2 = dx * dx + dz * dz;
    double u = l2 > 0 ? std::min(1.0, std::max(0.0, ((x - a[0]) * dx + (z - a[1]) * dz) / l2)) : 0.0;
    double d = std::hypot(a[0] + u * dx - x, a[1] + u * dz - z);
    if (r.d > d) r = {i, d, u};
  }
  return r;
}

bool wl3InPoly(const std::vector<std::array<double, 2>>& poly, double x, double z) {
  bool inside = false;
  for (size_t i = 0, n = poly.size(); i < n; ++i) {
    const auto& p = poly[i];
    const auto& q = poly[i == 0 ? n - 1 : i - 1];
    // The first test holds just for edges that span z, so the division cannot meet a zero height
    // difference.
    if ((p[1] > z) != (q[1] > z) && x < (q[0] - p[0]) * (z - p[1]) / (q[1] - p[1]) + p[0]) inside = !inside;
  }
  return inside;
}

}  // namespace ov::tile
