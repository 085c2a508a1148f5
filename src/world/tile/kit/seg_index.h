// A grid over the segments of one long water body, so that a probe looks at the
// segments near the point instead of all of them and still finds the segment the
// plain scan finds (the nearest, ties to the earlier).
#pragma once
#include <cstdint>
#include <memory>
#include <vector>
#include "world/tile/kit/polyline.h"
namespace ov::tile {

struct wl3SegIndex {
  double x0 = 0, z0 = 0, cs = 1;
  int64_t nx = 0, nz = 0;
  bool closed = false;
  std::vector<uint32_t> start, items;  // cell c holds items[start[c] .. start[c + 1])
  std::vector<uint32_t> rowStart, rowItems;  // the segments whose z range meets row r, once each

  // None for lines of few segments, or when the segments would fill too many cells.
  static std::shared_ptr<const wl3SegIndex> make(const wtPts& pts, bool closed);
  // As wl3DistSeg (open) or wl3DistRing (closed) over the same points.
  wl3Seg nearest(const wtPts& pts, const wtPt& p) const;
  // wl3InPoly over the outline these segments close, looking only at the point's row.
  bool inside(const wtPts& pts, const wtPt& p) const;
};

}  // namespace ov::tile
