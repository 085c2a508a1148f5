/*
 * Appends textured faces to a caller's mesh and measures outlines. lx3Tex cuts a face into one
 * quad per repeat of an atlas cell, and lx3Box and lx3Beam are built from it; lx3Ring lays its own
 * quads and lx3Cap stacks rings. Picture corners come from lx3Reg and repeat lengths from lx3Rep,
 * so a change to either reaches all the primitives that use it. The outline measures open their
 * input with lx3Open first, so that a repeated closing point does not count twice. No state is
 * kept between calls.
 */
#include "world/tile/land/landuse/land_kit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>

#include "world/tile/land/landuse/field_clip.h"
#include "world/tile/kit/image_kit.h"
namespace ov::tile {
namespace {
constexpr double kLkTwoPi = 2 * std::numbers::pi;

w3V3 lkAdd(w3V3 a, w3V3 b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
w3V3 lkSub(w3V3 a, w3V3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
w3V3 lkMul(w3V3 a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
double lkDot(w3V3 a, w3V3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double lkLen(w3V3 a) { return std::sqrt(lkDot(a, a)); }
w3V3 lkCross(w3V3 a, w3V3 b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// ceil(x − 1e-6), at least 1: repeats of a length, a nearly whole count not rounded up.
int64_t lkRepeats(double x) { return std::max<int64_t>(1, -w3FloorI(-(x - 1e-6))); }

// Corners (ua, vb), (ua + du, vb), (ua + du, vb − dv), (ua, vb − dv) of a face showing
// the share fu × fv of the cell.
std::array<w3UV, 4> lkCellUV(const lx3Region& g, double fu, double fv) {
  // The first corner takes vb, the lower edge of the cell as drawn, so a face's o edge shows the
  // foot of the picture. A part repeat keeps that foot and loses the far side.
  const float ua = float(g.ua), vb = float(g.vb);
  const float u1 = float(g.ua + (g.ub - g.ua) * fu), v1 = float(g.vb - (g.vb - g.va) * fv);
  return {{{ua, vb}, {u1, vb}, {u1, v1}, {ua, v1}}};
}
}  // namespace

// The inset keeps texture filtering at a face's edge from picking up the neighbouring cell. Cell
// must be 0 to 63: 64 would give row 8 and a va above 1.
lx3Region lx3Reg(int64_t cell) {
  const double col = double(cell % 8), row = double(cell / 8), in = 3.0 / 1024;
  return {col / 8 + in, (col + 1) / 8 - in, row / 8 + in, (row + 1) / 8 - in};
}

// The length sets the quad count as well as the picture size: halving it makes about four times as
// many quads on a large face.
double lx3Rep(int64_t cell) {
  switch (cell) {
    case 0: case 2: return 2.4;
    case 3: case 7: case 22: return 2.0;
    case 4: return 2.5;
    case 5: return 4.0;
    case 6: return 3.0;
    case 10: case 16: return 1.5;
    case 11: case 18: case 19: return 1.2;
    default: return 2.0;
  }
}

// A cell is only a part of the atlas, so texture wrapping cannot repeat it; each repeat needs its
// own quad. The edges need not be square to each other.
void lx3Tex(wsMesh& m, int64_t cell, w3V3 o, w3V3 eu, w3V3 ev, w3V3 n) {
  double r = lx3Rep(cell);
  const double lu = lkLen(eu), lv = lkLen(ev);
  // Written as a negated >= so that NaN lengths are turned away too; both lengths are divisors
  // below.
  if (!(lu >= 1e-6) || !(lv >= 1e-6)) return;
  int64_t nu = lkRepeats(lu / r), nv = lkRepeats(lv / r);
  // Testing each count before the product keeps nu * nv from overflowing. A 200 × 10 m face at 2 m
  // needs 100 * 5 = 500 quads, so r becomes 12.5 m and the face gets 16 × 1.
  if (nu > 300 || nv > 300 || nu * nv > 300) {
    r = std::max(lu, lv) * 0.0625;
    nu = lkRepeats(lu / r), nv = lkRepeats(lv / r);
  }
  const lx3Region g = lx3Reg(cell);
  const w3V3 uh = lkMul(eu, 1 / lu), vh = lkMul(ev, 1 / lv);
  for (int64_t i = 0; i < nu; ++i)
    for (int64_t j = 0; j < nv; ++j) {
      // The last repeat is cut at the face's edge and its picture share shrinks with it, so the
      // scale stays the same. An excess that lkRepeats tolerates, up to 1e-6 of a repeat, is left
      // uncovered.
      const double a = double(i) * r, a1 = std::min(lu, double(i + 1) * r);
      const double b = double(j) * r, b1 = std::min(lv, double(j + 1) * r);
      const double fu = (a1 - a) / r, fv = (b1 - b) / r;
      auto at = [&](double s, double t) { return lkAdd(o, lkAdd(lkMul(uh, s), lkMul(vh, t))); };
      w3Quad(m, {at(a, b), at(a1, b), at(a1, b1), at(a, b1)}, lkCellUV(g, fu, fv), n);
    }
}

void lx3Tri(wsMesh& m, int64_t cell, w3V3 p0, w3V3 p1, w3V3 p2, w3V3 n) {
  const double nl = lkLen(n);
  if (nl > 0) n = lkMul(n, 1 / nl);
  const lx3Region g = lx3Reg(cell);
  const std::array<float, 3> nf{float(n[0]), float(n[1]), float(n[2])};
  auto put = [&](w3V3 p, float u, float v) {
    return uint32_t(m.addVert({float(p[0]), float(p[1]), float(p[2])}, nf, {u, v}));
  };
  const uint32_t i0 = put(p0, float(g.ua), float(g.vb)), i1 = put(p1, float(g.ub), float(g.vb));
  const uint32_t i2 = put(p2, float((g.ua + g.ub) / 2), float(g.va));
  // Winding is judged on the stored float positions, because rounding can turn a very thin
  // triangle over. A zero normal gives a dot product of 0 and keeps the order p0, p1, p2.
  auto stored = [&](uint32_t i) { return w3V3{m.P[i][0], m.P[i][1], m.P[i][2]}; };
  const w3V3 s0 = stored(i0);
  if (lkDot(lkCross(lkSub(stored(i1), s0), lkSub(stored(i2), s0)), n) >= 0) m.Idx.insert(m.Idx.end(), {i0, i1, i2});
  else m.Idx.insert(m.Idx.end(), {i0, i2, i1});
}

// The sizes hx, hy and hz are half lengths around the centre c. With hy = 0 the sides vanish in
// lx3Tex's length test and bit 2 or 4 still gives a flat plate.
void lx3Box(wsMesh& m, int64_t cell, int64_t faces, double yaw, double hx, double hy, double hz, w3V3 c) {
  const w3V3 U{std::cos(yaw), 0, std::sin(yaw)}, W{-std::sin(yaw), 0, std::cos(yaw)}, Y{0, 1, 0};
  const w3V3 ux = lkMul(U, hx), yy = lkMul(Y, hy), wz = lkMul(W, hz);
  const w3V3 up = lkMul(Y, 2 * hy);
  if (faces & 1) {
    // Each side starts at its lower left corner as seen from outside, so the foot of the cell
    // stays down and the picture is not mirrored.
    lx3Tex(m, cell, lkAdd(lkSub(lkSub(c, ux), yy), wz), lkMul(U, 2 * hx), up, W);
    lx3Tex(m, cell, lkSub(lkSub(lkAdd(c, ux), yy), wz), lkMul(U, -2 * hx), up, lkMul(W, -1));
    lx3Tex(m, cell, lkAdd(lkSub(lkAdd(c, ux), yy), wz), lkMul(W, -2 * hz), up, U);
    lx3Tex(m, cell, lkSub(lkSub(lkSub(c, ux), yy), wz), lkMul(W, 2 * hz), up, lkMul(U, -1));
  }
  if (faces & 2) lx3Tex(m, cell, lkSub(lkAdd(lkSub(c, ux), yy), wz), lkMul(U, 2 * hx), lkMul(W, 2 * hz), Y);
  if (faces & 4) lx3Tex(m, cell, lkSub(lkSub(lkSub(c, ux), yy), wz), lkMul(U, 2 * hx), lkMul(W, 2 * hz), lkMul(Y, -1));
}

void lx3Beam(wsMesh& m, int64_t cell, double w, double h, w3V3 p0, w3V3 p1, w3V3 up) {
  const w3V3 a = lkSub(p1, p0);
  const double L = lkLen(a);
  if (!(L >= 1e-6)) return;
  const w3V3 ah = lkMul(a, 1 / L);
  // Takes from up its part along the beam; w is measured along the rest, h along t. For a beam
  // along +x with up = +y, s is +y and t is -z, so w stands upright and h lies level.
  w3V3 s = lkSub(up, lkMul(ah, lkDot(up, ah)));
  // Reference direction along the beam: the x axis made square to it.
  if (!(lkLen(s) >= 1e-6)) s = {1 - ah[0] * ah[0], -ah[1] * ah[0], -ah[2] * ah[0]};
  s = lkMul(s, 1 / lkLen(s));
  w3V3 t = lkCross(s, ah);
  if (t[1] < 0) t = lkMul(t, -1);
  const w3V3 ws = lkMul(s, w), ht = lkMul(t, h);
  const w3V3 k = lkSub(lkSub(p0, lkMul(s, w / 2)), lkMul(t, h / 2));
  lx3Tex(m, cell, lkAdd(k, ht), a, ws, t);
  lx3Tex(m, cell, k, ws, a, lkMul(t, -1));
  lx3Tex(m, cell, lkAdd(k, ws), a, ht, s);
  lx3Tex(m, cell, k, ht, a, lkMul(s, -1));
}

void lx3Ring(wsMesh& m, int64_t segs, int64_t cell, bool twoSided, double cx, double cz, double y0, double y1,
             double r0, double r1) {
  if (segs < 1) return;
  const double r = lx3Rep(cell), dy = y1 - y0, slant = std::hypot(dy, r1 - r0);
  const int64_t rows = std::min<int64_t>(40, lkRepeats(slant / r));
  const double nRows = double(rows);
  // Unlike lx3Tex, rows share the height equally: 5 m at a 4 m repeat gives two rows of 2.5 m,
  // each showing 0.625 of the cell. Past 40 rows the share stops at 1 and the picture stretches.
  const double fv = std::min(1.0, slant / nRows / r);
  const double fu = std::min(1.0, std::max(r0, r1) * (kLkTwoPi / double(segs)) / r);
  const std::array<w3UV, 4> uv = lkCellUV(lx3Reg(cell), fu, fv);
  for (int64_t i = 0; i < segs; ++i) {
    const double al = kLkTwoPi * double(i) / double(segs), be = kLkTwoPi * double(i + 1) / double(segs);
    const double mu = (al + be) / 2;
    // Square to the slanted side at the middle of the segment: going from r0 = 5 to r1 = 1 over dy
    // = 4 gives a y part of 1. The floor of 0.01 keeps a flat ring from dividing by zero.
    const w3V3 n{std::cos(mu), (r0 - r1) / std::max(0.01, dy), std::sin(mu)};
    for (int64_t j = 0; j < rows; ++j) {
      const double f0 = double(j) / nRows, f1 = double(j + 1) / nRows;
      const double ra = r0 + f0 * (r1 - r0), ya = y0 + f0 * dy, rb = r0 + f1 * (r1 - r0), yb = y0 + f1 * dy;
      const std::array<w3V3, 4> p{{{cx + ra * std::cos(al), ya, cz + ra * std::sin(al)},
                                   {cx + ra * std::cos(be), ya, cz + ra * std::sin(be)},
                                   {cx + rb * std::cos(be), yb, cz + rb * std::sin(be)},
                                   {cx + rb * std::cos(al), yb, cz + rb * std::sin(al)}}};
      w3Quad(m, p, uv, n);
      if (twoSided) w3Quad(m, p, uv, lkMul(n, -1));
    }
  }
}

// Each ring starts where the last one ended, so the dome has no gaps. With three steps, r = 5 and
// h = 4, the radii are 4.33, 2.5 and 0.04 at heights 2, 3.46 and 4 above y0.
void lx3Cap(wsMesh& m, int64_t segs, int64_t steps, int64_t cell, double cx, double cz, double y0, double r, double h) {
  double py = y0, pr = r;
  for (int64_t i = 1; i <= steps; ++i) {
    double ny, nr;
    if (steps == 1) {
      ny = y0 + h, nr = 0.04;
    } else {
      const double phi = double(i) / double(steps) * std::numbers::pi / 2;
      nr = std::max(0.04, r * std::cos(phi)), ny = y0 + h * std::sin(phi);
    }
    lx3Ring(m, segs, cell, false, cx, cz, py, ny, pr, nr);
    py = ny, pr = nr;
  }
}

// Tries a rectangle along each outline edge and keeps the one of least area. The strict comparison
// lets the first of equal candidates win, and A > 0 drops those without area.
lx3RectFit lx3Rect(const std::vector<w3V2>& in) {
  const std::vector<w3V2> p = lx3Open(in);
  const size_t n = p.size();
  double best = std::numeric_limits<double>::infinity();
  lx3RectFit fit;
  bool found = false;
  for (size_t i = 0; i < n; ++i) {
    const w3V2 &a = p[i], &b = p[(i + 1) % n];
    const double th = std::atan2(b[1] - a[1], b[0] - a[0]), c = std::cos(th), s = std::sin(th);
    double o = std::numeric_limits<double>::infinity(), h = -o, l = o, mx = -o;
    for (const w3V2& q : p) {
      const double t = q[0] * c + q[1] * s, u = -q[0] * s + q[1] * c;
      o = std::min(o, t), h = std::max(h, t), l = std::min(l, u), mx = std::max(mx, u);
    }
    const double A = (h - o) * (mx - l);
    if (!(A < best && A > 0)) continue;
    best = A, found = true;
    const double tc = (o + h) / 2, uc = (l + mx) / 2;
    fit.cx = tc * c - uc * s, fit.cz = tc * s + uc * c;
    // Turning theta by a quarter when the second side is longer guarantees hl >= hw. The angle is
    // not brought back into a fixed range.
    if ((mx - l) / 2 > (h - o) / 2) fit.theta = th + std::numbers::pi / 2, fit.hl = (mx - l) / 2, fit.hw = (h - o) / 2;
    else fit.theta = th, fit.hl = (h - o) / 2, fit.hw = (mx - l) / 2;
  }
  if (!found) return {};
  double area = 0;
  for (size_t i = 0; i < n; ++i) area += p[i][0] * p[(i + 1) % n][1] - p[i][1] * p[(i + 1) % n][0];
  // The absolute value makes either winding count. A 4 × 4 square without one 2 × 2 corner gives
  // 12 / 16 = 0.75.
  fit.fill = std::fabs(area) / 2 / best;
  return fit;
}

// The centre is the mean of the corners, not of the area, so closely spaced points pull it their
// way. The cap at 0.5 is needed because a square's corners are all equally far from it and would
// otherwise score 1.
lx3RoundFit lx3Round(const std::vector<w3V2>& in) {
  const std::vector<w3V2> p = lx3Open(in);
  if (p.empty()) return {};
  lx3RoundFit f;
  for (const w3V2& q : p) f.cx += q[0], f.cz += q[1];
  f.cx /= double(p.size()), f.cz /= double(p.size());
  double lo = std::numeric_limits<double>::infinity(), hi = 0, sum = 0;
  for (const w3V2& q : p) {
    const double d = std::hypot(q[0] - f.cx, q[1] - f.cz);
    sum += d, lo = std::min(lo, d), hi = std::max(hi, d);
  }
  f.radius = sum / double(p.size());
  f.roundness = hi > 0 ? lo / hi : 0;
  if (p.size() < 6) f.roundness = std::min(f.roundness, 0.5);
  return f;
}

// Uses the same axes as lx3Rect, so a fit's fields can be passed straight in. Centre (20, 30),
// theta 0, hl 5 and hw 2 give (15, 28), (25, 28), (25, 32), (15, 32).
std::array<w3V2, 4> lx3RectPts(double cx, double cz, double theta, double hl, double hw) {
  const double c = std::cos(theta), s = std::sin(theta);
  auto corner = [&](double sl, double sw) {
    return w3V2{cx + sl * hl * c - sw * hw * s, cz + sl * hl * s + sw * hw * c};
  };
  return {corner(-1, -1), corner(1, -1), corner(1, 1), corner(-1, 1)};
}

}  // namespace ov::tile
