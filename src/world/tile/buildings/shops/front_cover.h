// How high the neighbours stand in front of every wall of the tile's buildings.
#pragma once
#include "world/tile/buildings/building_ops.h"
namespace ov::tile {

// Most cells of the 24 m grid one footprint may take; larger ones get no footprint.
inline constexpr int64_t kWl3CoverMaxCells = 4096;
// The same lists by testing every other footprint at every sample (for comparison).
wl3Fronts wl3FrontCoverPlain(const wtTileIn& t, const wtGround& grid, double mpu);

}  // namespace ov::tile
