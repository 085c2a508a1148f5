// A building record's footprint in metres and its ground, base and top heights.
#pragma once
#include <array>
#include "world/tile/kit/ground.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {
// Points times mpu, turned so that the signed area is positive.
wtPts wl3BldPoly(const wtPts& pts, double mpu);
// (lowest ground, highest ground, base, top) at the footprint's points.
std::array<double, 4> wl3Heights(const wtBldIn& b, const wtPts& footprint, const wtGround& g);

// Whether the tile's square holds the centroid of the footprint (points in tile units):
// the one tile that builds a building whose footprint crosses the edges of tiles, each
// holding the west and north edges of its square but not the east and south ones, so
// that of two neighbours given the same building exactly one holds it. The points are
// snapped to 1/1024 of a unit and the centroid is compared in whole numbers: the Hub
// writes a point for two neighbours at positions a tile edge apart, and so the two
// tiles' comparisons are one comparison, whatever the rounding of their own frames.
// A footprint with a point that is no number or lies far off the tile is held by none.
bool wtHoldsFootprint(const wtTileIn& t, const wtPts& pts);
// Sets Held of every building and building part of the tile by wtHoldsFootprint. The
// build asks it of the input as the Hub sent it, before any stage moves a footprint's
// points (moved points are no longer the same in two tiles to the last bit).
void wtMarkHeld(wtTileIn& t);
}  // namespace ov::tile
