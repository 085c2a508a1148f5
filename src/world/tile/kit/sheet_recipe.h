// The recipe of one shared material sheet, as the building and ground stages list them.
#pragma once
#include <functional>
#include <string>
#include "world/tile/kit/material_map.h"
namespace ov::tile {
// A material sheet recipe: its name, its painter, and the gloss factor and cavity
// radius and depth its gloss map is made with.
struct wm3Sheet {
  std::string name;
  std::function<m3Map()> make;
  int gf = 1;
  int cavR = 0;
  double cavD = 0;
};
}  // namespace ov::tile
