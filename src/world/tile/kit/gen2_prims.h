// Small geometry helpers of the generation-2 core that most tile stages share:
// the placement hash, polyline distance, a turned five-face box, a quad wound
// toward a normal and the even subdivision of a polyline with heights. Their
// argument order, winding and texture coordinates are fixed, since many stages
// rely on them.
#pragma once
#include <array>
#include <cstdint>
#include <utility>
#include <vector>
#include "world/tile/kit/mesh.h"
namespace ov::tile {

using wl2P = std::array<double, 2>;  // (x, z) in metres

// Placement hash of the World stages, a number in 0..1 with no state. Callers pass
// affine functions of a position so that every use draws its own stream.
double wl2Hash(double x, double z);
// The same hash over two integers (the hash after the coordinate cut).
double wl2HashI(int64_t a, int64_t b);

// Distance from (x, z) to the segment a-b.
double wl2SegDist(const wl2P& a, const wl2P& b, double x, double z);
// Shortest x-z distance from (x, z) to the polyline; +infinity below 2 points.
double wl2Dist(const std::vector<wl2P>& pts, double x, double z);

// Box of centre c and half extents h turned by yaw about the vertical axis: five
// faces (no underside), one texture repeat per uvScale metres.
void wl2Box(wsMesh& m, double cx, double cy, double cz, double hx, double hy, double hz, double yaw, double uvScale);

// Quad i0-i1-i2-i3 as two triangles whose front faces (nx, ny, nz).
void wl2Face(wsMesh& m, uint32_t i0, uint32_t i1, uint32_t i2, uint32_t i3, float nx, float ny, float nz);

// Every segment cut into equal parts no longer than step; heights interpolated.
// Expects as many heights as points (callers check), at least one point. A line
// whose result would pass kWl2DenseMax points, or a step that is not positive,
// gives two empty lists, so hostile coordinates cannot grow the work without end.
inline constexpr int64_t kWl2DenseMax = 100000;
int64_t wl2DenseCount(const std::vector<wl2P>& pts, double step);  // saturates past the cap
std::pair<std::vector<wl2P>, std::vector<double>> wl2Dense(const std::vector<wl2P>& pts, const std::vector<double>& ys,
                                                           double step);

}  // namespace ov::tile
