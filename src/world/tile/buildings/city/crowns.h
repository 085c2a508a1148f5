// Crown shapes of tall buildings: the thin-tower test, the default roof height and
// the ring band that spires, domes and pointed roofs are built from.
#pragma once
#include <array>
#include <string_view>
#include <vector>
#include "world/tile/geometry_kit.h"
namespace ov::tile {
// Whether a part (footprint in metres, bottom lo, wall top, roof height, height of its
// bottom above the ground) is a thin tower to be built as a spire.
bool lm3Thin(const std::vector<w3V2>& poly, std::string_view roofShape, double lo, double top, double rh, double minH);
// A default roof height for a shape without one given; 0 for none.
double lm3RoofDefault(const std::vector<w3V2>& poly, std::string_view roofShape, double lo, double top, double rh);
// A band of faces from the footprint scaled by s0 about c at y0 up to it scaled by s1 at
// y1 (a point when s1 < 0.001). uv: bottom-left, bottom-right, top-right, top-left. No caps.
void lm3Ring(wsMesh& m, const std::vector<w3V2>& poly, double y0, double s0, double y1, double s1, w3V2 c,
             const std::array<w3UV, 4>& uv);
}  // namespace ov::tile
