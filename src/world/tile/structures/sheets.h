// What the structure stages give the shared sheet set.
#pragma once
#include <string>
#include <vector>
#include "world/tile/kit/shared_sets.h"
namespace ov::tile {
std::vector<std::string> ra3AddShared(wl3SharedSet& set);
std::vector<std::string> bwAddShared(wtFiles& files);
}  // namespace ov::tile
