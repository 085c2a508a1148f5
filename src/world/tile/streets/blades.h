// The text-blade atlas into which the shop-sign code draws name boards.
#pragma once
#include "world/tile/dds.h"
namespace ov::tile {
struct w3Blades {
  ddsImage img;   // 2048 × 1024
  int used = 0;   // slots drawn so far
};
// A new atlas filled with (140, 144, 148), no slots used yet.
w3Blades newW3Blades();
}  // namespace ov::tile
