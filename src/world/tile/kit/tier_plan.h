// The one detail tier of a tile's buildings, planned from the tile input.
#pragma once
#include <cstdint>
namespace ov::tile {
struct wtTileIn;
int64_t wl3PlanTier(const wtTileIn& t, double mpu);  // 0..4
// The geometry cost of the tile's buildings at one tier, in the plan's units.
double wl3Estimate(const wtTileIn& t, int64_t tier, double mpu);
}  // namespace ov::tile
