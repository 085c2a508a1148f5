// Building-material stages of the tile build and their shared sheets.
#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include "world/tile/kit/shared_sets.h"
#include "world/tile/kit/stage_types.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {
// folderName: the set folder the tile names (its Ultra variant's, say); empty for the set's own.
wtMatPass wm3Apply(const wtTileIn& t, const wl3SharedSet& set, std::vector<wsMaterial> mats, std::vector<wsNode> nodes,
                   std::string_view folderName = {});
// Deletes the DDS files of the folder that no material names.
void wm3Prune(const std::filesystem::path& dir, const std::vector<wsMaterial>& mats);
}  // namespace ov::tile
