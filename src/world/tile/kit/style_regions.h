// Building-style regions of the world and the US sun belt, and the two tables that
// turn a city facade kind into a regional or a sun-belt kind.
#pragma once
#include <cstdint>
#include <string>
namespace ov::tile {
struct wtTileIn;
// "jp", "paris", "eus", "eun" or "us".
std::string w3Region(double lon, double lat);
std::string w3RegionOf(const wtTileIn* t, double mpu);
bool w3SunBelt(double lon, double lat);
bool w3SunOf(const wtTileIn* t, double mpu);
int64_t ctSunUp(int64_t kind, int64_t floors, bool officeLike, double height, double r);
// The regional facade kind, or −1 when the caller keeps the kind it has.
int64_t ctRegionUp(const std::string& region, int64_t floors, bool officeLike, double height, double r);
}  // namespace ov::tile
