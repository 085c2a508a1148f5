// File helpers. Everything the mod or the user may read mid-write goes through
// writeFileAtomic: a temporary file with a name unique to this write, in the
// target's folder, flushed, then renamed over the target as the last step.
#pragma once
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
namespace ov {
namespace fs = std::filesystem;
// Throws ov::Error with the system's reason on failure; the target is then unchanged
// and no temporary file is left behind.
void writeFileAtomic(const fs::path& target, std::string_view data, fs::perms mode = fs::perms(0644));
// Whole file, or nullopt when it cannot be read.
std::optional<std::string> readFile(const fs::path& p);
bool fileExists(const fs::path& p);  // a regular file (after links)
bool dirExists(const fs::path& p);
// A file time as a system-clock time (the file clock's epoch differs).
std::chrono::system_clock::time_point fileTimeToSystem(fs::file_time_type t);
}  // namespace ov
