// Polyline queries the World tile stages share: the nearest segment of an open
// polyline and the even-odd point-in-polygon test.
#pragma once
#include <cstdint>
#include "world/tile/kit/tile_input.h"
namespace ov::tile {

struct wl3Seg {
  int64_t i = 0;  // segment index
  double d = 0;   // distance to it
  double t = 0;   // fraction along it, 0 at its first point
};
// The segment of the open line nearest to p; ties keep the earlier segment. One point:
// (0, distance to it, 0); no point: (0, +inf, 0).
wl3Seg wl3DistSeg(const wtPts& line, const wtPt& p);
// The same over the closed outline (the last point joined to the first).
wl3Seg wl3DistRing(const wtPts& outline, const wtPt& p);
// Even-odd rule; the polygon is given open.
bool wl3InPoly(const wtPts& poly, const wtPt& p);
// Distance from p to segment a–b with the fraction of its foot, as wl3DistSeg measures it.
wl3Seg wl3SegFoot(const wtPt& a, const wtPt& b, const wtPt& p);

}  // namespace ov::tile
