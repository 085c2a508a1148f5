// Base-prop spawn lines of tile.xml: small props (bollards, picnic tables) the mod places.
#pragma once
#include <cstdint>
#include <string>
namespace ov::tile {
// One "bp" line of the given kind and variant at (x, y, z), turned to face (fx, fz).
std::string bp3Line(const std::string& kind, int64_t variant, double x, double y, double z, double fx, double fz);
// The same with the pickup weekday of a waste cart.
std::string bp3LineWD(const std::string& kind, int64_t variant, int64_t wd, double x, double y, double z, double fx,
                      double fz);
// The pickup weekday 1..5 of a street: from its name, or "#" and its road index when unnamed.
int64_t bp3PickupDay(const std::string& name, int64_t i);
}  // namespace ov::tile
