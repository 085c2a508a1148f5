#include "world/tile/kit/footprints.h"
#include <algorithm>
#include <limits>
namespace ov::tile {
wtPts wl3BldPoly(const wtPts& pts, double mpu) {
  wtPts r;
  r.reserve(pts.size());
  for (const auto& p : pts) r.push_back({p[0] * mpu, p[1] * mpu});
  double area = 0;
  for (size_t i = 0; i < r.size(); ++i) {
    const auto& a = r[i];
    const auto& b = r[(i + 1) % r.size()];
    area += a[0] * b[1] - b[0] * a[1];
  }
  if (area < 0) std::reverse(r.begin(), r.end());
  return r;
}

std::array<double, 4> wl3Heights(const wtBldIn& b, const wtPts& footprint, const wtGround& g) {
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (const auto& p : footprint) {
    const double y = g.at(p[0], p[1]);
    lo = std::min(lo, y), hi = std::max(hi, y);
  }
  const double h = b.H3 > 0 ? b.H3 : b.Height;
  const double base = b.MinH > 0 && b.MinH < h - 0.5 ? lo + b.MinH : lo;
  return {lo, hi, base, hi + h};
}
}  // namespace ov::tile
