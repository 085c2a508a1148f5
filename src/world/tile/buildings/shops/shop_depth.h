// Room footprints behind walls, the plane geometry their tests use, and the furniture
// style of a shop room.
#pragma once
#include <array>
#include <string_view>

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

// 0 general store, 1 grocery, 2 pharmacy, 3 books, 4 hardware and auto, 5 clothes,
// 6 bar, 7 cafe, 8 diner, 9 bank, 10 service.
int64_t w3FxOf(std::string_view kind, std::string_view text, double r);
// 3, 4 or 5 from a word of the sign text (or the start of one), else 0.
int64_t w3FxOfText(std::string_view text);

}  // namespace ov::tile
