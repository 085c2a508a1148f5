// What the far tiles and the far buildings share: the request's tile, the
// description read from disk, the folder's times and the move of a build into place.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include "bridge/bus.h"
namespace ov::tile {
namespace fs = std::filesystem;
struct wfAsk {
  int64_t x = 0, y = 0;
  double mpu = 0;
};
// z 12, x and y in 0…4095, mpu in 0.01…10; none otherwise.
std::optional<wfAsk> wfParseFarAsk(const bridge::Request& req);
// Largest description file read.
inline constexpr size_t kMaxFarDescription = 64 * 1024;
// The description file of a real folder (not a link), itself a regular file of at most
// kMaxFarDescription bytes read without following a link; none otherwise.
std::optional<std::string> wfReadDescription(const fs::path& dir, std::string_view name);
// Access and modification times to now; a failure is ignored.
void wfTouch(const fs::path& dir);
// Moves the finished build next over dir: the old folder goes aside first and is removed
// only once the new one is in place, and comes back when the move fails. The cached
// checks of shapes (a file name inside both folders) are dropped. Throws the file system's error.
void wfMoveIn(const fs::path& next, const fs::path& dir, std::string_view shapes);
}  // namespace ov::tile
