// Colours and lit windows of the far buildings: one 256-slot palette texture that
// every wall and roof points into, the window texture, and the hash behind every
// varied choice of the far buildings.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>
#include "world/tile/kit/dds.h"
namespace ov::tile {
// A number in [0, 1) from the low 32 bits of n.
double wfbHash(int64_t n);
// The palette slot of a part: its colour "#rrggbb" when it reads, else a shade of its material.
int wfbSlot(std::string_view material, std::string_view colour, int64_t index);
struct wfbRGB {
  double r = 0, g = 0, b = 0;
};
// The colour of slot 0…255 on the 0…255 scale, not clamped.
wfbRGB wfbSlotRGB(int slot);
// Texture coordinate of the centre of a slot's palette cell.
std::array<float, 2> wfbSlotUV(int slot);
ddsImage wfbPalette();  // 64 × 64
ddsImage wfbWindows();  // 128 × 128
// Centres of the warm lit panes of the window texture, in row order.
const std::vector<std::array<float, 2>>& wfbLitPanes();
}  // namespace ov::tile
