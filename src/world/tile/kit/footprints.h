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
}  // namespace ov::tile
