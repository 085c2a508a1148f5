// Wild flowers on the verges of country roads: the regional palette and the strip
// texture with its fall and winter versions.
#pragma once
#include <array>

#include "world/tile/kit/dds.h"
namespace ov::tile {
using wf3Palette = std::array<std::array<double, 3>, 3>;
wf3Palette wf3Region(double lon, double lat);
// 256 × 256; season 0 summer, 1 fall, 2 winter.
ddsImage wf3Texture(const wf3Palette& palette, int season);
// Metres of strip a tile gets at most.
inline constexpr double kWf3MaxMetres = 6000;
}  // namespace ov::tile
