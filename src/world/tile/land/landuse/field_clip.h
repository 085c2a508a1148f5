// Planar outline helpers of the land-use pass: fields and pistes are cut into grid
// cells with the rectangle clip and each cell is filled by ear clipping. Outlines
// are (x, z) pairs in tile-local metres.
#pragma once
#include <array>
#include <cstdint>
#include <vector>
namespace ov::tile {

using lx3XZ = std::array<double, 2>;
using lx3Outline = std::vector<lx3XZ>;

// The outline without a closing copy of its first point (both coordinates equal).
lx3Outline lx3Open(const lx3Outline& outline);

// The part of the outline inside x0 ≤ x ≤ x1, z0 ≤ z ≤ z1 (boundary included); a
// closing copy of the first point is dropped first. Empty when nothing is inside.
// The result may hold repeated or collinear points along the rectangle.
lx3Outline lx3ClipRect(const lx3Outline& outline, double x0, double z0, double x1, double z1);

// Triangles as index triples into the outline, wound like the outline. Empty with
// fewer than three points or more than kMaxEarClipPoints (too costly to clip; the
// caller skips such a piece). Where the outline crosses itself or degenerates, only
// the triangles found before the clipping got stuck.
std::vector<std::array<uint32_t, 3>> lx3EarClip(const lx3Outline& outline);

}  // namespace ov::tile
