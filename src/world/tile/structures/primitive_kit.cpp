/*
 * Cuts flat rectangles into tile-sized quads and appends them to the caller's mesh, giving each
 * quad the share of one atlas cell that matches its size. l3Box turns a yaw into two horizontal
 * axes for l3BoxAxes, which passes the faces chosen by the mask to l3Tex, where all the geometry
 * is emitted. Nothing is kept between calls.
 */
#include "world/tile/structures/primitive_kit.h"
#include <algorithm>
#include <cmath>
namespace ov::tile {
namespace {
double pkLen(w3V3 v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
w3V3 pkAdd(w3V3 a, w3V3 b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
w3V3 pkMul(w3V3 a, double k) { return {a[0] * k, a[1] * k, a[2] * k}; }
// Pieces along an edge: an edge of exactly k tiles gives k, never fewer than 1.
int64_t pkPieces(double len, double tile) { return std::max<int64_t>(1, int64_t(std::ceil(len / tile - 1e-6))); }
}  // namespace

void l3Tex(wsMesh& m, int cell, double tile, w3V3 origin, w3V3 first, w3V3 second, w3V3 normal) {
  double LU = pkLen(first), LV = pkLen(second);
  // A zero-length edge would divide by zero in 1 / LU below, and the negated test also turns away
  // a NaN tile.
  if (LU < 1e-6 || LV < 1e-6 || !(tile > 0)) return;
  int64_t nU = pkPieces(LU, tile), nV = pkPieces(LV, tile);
  // Dividing the longer edge by 20 leaves at most 20 by 20 pieces. A 100 by 50 face with tile 1
  // asks for 5000, so tile becomes 5 and the face gets 20 by 10.
  if (nU * nV > kL3MaxPieces) {
    tile = std::max(LU, LV) / 20;
    nU = pkPieces(LU, tile);
    nV = pkPieces(LV, tile);
  }
  w3V3 U = pkMul(first, 1 / LU), V = pkMul(second, 1 / LV);
  int col = cell % 4, row = cell / 4;
  // The window is the cell inset by 3 pixels, so filtering does not pick up the neighbours. Cell 5
  // is column 1, row 1, and spans pixels 131 to 253 both ways.
  float uL = float(128 * col + 3) / 512.0f, vB = float(128 * row + 125) / 512.0f, win = 122.0f / 512.0f;
  for (int64_t i = 0; i < nU; i++)
    for (int64_t j = 0; j < nV; j++) {
      // The last piece is cut at the edge and its texture with it: a 2.5 edge with tile 1 ends in
      // a half piece showing half the window, not a squeezed whole one.
      double a0 = double(i) * tile, a1 = std::min(LU, double(i + 1) * tile);
      double b0 = double(j) * tile, b1 = std::min(LV, double(j + 1) * tile);
      float u1 = uL + win * float((a1 - a0) / tile), v1 = vB - win * float((b1 - b0) / tile);
      w3Quad(m,
             {pkAdd(origin, pkAdd(pkMul(U, a0), pkMul(V, b0))), pkAdd(origin, pkAdd(pkMul(U, a1), pkMul(V, b0))),
              pkAdd(origin, pkAdd(pkMul(U, a1), pkMul(V, b1))), pkAdd(origin, pkAdd(pkMul(U, a0), pkMul(V, b1)))},
             {{{uL, vB}, {u1, vB}, {u1, v1}, {uL, v1}}}, normal);
    }
}

void l3BoxAxes(wsMesh& m, w3V3 c, w3V3 X, w3V3 Z, double hx, double hy, double hz, int cell, double tile, int mask) {
  const w3V3 up{0, 1, 0};
  auto P = [&](double x, double y, double z) { return pkAdd(c, pkAdd(pkMul(X, x), pkAdd(pkMul(up, y), pkMul(Z, z)))); };
  if (mask & kL3Sides) {
    w3V3 h = pkMul(up, 2 * hy);
    // Each side starts at its lower left corner as seen from outside, so the picture stands
    // upright and unmirrored on all four.
    l3Tex(m, cell, tile, P(-hx, -hy, hz), pkMul(X, 2 * hx), h, Z);
    l3Tex(m, cell, tile, P(hx, -hy, -hz), pkMul(X, -2 * hx), h, pkMul(Z, -1));
    l3Tex(m, cell, tile, P(hx, -hy, hz), pkMul(Z, -2 * hz), h, X);
    l3Tex(m, cell, tile, P(-hx, -hy, -hz), pkMul(Z, 2 * hz), h, pkMul(X, -1));
  }
  if (mask & kL3Top) l3Tex(m, cell, tile, P(-hx, hy, -hz), pkMul(X, 2 * hx), pkMul(Z, 2 * hz), {0, 1, 0});
  if (mask & kL3Bottom) l3Tex(m, cell, tile, P(-hx, -hy, -hz), pkMul(X, 2 * hx), pkMul(Z, 2 * hz), {0, -1, 0});
}

void l3Box(wsMesh& m, w3V3 c, double yaw, double hx, double hy, double hz, int cell, double tile, int mask) {
  l3BoxAxes(m, c, {std::cos(yaw), 0, std::sin(yaw)}, {-std::sin(yaw), 0, std::cos(yaw)}, hx, hy, hz, cell, tile, mask);
}
}  // namespace ov::tile
