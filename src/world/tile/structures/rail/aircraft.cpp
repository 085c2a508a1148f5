// The two aircraft of the shared model file: an airliner with engines under the wings
// and a regional jet with a T-tail and rear engines, from one parametric builder.
#include <algorithm>
#include <cmath>

#include "world/tile/structures/rail/vehicle_kit.h"
namespace ov::tile {
namespace ra3_aircraft_impl {
w3V3 plus(w3V3 a, w3V3 b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
// Swapping the corners in pairs flips the picture left to right. Windows and doors list their
// corners in the same z order on both sides of the hull, so one side needs the flip to look like
// the other from outside.
std::array<w3UV, 4> rect(int cell, bool mirrored = false) {
  auto r = rvUVRect(cell);
  if (mirrored) return {r[1], r[0], r[3], r[2]};
  return r;
}
int bodyRule(int, int j) { return j == 0 || j == 8 ? 1 : 0; }
int engineRule(int, int) { return 14; }
int fanRule(int, int) { return 23; }
}  // namespace ra3_aircraft_impl
using namespace ra3_aircraft_impl;

// Builds the whole aircraft around x = 0, with the nose at z = 0.5 L, the tail at -0.5 L and the
// ground at y = 0. R is the hull radius, S the wing span and k the engine radius. The flag rear
// moves the engines from the wings to the tail and lifts the tailplane to the top of the fin; the
// other parts are shared by both types.
void rvPlaneDetail(wsMesh& m, bool rear, double L, double R, double S, double k) {
  // H is the hull axis, placed so that the belly clears the ground by 1.25. With R = 2 and L = 40,
  // H is 3.25, the wing root Wr 2.15, the fin foot Tp 4.35 and the fin top Ty 13.15.
  const double H = 1.25 + R, Wr = H - 0.55 * R, Tp = H + 0.55 * R, Ty = Tp + 0.2 * L + 0.4 * R;
  // 1. Fuselage.
  std::vector<rvRing> body;
  // Rings run from tail to nose. The tail rings shrink to 0.18 R while their centres rise by 0.55
  // R, which sweeps the belly up and keeps the back nearly level.
  for (int i = 0; i <= 5; ++i) {
    const double v = i / 5.0;
    body.push_back({-0.5 * L + 0.24 * L * v, R * (0.18 + 0.82 * std::pow(v, 0.7)), H + 0.55 * R * (1 - v)});
  }
  // The first nose ring repeats the radius R and centre H of the last tail ring, so the stretch
  // between them, from -0.26 L to 0.36 L, is a straight cylinder. The tip keeps about 0.12 R
  // instead of closing to a point.
  for (int j = 0; j <= 6; ++j) {
    const double v = j / 6.0;
    body.push_back({0.36 * L + 0.14 * L * v, R * std::sqrt(std::max(0.002, 1 - 0.985 * v * v)), H - 0.1 * R * v});
  }
  rvLatheZ(m, body, 16, bodyRule, true, 0);
  // 2. Cabin windows and doors.
  for (double s : {-1.0, 1.0}) {
    // The long factor is sqrt(1 - 0.22 * 0.22), the half width of a unit circle at height 0.22, so
    // the panes sit 0.012 outside the round hull at the height of their centres.
    const double xw = s * (0.9754998718605759 * R + 0.012), yw = H + 0.22 * R;
    for (double zc = -0.26 * L + 1.2; zc < 0.36 * L - 0.8; zc += 0.55)
      w3Quad(m, {w3V3{xw, yw - 0.16, zc - 0.13}, w3V3{xw, yw - 0.16, zc + 0.13}, w3V3{xw, yw + 0.16, zc + 0.13}, w3V3{xw, yw + 0.16, zc - 0.13}},
             rect(2, s < 0), {s, 0, 0});
    // Doors lie 0.002 further out than the windows, so the front door covers any pane that falls
    // behind it without the two fighting for depth.
    const double xd = xw + 0.002 * s;
    for (double zd : {0.36 * L - 0.9, -0.26 * L + 0.6})
      w3Quad(m, {w3V3{xd, Wr, zd - 0.45}, w3V3{xd, Wr, zd + 0.45}, w3V3{xd, Tp, zd + 0.45}, w3V3{xd, Tp, zd - 0.45}}, rect(30, s < 0),
             {s, 0, 0});
  }
  // 3. Cockpit glass.
  for (double s : {-1.0, 1.0}) {
    const double a = 0.85 * R * s, zc = 0.423 * L;
    w3Quad(m, {w3V3{0.2 * a, H + 0.32 * R, zc + 0.35}, w3V3{0.92 * a, H + 0.18 * R, zc - 0.05}, w3V3{0.8832 * a, H + 0.5 * R, zc - 0.25},
               w3V3{0.2 * a, H + 0.6 * R, zc + 0.12}},
           rect(20), {0.4 * s, 0.5, 0.75});
  }
  // 4. Wings, their flaps, winglets, navigation lights and the engines under them.
  for (double s : {1.0, -1.0}) {
    // A and B are the front and back of the wing root, C and D those of the tip, which is swept
    // back and 1.1 higher. The root at 0.75 R lies inside the hull, about 0.835 R wide at this
    // height, so no gap shows. The points ending in 2 form the upper skin, thinning from 0.32 to
    // 0.096.
    const w3V3 A{0.75 * R * s, Wr, 0.12 * L}, B{0.75 * R * s, Wr, -0.1 * L}, C{S * s / 2, Wr + 1.1, -0.15 * L},
        D{S * s / 2, Wr + 1.1, -0.21 * L};
    const w3V3 A2 = plus(A, {0, 0.32, 0}), B2 = plus(B, {0, 0.192, 0}), C2 = plus(C, {0, 0.128, 0}), D2 = plus(D, {0, 0.096, 0});
    w3Quad(m, {A2, C2, D2, B2}, rect(0), {0, 1, 0});
    w3Quad(m, {B, D, C, A}, rect(24), {0, -1, 0});
    w3Quad(m, {A, C, C2, A2}, rect(3), {0, 0.2, 1});
    w3Quad(m, {B2, D2, D, B}, rect(24), {0, 0, -1});
    for (auto [f0, f1] : {std::pair{0.05, 0.42}, std::pair{0.46, 0.72}}) {
      // Flap ends are fractions of the trailing edge from root B to tip D; the space between 0.42
      // and 0.46 separates the two flaps.
      auto at = [&](double f) { return w3V3{B[0] + (D[0] - B[0]) * f, B[1] + (D[1] - B[1]) * f, B[2] + (D[2] - B[2]) * f}; };
      const w3V3 P = at(f0), Q = at(f1);
      w3Quad(m, {plus(P, {0, 0.05, 0.6}), plus(Q, {0, 0.05, 0.5}), plus(Q, {0, -0.12, -1}), plus(P, {0, -0.12, -1})}, rect(24),
             {0, 1, -0.1});
    }
    const w3V3 E = plus(D, {0, 1.6, -0.6}), F = plus(C, {0, 1.7, -0.9});
    // The winglet is a sheet without thickness, so it is emitted twice with opposite corner order
    // and normals, as is the fin below.
    w3Quad(m, {C2, D2, E, F}, rect(1), {s, 0, 0});
    w3Quad(m, {D2, C2, F, E}, rect(1), {-s, 0, 0});
    rvBox(m, s > 0 ? 11 : 12, S * s / 2 - 0.15, S * s / 2 + 0.15, Wr + 1.15, Wr + 1.4, -0.15 * L - 0.3, -0.15 * L);
    if (!rear) {
      // The nacelle's inner side stays 0.14 S clear of the hull and its top 0.05 below the wing
      // root. Rings run from the back to the intake lip at ze; two nearly coincident rings then
      // close the intake with a disc, and a short cone fills the exhaust.
      const double xe = s * (R + k + 0.14 * S), ze = 1.6 * k + 0.02 * L, ye = Wr - k - 0.05;
      rvLatheZ(m, {{ze - 3.1 * k, 0.55 * k, ye}, {ze - 2.6 * k, 0.82 * k, ye}, {ze - 0.4 * k, k, ye}, {ze, 0.96 * k, ye}}, 12,
               engineRule, true, xe);
      rvLatheZ(m, {{ze - 0.05, 0.92 * k, ye}, {ze - 0.04, 0.05 * k, ye}}, 12, fanRule, true, xe);
      rvLatheZ(m, {{ze - 3.6 * k, 0.05 * k, ye}, {ze - 3.1 * k, 0.5 * k, ye}}, 8, fanRule, true, xe);
      rvBox(m, 0, xe - 0.12, xe + 0.12, ye + 0.8 * k, Wr + 0.05, ze - 2.4 * k, ze - 0.6 * k);
    }
  }
  // 5. Fin.
  w3Quad(m, {w3V3{0, Tp, -0.32 * L}, w3V3{0, Tp, -0.48 * L}, w3V3{0, Ty, -0.51 * L}, w3V3{0, Ty, -0.42 * L}}, rect(0), {1, 0, 0});
  w3Quad(m, {w3V3{0, Ty, -0.42 * L}, w3V3{0, Ty, -0.51 * L}, w3V3{0, Tp, -0.48 * L}, w3V3{0, Tp, -0.32 * L}}, rect(0), {-1, 0, 0});
  rvBox(m, 1, -0.04, 0.04, Tp + 0.2, Ty - 0.2, -0.48 * L - 0.02, -0.48 * L + 0.06);
  // 6. Tailplane and the rear engines.
  const double ys = rear ? Ty - 0.2 : H + 0.3 * R, zl = rear ? -0.44 * L : -0.39 * L, zt = rear ? -0.52 * L : -0.49 * L;
  for (double s : {1.0, -1.0}) {
    const double tip = 0.17 * S * s;
    const std::array<w3V3, 4> up{w3V3{0, ys, zl}, w3V3{tip, ys + 0.4, zt - 0.02 * L}, w3V3{tip, ys + 0.4, zt - 0.06 * L}, w3V3{0, ys, zt}};
    w3Quad(m, up, rect(0), {0, 1, 0});
    w3Quad(m, {up[3], up[2], up[1], up[0]}, rect(24), {0, -1, 0});
    if (rear) {
      // Rear nacelles leave a gap of 0.15 to the hull, bridged by the strut below.
      const double xe = s * (k + R + 0.15), ze = -0.26 * L + 0.6, ye = H + 0.45 * R;
      rvLatheZ(m, {{ze - 3.2 * k, 0.6 * k, ye}, {ze - 2.6 * k, 0.85 * k, ye}, {ze - 0.3 * k, k, ye}, {ze, 0.95 * k, ye}}, 12,
               engineRule, true, xe);
      rvLatheZ(m, {{ze - 0.05, 0.9 * k, ye}, {ze - 0.04, 0.05 * k, ye}}, 12, fanRule, true, xe);
      // On the negative side xe is the smaller x, so min and max keep the box's low bound first.
      // The strut starts at 0.8 R, inside the hull, to hide its end.
      rvBox(m, 0, std::min(0.8 * R * s, xe) - 0.1, std::max(0.8 * R * s, xe) + 0.1, ye - 0.08, ye + 0.08, ze - 2.6 * k, ze - 0.8 * k);
    }
  }
  // 7. Lights.
  rvBox(m, 13, -0.15, 0.15, H + 0.5 * R, H + 0.7 * R, -0.5 * L - 0.05, -0.5 * L + 0.15);
  rvBox(m, 11, -0.2, 0.2, H + R, H + R + 0.22, 0.05 * L - 0.2, 0.05 * L + 0.2);
  rvBox(m, 10, -0.4, 0.4, Wr - 0.05, Wr + 0.05, 0.12 * L - 0.15, 0.12 * L);
  // 8. Nose gear.
  const double zn = 0.36 * L - 0.8;
  rvBox(m, 26, -0.09, 0.09, 0.5, 1.4, zn - 0.09, zn + 0.09);
  // Axle height and wheel radius are the same number here and at the main gear, so both gears rest
  // on y = 0.
  for (double x : {-0.22, 0.22}) rvWheelMesh(m, x, 0.42, zn, 0.42, 0.24);
  rvBox(m, 0, -0.45, -0.4, 0.75, 1.35, zn - 0.8, zn + 0.6);
  rvBox(m, 0, 0.4, 0.45, 0.75, 1.35, zn - 0.8, zn + 0.6);
  // 9. Main gear.
  for (double s : {-1.0, 1.0}) {
    const double xg = 0.75 * R * s, zg = -0.05 * L;
    rvBox(m, 26, xg - 0.12, xg + 0.12, 0.6, Wr, zg - 0.12, zg + 0.12);
    for (double dz : {-0.6, 0.6})
      for (double dx : {-0.32, 0.32}) rvWheelMesh(m, xg + dx, 0.6, zg + dz, 0.6, 0.36);
    rvBox(m, 26, xg - 0.45, xg + 0.45, 0.52, 0.62, zg - 0.75, zg + 0.75);
    rvBox(m, 0, xg + 0.5 * s - 0.03, xg + 0.5 * s + 0.03, 0.9, Wr, zg - 0.9, zg + 0.9);
  }
}
}  // namespace ov::tile
