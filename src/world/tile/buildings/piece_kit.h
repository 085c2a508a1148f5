// Small helpers the building generators share: boxes and beams by cell, the soffit
// cell's corners and vector sums of points.
#pragma once
#include <array>
#include "world/tile/buildings/building_ctx.h"
#include "world/tile/kit/ground.h"
#include "world/tile/kit/image_kit.h"
namespace ov::tile::w3k {

inline void box(wsMesh& m, const w3Cell& c, int64_t faces, const w3F& f, double a0, double a1, double y0, double y1,
                double d0, double d1) {
  w3Box(m, c[0], c[1], c[2], c[3], faces, f, a0, a1, y0, y1, d0, d1);
}
inline void beam(wsMesh& m, const w3Cell& c, int64_t faces, double w, double h, w3V3 s, w3V3 e, w3V3 o) {
  w3Beam(m, c[0], c[1], c[2], c[3], faces, w, h, s, e, o);
}
inline void pic(wsMesh& m, const w3Cell& c, const w3F& f, double a0, double a1, double y0, double y1, double off) {
  w3Pic(m, c[0], c[1], c[2], c[3], 1024, 2048, f, a0, a1, y0, y1, off);
}
// The soffit cell of the parts sheet, mapped corner by corner.
inline const std::array<w3UV, 4> kSoffit{w3UV{897.f / 1024, 1023.f / 2048}, w3UV{959.f / 1024, 1023.f / 2048},
                                         w3UV{959.f / 1024, 961.f / 2048}, w3UV{897.f / 1024, 961.f / 2048}};
inline w3V3 add(w3V3 a, w3V3 b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline w3V3 sub(w3V3 a, w3V3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline w3V3 mul(w3V3 a, double k) { return {a[0] * k, a[1] * k, a[2] * k}; }
inline w3V3 up(double k) { return {0, k, 0}; }
inline w3V3 at3(const wl2P& p, double y) { return {p[0], y, p[1]}; }
inline w3V3 atY(const w3V3& p, double y) { return {p[0], y, p[2]}; }
// A frame through p with f's direction and normal.
inline w3F moved(const w3F& f, const w3V3& p) { return {p[0], p[2], f.dx, f.dz, f.nx, f.nz}; }

}  // namespace ov::tile::w3k
