// The watched music folder: one folder on the PC whose songs are kept in step with the
// game's music library (new and changed files imported, vanished ones removed).
#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
namespace ov::media {
namespace fs = std::filesystem;

struct MusicSkip {
  std::string name, why;
};
struct SyncResult {
  int added = 0;
  std::vector<MusicSkip> skipped;
  std::string error;  // "" when the sync ran
};

fs::path musicCfgPath();  // gamemusic.json in the configuration folder
// The watched folder, read from its file once per process; "" when none.
std::string loadMusicCfg();
// Saves it (written atomically). Throws ov::Error.
void saveMusicCfg(const std::string& folder);

// One sync: at most 600 song files, three folder levels, no folder starting with ".".
SyncResult syncMusicFolder(const fs::path& gameFolder, const std::string& folder);
// A sync and the recording of its result for the page.
SyncResult runMusicSync(const fs::path& gameFolder, const std::string& folder);

struct MusicSyncStatus {
  bool busy = false;
  int64_t lastSync = 0;  // Unix seconds; 0 before the first
  std::vector<MusicSkip> skipped;
  std::string error;
};
MusicSyncStatus musicSyncStatus();

// Called by every bus pass: the loudness fill's tick, then a background sync at most
// every 180 s after the last one finished. `now` and `run` are for tests.
void musicTick(const fs::path& gameFolder, std::chrono::system_clock::time_point now,
               const std::function<void(std::function<void()>)>& run);
// Forgets what the process has read (tests).
void resetMusicState();
}  // namespace ov::media
