// What the terrain, land-use and decoration stages give the shared sheet set.
#pragma once
#include <string>
#include <vector>
#include "world/tile/kit/sheet_recipe.h"
#include "world/tile/kit/shared_sets.h"
namespace ov::tile {
std::vector<std::string> wg3SeasonShared(wtFiles& files);
std::vector<std::string> lx3AddShared(wl3SharedSet& set);
std::vector<std::string> wd3AddShared(wl3SharedSet& set);
// The ground-sheet recipes of the shared material list, lawn to rock face.
std::vector<wm3Sheet> wg3SheetList();
}  // namespace ov::tile
