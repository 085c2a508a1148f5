// Desert plants of the tile state: palms with a bent trunk and a crown of fronds,
// saguaros with their arms, forked joshua trees and round shrubs.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "world/tile/kit/gen2_prims.h"
#include "world/tile/kit/ground.h"
#include "world/tile/land/landuse/build_context.h"
#include "world/tile/land/landuse/land_kit.h"
#include "world/tile/land/landuse/vec3.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/mesh.h"
namespace ov::tile {
namespace {
constexpr double kPlTau = 2 * std::numbers::pi;
// The plants' variation: i stands for the plant, j for the trait, and the same pair gives the same
// value on each build.
double plH(int64_t i, int64_t j) { return wl2HashI(i, j); }
// Turns a trait number into a hash index; plJ(5) is 86, from 86.5.
int64_t plJ(double x) { return w3TruncI(17.3 * x); }
// A zero vector comes back unchanged, which avoids dividing by zero.
w3V3 plUnit(w3V3 v) {
  const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  return l > 0 ? lx3Mul(v, 1 / l) : v;
}
std::array<float, 3> plF(w3V3 v) { return {float(v[0]), float(v[1]), float(v[2])}; }

// One frond from the crown point T: al is its heading, be its rise, L its length along the
// straight line. The droop grows with the square of the distance and reaches D * L at the tip:
// with L = 4 and D = 0.9 it is 0.9 m halfway and 3.6 m at the end.
void plFrond(wsMesh& m, w3V3 T, double al, double be, double L, double D, double Wd) {
  std::array<w3V3, 5> P;
  for (int k = 0; k < 5; ++k) {
    const double h = double(k) * L / 4;
    P[size_t(k)] = lx3Add(T, {std::cos(al) * std::cos(be) * h, std::sin(be) * h - D * h * h / L,
                              std::sin(al) * std::cos(be) * h});
  }
  // Upper and lower side get vertices of their own, as their normals point opposite ways: 20
  // vertices and 16 triangles a frond.
  for (const double s : {1.0, -1.0}) {
    uint32_t idx[5][2];
    for (int k = 0; k < 5; ++k) {
      const double f = double(k) / 4;
      // Half the blade's width: 0.18 Wd at the foot, the full Wd halfway, 0.25 Wd at the tip.
      const double w = (1 - 0.75 * w3Smooth(0.6, 1, f)) * (0.82 * w3Smooth(0, 0.3, f) + 0.18) * Wd;
      const w3V3 S{-std::sin(al) * w, -0.18 * w, std::cos(al) * w};
      // Direction between the neighbouring points; the clamped indices make it one-sided at both
      // ends.
      const w3V3 tau = plUnit(lx3Sub(P[size_t(std::min(k + 1, 4))], P[size_t(std::max(k - 1, 0))]));
      w3V3 n = plUnit(lx3Cross(tau, {-std::sin(al), 0, std::cos(al)}));
      // Turns the normal up on the first pass and down on the second.
      if ((n[1] < 0) != (s < 0)) n = lx3Mul(n, -1);
      const float v = float(637.0 / 1024 - 122.0 / 1024 * f);
      idx[k][0] = uint32_t(m.addVert(plF(lx3Sub(P[size_t(k)], S)), plF(n), {float(131.0 / 1024), v}));
      idx[k][1] = uint32_t(m.addVert(plF(lx3Add(P[size_t(k)], S)), plF(n), {float(253.0 / 1024), v}));
    }
    for (int k = 0; k < 4; ++k) wl2Face(m, idx[k][0], idx[k][1], idx[k + 1][1], idx[k + 1][0], 0, float(s), 0);
  }
}
}  // namespace

// The seed s is cut to a whole number, so close seeds give the same palm: 1.0 and 1.001 both
// become 31. The foot is sunk 0.2 m into the ground.
void lx3Build::palm(double x, double z, double h, double s) {
  const int64_t i = w3TruncI(31.7 * s);
  const double Hp = std::max(5.0, std::min(18.0, 1.1 * h)), y0 = g.at(x, z) - 0.2;
  const double m = (0.04 + 0.12 * plH(i, 29)) * Hp, lam = kPlTau * plH(i, 50);
  // The offset grows with f squared, so the trunk leaves the ground upright and bends more towards
  // the top, where it is m off its foot.
  const auto centre = [&](double f) { return w3V3{x + f * f * m * std::cos(lam), y0 + f * Hp, z + f * f * m * std::sin(lam)}; };
  // The foot flare is gone above an eighth of the height, so only the lowest ring shows it: the
  // radius is 0.34 there, about 0.22 on the next ring and 0.17 at the top.
  const auto rho = [](double f) { return 0.07 * (1 - f) + 0.17 + 0.1 * std::max(0.0, 1 - 8 * f); };
  wsMesh& pm = plantM();
  // Each of the four pieces has two rings of its own, since the texture starts anew on each. The
  // seventh vertex lies on the first but carries the other end of the texture.
  for (int k = 0; k < 4; ++k) {
    uint32_t ring[2][7];
    for (int r = 0; r < 2; ++r) {
      const double f = double(k + r) / 4;
      const w3V3 c = centre(f);
      for (int j = 0; j < 7; ++j) {
        const double a = kPlTau * double(j) / 6;
        const w3V3 p = lx3Add(c, {rho(f) * std::cos(a), 0, rho(f) * std::sin(a)});
        ring[r][j] = uint32_t(pm.addVert(plF(p), plF(plUnit({std::cos(a), 0.1, std::sin(a)})),
                                         {float(3.0 / 1024 + 122.0 / 1024 * double(j) / 6),
                                          float(r == 0 ? 637.0 / 1024 : 515.0 / 1024)}));
      }
    }
    for (int j = 0; j < 6; ++j) {
      const double mu = (double(j) + 0.5) * kPlTau / 6;
      wl2Face(pm, ring[0][j], ring[0][j + 1], ring[1][j + 1], ring[1][j], float(std::cos(mu)), 0, float(std::sin(mu)));
    }
  }
  // Same point as centre(1), so the fronds grow from the trunk's end.
  const w3V3 T{x + m * std::cos(lam), y0 + Hp, z + m * std::sin(lam)};
  // Crown scale: 1 for an 11 m palm, held between 0.75 and 1.25.
  const double q = std::max(0.75, std::min(1.25, Hp / 11));
  for (int j = 0; j < 9; ++j) {
    // e feeds both rise and length, so the steeper fronds are also the longer ones.
    const double e = plH(w3TruncI(31.7 * (s + j)), 57);
    plFrond(pm, T, 0.45 * plH(i, plJ(j)) + kPlTau * j / 9, 0.35 * e + 0.35, (1.2 * e + 3.2) * q,
            (0.6 * plH(i, plJ(5 + j)) + 0.9) * q, 0.62 * q);
  }
  // Two short, steep fronds, half a turn apart before their jitter, fill the crown's middle.
  for (int j = 0; j < 2; ++j)
    plFrond(pm, T, std::numbers::pi * j + plH(i, plJ(20 + j)), 0.2 * plH(i, plJ(23 + j)) + 1.1, 2.2 * q, 0.4 * q,
            0.4 * q);
  ++counts["palm"];
}

void lx3Build::saguaro(double x, double z, double h, double s) {
  const int64_t i = w3TruncI(31.7 * s);
  const double Hs = std::max(3.0, std::min(10.0, 0.7 * h)), y0 = g.at(x, z) - 0.2, rho = 0.3 + 0.08 * plH(i, 17);
  wsMesh& pm = plantM();
  lx3Ring(pm, 10, 18, false, x, z, y0, y0 + Hs, rho, 0.9 * rho);
  lx3Cap(pm, 10, 2, 18, x, z, y0 + Hs, 0.9 * rho, 0.7 * rho);
  // The fraction is cut off: a hash of 0.5 gives 1.6 and so one arm, one below 0.3125 gives none.
  const int64_t arms = w3TruncI(3.2 * plH(i, 34));
  for (int64_t k = 0; k < arms; ++k) {
    const double phi = kPlTau * plH(i, plJ(3 + double(k)));
    // The elbow, 0.55 m outside the trunk's surface; a box reaches out to it and a ring rises from
    // it.
    const double ex = x + (0.55 + rho) * std::cos(phi), ez = z + (0.55 + rho) * std::sin(phi);
    const double B = y0 + (0.25 * plH(i, plJ(7 + double(k))) + 0.35) * Hs, v = 0.6 * rho;
    lx3Box(pm, 18, 7, std::atan2(std::sin(phi), std::cos(phi)), 0.55, v, v, {(x + ex) / 2, B, (z + ez) / 2});
    const double Dk = B + (0.2 * plH(i, plJ(9 + double(k))) + 0.25) * Hs;
    // Starts v below the box's axis, so the upright also covers the elbow's lower corner.
    lx3Ring(pm, 8, 18, false, ex, ez, B - v, Dk, 0.7 * rho, 0.62 * rho);
    lx3Cap(pm, 8, 2, 18, ex, ez, Dk, 0.62 * rho, 0.5 * rho);
  }
  ++counts["cactus"];
}

// A trunk up to the fork at 45 % of the height, then at least three branches spread evenly round
// it, each ending in a box of leaves.
void lx3Build::joshua(double x, double z, double h, double s) {
  const int64_t i = w3TruncI(31.7 * s);
  const double Hj = std::max(3.0, std::min(9.0, 0.6 * h)), y0 = g.at(x, z) - 0.2, yf = y0 + 0.45 * Hj;
  wsMesh& pm = plantM();
  lx3Ring(pm, 7, 19, false, x, z, y0, yf, 0.24, 0.2);
  const int64_t n = 3 + w3TruncI(3 * plH(i, 69));
  for (int64_t k = 0; k < n; ++k) {
    const double al = plH(i, plJ(double(k))) + kPlTau * double(k) / double(n);
    const double L = (0.25 * plH(i, plJ(11 + double(k))) + 0.3) * Hj;
    // Each branch climbs slightly more than it reaches out: 0.75 L against 0.7 L.
    const w3V3 E{x + 0.7 * L * std::cos(al), yf + 0.75 * L, z + 0.7 * L * std::sin(al)};
    lx3Beam(pm, 19, 0.22, 0.22, {x, yf, z}, E, {-std::sin(al), 0, std::cos(al)});
    lx3Box(pm, 20, 7, al, 0.42, 0.42, 0.42, lx3Add(E, {0, 0.35, 0}));
  }
  ++counts["joshua"];
}

// Takes no height: the hash alone sets the scale f, which sizes the widening side and the cap
// together.
void lx3Build::shrub(double x, double z, double s) {
  const int64_t i = w3TruncI(31.7 * s);
  const double y0 = g.at(x, z) - 0.1, f = 0.6 + 0.6 * plH(i, 86);
  wsMesh& pm = plantM();
  lx3Ring(pm, 8, 21, false, x, z, y0, y0 + 0.5 * f, 0.8 * f, f);
  lx3Cap(pm, 8, 2, 21, x, z, y0 + 0.5 * f, f, 0.6 * f);
  ++counts["shrub"];
}

}  // namespace ov::tile
