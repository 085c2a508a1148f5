// Which farm structure a building of the tile input is, for the land preparation and
// the land-use stage alike.
#pragma once
#include <string>
namespace ov::tile {
struct lx3In;
struct wtBldIn;
// "cooling", "elevator", "silo", "barn", "bin", "shed" or "" (not a farm building).
// lx may be null (no land-use block).
std::string lx3FarmKind(const lx3In* lx, double mpu, const wtBldIn& b);
}  // namespace ov::tile
