#include "world/tile/streets/parking/grid_in.h"

#include <cmath>
#include <cstdint>

#include "world/tile/kit/geometry_kit.h"
#include "world/tile/ground/photo_sampling.h"
namespace ov::tile {

void gridIn(const std::vector<std::array<double, 2>>& poly,
            const std::function<bool(double x, double z, std::array<double, 2> f)>& visit, double stepAlong,
            double stepAcross, double margin) {
  const size_t n = poly.size();
  if (n < 3 || !(stepAlong > 0) || !(stepAcross > 0) || !(margin >= 0) || !std::isfinite(margin)) return;
  for (const auto& p : poly)
    if (!std::isfinite(p[0]) || !std::isfinite(p[1])) return;
  size_t longest = 0;
  double best = -1;
  for (size_t i = 0; i < n; ++i) {
    const auto& a = poly[i];
    const auto& b = poly[(i + 1) % n];
    const double L = std::hypot(b[0] - a[0], b[1] - a[1]);
    if (L > best) best = L, longest = i;
  }
  if (!(best > 0)) return;
  const auto& a = poly[longest];
  const auto& b = poly[(longest + 1) % n];
  const std::array<double, 2> e{(b[0] - a[0]) / best, (b[1] - a[1]) / best};
  const std::array<double, 2> nn{-e[1], e[0]};
  double umin = INFINITY, umax = -INFINITY, vmin = INFINITY, vmax = -INFINITY;
  for (const auto& p : poly) {
    const double u = p[0] * e[0] + p[1] * e[1], v = p[0] * nn[0] + p[1] * nn[1];
    umin = std::min(umin, u), umax = std::max(umax, u);
    vmin = std::min(vmin, v), vmax = std::max(vmax, v);
  }
  // The product can overflow to infinity for tiny steps: refused as well. A sliver
  // (no width across) passes the product with any number of points along, so each
  // direction is held to a count of its own too.
  const double nu = (umax - umin) / stepAlong, nv = (vmax - vmin) / stepAcross;
  if (!(nu * nv <= kGridInMaxPoints) || !(nu <= kGridInMaxPoints) || !(nv <= kGridInMaxPoints)) return;
  // Counted steps: an added step would stall where it is below the coordinates' spacing.
  for (int64_t j = 0;; ++j) {
    const double v = vmin + margin + double(j) * stepAcross;
    if (!(v <= vmax - margin)) break;
    for (int64_t i = 0;; ++i) {
      const double u = umin + margin + double(i) * stepAlong;
      if (!(u <= umax - margin)) break;
      const double x = u * e[0] + v * nn[0], z = u * e[1] + v * nn[1];
      if (!w3Inside(poly, x, z) || wta3EdgeDist(poly, x, z) < margin) continue;
      if (!visit(x, z, nn)) return;
    }
  }
}

}  // namespace ov::tile
