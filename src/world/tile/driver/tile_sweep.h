// Keeps the World tiles folder within a size budget, least recently used first,
// and tells the settings page when the tiles sit inside a OneDrive folder.
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/files.h"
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

// The folder a tile or a set is built in beside its target, moved into place when done:
// "<target>.build<pid>-<n>-<place>", the writer's process id first, so a folder a killed
// program left is known for one; n is unique in the process; the place (wtBuildPlace)
// tells where that id means a process: the tiles folder may be shared with another PC
// (a synced game folder), a run before a restart or a program in another PID namespace.
fs::path wtBuildFolder(const fs::path& target);
// This system's run as build folder names carry it: the boot id's 32 hex digits, "-",
// the PID namespace's id; "" where they cannot be read (names then carry none).
const std::string& wtBuildPlace();
// The writer's process id in the name of such a folder made in this place; none for one
// of another place, for one that names none (".build<pid>-<n>" of older programs) and
// for any other name (the ".build<n>" folders of older programs name no writer).
std::optional<int64_t> wtBuildWriter(std::string_view name);
// Whether the build folder of that name, last written then, is under way: while its writer
// runs (wtBuildWriter names it), or else for an hour after it was written.
bool wtBuildUnderWay(std::string_view name, std::chrono::system_clock::time_point written,
                     const ProcessStartFn& started = processStart);
// Removes the build folders below the tiles root that are no longer under way
// (wtBuildUnderWay): this place's whose writer is gone (writerGone of base/files: no
// process of that id, or one started after the folder was last written), however young,
// and those of another place, or of none, an hour after they were last written; a live
// writer's, in this process or another, stay. The ".build<n>" folders of older programs
// are left to worldTileSweep. Links are neither entered nor removed. Returns the count.
int wtSweepDeadBuilds(const fs::path& root, const ProcessStartFn& started = processStart);
// The same once per tiles root in the process: at the first tile asked for, what killed
// runs left goes before anything is built.
void wtSweepDeadBuildsOnce(const fs::path& root);

// The OneDrive folder holding path, or "".
std::string oneDriveRoot(const std::string& path);
}  // namespace ov::tile
