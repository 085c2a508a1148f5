// Landmark sites: the kinds whose site clears the buildings standing on it, and the
// tile input the generation-2 core builds without them.
#pragma once
#include <optional>
#include <set>
#include <string>
#include "world/tile/kit/tile_input.h"
namespace ov::tile {
// "obelisk", "tower", "lighthouse", "watertower", "statue", "fountain", "monument".
const std::set<std::string>& l3ClearKinds();
// The site centres (tile metres) of the clearing landmarks, in input order.
wtPts wl3SiteCentres(const wtTileIn& t, double mpu);
// Whether a building footprint (tile metres) stands on a centre: the centre inside it,
// or closer than 4 m to the mean of its corners. This one looks at every centre; the
// stage finds the centres near the footprint through a grid and gives the same answers.
bool wl3OnSitePlain(const wtPts& foot, const wtPts& centres);
// The kept buildings by the plain scan of all centres (the grid's reference).
std::optional<wtTileIn> wl3MarkSitesPlain(const wtTileIn& t, double mpu);
}  // namespace ov::tile
