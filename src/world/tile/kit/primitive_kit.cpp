/*
 * Builds simple textured solids by appending vertices and triangles to the caller's mesh. Boxes
 * and beams are split into flat faces for l3Tex, prisms and ring walls into sides for l3Trap, and
 * both of these cut their face into quads for w3Quad. Discs write their own triangle fan, and
 * plaques go through signPlate. Surface cells are 128 pixels wide, four to a row of the 512-pixel
 * atlas, and nothing is remembered between calls.
 */
#include "world/tile/kit/primitive_kit.h"
#include <algorithm>
#include <cmath>
#include "world/tile/kit/signs.h"
#include "world/tile/kit/image_kit.h"
namespace ov::tile {
namespace {
double pkLen(w3V3 v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
w3V3 pkAdd(w3V3 a, w3V3 b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
w3V3 pkMul(w3V3 a, double k) { return {a[0] * k, a[1] * k, a[2] * k}; }
// Pieces along an edge: an edge of exactly k tiles gives k, never fewer than 1.
int64_t pkPieces(double len, double tile) { return std::max<int64_t>(1, w3TruncI(std::ceil(len / tile - 1e-6))); }
}  // namespace

void l3Tex(wsMesh& m, int cell, double tile, w3V3 origin, w3V3 first, w3V3 second, w3V3 normal) {
  double LU = pkLen(first), LV = pkLen(second);
  // Written so that NaN or infinite edges (and tiles) make nothing.
  if (!(LU >= 1e-6 && LV >= 1e-6 && std::isfinite(LU) && std::isfinite(LV)) || !(tile > 0)) return;
  int64_t nU = pkPieces(LU, tile), nV = pkPieces(LV, tile);
  // The product is taken in double because two large counts could overflow an integer. With the
  // tile set to a twentieth of the longer edge neither count exceeds 20: a 100 by 100 face at tile
  // 1 would need 10000 pieces and gets 20 by 20 of 5 m.
  if (double(nU) * double(nV) > double(kL3MaxPieces)) {
    tile = std::max(LU, LV) / 20;
    nU = pkPieces(LU, tile);
    nV = pkPieces(LV, tile);
  }
  w3V3 U = pkMul(first, 1 / LU), V = pkMul(second, 1 / LV);
  int col = cell % 4, row = cell / 4;
  // The window spans pixels 3 to 125 of the cell, and the inset keeps sampling away from
  // neighbouring cells. v grows downwards, so vB is the bottom edge. Cell 6 is column 2, row 1,
  // which gives uL = 259 / 512 and vB = 253 / 512.
  float uL = float(128 * col + 3) / 512.0f, vB = float(128 * row + 125) / 512.0f, win = 122.0f / 512.0f;
  for (int64_t i = 0; i < nU; i++)
    for (int64_t j = 0; j < nV; j++) {
      double a0 = double(i) * tile, a1 = std::min(LU, double(i + 1) * tile);
      double b0 = double(j) * tile, b1 = std::min(LV, double(j + 1) * tile);
      // A piece cut short by the edge shows a matching share of the window instead of squeezing
      // all of it in. An edge of 2.5 m at tile 1 ends in a half piece showing pixels 3 to 64.
      float u1 = uL + win * float((a1 - a0) / tile), v1 = vB - win * float((b1 - b0) / tile);
      w3Quad(m,
             {pkAdd(origin, pkAdd(pkMul(U, a0), pkMul(V, b0))), pkAdd(origin, pkAdd(pkMul(U, a1), pkMul(V, b0))),
              pkAdd(origin, pkAdd(pkMul(U, a1), pkMul(V, b1))), pkAdd(origin, pkAdd(pkMul(U, a0), pkMul(V, b1)))},
             {{{uL, vB}, {u1, vB}, {u1, v1}, {uL, v1}}}, normal);
    }
}

// hx, hy and hz are half sizes, and the mask bits add up: 3 gives the sides and the top.
void l3BoxAxes(wsMesh& m, w3V3 c, w3V3 X, w3V3 Z, double hx, double hy, double hz, int cell, double tile, int mask) {
  const w3V3 up{0, 1, 0};
  auto P = [&](double x, double y, double z) { return pkAdd(c, pkAdd(pkMul(X, x), pkAdd(pkMul(up, y), pkMul(Z, z)))); };
  if (mask & kL3Sides) {
    // With axes turned as l3Box turns them, each side starts at its lower left corner seen from
    // outside, so the texture stands upright and is not mirrored.
    w3V3 h = pkMul(up, 2 * hy);
    l3Tex(m, cell, tile, P(-hx, -hy, hz), pkMul(X, 2 * hx), h, Z);
    l3Tex(m, cell, tile, P(hx, -hy, -hz), pkMul(X, -2 * hx), h, pkMul(Z, -1));
    l3Tex(m, cell, tile, P(hx, -hy, hz), pkMul(Z, -2 * hz), h, X);
    l3Tex(m, cell, tile, P(-hx, -hy, -hz), pkMul(Z, 2 * hz), h, pkMul(X, -1));
  }
  if (mask & kL3Top) l3Tex(m, cell, tile, P(-hx, hy, -hz), pkMul(X, 2 * hx), pkMul(Z, 2 * hz), {0, 1, 0});
  if (mask & kL3Bottom) l3Tex(m, cell, tile, P(-hx, -hy, -hz), pkMul(X, 2 * hx), pkMul(Z, 2 * hz), {0, -1, 0});
}

// A positive yaw turns the box's x axis towards +z: at a quarter turn X is (0, 0, 1) and Z is (-1,
// 0, 0).
void l3Box(wsMesh& m, w3V3 c, double yaw, double hx, double hy, double hz, int cell, double tile, int mask) {
  l3BoxAxes(m, c, {std::cos(yaw), 0, std::sin(yaw)}, {-std::sin(yaw), 0, std::cos(yaw)}, hx, hy, hz, cell, tile, mask);
}
}  // namespace ov::tile

namespace ov::tile {
namespace {
w3V3 pkSub(w3V3 a, w3V3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double pkDot(w3V3 a, w3V3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
w3V3 pkCross(w3V3 a, w3V3 b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// Window corner of a cell: left u and bottom v.
std::pair<float, float> pkWindow(int cell) {
  const int col = cell % 4, row = cell / 4;
  return {float(128 * col + 3) / 512.0f, float(128 * row + 125) / 512.0f};
}
}  // namespace

void l3Beam(wsMesh& m, w3V3 a, w3V3 b, w3V3 up, double width, double height, int cell, double tile) {
  const w3V3 d = pkSub(b, a);
  const double L = pkLen(d);
  // Ends that coincide have no direction to build on, so nothing is made; a NaN length fails the
  // test too.
  if (!(L >= 1e-6)) return;
  const w3V3 f = pkMul(d, 1 / L);
  // Taking away the part of up that runs along the beam leaves the width axis square to it.
  w3V3 u = pkSub(up, pkMul(f, pkDot(up, f)));
  // An up hint parallel to the beam leaves nothing, so the x axis stands in. A vertical beam
  // therefore has its width along x.
  if (pkLen(u) < 1e-6) u = pkSub({1, 0, 0}, pkMul(f, f[0]));
  if (const double lu = pkLen(u); lu > 0) u = pkMul(u, 1 / lu);
  w3V3 s = pkCross(u, f);
  if (s[1] < 0) s = pkMul(s, -1);
  // N is the start corner on the negative side of both axes, and all six faces are laid out from
  // it. A beam from the origin along x with up y, width 0.2 and height 0.3 has s = (0, 0, -1) and
  // N = (0, -0.1, 0.15).
  const w3V3 N = pkSub(pkSub(a, pkMul(u, width / 2)), pkMul(s, height / 2));
  const w3V3 uw = pkMul(u, width), sh = pkMul(s, height);
  l3Tex(m, cell, tile, pkAdd(N, sh), d, uw, s);
  l3Tex(m, cell, tile, N, uw, d, pkMul(s, -1));
  l3Tex(m, cell, tile, pkAdd(N, uw), d, sh, u);
  l3Tex(m, cell, tile, N, sh, d, pkMul(u, -1));
  l3Tex(m, cell, tile, N, uw, sh, pkMul(f, -1));
  l3Tex(m, cell, tile, pkAdd(N, d), uw, sh, f);
}

void l3Trap(wsMesh& m, int cell, double tile, const std::array<w3V3, 4>& p, w3V3 normal) {
  const double H = pkLen(pkSub(p[2], p[0])), W = pkLen(pkSub(p[1], p[0]));
  if (!(tile > 0)) return;
  // A side 500 m tall at tile 2 would need 250 bands and gets 60, each stretching the whole window
  // over about 8.3 m.
  const int64_t bands = std::min(kL3MaxBands, pkPieces(H, tile));
  // A face narrower than the tile shows part of the window, such as half of it for 1 m at tile 2.
  // A wider one is not cut across, so its texture stretches.
  const double fu = std::min(1.0, W / tile), fv = std::min(1.0, (H / double(bands)) / tile);
  const auto [uL, vB] = pkWindow(cell);
  const float win = 122.0f / 512.0f, uR = uL + win * float(fu), vT = vB - win * float(fv);
  // Each side edge is interpolated on its own, so tapering faces keep their shape; where the top
  // corners meet, the last band ends in an empty triangle.
  const w3V3 left = pkSub(p[2], p[0]), right = pkSub(p[3], p[1]);
  for (int64_t k = 0; k < bands; ++k) {
    const double t0 = double(k) / double(bands), t1 = double(k + 1) / double(bands);
    w3Quad(m,
           {pkAdd(p[0], pkMul(left, t0)), pkAdd(p[1], pkMul(right, t0)), pkAdd(p[1], pkMul(right, t1)),
            pkAdd(p[0], pkMul(left, t1))},
           {{{uL, vB}, {uR, vB}, {uR, vT}, {uL, vT}}}, normal);
  }
}

void l3Prism(wsMesh& m, double x, double z, double y0, double y1, double r0, double r1, int n, int cell, double tile,
             bool top) {
  if (n < 3) return;
  // The normal tips up as the solid narrows: radii 1 and 0 over a height of 1 give a lean of 1,
  // which is 45 degrees. The floor of 0.01 avoids dividing by zero on a flat solid.
  const double lean = (r0 - r1) / std::max(0.01, y1 - y0);
  for (int i = 0; i < n; ++i) {
    const double a0 = 2 * M_PI * i / n, a1 = 2 * M_PI * (i + 1) / n, am = (a0 + a1) / 2;
    l3Trap(m, cell, tile,
           {w3V3{x + r0 * std::cos(a0), y0, z + r0 * std::sin(a0)}, w3V3{x + r0 * std::cos(a1), y0, z + r0 * std::sin(a1)},
            w3V3{x + r1 * std::cos(a0), y1, z + r1 * std::sin(a0)}, w3V3{x + r1 * std::cos(a1), y1, z + r1 * std::sin(a1)}},
           {std::cos(am), lean, std::sin(am)});
  }
  if (top) l3Disc(m, n, cell, false, x, y1, z, r1);
}

void l3Ring(wsMesh& m, int n, int cell, double x, double z, double y0, double y1, double rOut, double rIn) {
  if (n < 3) return;
  l3Prism(m, x, z, y0, y1, rOut, rOut, n, cell, 2, false);
  const int col = cell % 4, row = cell / 4;
  const float u0 = float(128 * col + 3) / 512.0f, u1 = float(128 * col + 125) / 512.0f;
  // The top strip uses a sliver about 10 pixels high, with u running from the inner to the outer
  // radius.
  const float v0 = float(128 * row + 3) / 512.0f, v1 = v0 + 0.02f;
  for (int i = 0; i < n; ++i) {
    const double a0 = 2 * M_PI * i / n, a1 = 2 * M_PI * (i + 1) / n, am = (a0 + a1) / 2;
    const double c0 = std::cos(a0), s0 = std::sin(a0), c1 = std::cos(a1), s1 = std::sin(a1);
    // The inner faces look towards the axis, hence the negated normal.
    l3Trap(m, cell, 2,
           {w3V3{x + rIn * c0, y0, z + rIn * s0}, w3V3{x + rIn * c1, y0, z + rIn * s1}, w3V3{x + rIn * c0, y1, z + rIn * s0},
            w3V3{x + rIn * c1, y1, z + rIn * s1}},
           {-std::cos(am), 0, -std::sin(am)});
    w3Quad(m,
           {w3V3{x + rIn * c0, y1, z + rIn * s0}, w3V3{x + rOut * c0, y1, z + rOut * s0},
            w3V3{x + rOut * c1, y1, z + rOut * s1}, w3V3{x + rIn * c1, y1, z + rIn * s1}},
           {{{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}}}, {0, 1, 0});
  }
}

void l3Disc(wsMesh& m, int n, int cell, bool down, double x, double y, double z, double radius) {
  if (n < 3) return;
  const int col = cell % 4, row = cell / 4;
  const float uc = float(128 * col + 64) / 512.0f, vc = float(128 * row + 64) / 512.0f, hs = 61.0f / 512.0f;
  const std::array<float, 3> nrm{0, down ? -1.0f : 1.0f, 0};
  // The rim vertices must follow the centre directly, because the fan below addresses them as c +
  // 1 to c + n.
  const auto c = uint32_t(m.addVert({f32(x), f32(y), f32(z)}, nrm, {uc, vc}));
  for (int k = 0; k < n; ++k) {
    const double a = 2 * M_PI * k / n;
    m.addVert({f32(x + radius * std::cos(a)), f32(y), f32(z + radius * std::sin(a))}, nrm,
              {uc + hs * float(std::cos(a)), vc + hs * float(std::sin(a))});
  }
  for (int k = 0; k < n; ++k) {
    uint32_t a = c + 1 + uint32_t(k), b = c + 1 + uint32_t((k + 1) % n);
    const auto& P = m.P;
    // Face normal y of (a − c) × (b − c) is dz·ex − dx·ez; up wants it positive.
    const double cy = double(P[b][0] - P[c][0]) * double(P[a][2] - P[c][2]) -
                      double(P[a][0] - P[c][0]) * double(P[b][2] - P[c][2]);
    // Going round by rising angle winds the triangle downwards: a = (1, 0) and b = (0, 1) in x and
    // z give cy = -1, so an upward disc swaps them.
    if ((cy < 0) != down) std::swap(a, b);
    m.Idx.insert(m.Idx.end(), {c, a, b});
  }
}

// Text slots are 256 by 64 pixels, two to a row from pixel 384 down, so slots 0 to 3 fit the
// atlas. Slot 3 covers u 259 to 509 and v 451 to 509.
void l3Plaque(wsMesh& m, w3V3 c, double nx, double nz, double width, double height, int slot) {
  const int col = slot % 2, row = slot / 2;
  const float u0 = float(256 * col + 3) / 512.0f, u1 = float(256 * col + 253) / 512.0f;
  const float v0 = float(384 + 64 * row + 3) / 512.0f, v1 = float(384 + 64 * row + 61) / 512.0f;
  signPlate(m, m, true, c[0], c[1], c[2], nx, nz, width, height, u0, v0, u1, v1);
}
}  // namespace ov::tile
