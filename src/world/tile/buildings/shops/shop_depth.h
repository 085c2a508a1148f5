// Room footprints behind walls and the plane geometry their tests use.
#pragma once
#include <array>

#include "world/tile/buildings/building_ctx.h"
namespace ov::tile {

using w3Quad4 = std::array<std::array<double, 2>, 4>;

// The footprint of the box a0..a1 between the normal offsets d0 (far) and d1 (near).
w3Foot w3FootOf(const w3F& f, double a0, double a1, double d0, double d1, double top);
double w3SegDistP(double px, double pz, double ax, double az, double bx, double bz);
// Strictly inside a convex quad of either winding.
bool w3InConvex(const w3Quad4& q, double x, double z);
// Proper crossing (no touching ends, no collinear overlap).
bool w3SegCross(std::array<double, 2> p1, std::array<double, 2> p2, std::array<double, 2> q1, std::array<double, 2> q2);
// Overlap by more than 0.02 m (separating axes).
bool w3ConvexOverlap(const w3Quad4& a, const w3Quad4& b);

}  // namespace ov::tile
