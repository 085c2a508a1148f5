// The constant gloss map the far tiles and the tile ground's material share.
#pragma once
#include <string>
namespace ov::tile {
// A constant gloss map as a complete DDS file.
std::string wfGlossDDS();
}  // namespace ov::tile
