// Small shared pieces of the shop hardware: the triangle the awnings are made of and
// the texture rows of one awning fabric on the sign sheet.
#pragma once
#include <array>
#include <cstdint>

#include "world/tile/kit/geometry_kit.h"
namespace ov::tile {

// One triangle with the normal's facing (the winding follows it).
void w3Tri(wsMesh& m, const std::array<w3V3, 3>& p, const std::array<w3UV, 3>& uv, w3V3 n);

// v of fabric row fabric mod 6: top, canopy end, valance start and bottom (one-pixel inset).
struct w3AwningRows {
  float vt = 0, vc = 0, vm = 0, vb = 0;
};
w3AwningRows w3AwningRowsOf(int64_t fabric);

}  // namespace ov::tile
