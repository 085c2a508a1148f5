// Buildings and building parts under bridge decks: lowered under the deck with flat
// roofs, or dropped when too little room is left.
#pragma once
#include <utility>
#include <vector>
#include "world/tile/kit/ground.h"
#include "world/tile/streets/road_fit.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {
// The test points of a footprint in metres: corners, points every 3 m along each edge
// of the ring, and the corners' average.
wtPts udSamples(const wtPts& footprint);
// (keep, fitted) for one record, changed in place when fitted. Decks whose box grown by
// their half width misses the footprint's box are passed over (boxTest false tests every
// deck, with the same answers: the benchmark's peer).
std::pair<bool, bool> udFit(const std::vector<w3FitRd>& decks, const wtGround& g, double mpu, wtBldIn& b,
                            bool boxTest = true);
}  // namespace ov::tile
