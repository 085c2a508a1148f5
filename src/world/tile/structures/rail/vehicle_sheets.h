// The sheet and glow sheet of the shared model file's vehicles (512 × 512, cells by number).
#pragma once
#include <cstdint>
#include <functional>

#include "world/tile/kit/dds.h"
#include "world/tile/kit/image_kit.h"
namespace ov::tile {
struct ra3VehSheets {
  ddsImage diffuse, glow;
};
// Painted on the first call; later calls get the same pictures.
const ra3VehSheets& ra3VehTextures();
// Cells 16 to 31 of the diffuse sheet and the lamp cells 28, 29, 31 of both.
void ra3VehCells2(w3Img& diffuse, w3Img& glow, const std::function<double(int64_t, double, double)>& noise);
}  // namespace ov::tile
