// Distance from a point to a segment, as the barrier and bridge stages measure it.
#pragma once
#include "world/tile/kit/stroke_font.h"
namespace ov::tile {
// The foot's fraction is clamped to 0..1; a zero-length segment measures to its start.
inline double bwSegDist(double x, double z, double ax, double az, double bx, double bz) {
  return w3SegDist(x, z, ax, az, bx, bz);
}
}  // namespace ov::tile
