// This machine's forms of three desktop services: free space (statvfs), the
// freedesktop.org trash, and desktop notifications through notify-send.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>
namespace ov::platform {
namespace fs = std::filesystem;

// Bytes the current user may still write on the file system of path (f_bavail ×
// f_frsize). Per-user quotas are not counted. Throws ov::Error with the system's
// reason; a path holding a NUL character is an invalid argument.
uint64_t freeBytes(const fs::path& path);

// Moves every path into the trash: the home trash under dataHome/"Trash" for paths
// on its file system, else the .Trash/$uid or .Trash-$uid folder at the top of the
// path's mount. The .trashinfo record is made (O_EXCL, so records never overwrite
// each other) before the move; the move never replaces anything. A path that
// cannot be moved stays where it was; nothing is ever deleted. Every path is tried;
// the first failure is thrown afterwards as ov::Error.
void trashPaths(const std::vector<fs::path>& paths, const fs::path& dataHome);

// The text with the characters notification markup reads (&, <, >) escaped.
std::string noteMarkup(std::string_view text);
// One notification by notify-send (app name "Ostrevane Vorn", 12 s); title and text
// travel after "--", so a title beginning with "-" is shown, never read as an option.
// False when none was shown (no notify-send, no notification service).
bool notifySend(const std::string& title, const std::string& text);
}  // namespace ov::platform
