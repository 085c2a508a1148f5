// Fitting a detail-3 tile input to its own roads: roads narrowed back where their lane
// widths would swallow lamps and trees, lesser roads joined to the heights of greater
// ones, points and footprints pushed out of the corridors, and the height grid bent to
// the roads. Each pass works through corridor grids; with scan set it visits every
// corridor in order instead (the same results, kept to check the grids against).
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "world/tile/kit/ground.h"
#include "world/tile/streets/road_fit.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {

// Clearance of a tree from a road's edge by its values (x, z, height, type).
double w3TreeClr(const std::vector<double>& tree);
// Narrows lane-widened roads of c back to clear the lamps and trees of t; the count.
int w3FitShrink(wtTileIn& c, const wtTileIn& t, double mpu);
// Pulls the heights of each road toward the more important roads it meets.
void w3FitJoins(wtTileIn& t, double mpu, bool scan = false);
// Footprint corners off building-pushing roads; buildings still crossed are left out.
std::vector<wtBldIn> w3FitBuildings(const std::vector<wtBldIn>& b, const w3FitGrid& g, double mpu);
// Some building-pushing road runs across the polygon (metres).
bool w3FitAcross(const w3FitGrid& g, const std::vector<std::array<double, 2>>& poly);
// Footprints off the service roads that run past them (never the one leading to them).
std::vector<wtBldIn> w3FitSvcBuildings(const std::vector<wtBldIn>& b, const std::vector<w3FitRd>& cs, double mpu);
// The fitted copy of a detail-3 tile input (the lane-fitted input when nothing fits).
wtTileIn w3TileForOn(wtTileIn t, double mpu, bool scan);
// Bends the height grid toward the road heights.
void w3FitGroundOn(const wtTileIn& t, wtGround& grid, double mpu, bool scan);

}  // namespace ov::tile
