// What the night passes use of the street lights: the light lines and the light-pool
// picture (the paved surfaces that pools and streaks lie on: streets/furniture/light_pools.h).
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "world/tile/kit/dds.h"
#include "world/tile/kit/ground.h"
#include "world/tile/kit/stage_types.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {

struct wlpLight {
  double x = 0, y = 0, z = 0, r = 0;
  int c = 0;  // lamp class
};
// The "<light …/>" lines among the tile.xml lines, in order; lines that do not read
// as a light with a positive radius and finite position are skipped.
std::vector<wlpLight> wlpLights(const std::vector<std::string>& lines);
// The 64 × 64 light-pool picture.
ddsImage wlpTexture();

}  // namespace ov::tile
