// Shared small pieces of the city roofs and crowns: the roof frame of a building, one
// parts-sheet cell's texture corners and a triangle wound toward its normal.
#pragma once
#include <array>
#include <vector>
#include "world/tile/kit/geometry_kit.h"
namespace ov::tile {
// Origin at the mean of the points, direction and normal of the longest wall (the first
// of equals). Fewer than two points give the default frame at the mean.
w3F ctRoofFrame(const std::vector<w3V2>& poly, double* longest = nullptr);
// The parts-sheet cell (x, 960, 64 × 64) inset a pixel: bottom-left, bottom-right,
// top-right, top-left.
std::array<w3UV, 4> ctCellUV(int64_t x);
// One triangle whose vertices all carry the triangle's unit normal turned up (y ≥ 0),
// wound to face it. Degenerate triangles are skipped.
void ctTriUp(wsMesh& m, w3V3 a, w3V3 b, w3V3 c, w3UV ua, w3UV ub, w3UV uc);
}  // namespace ov::tile
