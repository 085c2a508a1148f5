// Keeps the World tiles folder within a size budget, least recently used first,
// and tells the settings page when the tiles sit inside a OneDrive folder.
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
namespace ov::tile {
namespace fs = std::filesystem;

// Last-use marks of tile folders (in memory only). A folder counts as in use for six hours.
void wtInUseMark(const fs::path& folder);
void wtInUseMarkAt(const fs::path& folder, std::chrono::system_clock::time_point when);
bool wtInUse(const fs::path& folder);

// Removes whole tile folders, oldest modification time first, until the total is at most
// nine tenths of the budget; spares folders in flight or in use. Never follows a symbolic
// link: a linked entry is neither measured, entered nor removed. Returns the removals.
int worldTileSweep(const fs::path& gameFolder, int64_t budget);

// The OneDrive folder holding path, or "".
std::string oneDriveRoot(const std::string& path);
}  // namespace ov::tile
