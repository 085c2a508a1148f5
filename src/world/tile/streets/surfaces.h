// Road surface kinds of a detail-3 tile: the kind table, the tag normaliser, the mesh
// kind and tile.xml attributes of a road, and the flat fallback textures of the kinds.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "world/tile/tile_input.h"
namespace ov::tile {

struct ws3Kind {
  const char* name;
  double across, along;  // metres of ground one sheet cell covers (u, v)
  bool unpaved;
  std::array<uint8_t, 3> flat;  // fallback colour
};
// The eight kinds in their fixed order: a kind's position is its index everywhere.
const std::array<ws3Kind, 8>& ws3Kinds();
// The index of a kind name, or -1.
int ws3KindIndex(std::string_view kind);
// The kind a surface tag stands for ("" for none: plain asphalt).
std::string ws3Norm(std::string_view tag);

}  // namespace ov::tile
