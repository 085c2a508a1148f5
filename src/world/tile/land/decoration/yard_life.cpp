// Yard objects of a house lot: a patio with a grill, a shed spawn spot, a trampoline or
// swing set, an outdoor unit beside a game-model house, and cars on the driveways.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "world/tile/land/decoration/deco.h"
#include "world/tile/land/decoration/sheet.h"
#include "world/tile/kit/base_props.h"
namespace ov::tile {

namespace {
constexpr double kYardPi = 3.14159265358979323846;
// Both caps run over the counters in st, so they limit the whole state and not a single lot. Once
// a cap is met, the remaining lots go without that object.
constexpr int64_t kShedsMax = 80, kDriveCarsMax = 120;
// A missing counter map or an unknown name reads as 0, and find keeps the lookup from adding an
// entry. The name has to match the string given to st.count, or the cap would not take effect.
int64_t yardLifeCount(const w3St& st, const char* name) {
  if (!st.n) return 0;
  auto it = st.n->find(name);
  return it == st.n->end() ? 0 : it->second;
}
}  // namespace

uint32_t wd3::hardVert(const w3V3& p, const w3V3& n, double a, double b) {
  return vert(p[0], p[1], p[2], n[0], n[1], n[2], wd3HardUV(a, b));
}

// The four corners get vertices of their own with one shared normal, so neighbouring faces keep a
// hard edge. Nothing here scales n to unit length: hardBox and rod pass their half-size offset
// vectors as normals.
void wd3::hardQuad(const std::array<w3V3, 4>& c, const w3V3& n, const std::array<std::array<double, 2>, 4>& ab) {
  uint32_t v[4];
  for (size_t k = 0; k < 4; k++) v[k] = hardVert(c[k], n, ab[k][0], ab[k][1]);
  quad(v[0], v[1], v[2], v[3], n[0], n[1], n[2]);
}

// Each corner takes its own ground height plus 0.08, so the slab tilts with the terrain instead of
// lying level. s runs along the house front and t outward from it.
void wd3::slab(const w3F& f, double s0, double s1, double t0, double t1) {
  auto p = [&](double s, double t) {
    const auto v = f.at(s, 0, t);
    return w3V3{v[0], gy(v[0], v[2]) + 0.08, v[2]};
  };
  const double u1 = 0.1 + 0.7 * (s1 - s0);
  hardQuad({p(s0, t0), p(s1, t0), p(s1, t1), p(s0, t1)}, {0, 1, 0}, {{{0.1, 0.05}, {u1, 0.05}, {u1, 0.45}, {0.1, 0.45}}});
  const w3V3 c = p((s0 + s1) / 2, (t0 + t1) / 2);
  // Three edges get a skirt. The one at t1 gets none, and yardLife puts that edge 0.02 behind the
  // rear of the house. A skirt is 0.12 high from a top at 0.08, so at the corners it reaches 0.04
  // into the ground.
  for (const auto& e : {std::array<double, 4>{s0, t0, s1, t0}, {s1, t0, s1, t1}, {s0, t0, s0, t1}}) {
    const w3V3 A = p(e[0], e[1]), B = p(e[2], e[3]);
    const double L = std::hypot(B[0] - A[0], B[2] - A[2]);
    // Edge middle minus slab centre points outward whichever way the edge's two ends are listed.
    const w3V3 n{(A[0] + B[0]) / 2 - c[0], 0, (A[2] + B[2]) / 2 - c[2]};
    hardQuad({w3V3{A[0], A[1] - 0.12, A[2]}, w3V3{B[0], B[1] - 0.12, B[2]}, B, A}, n,
             {{{0.1, 0.02}, {0.1 + 0.5 * L, 0.02}, {0.1 + 0.5 * L, 0.12}, {0.1, 0.12}}});
  }
  auto g = [&](double s, double t) {
    const auto v = f.at(s, 0, t);
    return wl2P{v[0], v[2]};
  };
  bed({g(s0, t0), g(s1, t0), g(s1, t1), g(s0, t1)});
}

// a, b and c are half sizes along (fx, fz), upward and sideways, and y is the height of the
// centre. The sizes hold for a unit (fx, fz). Five faces are built and the underside is left out,
// so a raised box shows a hole from below.
void wd3::hardBox(double a, double b, double c, double bu, double bv, double x, double y, double z, double fx,
                  double fz) {
  const w3V3 A{a * fx, 0, a * fz}, C{-c * fz, 0, c * fx};
  auto P = [&](double sa, double sc, double sy) {
    return w3V3{x + sa * A[0] + sc * C[0], y + sy * b, z + sa * A[2] + sc * C[2]};
  };
  const std::array<std::array<double, 2>, 4> ab = {{{bu, 0.05}, {bu + 0.3, 0.05}, {bu + 0.3, bv}, {bu, bv}}};
  hardQuad({P(-1, 1, -1), P(1, 1, -1), P(1, 1, 1), P(-1, 1, 1)}, C, ab);
  hardQuad({P(1, -1, -1), P(-1, -1, -1), P(-1, -1, 1), P(1, -1, 1)}, {-C[0], 0, -C[2]}, ab);
  hardQuad({P(1, 1, -1), P(1, -1, -1), P(1, -1, 1), P(1, 1, 1)}, A, ab);
  hardQuad({P(-1, -1, -1), P(-1, 1, -1), P(-1, 1, 1), P(-1, -1, 1)}, {-A[0], 0, -A[2]}, ab);
  hardQuad({P(-1, -1, 1), P(1, -1, 1), P(1, 1, 1), P(-1, 1, 1)}, {0, 1, 0}, ab);
}

void wd3::steel(double a, double b, double c, double x, double y, double z, double fx, double fz) {
  hardBox(a, b, c, 5.7, 0.25, x, y, z, fx, fz);
}

void wd3::rod(double w, double x0, double y0, double z0, double x1, double y1, double z1) {
  const double ax = x1 - x0, ay = y1 - y0, az = z1 - z0, L = std::sqrt(ax * ax + ay * ay + az * az);
  // Written as a negated test so that a NaN length returns here too, before the divisions by L.
  if (!(L >= 1e-6)) return;
  const w3V3 u{ax / L, ay / L, az / L};
  w3V3 s1{u[1] * 0 - u[2] * 1, u[2] * 0 - u[0] * 0, u[0] * 1 - u[1] * 0};  // axis × up
  // A vertical rod is parallel to up, which makes the cross product zero. Without this fixed side
  // vector the scaling below would divide by zero.
  if (std::hypot(s1[0], s1[1], s1[2]) < 0.001) s1 = {1, 0, 0};
  w3V3 s2{u[1] * s1[2] - u[2] * s1[1], u[2] * s1[0] - u[0] * s1[2], u[0] * s1[1] - u[1] * s1[0]};
  // Both side vectors become w / 2 long. A face centre lies one of them out and its corners one
  // more to either side, so the section is a square of width w.
  for (auto* v : {&s1, &s2}) {
    const double l = std::hypot((*v)[0], (*v)[1], (*v)[2]);
    for (auto& c : *v) c = c / l * w / 2;
  }
  // The order goes round the axis, so the entry after a face's normal is the direction across that
  // face. The two ends of the rod stay open.
  const w3V3 sides[4] = {s1, s2, {-s1[0], -s1[1], -s1[2]}, {-s2[0], -s2[1], -s2[2]}};
  for (int k = 0; k < 4; k++) {
    const w3V3& n = sides[k];
    const w3V3& t = sides[(k + 1) % 4];
    auto at = [&](double x, double y, double z, double e) {
      return w3V3{x + n[0] + e * t[0], y + n[1] + e * t[1], z + n[2] + e * t[2]};
    };
    hardQuad({at(x0, y0, z0, -1), at(x1, y1, z1, -1), at(x1, y1, z1, 1), at(x0, y0, z0, 1)}, n,
             {{{5.8, 0.1}, {5.82, 0.1}, {5.82, 0.4}, {5.8, 0.4}}});
  }
}

// y is the surface the grill stands on. The legs lean inward from radius 0.3 to 0.24 and end at y
// + 0.62, which is the bottom of the body: its centre is at 0.78 and its half height 0.16.
void wd3::grill(double y, double x, double z, double fx, double fz) {
  for (int i = 0; i < 4; i++) {
    const double th = i * 2 * kYardPi / 4 + 0.785;
    rod(0.03, x + 0.3 * std::cos(th), y, z + 0.3 * std::sin(th), x + 0.24 * std::cos(th), y + 0.62,
        z + 0.24 * std::sin(th));
  }
  steel(0.32, 0.16, 0.24, x, y + 0.78, z, fx, fz);
  steel(0.02, 0.02, 0.14, x + 0.45 * fz, y + 0.86, z - 0.45 * fx, fx, fz);
}

void wd3::trampoline(double x, double z) {
  // The mat is level at a height taken from the ground under its centre. On a slope the legs
  // differ in length, since each foot reads the ground at its own place.
  const double m = gy(x, z) + 0.85;
  const uint32_t c = hardVert({x, m - 0.05, z}, {0, 1, 0}, 6.5, 0.25);
  std::vector<uint32_t> ring;
  auto ringAt = [&](int i, double r) {
    const double a = 2 * kYardPi * i / 14;
    return wl2P{x + r * std::cos(a), z + r * std::sin(a)};
  };
  // Fifteen vertices close fourteen segments. The last repeats the first position with its own
  // texture coordinate, 7.2 instead of 6.5, so the last triangle does not run back across the
  // sheet.
  for (int i = 0; i <= 14; i++) {
    const auto p = ringAt(i, 1.85);
    ring.push_back(hardVert({p[0], m, p[1]}, {0, 1, 0}, 6.5 + 0.05 * i, 0.3));
  }
  for (int i = 0; i < 14; i++) tri(c, ring[size_t(i)], ring[size_t(i) + 1], 0, 1, 0);
  for (int k = 0; k < 14; k++) {
    const auto a = ringAt(k, 1.85), b = ringAt(k + 1, 1.85), B = ringAt(k + 1, 2.15), A = ringAt(k, 2.15);
    hardQuad({w3V3{a[0], m, a[1]}, w3V3{b[0], m, b[1]}, w3V3{B[0], m + 0.02, B[1]}, w3V3{A[0], m + 0.02, A[1]}},
             {0, 1, 0}, {{{0.5, 0.3}, {0.9, 0.3}, {0.9, 0.4}, {0.5, 0.4}}});
  }
  for (int k : {0, 3, 6, 9, 12}) {
    const auto p = ringAt(k, 2.15);
    rod(0.04, p[0], gy(p[0], p[1]) - 0.05, p[1], p[0], m, p[1]);
  }
}

// (dx, dz) is the direction of the top bar and (ex, ez) the one across it. The two legs at each
// end spread 0.75 to either side and meet at the bar's end.
void wd3::swings(double x, double z, double dx, double dz) {
  const double g = gy(x, z), y = g + 2.3, ex = -dz, ez = dx;
  for (double v : {-1.6, 1.6})
    for (double k : {-0.75, 0.75}) {
      const double fx = x + 1.08 * v * dx + k * ex, fz = z + 1.08 * v * dz + k * ez;
      rod(0.06, fx, gy(fx, fz) - 0.05, fz, x + v * dx, y, z + v * dz);
    }
  rod(0.08, x - 1.6 * dx, y, z - 1.6 * dz, x + 1.6 * dx, y, z + 1.6 * dz);
  for (double v : {-0.7, 0.7}) {
    for (double k : {-0.2, 0.2}) {
      const double px = x + (v + k) * dx, pz = z + (v + k) * dz;
      rod(0.015, px, y, pz, px, g + 0.5, pz);
    }
    // The seat's top is at g + 0.48 + 0.02, the height where the ropes end, and its half length of
    // 0.24 reaches past the ropes at 0.2.
    steel(0.24, 0.02, 0.09, x + v * dx, g + 0.48, z + v * dz, dx, dz);
  }
}

// (fx, fz) points away from the wall. The parts stack without gaps: the pad ends at 0.08, the body
// runs from there to 0.76 and the top plate to 0.78. The small box is set back 0.3 with a half
// thickness of 0.06, so at yardLife's distance of 0.35 it just reaches into a straight side wall.
void wd3::acUnit(double x, double z, double fx, double fz) {
  const double g = gy(x, z), ax = fz, az = -fx;
  hardBox(0.45, 0.04, 0.45, 1.2, 0.2, x, g + 0.04, z, ax, az);
  hardBox(0.38, 0.34, 0.38, 2.0, 0.45, x, g + 0.42, z, ax, az);
  steel(0.26, 0.01, 0.26, x, g + 0.77, z, ax, az);
  hardBox(0.12, 0.18, 0.06, 2.4, 0.3, x - 0.3 * fx + 0.9 * fz, g + 1.45, z - 0.3 * fz - 0.9 * fx, ax, az);
  st.count("deco AC units");
}

void wd3::yardLife(const wd3Lot& lot) {
  // The choices come from the lot's hash, so the same lot gets the same yard. w is shared by the
  // patio (below 0.45) and the shed (0.55 to 0.8), which keeps a lot from having both.
  const double h = lot.h, w = wl2Hash(53 * h, 9.7), back = -lot.D - lot.ob, mid = (lot.a0 + lot.a1) / 2;
  const w3F& f = lot.f;
  if (back > 6 && w < 0.45) {
    const double u = mid + (lot.a1 - lot.a0) * (wl2Hash(h, 12) - 0.5) * 0.4;
    // The corners and the centre are all tested before anything is built, as the slab and grill
    // are added to the mesh with no step to take them back.
    bool ok = true;
    for (const auto& [s, t] : {std::array<double, 2>{u - 1.8, -lot.D - 0.2}, {u + 1.8, -lot.D - 0.2},
                               {u - 1.8, -lot.D - 3}, {u + 1.8, -lot.D - 3}, {u, -lot.D - 1.5}})
      if (!free(0.1, 0, lot.pt(s, t))) {
        ok = false;
        break;
      }
    if (ok) {
      slab(f, u - 1.8, u + 1.8, -lot.D - 3, -lot.D - 0.02);
      const auto gp = lot.pt(u + 1.2, -lot.D - 2.3);
      grill(gy(gp[0], gp[1]) + 0.1, gp[0], gp[1], f.nx, f.nz);
      const auto c = lot.pt(u, -lot.D - 1.5);
      take(c[0], c[1], 1.8);
      st.count("deco patios");
    }
  }
  if (back > 9 && w > 0.55 && w < 0.8 && yardLifeCount(st, "deco sheds") < kShedsMax) {
    const double s = wl2Hash(h, 14) < 0.5 ? lot.l0 + 2.2 : lot.l1 - 2.2;
    const auto p = lot.pt(s, lot.ob + 2.4);
    if (spotOK(2, 1.5, 3.5, p)) {
      st.out->xmlMore.push_back(bp3Line("shed", 0, p[0], gy(p[0], p[1]), p[1], f.nx, f.nz));
      take(p[0], p[1], 2.2);
      pts.push_back(p);
      st.count("deco sheds");
    }
  }
  if (back > 8 && wl2Hash(71 * h, 15) < 0.3) {
    // Depth is one unit behind the middle of the rear yard. With D = 10 and ob = -20 the middle is
    // -15 and the spot -16.
    const auto p = lot.pt(lot.l0 + (0.3 + 0.4 * wl2Hash(h, 16)) * (lot.l1 - lot.l0), (lot.ob - lot.D) / 2 - 1);
    if (spotOK(2, 1.5, 2.5, p)) {
      if (wl2Hash(h, 17) < 0.5) {
        trampoline(p[0], p[1]);
        take(p[0], p[1], 2.0);
        st.count("deco trampolines");
      } else {
        swings(p[0], p[1], f.dx, f.dz);
        take(p[0], p[1], 2.2);
        st.count("deco swing sets");
      }
    }
  }
  if (gbr.count(lot.b->bi) && wl2Hash(h, 18) < 0.8) {
    const bool left = wl2Hash(h, 19) < 0.5;
    // The sign turns the frame's direction away from the house on either side, which acUnit needs
    // to put its wall box on the wall.
    const double e = left ? -1 : 1;
    const auto p = lot.pt(left ? lot.a0 - 0.35 : lot.a1 + 0.35, -0.3 * lot.D);
    if (free(0.25, 0, p)) {
      acUnit(p[0], p[1], e * f.dx, e * f.dz);
      take(p[0], p[1], 0.4);
    }
  }
  // This leaves the whole function, so objects added below it would share the cars' chance.
  if (wl2Hash(91 * h, 21) > 0.35) return;
  for (const auto& dr : st.drives) {
    if (yardLifeCount(st, "deco drive cars") >= kDriveCarsMax) break;
    if (dr.bi != lot.b->bi || !(dr.L >= 6)) continue;
    // The car stands 3.4 along the drive from its point, which is why drives shorter than 6 are
    // passed over. A house with several drives can get several cars.
    const wl2P q{dr.p[0] + 3.4 * dr.out[0], dr.p[1] + 3.4 * dr.out[1]};
    if (!clear(0.9, 0, q)) continue;
    char line[160];
    // k comes from the car's position, so it stays the same from run to run: a hash of 0.5 gives
    // 511.
    std::snprintf(line, sizeof line, "  <parked x=\"%.2f\" y=\"%.2f\" z=\"%.2f\" yaw=\"%.3f\" k=\"%d\"/>", q[0],
                  gy(q[0], q[1]) + 0.06, q[1], std::atan2(-dr.out[0], -dr.out[1]), int(wl2Hash(q[0], q[1]) * 1023.99));
    st.out->xmlMore.push_back(line);
    take(q[0], q[1], 1.2);
    st.count("deco drive cars");
  }
}

}  // namespace ov::tile
