// The signed area of a footprint or any closed polygon in tile metres.
#pragma once
#include <vector>
#include "world/tile/kit/gen2_prims.h"
namespace ov::tile {
// Signed shoelace area (positive for counter-clockwise corners).
double w3Area(const std::vector<wl2P>& poly);
}  // namespace ov::tile
