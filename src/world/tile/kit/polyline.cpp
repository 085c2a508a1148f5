// Nearest segments and the inside test of polylines.
#include "world/tile/kit/polyline.h"

#include <cmath>
#include <limits>
namespace ov::tile {

wl3Seg wl3SegFoot(const wtPt& a, const wtPt& b, const wtPt& p) {
  const double dx = b[0] - a[0], dz = b[1] - a[1];
  const double L2 = dx * dx + dz * dz;
  double u = 0;
  // Projects p onto the segment and clamps the foot to its ends. Coincident ends skip the division
  // and keep u at 0, so the distance goes to a. For a (0,0), b (10,0), p (4,3), u is 40 / 100 =
  // 0.4 and the distance 3.
  if (L2 > 0) u = std::fmin(1.0, std::fmax(0.0, ((p[0] - a[0]) * dx + (p[1] - a[1]) * dz) / L2));
  const double ex = a[0] + u * dx - p[0], ez = a[1] + u * dz - p[1];
  return {0, std::sqrt(ex * ex + ez * ez), u};
}

wl3Seg wl3DistSeg(const wtPts& line, const wtPt& p) {
  if (line.empty()) return {0, std::numeric_limits<double>::infinity(), 0};
  if (line.size() == 1) return {0, std::hypot(line[0][0] - p[0], line[0][1] - p[1]), 0};
  wl3Seg best{0, std::numeric_limits<double>::infinity(), 0};
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    wl3Seg s = wl3SegFoot(line[i], line[i + 1], p);
    // The strict comparison is what keeps the earlier segment on a tie.
    if (best.d > s.d) best = {int64_t(i), s.d, s.t};
  }
  return best;
}

wl3Seg wl3DistRing(const wtPts& outline, const wtPt& p) {
  if (outline.empty()) return {0, std::numeric_limits<double>::infinity(), 0};
  wl3Seg best{0, std::numeric_limits<double>::infinity(), 0};
  const size_t n = outline.size();
  for (size_t i = 0; i < n; ++i) {
    // A single point is measured as a segment from itself to itself.
    wl3Seg s = wl3SegFoot(outline[i], outline[(i + 1) % n], p);
    if (best.d > s.d) best = {int64_t(i), s.d, s.t};
  }
  return best;
}

bool wl3InPoly(const wtPts& poly, const wtPt& p) {
  bool inside = false;
  const size_t n = poly.size();
  for (size_t i = 0; i < n; ++i) {
    const wtPt& P = poly[i];
    const wtPt& Q = poly[i == 0 ? n - 1 : i - 1];
    // A corner level with p counts as below it, so an edge pair meeting there is not miscounted.
    // Level edges fail the first test, which keeps the division from meeting zero.
    if ((P[1] > p[1]) != (Q[1] > p[1]) && p[0] < (Q[0] - P[0]) * (p[1] - P[1]) / (Q[1] - P[1]) + P[0]) inside = !inside;
  }
  return inside;
}

}  // namespace ov::tile
