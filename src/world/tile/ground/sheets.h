// What the ground gives the shared sheet set (the land use's and the decoration's:
// land/stages.h).
#pragma once
#include <string>
#include <vector>
#include "world/tile/kit/sheet_recipe.h"
#include "world/tile/kit/shared_sets.h"
namespace ov::tile {
std::vector<std::string> wg3SeasonShared(wtFiles& files);
// The same for the set's files, whose sheets may be read back from a folder.
std::vector<std::string> wg3SeasonShared(wtSetFiles& files);
// The ground-sheet recipes of the shared material list, lawn to rock face.
std::vector<wm3Sheet> wg3SheetList();
}  // namespace ov::tile
