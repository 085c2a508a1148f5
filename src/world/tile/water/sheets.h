// What the water stages give the shared sheet set.
#pragma once
#include <string>
#include <vector>
#include "world/tile/kit/shared_sets.h"
namespace ov::tile {
std::vector<std::string> wa3AddShared(wl3SharedSet& set);
}  // namespace ov::tile
