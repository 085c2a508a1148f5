/*
 * Keeps the two signal figures as fixed lists of convex quads, built on first use and handed out
 * by reference, and tests whether a point falls on such a figure.
 */
#include "world/tile/streets/furniture/glyphs.h"

#include <cstddef>
namespace ov::tile {
const w3GlyphQuads& w3HandGlyph() {
  static const w3GlyphQuads g{
      {{{0.3, 0.1}, {0.72, 0.1}, {0.72, 0.55}, {0.3, 0.55}}},
      {{{0.3, 0.53}, {0.39, 0.53}, {0.39, 0.83}, {0.3, 0.83}}},
      {{{0.41, 0.53}, {0.5, 0.53}, {0.5, 0.92}, {0.41, 0.92}}},
      {{{0.52, 0.53}, {0.61, 0.53}, {0.61, 0.89}, {0.52, 0.89}}},
      {{{0.63, 0.53}, {0.72, 0.53}, {0.72, 0.78}, {0.63, 0.78}}},
      {{{0.3, 0.28}, {0.3, 0.46}, {0.14, 0.64}, {0.07, 0.56}}},
  };
  return g;
}
const w3GlyphQuads& w3WalkGlyph() {
  static const w3GlyphQuads g{
      {{{0.46, 0.8}, {0.58, 0.8}, {0.58, 0.93}, {0.46, 0.93}}},
      {{{0.43, 0.44}, {0.56, 0.44}, {0.6, 0.76}, {0.48, 0.76}}},
      {{{0.43, 0.48}, {0.53, 0.45}, {0.36, 0.06}, {0.26, 0.1}}},
      {{{0.47, 0.47}, {0.56, 0.44}, {0.73, 0.06}, {0.63, 0.04}}},
      {{{0.48, 0.74}, {0.54, 0.7}, {0.4, 0.48}, {0.34, 0.52}}},
      {{{0.53, 0.72}, {0.59, 0.75}, {0.72, 0.53}, {0.66, 0.49}}},
  };
  return g;
}
bool w3InGlyph(const w3GlyphQuads& g, double x, double y) {
  for (const auto& q : g) {
    bool pos = true, neg = true;
    for (int k = 0; k < 4; ++k) {
      const auto& a = q[std::size_t(k)];
      const auto& b = q[std::size_t((k + 1) % 4)];
      // The sign of this cross product tells which side of edge a-b the point is on. Quads of
      // either winding work, since a point inside has one sign throughout; the walking figure's
      // legs wind the other way from the palm. Zero clears neither flag, so edges and corners
      // count.
      double c = (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0]);
      if (c < 0) pos = false;
      if (c > 0) neg = false;
    }
    if (pos || neg) return true;
  }
  return false;
}
}  // namespace ov::tile
