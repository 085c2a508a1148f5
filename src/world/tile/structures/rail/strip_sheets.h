// The drag strip and circuit sheets: the 512 × 512 atlas of paint, parts, unlit lamps,
// boards and markers, and the 256 × 256 sheet of lit lamps.
#pragma once
#include "world/tile/kit/dds.h"
namespace ov::tile {
struct sl3Sheets {
  ddsImage atlas, lit;
};
// Painted on the first call; later calls get the same pictures.
const sl3Sheets& sl3Textures();
}  // namespace ov::tile
