// The phone's photo style tool: previews of every filter, a look of the whole result
// and the applied picture, written beside the player's picture.
#pragma once
#include <chrono>
#include <filesystem>
#include <string>
#include "phone/social/photo_looks.h"
namespace ov::phone::social {
namespace fs = std::filesystem;
// Writes the picture as a new PNG "<base>[_<i>]_<w>x<h>.png" in folder under the first
// free name and returns that name; never replaces a file. Throws "could not choose a
// new photo name" when 1000 are taken.
std::string pstSavePhoto(const fs::path& folder, const std::string& base, const PstPicture& pic);
// Writes the picture as PNG to path, replacing what was there as one step.
void pstSave(const fs::path& path, const PstPicture& pic);
// Removes previews and looks last written more than 12 hours before now.
void pstCleanOld(const fs::path& folder, std::chrono::system_clock::time_point now);
}  // namespace ov::phone::social
