// Small 3-vector arithmetic of the land builders (x, y, z in metres, y up).
#pragma once
#include "world/tile/kit/geometry_kit.h"
namespace ov::tile {
inline w3V3 lx3Add(w3V3 a, w3V3 b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline w3V3 lx3Sub(w3V3 a, w3V3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline w3V3 lx3Mul(w3V3 a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
inline w3V3 lx3Cross(w3V3 a, w3V3 b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// a + s·b + t·c + u·d, the builders' usual point in a frame.
inline w3V3 lx3At(w3V3 a, double s, w3V3 b, double t = 0, w3V3 c = {}, double u = 0, w3V3 d = {}) {
  return lx3Add(a, lx3Add(lx3Mul(b, s), lx3Add(lx3Mul(c, t), lx3Mul(d, u))));
}
}  // namespace ov::tile
