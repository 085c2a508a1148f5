// The minimap layer of tile.xml: water, rivers, greens and building footprints as
// simplified outlines in whole metres.
#pragma once
#include <string>
#include <vector>

#include "world/tile/kit/tile_input.h"
namespace ov::tile {

// Douglas–Peucker: the points farther than tol from their span stay, in input order.
wtPts lxSimplify(const wtPts& pts, double tol);
// One outline as "x,z x,z …", or empty when it is too small or too short after rounding.
std::string lxMiniPoly(const wtPts& pts, bool closed, double scale, double tol, double minArea);
// The outlines in lines of at most 120, joined by "|".
std::vector<std::string> lxMiniLines(const std::string& elem, const std::string& kind,
                                     const std::vector<std::string>& outlines);

}  // namespace ov::tile
