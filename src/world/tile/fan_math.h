// 64-bit vector helpers and the triangle measure shared by the fan-based thinning passes.
#pragma once
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
namespace ov::tile::fan {

using D3 = std::array<double, 3>;
inline D3 sub(const D3& a, const D3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline D3 cross(const D3& a, const D3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double dot(const D3& a, const D3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline double len(const D3& a) { return std::sqrt(dot(a, a)); }

// Area and unit normal of a triangle; a cross product shorter than 1e-12 counts as area 0.
struct Measure {
  double area = 0;
  D3 n{0, 0, 0};
};
inline Measure measure(const D3& A, const D3& B, const D3& C) {
  D3 n = cross(sub(B, A), sub(C, A));
  double l = len(n);
  if (l < 1e-12) return {};
  return {l / 2, {n[0] / l, n[1] / l, n[2] / l}};
}

// The bits of a 32-bit float with -0 taken as +0, so that equal numbers give equal keys.
inline uint32_t floatKey(float f) {
  if (f == 0.0f) f = 0.0f;
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

}  // namespace ov::tile::fan
