// The mod checker behind the local page: a typed path, a mod of the game's mods folder
// or an uploaded zip, checked one at a time.
#pragma once
#include <string>
#include <string_view>
#include "mods/creator_view.h"
namespace ov::mods {
// Checks the zip or folder at a typed path; problems become the report's error.
ccReport ccRunPath(std::string_view path);
// The upload's file name made safe: last path element, every character outside
// A-Z a-z 0-9 _ space . ( ) - as one "_"; "" when it is not a .zip of at most 120 bytes.
std::string ccUploadName(std::string_view header);
}  // namespace ov::mods
