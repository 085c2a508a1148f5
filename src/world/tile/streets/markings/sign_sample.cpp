/*
 * Reads one filtered texel by blending the four around (u, v), each weighted by its own alpha, and
 * returns colour on the 0 to 255 scale with alpha from 0 to 1.
 */
#include <algorithm>
#include <cmath>

#include "world/tile/streets/sign_art.h"
namespace ov::tile {
std::array<double, 4> ashSample(const ddsImage& pic, double u, double v) {
  if (pic.W <= 0 || pic.H <= 0 || pic.Pix.size() < size_t(pic.W) * size_t(pic.H) * 4) return {0, 0, 0, 0};
  double x = u * pic.W - 0.5, y = v * pic.H - 0.5;
  if (!std::isfinite(x) || !std::isfinite(y)) return {0, 0, 0, 0};
  double fx0 = std::floor(x), fy0 = std::floor(y);
  double fx = x - fx0, fy = y - fy0;
  // Clamps while still a double, so a far-off coordinate cannot overflow the int and edge texels
  // repeat outwards.
  auto clampI = [](double a, int hi) { return int(std::clamp(a, 0.0, double(hi - 1))); };
  std::array<double, 4> sum{0, 0, 0, 0};
  for (int k = 0; k < 4; ++k) {
    int dx = k & 1, dy = k >> 1;
    double wb = (dx ? fx : 1 - fx) * (dy ? fy : 1 - fy);
    const uint8_t* p = pic.at(clampI(fx0 + dx, pic.W), clampI(fy0 + dy, pic.H));
    // Alpha joins the weight so that transparent neighbours do not tint the colour; the final
    // division by sum[3] takes it out again.
    double w = wb * p[3] / 255.0;
    sum[0] += w * p[0], sum[1] += w * p[1], sum[2] += w * p[2], sum[3] += w;
  }
  if (!(sum[3] > 0)) return {0, 0, 0, 0};
  return {sum[0] / sum[3], sum[1] / sum[3], sum[2] / sum[3], sum[3]};
}
}  // namespace ov::tile
