// What the building stages give the shared sheet set.
#pragma once
#include <functional>
#include <string>
#include <vector>
#include "world/tile/shared_sets.h"
namespace ov::tile {
void wl3Textures(wtPictures& d);  // the building sheets
void ctTextures(wtPictures& d);   // the city facade sheets
std::vector<std::string> wm3AddShared(wtFiles& files);
// A material sheet recipe of the material pass.
struct wm3Sheet {
  std::string name;
  std::function<wtPicture()> make;  // the material map
  double gloss = 0, cavityRadius = 0, cavityDepth = 0;
};
std::vector<wm3Sheet> wm3OwnSheets(int factor);
wtFiles wm3Encode(const wm3Sheet& recipe, const wtPicture& map);
}  // namespace ov::tile
