// The desktop Phone backup page: the in-game phone's own files (layout, settings,
// contacts and the like as XML, wallpapers, ringtones, tattoo designs, and photos when
// asked) zipped into Documents/DaderururAriz/backups, listed, and put back after a
// safety backup of what is there now.
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>
namespace ov::phone {
namespace fs = std::filesystem;

inline constexpr uint64_t kPbFileMax = 60ull << 20;    // one file
inline constexpr size_t kPbFilesMax = 3000;            // files in one backup
inline constexpr uint64_t kPbTotalMax = 400ull << 20;  // bytes in one backup, and written by one restore

// Documents/DaderururAriz/backups, or "" when no Documents folder is known.
fs::path pbDir();
// Whether a relative name ("/" between folder and file) belongs to a backup.
bool pbAllowed(std::string_view name, bool photos);
// "OV_phone_backup_YYYY-MM-DD_HHMMSS[_before_restore].zip".
bool pbBackupName(std::string_view name);
// The local time in such a name, in Unix seconds; 0 for another name or no real time.
int64_t pbNameTime(std::string_view name);

struct PbItem {
  std::string name;
  uint64_t size = 0;
};
// The files a backup takes now, sorted by name; throws BadErr when the phone folder
// cannot be read or they add up past 400 MiB.
std::vector<PbItem> pbCollect(const fs::path& phone, bool photos);

struct PbMade {
  std::string file;
  size_t files = 0;
};
// Writes a new backup; never replaces one already there. Throws BadErr.
PbMade pbMake(const fs::path& phone, const fs::path& backups, bool photos, std::chrono::system_clock::time_point at,
              const std::string& suffix);
// The same of files listed before: each is taken as it is when written, at most its first
// 60 MiB; one gone or turned into a link meanwhile is left out.
PbMade pbMake(const fs::path& phone, const fs::path& backups, const std::vector<PbItem>& items, bool photos,
              std::chrono::system_clock::time_point at, const std::string& suffix);

struct PbZipInfo {
  std::string file;
  uint64_t size = 0;
  int64_t at = 0;
  int64_t files = 0;
  bool photos = false, before = false;  // photos: made with the photos asked for
  int64_t photoFiles = 0;               // the photos it holds (none when the phone had none)
  bool readable = false;  // it opens as a zip and holds the backup's manifest
};
// Newest first; a folder that cannot be read gives none.
std::vector<PbZipInfo> pbList(const fs::path& backups);

struct PbRestored {
  size_t files = 0;
  std::string before;  // the safety backup, "" when none was made
};
// Puts a backup's files back into the phone folder. Throws BadErr.
PbRestored pbRestore(const fs::path& phone, const fs::path& backups, const std::string& file,
                     std::chrono::system_clock::time_point at);
}  // namespace ov::phone
