// A polygon clipped to an axis-aligned rectangle, boundaries included.
#pragma once
#include <array>
#include <vector>
namespace ov::tile {
// The part of poly inside x0..x1 × z0..z1 (against x ≥ x0, x ≤ x1, z ≥ z0, z ≤ z1 in
// that order); empty when nothing is left.
std::vector<std::array<double, 2>> w3ClipRect(const std::vector<std::array<double, 2>>& poly, double x0, double z0,
                                              double x1, double z1);
}  // namespace ov::tile
