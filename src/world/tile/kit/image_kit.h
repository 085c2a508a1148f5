// Floating-point pictures painted per pixel, the two noise families that paint
// them, and the colour helpers. Everything here is pure arithmetic, so the same
// inputs give the same bits on every machine.
#pragma once
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "world/tile/kit/dds.h"
namespace ov::tile {

struct w3RGB {
  double r = 0, g = 0, b = 0;
};

// Three values per pixel on the 0..255 scale (not clamped while painting) and an
// optional plane of one value per pixel that becomes alpha 255 − 115·value.
struct w3Img {
  int64_t w = 0, h = 0;
  std::vector<double> p;
  std::vector<double> a;  // empty until a painter makes it w·h zeros
  bool hasA() const { return !a.empty(); }
  void makeA() { a.assign(size_t(w) * size_t(h), 0.0); }

  void set(int64_t x, int64_t y, w3RGB c);
  void blend(int64_t x, int64_t y, double k, w3RGB c);
  void fill(int64_t x0, int64_t y0, int64_t w, int64_t h, const std::function<w3RGB(double, double)>& paint);
  // Rows i0 <= i < i1 of that fill (u and v still over the whole w × h), so a costly fill
  // can be handed out in row bands with the same bytes.
  void fillRows(int64_t x0, int64_t y0, int64_t w, int64_t h, int64_t i0, int64_t i1,
                const std::function<w3RGB(double, double)>& paint);
  void fillA(int64_t x0, int64_t y0, int64_t w, int64_t h,
             const std::function<std::pair<w3RGB, double>(double, double)>& paint);
  void fillAlphaOnly(int64_t x0, int64_t y0, int64_t w, int64_t h, const std::function<double(double, double)>& paint);
  ddsImage nrgba() const;
};

// Largest side of a painted picture; bigger requests give an empty image.
inline constexpr int64_t kMaxW3Side = 16384;
w3Img newW3Img(int64_t w, int64_t h);

// The colour helpers below are inline: the painters call them for every sample, and
// with -ffp-contract=off (the build's flag) the compiler keeps each operation as written,
// so inlining gives the same doubles as a call.
// NaN gives 0; the rest is clamped to 0..255 and cut toward zero.
inline uint8_t clampU8(double x) {
  if (!(x == x)) return 0;
  if (x > 255) x = 255;
  if (x < 0) x = 0;
  return uint8_t(x);
}
// The hashes and the remainder are inline: the painters call them for every sample,
// many times over.
inline double wtNoise(int64_t i, int64_t j, int64_t seed) {
  uint32_t h = uint32_t(uint64_t(i) * 374761393u + uint64_t(j) * 668265263u + uint64_t(seed) * 2147483647u);
  uint32_t g = h ^ 1540483477u;
  g ^= g >> 13;
  g *= 1274126177u;
  return double(g & 0xffff) / 65535.0;
}
inline double w3Hash1(int64_t x, int64_t y, int64_t seed) {
  return wtNoise(int64_t(uint64_t(x) * 7919u + uint64_t(y) * 31u), int64_t(uint64_t(x) * 13u + uint64_t(y) * 104729u),
                 seed);
}
inline int64_t w3Mod(int64_t a, int64_t b) {
  if (a >= 0 && a < b) return a;  // already inside the period (most calls): no division
  if (b == -1) return 0;          // INT64_MIN % -1 would trap
  return ((a % b) + b) % b;
}
// The remainder of a by b (b > 0) moved into [0, b]: std::fmod's, plus b where it is
// negative (a remainder a hair below 0 rounds up to b). Inline like w3Mod.
inline double w3FMod(double a, double b) {
  const double r = std::fmod(a, b);
  return r < 0 ? r + b : r;
}
double w3Value(int64_t px, int64_t py, int64_t seed, double x, double y);
double w3Fbm(int64_t px, int64_t py, int64_t octaves, int64_t seed, double u, double v);
inline w3RGB w3Mix(double t, w3RGB a, w3RGB b) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
inline w3RGB w3Mul(double k, w3RGB c) { return {c.r * k, c.g * k, c.b * k}; }
inline w3RGB w3Add(double k, w3RGB c) { return {c.r + k, c.g + k, c.b + k}; }
// Smoothstep from e0 to e1 (inline: the painters call it for every pixel).
inline double w3Smooth(double e0, double e1, double x) {
  double t = (x - e0) / (e1 - e0);
  if (t > 1) t = 1;
  if (t < 0) t = 0;
  return t * t * (3 - 2 * t);
}

inline double m3H(int64_t x, int64_t y, int64_t seed) {
  uint32_t h = (uint32_t(x) * 0x8da6b343u) ^ (uint32_t(y) * 0xd8163841u) ^ (uint32_t(seed) * 0xcb1ab31fu);
  h ^= h >> 16;
  h *= 0x7feb352du;
  h ^= h >> 15;
  h *= 0x846ca68bu;
  h ^= h >> 16;
  return double(h >> 8) * (1.0 / 16777216.0);
}
double m3Val(int64_t px, int64_t py, int64_t seed, double x, double y);
double m3F(int64_t octaves, int64_t seed, double x, double y, double W, double H, double feature);
struct m3CellOut {
  double f1 = 0, id = 0, f2 = 0;
};
m3CellOut m3Cell(int64_t seed, double x, double y, double W, double H, double feature);
double m3Clamp(double x, double lo, double hi);
// 1 on a line's centre, falling smoothly to 0 at w from it (inline, like the colour helpers).
inline double m3Line(double d, double w) { return w <= 0 ? 0 : 1 - w3Smooth(0, w, std::fabs(d)); }
// Calls fn(i) for lo <= i < hi on wtWorkers() workers; fn must only write data of its own index.
void m3Par(int64_t lo, int64_t hi, const std::function<void(int64_t)>& fn);
// Runs fn(i) for every i in [0, n), each item a turn of its own on the shared helpers: the
// calling thread and up to one helper an item beyond the first, within the tile's workers.
// For a few heavy items (meshes, classes, runs of rows), which m3Par, four to a thread,
// would leave on fewer threads than there are items.
void m3ParEach(int n, const std::function<void(int)>& fn);
// Workers of the tile build's parallel parts (painters and DDS encoding): the
// cores this process may use, at most 8, unless wtSetWorkers chose a count
// (1..64; 0 goes back to the default). Output bytes never depend on it.
int wtWorkers();
void wtSetWorkers(int n);
// Whether wtSetWorkers chose the count now in force (false while the default holds).
bool wtWorkersChosen();

// Floor of a float as an integer, clamped to ±2^62 and 0 for NaN, so a hostile
// coordinate can never overflow the conversion (inline: the grids call these per sample).
inline int64_t w3ClampI(double f) {
  constexpr double kIntLimit = 4611686018427387904.0;  // 2^62
  if (!(f == f)) return 0;
  if (f > kIntLimit) return int64_t(kIntLimit);
  if (f < -kIntLimit) return -int64_t(kIntLimit);
  return int64_t(f);
}
inline int64_t w3FloorI(double x) { return w3ClampI(std::floor(x)); }
// Nearest integer, halves away from zero, clamped like w3FloorI. Below 2^52 the cut
// toward zero and the remainder beside it are exact, which gives std::round's integer
// without the library call.
inline int64_t w3RoundI(double x) {
  if (std::fabs(x) < 4503599627370496.0) {
    const int64_t t = int64_t(x);
    const double d = x - double(t);
    return d >= 0.5 ? t + 1 : d <= -0.5 ? t - 1 : t;
  }
  return w3ClampI(std::round(x));
}
// Cut toward zero, clamped like w3FloorI.
inline int64_t w3TruncI(double x) { return w3ClampI(std::trunc(x)); }

// The picture with its rows in the opposite order (8-bit RGBA): turned where it lies when
// handed over (std::move), with no second copy.
ddsImage imgFlipRows(ddsImage pic);

}  // namespace ov::tile
