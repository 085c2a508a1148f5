// Base-prop spawn lines of tile.xml: small props (bollards, picnic tables) the mod places.
#pragma once
#include <cstdint>
#include <string>
namespace ov::tile {
// One "bp" line of the given kind and variant at (x, y, z), turned to face (fx, fz).
std::string bp3Line(const std::string& kind, int64_t variant, double x, double y, double z, double fx, double fz);
}  // namespace ov::tile
