// Nearest segment of an open polyline and the even-odd point-in-polygon test: the
// common geometry of the World tile stages.
#pragma once
#include <array>
#include <cstddef>
#include <vector>
namespace ov::tile {

struct wl3SegHit {
  size_t i = 0;     // segment from point i to point i + 1
  double d = 0;     // distance from the point to the segment
  double t = 0;     // foot point as a fraction 0..1 of the segment
};

// The first of equally near segments wins; one point gives (0, distance, 0), none
// (0, +infinity, 0); a zero-length segment measures to its start.
wl3SegHit wl3DistSeg(const std::vector<std::array<double, 2>>& line, double x, double z);
// The polygon is open (its last point joins the first). A point on an edge may fall either way.
bool wl3InPoly(const std::vector<std::array<double, 2>>& poly, double x, double z);

}  // namespace ov::tile
