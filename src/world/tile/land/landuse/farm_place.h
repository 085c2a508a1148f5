// What the land things pass asks of the farmstead placement besides lx3Build::place:
// ring centres and whether an area already stands as a building.
#pragma once
#include "world/tile/kit/tile_input.h"
namespace ov::tile {
struct lx3TileState;
// Mean of the ring's points in tile units, a closing copy of the first left out.
std::array<double, 2> lx3CentroidU(const wtPts& ring);
// True when the area's centre lies within 4 m of a farm building or cooling tower of the state.
bool lx3HasBld(const lx3TileState* st, const wtPts& area, double mpu);
// Whether a barn at (cx, cz) and that longitude is red.
bool lx3RedBarn(double lon, double cx, double cz);
}  // namespace ov::tile
