// The built-in stroke font that painters letter World textures with, and the two
// geometry helpers its letters are made from.
#pragma once
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include "world/tile/kit/image_kit.h"
namespace ov::tile {

using w3Pt = std::array<double, 2>;
using w3Stroke = std::vector<w3Pt>;

// n + 1 points of the ellipse (cx, cy, rx, ry) from angle `from` to `to`, in degrees.
// In the glyph cell y points down, so growing angles turn clockwise on the picture.
std::vector<w3Pt> w3Arc(int64_t n, double cx, double cy, double rx, double ry, double from, double to);
// Shortest distance from point p to the segment a–b (inline: painters ask it per pixel).
inline double w3SegDist(double px, double py, double ax, double ay, double bx, double by) {
  const double ex = bx - ax, ey = by - ay, L = ex * ex + ey * ey;
  const double t = L == 0 ? 0 : std::clamp(((px - ax) * ex + (py - ay) * ey) / L, 0.0, 1.0);
  const double dx = ax + ex * t - px, dy = ay + ey * t - py;
  return std::sqrt(dx * dx + dy * dy);
}
// The strokes of one character in the 4 × 6 cell (advance 5.4); empty when the font lacks it.
std::vector<w3Stroke> w3Glyph(uint32_t cp);
// Draws the UTF-8 text centred in the box with a soft drop shadow. An empty text, or a
// box of no size, draws nothing; pixels off the picture are left alone.
void w3Text(w3Img& img, int64_t x0, int64_t y0, int64_t w, int64_t h, std::string_view text, w3RGB colour);

}  // namespace ov::tile
