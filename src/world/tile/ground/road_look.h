// Snow and dust looks of the shared asphalt and walk sheets.
#pragma once
#include <cstdint>
#include <string>

#include "world/tile/kit/dds.h"
namespace ov::tile {
// A new picture of src's size: src under snow for the look "snow", under dust for any
// other look; road adds four wheel tracks down the sheet, at one, three, five and seven
// eighths of its width. Alpha is src's. A picture without all its pixels gives none.
ddsImage lx3RoadLook(const ddsImage& src, const std::string& look, bool road, int64_t seed);
}  // namespace ov::tile
