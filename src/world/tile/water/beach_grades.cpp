// Beaches run down to the water in a gentle slope on land and under water.
#include <algorithm>
#include <cmath>

#include "world/tile/kit/image_kit.h"
#include "world/tile/water/model.h"
namespace ov::tile {

namespace {
// Mapped beach areas become polygons in metres with bounds and a slope, steeper for the coarse
// surfaces named here. beachH uses such records to adjust one ground height at a time: it only
// lowers land and only raises the bed. Without beach records, heights pass unchanged.
bool shingle(const std::string& k) {
  return k == "gravel" || k == "shingle" || k == "pebbles" || k == "pebblestone" || k == "fine_gravel";
}
}  // namespace

std::vector<wa3Grade> wa3Grades(const wtTileIn& t, double mpu) {
  std::vector<wa3Grade> r;
  if (!t.WX || t.detail() < 3) return r;
  for (const auto& a : t.WX->Beach) {
    if (a.P.size() < 3 || a.P.size() > kMaxWaterEntryPoints) continue;
    wa3Grade g;
    bool ok = true;
    for (const auto& p : a.P) {
      const wtPt q{p[0] * mpu, p[1] * mpu};
      // One bad coordinate drops the whole area.
      ok = ok && std::isfinite(q[0]) && std::isfinite(q[1]);
      g.pts.push_back(q);
      g.lo = {std::min(g.lo[0], q[0]), std::min(g.lo[1], q[1])};
      g.hi = {std::max(g.hi[0], q[0]), std::max(g.hi[1], q[1])};
    }
    g.k = shingle(a.K) ? 1.0 / 7.0 : 1.0 / 12.0;
    if (ok) r.push_back(std::move(g));
  }
  return r;
}

double wl3Water::beachH(double h, double sdv, double level, const wtPt& p) const {
  if (beach.empty() || std::isnan(level) || !std::isfinite(sdv)) return h;
  if (lastKind == "wetland") return h;
  // A beach reaches 45 m beyond its outline under water but 8 m on land.
  const double margin = sdv < 0 ? 45.0 : 8.0;
  double g = kWaterInf, k = 1.0 / 12.0;
  for (const auto& gr : beach) {
    if (p[0] < gr.lo[0] - margin || p[1] < gr.lo[1] - margin || p[0] > gr.hi[0] + margin || p[1] > gr.hi[1] + margin)
      continue;
    const double d = wl3InPoly(gr.pts, p) ? 0.0 : wl3DistRing(gr.pts, p).d;
    if (d < g) g = d, k = gr.k;
  }
  if (g > margin) return h;
  // At level 100, 12 m inland on a 1 in 12 beach, the cap is 101.15.
  if (sdv >= 0) return std::min(h, level + 0.15 + k * sdv + 0.35 * g);
  const double target = level - 0.15 - std::fabs(sdv) / 16;
  if (h >= target) return h;
  // The lift is full up to 30 m from the beach and fades out by 45 m, where the margin ends.
  return h + (1 - w3Smooth(30, 45, g)) * (target - h);
}

}  // namespace ov::tile
