// A savegame copied into a snapshot that is proved to be one moment of the save (the
// game may save while an export runs), and the path and file helpers of the export.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>
namespace ov {
class Sha256;
}
namespace ov::saves {
namespace fs = std::filesystem;

struct meStamp {
  int64_t size = 0;
  int64_t mod = 0;  // modification time, nanoseconds since 1970 UTC
  bool operator==(const meStamp&) const = default;
};

struct meFileInfo {
  int64_t Size = 0;    // "size"
  std::string SHA256;  // "sha256", 64 lower-case hex digits
};

struct SaveListing {
  std::map<std::string, meStamp> stamps;
  std::vector<std::string> names;  // ascending byte order
};

// SHA-256 of the file as 64 lower-case hex digits; throws ov::Error.
std::string fileSHA(const fs::path& path);
// Copies one file (parent folders made 0755, target 0644, access and modification time
// set to the source's). `digest`, when given, is fed every byte written. Throws
// ov::Error with the system's reason; a half-written target is left.
void copyFile(const fs::path& from, const fs::path& to, Sha256* digest = nullptr);
// Absolute, links resolved where possible, no "." / ".." / doubled or trailing "/".
fs::path absClean(const fs::path& path);
// The regular files directly in the folder; a symbolic link among the entries fails
// the whole listing, other kinds of entries are skipped.
SaveListing listSave(const fs::path& folder);

// The points at which a test may change the save under a running snapshot.
enum class SnapshotStep { copied, checked };
using SnapshotProbe = std::function<void(SnapshotStep)>;
// Copies the regular files of `save` into `snapshot` (which must not exist) and proves
// the copy: sizes and times unchanged across the copy, the copy's digest equal to the
// source's after it, the folder's listing the same at the end. The snapshot folder is
// the caller's to remove on failure.
std::map<std::string, meFileInfo> stableSnapshot(const fs::path& save, const fs::path& snapshot,
                                                 const SnapshotProbe& probe = {});
}  // namespace ov::saves
