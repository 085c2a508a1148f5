#include "world/tile/kit/footprints.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
namespace ov::tile {
namespace {
// Snapped positions: 1/1024 of a tile unit.
constexpr double kHeldSnap = 1024;
// Snapped positions beyond this are far off any tile; snapped footprints wider than
// kHeldSpan, or with more points than kHeldPoints, are measured by their first point
// alone, which keeps every product below within 128 bits.
constexpr double kHeldFar = 0x1p40;
constexpr int64_t kHeldSpan = int64_t(1) << 24;
constexpr size_t kHeldPoints = size_t(1) << 16;

// Whether 0 <= num / den < edge, den > 0.
bool heldIn(__int128 num, __int128 den, __int128 edge) { return num >= 0 && num < edge * den; }
}  // namespace

bool wtHoldsFootprint(const wtTileIn& t, const wtPts& pts) {
  const double edge = std::round(t.Units * kHeldSnap);
  if (pts.empty() || !(edge >= 1 && edge <= kHeldFar)) return false;
  std::vector<std::array<int64_t, 2>> q;
  q.reserve(pts.size());
  for (const auto& p : pts) {
    const double x = std::round(p[0] * kHeldSnap), z = std::round(p[1] * kHeldSnap);
    if (!(std::fabs(x) <= kHeldFar && std::fabs(z) <= kHeldFar)) return false;
    q.push_back({int64_t(x), int64_t(z)});
  }
  const __int128 W = __int128(int64_t(edge));
  const int64_t x0 = q[0][0], z0 = q[0][1];
  bool small = q.size() <= kHeldPoints;
  for (const auto& p : q) small = small && std::llabs(p[0] - x0) < kHeldSpan && std::llabs(p[1] - z0) < kHeldSpan;
  if (!small) return heldIn(x0, 1, W) && heldIn(z0, 1, W);
  // The area centroid x0 + sx / (3a), z0 + sz / (3a), from the points less the first.
  __int128 a = 0, sx = 0, sz = 0, mx = 0, mz = 0;
  for (size_t i = 0; i < q.size(); ++i) {
    const auto& p = q[i];
    const auto& r = q[(i + 1) % q.size()];
    const __int128 px = p[0] - x0, pz = p[1] - z0, rx = r[0] - x0, rz = r[1] - z0;
    const __int128 c = px * rz - rx * pz;
    a += c, sx += (px + rx) * c, sz += (pz + rz) * c;
    mx += px, mz += pz;
  }
  __int128 den = 3 * a;
  if (a == 0) sx = mx, sz = mz, den = __int128(q.size());  // no area: the points' mean
  if (den < 0) sx = -sx, sz = -sz, den = -den;
  return heldIn(sx + __int128(x0) * den, den, W) && heldIn(sz + __int128(z0) * den, den, W);
}

void wtMarkHeld(wtTileIn& t) {
  for (auto* list : {&t.Bld, &t.Bp})
    for (auto& b : *list) b.Held = wtHoldsFootprint(t, b.Pts);
}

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
