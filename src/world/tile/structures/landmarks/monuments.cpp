// The stone landmarks: obelisks, statues with their bronze figure, and monuments
// (a column, or a stele when low).
#include <algorithm>
#include <cmath>
#include "world/tile/structures/landmarks/site.h"
#include "world/tile/kit/primitive_kit.h"
namespace ov::tile {
namespace {

// Builds three stone landmarks from boxes, beams, prisms and triangles appended to the site's mesh
// m. Each builder fixes one ground height first and stacks its pieces from it. Statue and monument
// take a unit facing direction and a sign slot, where a negative slot leaves the lettering off;
// the obelisk has neither. The statue hands the part above its pedestal to figure.
w3V3 mnNorm(w3V3 v) {
  const double L = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  return L > 0 ? w3V3{v[0] / L, v[1] / L, v[2] / L} : v;
}
}  // namespace

// The base is the lowest of five ground points, and the lower plinth reaches 0.5 m below it, so
// that a slope is less likely to show a gap.
void l3Site::obelisk(double h, double x, double z) {
  const double o = 0.05 * h, p = std::max(0.4, 0.012 * h), q = 0.1 * h;
  const double g0 = std::min({ground(x, z), ground(x + q, z), ground(x - q, z), ground(x, z + q), ground(x, z - q)});
  l3Box(m, {x, (g0 - 0.5 + g0 + p) / 2, z}, 0, 2.4 * o, (p + 0.5) / 2, 2.4 * o, 6, 2, kL3Sides | kL3Top);
  l3Box(m, {x, g0 + 1.5 * p, z}, 0, 1.7 * o, p / 2, 1.7 * o, 6, 2, kL3Sides | kL3Top);
  // For h 20 on ground 0, p is 0.4: the shaft runs from 0.8 to 18.8 while its half width shrinks
  // from 1 to 0.66, and the tip ends at 20.8. The shrinkage over the shaft's height is the upward
  // part of the side's normal.
  const double B = g0 + 2 * p, t = 0.66 * o, top = B + 0.9 * h, lean = (o - t) / (0.9 * h);
  // The four sides by their outward direction, each with its first and second corner
  // seen from outside.
  const double sides[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
  const w3V3 apex{x, B + h, z};
  for (const auto& s : sides) {
    const double ux = s[0], uz = s[1], ax = -uz, az = ux;  // along the side, left to right from outside
    auto at = [&](double half, double y, double k) { return w3V3{x + ux * half + ax * half * k, y, z + uz * half + az * half * k}; };
    l3Trap(m, 6, 2, {at(o, B, -1), at(o, B, 1), at(t, top, -1), at(t, top, 1)}, mnNorm({ux, lean, uz}));
    const w3V3 n = mnNorm({ux, 0.5, uz});
    const w3V3 c0 = at(t, top, -1), c1 = at(t, top, 1);
    const auto fn = std::array<float, 3>{float(n[0]), float(n[1]), float(n[2])};
    const uint32_t i0 = uint32_t(m.addVert({float(c0[0]), float(c0[1]), float(c0[2])}, fn, {259.0f / 512, 253.0f / 512}));
    const uint32_t i1 = uint32_t(m.addVert({float(c1[0]), float(c1[1]), float(c1[2])}, fn, {381.0f / 512, 253.0f / 512}));
    const uint32_t i2 = uint32_t(m.addVert({float(apex[0]), float(apex[1]), float(apex[2])}, fn, {320.0f / 512, 131.0f / 512}));
    // Counter-clockwise seen from outside: first corner, second corner, apex.
    const double e1[3] = {c1[0] - c0[0], c1[1] - c0[1], c1[2] - c0[2]}, e2[3] = {apex[0] - c0[0], apex[1] - c0[1], apex[2] - c0[2]};
    // The x and z parts of the cross product are enough, as the outward direction it is compared
    // with is horizontal.
    const double cx = e1[1] * e2[2] - e1[2] * e2[1], cz = e1[0] * e2[1] - e1[1] * e2[0];
    if (cx * ux + cz * uz >= 0) m.Idx.insert(m.Idx.end(), {i0, i1, i2});
    else m.Idx.insert(m.Idx.end(), {i0, i2, i1});
  }
}

void l3Site::statue(int slot, double dx, double dz, double x, double z) {
  const double f = ground(x, z), yaw = std::atan2(dz, dx);
  l3Box(m, {x, f + 0.15, z}, yaw, 1.4, 0.25, 1.4, 5, 2, kL3Sides | kL3Top);
  l3Box(m, {x, f + 1.3, z}, yaw, 1.0, 0.9, 1.0, 5, 2, kL3Sides);
  l3Box(m, {x, f + 2.3, z}, yaw, 1.15, 0.1, 1.15, 5, 2, kL3Sides | kL3Top);
  // The pedestal's half width is 1.0, so the plaque stands 1 cm in front of it; in the same plane
  // the two would flicker.
  if (slot >= 0) l3Plaque(m, {x + 1.01 * dx, f + 1.35, z + 1.01 * dz}, dx, dz, 1.7, 0.43, slot);
  figure(dx, dz, 2.5, x, f + 2.4, z);
}

void l3Site::figure(double dx, double dz, double h, double x, double y, double z) {
  // The figure is laid out for a height of 1.8 and scaled by E. P takes sideways, forward and up;
  // at h 2.5 the head ends 1.78 × 2.5 / 1.8 = 2.47 m above y.
  const double E = h / 1.8, sx = -dz, sz = dx;
  auto P = [&](double a, double b, double c) { return w3V3{x + E * (a * sx + b * dx), y + E * c, z + E * (a * sz + b * dz)}; };
  const w3V3 s{sx, 0, sz}, d{dx, 0, dz};
  l3Beam(m, P(-0.12, -0.02, 0), P(-0.10, 0, 0.92), s, 0.15 * E, 0.17 * E, 7, 2);
  l3Beam(m, P(0.12, 0.12, 0), P(0.10, 0.02, 0.92), s, 0.15 * E, 0.17 * E, 7, 2);
  l3BoxAxes(m, P(0, 0, 0.98), s, d, 0.22 * E, 0.36 * E, 0.15 * E, 7, 2, kL3All);
  l3BoxAxes(m, P(0, 0, 1.4), s, d, 0.24 * E, 0.1 * E, 0.13 * E, 7, 2, kL3All);
  l3Beam(m, P(-0.28, 0, 1.45), P(-0.30, 0.05, 0.85), d, 0.1 * E, 0.1 * E, 7, 2);
  l3Beam(m, P(0.28, 0, 1.45), P(0.36, 0.42, 1.62), d, 0.1 * E, 0.1 * E, 7, 2);
  l3Prism(m, x, z, y + 1.5 * E, y + 1.56 * E, 0.06 * E, 0.06 * E, 6, 7, 2, false);
  l3Prism(m, x, z, y + 1.56 * E, y + 1.78 * E, 0.11 * E, 0.09 * E, 8, 7, 2, true);
}

void l3Site::monument(int slot, double dx, double dz, double H, double x, double z) {
  const double g = ground(x, z), yaw = std::atan2(dz, dx);
  l3Box(m, {x, g + 0.1, z}, yaw, 2.2, 0.3, 2.2, 5, 2, kL3Sides | kL3Top);
  l3Box(m, {x, g + 0.5, z}, yaw, 1.7, 0.1, 1.7, 5, 2, kL3Sides | kL3Top);
  // Exactly 5 m, a height of 0 and negative heights give the stele, 2.96 m high whatever H is; 5.1
  // gives a column whose cap ends 5.1 m up.
  if (H > 5) {
    H = std::min(H, kL3MaxColumn);
    l3Prism(m, x, z, g + 0.6, g + H - 0.6, 0.7, 0.6, 12, 5, 2, false);
    l3Box(m, {x, g + H - 0.3, z}, yaw, 0.9, 0.3, 0.9, 5, 2, kL3All);
    if (slot >= 0) sign(slot, dx, dz, x + 4 * dx, z + 4 * dz);
    return;
  }
  l3Box(m, {x, g + 1.7, z}, yaw, 0.45, 1.1, 1.3, 5, 2, kL3Sides);
  l3Box(m, {x, g + 2.88, z}, yaw, 0.55, 0.08, 1.4, 5, 2, kL3All);
  if (slot >= 0) l3Plaque(m, {x + 0.46 * dx, g + 1.9, z + 0.46 * dz}, dx, dz, 2.1, 0.53, slot);
}
}  // namespace ov::tile
