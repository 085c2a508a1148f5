// What the street stages give the shared sheet set.
#pragma once
#include <string>
#include <vector>
#include "world/tile/kit/shared_sets.h"
namespace ov::tile {
void wl3StreetTextures(wtPictures& d);  // asked with a filter that takes every name
std::vector<std::string> ws3AddShared(wtFiles& files);
std::vector<std::string> rl3AddShared(wl3SharedSet& set);
}  // namespace ov::tile
