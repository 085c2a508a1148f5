/*
 * Supplies roof geometry with a frame aligned to the outline's longest edge, texture corners for
 * one sheet cell, and triangles whose normals never point down.
 */
#include "world/tile/buildings/city/roof_frame.h"

#include <cmath>
namespace ov::tile {
// The origin is the mean of the corners, not the centre of area. Of equally long edges the first
// wins, and zero-length ones are skipped. An empty outline returns the default frame and leaves
// longest unwritten.
w3F ctRoofFrame(const std::vector<w3V2>& poly, double* longest) {
  w3F f;
  if (poly.empty()) return f;
  double cx = 0, cz = 0;
  for (const auto& p : poly) cx += p[0], cz += p[1];
  cx /= double(poly.size()), cz /= double(poly.size());
  double best = -1;
  for (size_t i = 0; i < poly.size() && poly.size() >= 2; ++i) {
    const auto& a = poly[i];
    const auto& b = poly[(i + 1) % poly.size()];
    const double L = std::hypot(b[0] - a[0], b[1] - a[1]);
    if (L > best && L > 0) {
      best = L;
      f.dx = (b[0] - a[0]) / L, f.dz = (b[1] - a[1]) / L;
      f.nx = f.dz, f.nz = -f.dx;
    }
  }
  f.ox = cx, f.oz = cz;
  if (longest) *longest = std::max(0.0, best);
  return f;
}

// One pixel is trimmed on each side of a 64-pixel cell: x = 128 spans 129 to 191.
std::array<w3UV, 4> ctCellUV(int64_t x) {
  const float l = float(x + 1) / 1024, r = float(x + 63) / 1024, b = 1023.f / 2048, t = 961.f / 2048;
  return {w3UV{l, b}, w3UV{r, b}, w3UV{r, t}, w3UV{l, t}};
}

void ctTriUp(wsMesh& m, w3V3 a, w3V3 b, w3V3 c, w3UV ua, w3UV ub, w3UV uc) {
  const double e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
  const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (!(l > 1e-12)) return;
  // The cross product of the corners as given; turned up, the winding swaps with it.
  const bool flip = n[1] < 0;
  for (double& v : n) v = (flip ? -v : v) / l;
  const std::array<float, 3> nf{f32(n[0]), f32(n[1]), f32(n[2])};
  const auto ia = uint32_t(m.addVert({f32(a[0]), f32(a[1]), f32(a[2])}, nf, ua));
  const auto ib = uint32_t(m.addVert({f32(b[0]), f32(b[1]), f32(b[2])}, nf, ub));
  const auto ic = uint32_t(m.addVert({f32(c[0]), f32(c[1]), f32(c[2])}, nf, uc));
  m.Idx.push_back(ia);
  // Swapping the last two indices keeps the winding in step with the negated normal, while each
  // corner keeps its own texture point.
  m.Idx.push_back(flip ? ic : ib);
  m.Idx.push_back(flip ? ib : ic);
}
}  // namespace ov::tile
