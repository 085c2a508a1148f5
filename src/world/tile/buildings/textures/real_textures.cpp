/*
 * Decodes the embedded JPEGs into a process-wide cache of floating-point RGB pictures and builds
 * everything else on lookups into it. A band painter or metal wall starts with w3RealGet, works
 * out how many whole copies of the picture fit the surface, and then samples through the wrapping
 * at(). A picture that is absent from the cache gives an empty result, so the caller can choose
 * another painter. Painters keep a plain pointer into the cache, which works because the cache is
 * never changed or freed while they can run.
 */
#include "world/tile/buildings/textures/real_textures.h"

#include <cmath>

#include "base/base64.h"
#include "base/image.h"
#include "world/tile/buildings/material_ops.h"
namespace ov::tile {

namespace {
using RealCache = std::map<std::string, w3RealTex, std::less<>>;
// Decoded once, on the first call from any thread; read-only afterwards.
const RealCache& realCache() {
  static const RealCache cache = [] {
    RealCache c;
    for (const auto& [name, row] : w3RealSources()) {
      std::string bytes;
      if (!base64Decode(row.b64, bytes)) continue;  // left out: its band paints procedurally
      Picture pic;
      try {
        pic = decodePicture(bytes);
      } catch (const std::exception&) {
        continue;  // likewise
      }
      // Keeps n above zero, since the mean below divides by it.
      if (pic.width <= 0 || pic.height <= 0) continue;
      w3RealTex t;
      t.W = pic.width, t.H = pic.height, t.tw = row.w, t.th = row.h;
      // Each side is widened before multiplying, so a large picture can't overflow int.
      const size_t n = size_t(t.W) * size_t(t.H);
      t.p.resize(3 * n);
      double sum[3] = {0, 0, 0};
      for (size_t i = 0; i < n; i++)
        for (int ch = 0; ch < 3; ch++) {
          // The decoder gives four bytes per pixel and p keeps three, so alpha is dropped and the
          // two strides differ.
          const double v = pic.rgba[4 * i + size_t(ch)];
          t.p[3 * i + size_t(ch)] = v;
          sum[ch] += v;
        }
      t.mean = {sum[0] / double(n), sum[1] / double(n), sum[2] / double(n)};
      c.emplace(name, std::move(t));
    }
    return c;
  }();
  return cache;
}
// C++ remainders take the sign of a, so the second step lifts them into 0..n-1: for a = -1, n = 8
// it gives -1 + 8 = 7. n must be positive.
int64_t realWrap(int64_t a, int64_t n) { return ((a % n) + n) % n; }
// Whole copies only, so the pattern meets itself at the far edge, and at least one for a picture
// larger than the span. A picture 1.2192 m wide on a 4 m band gives 3.28, hence 3 copies, each
// slightly stretched.
int64_t realRepeats(double x) { return std::max<int64_t>(1, w3RoundI(x)); }
}  // namespace

const w3RealTex* w3RealGet(std::string_view name) {
  const RealCache& c = realCache();
  auto it = c.find(name);
  return it == c.end() ? nullptr : &it->second;
}

w3RGB w3RealTex::at(double u, double v) const {
  // Taking off the fraction makes any whole shift of u or v land on the same spot. The half pixel
  // puts pixel centres on whole numbers: u = 0 gives x = -0.5, so x0 = -1 wraps to the last column
  // and fx = 0.5 blends it equally with the first.
  const double x = (u - std::floor(u)) * W - 0.5, y = (v - std::floor(v)) * H - 0.5;
  const int64_t x0 = w3FloorI(x), y0 = w3FloorI(y);
  const double fx = x - double(x0), fy = y - double(y0);
  const int64_t xa = realWrap(x0, W), xb = realWrap(x0 + 1, W), ya = realWrap(y0, H), yb = realWrap(y0 + 1, H);
  auto P = [&](int64_t px, int64_t py, int ch) { return p[3 * (size_t(py) * size_t(W) + size_t(px)) + size_t(ch)]; };
  double out[3];
  for (int ch = 0; ch < 3; ch++) {
    const double top = P(xa, ya, ch) + (P(xb, ya, ch) - P(xa, ya, ch)) * fx;
    const double bot = P(xa, yb, ch) + (P(xb, yb, ch) - P(xa, yb, ch)) * fx;
    out[ch] = top + (bot - top) * fy;
  }
  return {out[0], out[1], out[2]};
}

std::optional<w3BandPainter> w3RealBand(std::string_view name, int mode, int64_t seed, double k, w3RGB target) {
  const w3RealTex* T = w3RealGet(name);
  if (!T) return std::nullopt;
  const double ru = double(realRepeats(4 / T->tw)), rv = double(realRepeats(1 / T->th));
  // Per-channel gain that carries the picture's mean to the target. The floor of 1 keeps a nearly
  // black channel from dividing by zero or blowing up.
  const w3RGB g{target.r / std::max(1.0, T->mean.r), target.g / std::max(1.0, T->mean.g),
                target.b / std::max(1.0, T->mean.b)};
  return [T, mode, seed, k, ru, rv, g](double u, double v) {
    const double tu = ru * u / 4;
    double tv;
    if (mode == 1) {
      // The picture is treated as eight courses, so courses 8 and 9 of the ten reuse its courses 0
      // and 1. The subtraction from 1 turns upward v into the picture's downward v.
      const double t = 10 * v, c = std::floor(t), f = t - c;
      tv = 1 - (std::fmod(c, 8) + f) / 8;
    } else {
      tv = rv * (1 - v);
    }
    const w3RGB P = T->at(tu, tv);
    // Equals P * (1 + (g - 1) * k): k = 0 leaves the picture alone and k = 1 applies the full
    // gain. With g = 0.5 and k = 0.6 the channel is scaled by 0.7.
    const w3RGB Q{P.r + (P.r * g.r - P.r) * k, P.g + (P.g * g.g - P.g) * k, P.b + (P.b * g.b - P.b) * k};
    return w3Mul(1 + 0.08 * (w3Fbm(4, 2, 3, seed, u / 4, v) - 0.5), Q);
  };
}

std::optional<w3BandPainter> w3RealSurf(int64_t band) {
  struct Row {
    int64_t band;
    const char* tex;
    int mode;
    int64_t seed;
    double k;
    w3RGB c;
  };
  // Several bands share one picture and differ by target, strength and seed; stucco_white serves
  // 9, 10, 22 and 23. Bands left out here, such as 11 and 24, get no painter from this function.
  static constexpr Row kRows[] = {
      {0, "siding_vinyl_clap_white", 1, 401, 0.6, {232, 231, 224}},
      {1, "siding_vinyl_dutch_white", 1, 402, 0.95, {228, 212, 160}},
      {2, "siding_vinyl_dutch_white", 1, 403, 0.95, {168, 186, 198}},
      {3, "siding_vinyl_clap_white", 1, 404, 0.95, {170, 180, 150}},
      {4, "siding_vinyl_dutch_white", 1, 405, 0.95, {150, 150, 144}},
      {5, "brick_red_modular", 0, 406, 0.35, {150, 66, 50}},
      {6, "brick_red_modular", 0, 407, 0.75, {112, 70, 54}},
      {7, "brick_tan", 0, 408, 0.4, {196, 164, 122}},
      {8, "brick_red_old", 0, 409, 0.3, {140, 74, 54}},
      {9, "stucco_white", 0, 410, 0.95, {210, 192, 160}},
      {10, "stucco_white", 0, 411, 0.95, {226, 218, 198}},
      {13, "shingles_arch_charcoal", 0, 414, 0.3, {66, 66, 68}},
      {14, "shingles_arch_barkwood", 0, 415, 0.3, {92, 74, 60}},
      {15, "shingles_arch_estate_grey", 0, 416, 0.3, {96, 100, 106}},
      {16, "shingles_arch_pewter_grey", 0, 417, 0.3, {112, 112, 110}},
      {17, "shingles_arch_driftwood", 0, 418, 0.5, {176, 176, 172}},
      {18, "shingles_arch_desert_tan", 0, 419, 0.3, {144, 122, 96}},
      {19, "shingles_arch_barkwood", 0, 420, 0.8, {132, 60, 46}},
      {22, "stucco_white", 0, 412, 0.9, {232, 228, 218}},
      {23, "stucco_white", 0, 413, 0.95, {214, 182, 128}},
      {25, "shingles_arch_driftwood", 0, 421, 0.7, {108, 99, 90}},
      {26, "shingles_arch_barkwood", 0, 422, 0.7, {62, 51, 45}},
  };
  for (const Row& r : kRows)
    if (r.band == band) return w3RealBand(r.tex, r.mode, r.seed, r.k, r.c);
  return std::nullopt;
}

std::optional<ddsImage> w3RealMetalWall(int64_t i) {
  const w3RealTex* T = w3RealGet(kW3RealMetalNames[realWrap(i, 8)]);
  if (!T) return std::nullopt;
  // The wall image stands for 4 m by 3.2 m, filled with whole copies so that its opposite edges
  // join.
  const double ru = double(realRepeats(4 / T->tw)), rv = double(realRepeats(3.2 / T->th));
  ddsImage out(256, 256);
  for (int y = 0; y < 256; y++)
    for (int x = 0; x < 256; x++) {
      // Samples at pixel centres. Rows run downward in both image and picture, so v isn't flipped
      // as it is in the band painters.
      const w3RGB P = T->at(ru * (x + 0.5) / 256, rv * (y + 0.5) / 256);
      const double m = 1 + 0.06 * (w3Fbm(4, 4, 3, 430, x / 256.0, y / 256.0) - 0.5);
      uint8_t* q = out.at(x, y);
      q[0] = clampU8(P.r * m), q[1] = clampU8(P.g * m), q[2] = clampU8(P.b * m), q[3] = 255;
    }
  return out;
}

}  // namespace ov::tile
