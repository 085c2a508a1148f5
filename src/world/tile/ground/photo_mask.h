// Where the photo finders of the water stage may not look: roads, buildings, plain
// water polygons and pitches, at the ground photo's resolution.
#pragma once
#include "world/tile/ground/ground_ops.h"
#include "world/tile/ground/raster.h"
namespace ov::tile {
// S = the photo's width, size = Units x mpu, px = the photo's; only mask is filled (bit 1).
wg3Ground wta3BaseMask(const wtTileIn& t, const wta3Photo& photo, double mpu, double grow);
}  // namespace ov::tile
