#include "world/tile/streets/blades.h"
namespace ov::tile {
w3Blades newW3Blades() {
  w3Blades b;
  b.img = ddsImage(2048, 1024);
  for (size_t i = 0; i < b.img.Pix.size(); i += 4) {
    b.img.Pix[i] = 140, b.img.Pix[i + 1] = 144, b.img.Pix[i + 2] = 148, b.img.Pix[i + 3] = 255;
  }
  return b;
}
}  // namespace ov::tile
