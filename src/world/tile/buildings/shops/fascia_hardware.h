// Sign hardware shared by the shop pieces: a tube along a polyline and boxes mapped onto
// the 512 × 2048 sign sheet.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "world/tile/kit/geometry_kit.h"
namespace ov::tile {

// A tube of n sides and radius r along the points, every vertex at one texture point.
void w3TubeAlong(wsMesh& m, const std::vector<w3V3>& pts, int64_t n, double r, w3UV uv);
// A box on the wall frame whose faces (1 front, 4 top, 8 bottom, 16 and 32 the ends; no
// back) show one pixel rectangle of the sign sheet.
void w3SignBox(wsMesh& m, int64_t px, int64_t py, int64_t pw, int64_t ph, int64_t faces, const w3F& f, double a0,
               double a1, double y0, double y1, double d0, double d1);

}  // namespace ov::tile
