// Sea areas become bodies of the water model; islands are cut out of whatever water
// a point falls in.
#include <cmath>

#include "world/tile/water/model.h"
namespace ov::tile {

// Scales sea outlines and island rings to metres by mpu and drops unusable ones: under three
// points, too many points, or a value that is not finite. A sea's first Y, less HMin, becomes its
// one level. The distance query below works on the returned island rings.
std::pair<std::vector<wl3Body>, wtPolys> wl3SeaBodies(const wtTileIn& t, double mpu) {
  std::vector<wl3Body> sea;
  wtPolys isl;
  for (const auto& e : t.Sea) {
    if (e.Pts.size() < 3 || e.Y.empty() || e.Pts.size() > kMaxWaterEntryPoints) continue;
    wl3Body b;
    b.kind = "sea";
    b.y = {e.Y[0] - t.HMin};
    bool ok = std::isfinite(b.y[0]);
    for (const auto& p : e.Pts) {
      b.pts.push_back({p[0] * mpu, p[1] * mpu});
      b.grow(b.pts.back());
      ok = ok && std::isfinite(b.pts.back()[0]) && std::isfinite(b.pts.back()[1]);
    }
    if (ok) sea.push_back(std::move(b));
  }
  for (const auto& poly : t.Isl) {
    if (poly.size() < 3 || poly.size() > kMaxWaterEntryPoints) continue;
    wtPts q;
    bool ok = true;
    for (const auto& p : poly) {
      q.push_back({p[0] * mpu, p[1] * mpu});
      ok = ok && std::isfinite(q.back()[0]) && std::isfinite(q.back()[1]);
    }
    if (ok) isl.push_back(std::move(q));
  }
  return {std::move(sea), std::move(isl)};
}

double wl3IslandSD(const wtPolys& islands, const wtPt& p) {
  double r = kWaterInf;
  for (const auto& is : islands) {
    double d = wl3DistRing(is, p).d;
    // The distance turns negative inside a ring, so the minimum is negative when p lies in at
    // least one island. Without islands the result stays kWaterInf.
    if (wl3InPoly(is, p)) d = -d;
    r = std::min(r, d);
  }
  return r;
}

}  // namespace ov::tile
