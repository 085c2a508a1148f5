// The climate pass over the detail-3 ground picture: dry country, tundra, alpine
// meadow, rock, scree, snow and ice, the mapped natural surfaces and the golf courses.
#pragma once
#include <vector>

#include "world/tile/kit/tile_input.h"
namespace ov::tile {
struct lx3Terr;

// Whether the pass can change anything on the tile (relief, climate or mapped areas).
bool lx3TileNeeds(const wtTileIn& t, const lx3Terr& terr, double mpu);

// The long axis of a fairway: centroid and unit vector across the axis.
struct lx3Axis {
  double cx = 0, cz = 0, px = 0, pz = 0;
};
lx3Axis lx3LongAxis(const wtPts& polyM);
// The axis whose centroid is nearest; the earlier one on ties. axes must not be empty.
const lx3Axis& lx3NearestAxis(const std::vector<lx3Axis>& axes, double x, double z);
}  // namespace ov::tile
