// Buildings and building parts under bridge decks: lowered under the deck with flat
// roofs, or dropped when too little room is left.
#pragma once
#include <utility>
#include <vector>
#include "world/tile/ground.h"
#include "world/tile/streets/road_fit.h"
#include "world/tile/tile_input.h"
namespace ov::tile {
// The test points of a footprint in metres: corners, points every 3 m along each edge
// of the ring, and the corners' average.
wtPts udSamples(const wtPts& footprint);
// (keep, fitted) for one record, changed in place when fitted.
std::pair<bool, bool> udFit(const std::vector<w3FitRd>& decks, const wtGround& g, double mpu, wtBldIn& b);
}  // namespace ov::tile
