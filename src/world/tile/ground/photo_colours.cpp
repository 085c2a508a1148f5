// Tone correction and colour classes of ground-photo pixels, the painter's blend of photo
// colours toward the ground palette, and mapped colour texts ("#rrggbb").
#include <algorithm>
#include <cmath>

#include "world/tile/ground/ground_ops.h"
#include "world/tile/kit/image_kit.h"
namespace ov::tile {

namespace {
// Weights sum to 1, so a grey pixel's luma equals its channel value.
double photoLuma(double r, double g, double b) { return 0.299 * r + 0.587 * g + 0.114 * b; }
}  // namespace

wta3RGB wta3Tone(double r, double g, double b) {
  const double L = photoLuma(r, g, b);
  double c[3] = {r, g, b};
  // The first step pulls each channel 12% toward luma, the second narrows contrast around 118: a
  // grey 218 becomes 212. Results are not rounded or clamped.
  for (double& v : c) v = v + (L - v) * 0.12, v = (v - 118) * 0.94 + 118;
  const double e = c[1] - 0.5 * (c[0] + c[2]);
  if (e > 0) c[0] += 0.12 * e, c[2] -= 0.06 * e;
  return {c[0], c[1], c[2]};
}

// Returns a class and a weight from 0 to 1. The order of the tests matters: vegetation (4, 2, 1)
// wins over 6 and 5, and 0 means no match.
wta3Class wta3Kind(double r, double g, double b) {
  const double L = photoLuma(r, g, b);
  double veg = std::clamp((g - std::max(r, b) + 2) / 14, 0.0, 1.0);
  const double alt = std::clamp((g - b - 24) * 0.0625, 0.0, 1.0) * std::clamp(0.5 + (g - 0.95 * r) / 6, 0.0, 1.0);
  // Catches yellowish greens that the first score misses: (120, 120, 70) has veg 0.14 but alt 1,
  // so it ends as class 2.
  if (alt > veg && L > 72 && L < 160 && g - b > 0.24 * g) veg = alt;
  if (L > 30 && L < 80 && g >= r + 4 && g >= b - 3 && veg < 0.5) veg = 0.6;
  if (veg >= 0.5) return {L < 72 ? 4 : r > 0.9 * g ? 2 : 1, veg};
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = r - b;
  // Testing mx first keeps the divisions below from dividing by zero.
  if (mx > 0 && d >= 20 && d <= 40 && r >= g && g >= b && L >= 112 && L <= 165 && (mx - mn) / mx >= 0.13 &&
      (mx - mn) / mx <= 0.3)
    return {6, 1};
  if (d > 40 && r >= g && L > 80 && L < 185) return {5, std::clamp((d - 40) / 20, 0.0, 1.0)};
  return {0, 0};
}

wta3RGB wta3Ground(double x, double z, wta3RGB c) {
  const double L = photoLuma(c.r, c.g, c.b);
  auto [k, w] = wta3Kind(c.r, c.g, c.b);
  // Dark pixels without a class join class 4 unless red leads green by more than 6.
  if (k == 0 && L < 70 && c.g >= c.r - 6) k = 4, w = 0.8;
  if (k == 1 || k == 2 || k == 4) {
    const double warm = std::clamp((c.r - 0.92 * c.g) / 18, 0.0, 1.0);
    const double lush = std::clamp((c.g - 0.5 * (c.r + c.b)) / 20, 0.0, 1.0);
    // The target slides from green to a drier tone as warm goes from 0 to 1; lush only adds red at
    // the green end.
    double T[3] = {90 + 6 * lush + (134 - (90 + 6 * lush)) * warm, 116 + (124 - 116) * warm, 66 + (88 - 66) * warm};
    const double n = m3F(2, 3101, x, z, 16777216, 16777216, 6);
    const double lit = k == 4 ? 1 : std::clamp(L / 105, 0.75, 1.2);
    for (double& v : T) v *= (0.92 + 0.16 * n) * (0.55 + 0.45 * lit);
    // The blend stays between 0.372 and 0.62, so some photo colour always remains.
    double W = 0.62 * std::clamp(w, 0.6, 1.0);
    if (k == 4) {
      for (double& v : T) v *= 0.88;
      W = 0.9;
    }
    return {c.r + (T[0] - c.r) * W, c.g + (T[1] - c.g) * W, c.b + (T[2] - c.b) * W};
  }
  if (L < 64) {
    // The lift fades out at luma 64, leaving no step: luma 32 gives a factor of 1.275.
    const double f = 1 + (1 - L / 64) * 0.55;
    return {c.r * f, c.g * f, c.b * f};
  }
  return c;
}

wta3Colour w3HexRGB(const std::string& s) {
  if (s.size() != 7 || s[0] != '#') return {};
  double v[3];
  for (int k = 0; k < 3; k++) {
    int x = 0;
    for (int j = 1; j <= 2; j++) {
      const char c = s[size_t(2 * k + j)];
      // Either letter case is accepted, and -1 marks a non-hex character, which rejects the whole
      // text. "#ff8000" gives 255, 128, 0.
      const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) return {};
      x = x * 16 + d;
    }
    v[k] = x;
  }
  return {true, v[0], v[1], v[2]};
}

}  // namespace ov::tile
