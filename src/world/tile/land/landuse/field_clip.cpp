#include "world/tile/land/landuse/field_clip.h"

#include <cmath>
#include <cstddef>

#include "world/tile/kit/geometry_kit.h"
#include "world/tile/kit/clip_rect.h"
namespace ov::tile {

lx3Outline lx3Open(const lx3Outline& outline) {
  if (outline.size() > 1 && outline.front() == outline.back()) return {outline.begin(), outline.end() - 1};
  return outline;
}

lx3Outline lx3ClipRect(const lx3Outline& outline, double x0, double z0, double x1, double z1) {
  return w3ClipRect(lx3Open(outline), x0, z0, x1, z1);
}

std::vector<std::array<uint32_t, 3>> lx3EarClip(const lx3Outline& p) {
  std::vector<std::array<uint32_t, 3>> tris;
  const size_t n = p.size();
  if (n < 3 || n > kMaxEarClipPoints) return tris;
  double shoelace = 0;
  for (size_t i = 0; i < n; ++i) {
    const lx3XZ &a = p[i], &b = p[(i + 1) % n];
    shoelace += a[0] * b[1] - a[1] * b[0];
  }
  const bool ccw = shoelace > 0;
  // (b − a) × (q − a): positive when q lies left of the edge a→b. A corner inside
  // an ear is left of all three edges of a counter-clockwise ear and right of all
  // three of a clockwise one; the reversed product would never see it.
  auto edgeSide = [&](const lx3XZ& q, const lx3XZ& a, const lx3XZ& b) {
    return (b[0] - a[0]) * (q[1] - a[1]) - (b[1] - a[1]) * (q[0] - a[0]);
  };
  std::vector<uint32_t> w(n);
  for (size_t i = 0; i < n; ++i) w[i] = uint32_t(i);
  const size_t maxPasses = n * n;
  for (size_t pass = 0; w.size() > 3 && pass < maxPasses; ++pass) {
    const size_t m = w.size();
    bool cut = false;
    for (size_t j = 0; j < m && !cut; ++j) {
      const uint32_t ip = w[(j + m - 1) % m], ic = w[j], in = w[(j + 1) % m];
      const lx3XZ &a = p[ip], &b = p[ic], &c = p[in];
      const double turn = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
      if ((turn > 1e-12) != ccw || std::fabs(turn) < 1e-12) continue;
      bool blocked = false;
      for (uint32_t k : w) {
        if (k == ip || k == ic || k == in) continue;
        const double e0 = edgeSide(p[k], a, b), e1 = edgeSide(p[k], b, c), e2 = edgeSide(p[k], c, a);
        // A corner on an edge does not block the ear.
        if (ccw ? (e0 > 0 && e1 > 0 && e2 > 0) : (e0 < 0 && e1 < 0 && e2 < 0)) {
          blocked = true;
          break;
        }
      }
      if (blocked) continue;
      tris.push_back({ip, ic, in});
      w.erase(w.begin() + std::ptrdiff_t(j));
      cut = true;
    }
    if (!cut) break;
  }
  if (w.size() == 3) tris.push_back({w[0], w[1], w[2]});
  return tris;
}

}  // namespace ov::tile
