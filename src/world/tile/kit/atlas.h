// The surface atlas of the primitive kit: twelve painted surfaces shared by every build,
// and the per-tile copy with four lettered sign plates.
#pragma once
#include <string>
#include <vector>
#include "world/tile/kit/image_kit.h"
namespace ov::tile {
// Painted once per process; callers only read it.
const w3Img& l3AtlasSurfaces();
// A copy of the atlas with the four plates painted and the first four texts lettered.
ddsImage l3AtlasImage(const std::vector<std::string>& texts);
// The sign form of a name: at most 28 characters of space, & ' - . 0-9 A-Z.
std::string l3SignText(const std::string& text);
}  // namespace ov::tile
