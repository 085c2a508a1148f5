// Small houses of the coarsest city tiles: painted city-house walls and a hip roof.
#pragma once
#include <array>
#include <vector>
#include "world/tile/kit/geometry_kit.h"
namespace ov::tile {
// One face of a hip roof as ordered points (x, height, z).
using ctRoofFace = std::vector<w3V3>;
// The four faces (front slope, back slope, far hip, near hip) of the hip roof over the
// rectangle whose wall r runs along frame f: eaves a along and b across (overhangs of
// 0.4 m included) at height y, the ridge 0.58 · b / 2 above them.
std::array<ctRoofFace, 4> ctHipFaces(const w3F& f, double a, double b, double y);
// Wall top of a city house over its floor line lo: 0.5 m of plinth and 2.8 m storeys
// (one to three).
double ctHouseTop(double lo, int64_t levels);
}  // namespace ov::tile
