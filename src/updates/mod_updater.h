// The main mod's updater: the status record the mod reads (modupdate.xml and the bus
// replies), the release checks, the download with its checks, and the swap of the
// installed zip while the game is closed.
//
// Lock order: the updater mutex is never held across a network call, a download or a
// swap; the swap runs under applyMutex() (shared with the program's own swap), which
// is taken without the updater mutex held.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#include "bridge/bus.h"
#include "shell/config.h"
#include "updates/download.h"
#include "updates/mods_folder.h"
#include "updates/release.h"
namespace ov::updates {
namespace fs = std::filesystem;
using UpdClock = std::chrono::steady_clock;

struct UpdStatus {
  std::string time, state = "idle", installed, kind, latest;
  int64_t size = 0, date = 0, done = 0;
  double progress = 0;
  std::string error, checked, applied, mods, notes;
};
// The modUpdate element of modupdate.xml.
XmlElem updXML(const UpdStatus& s);
// A failure's text as the record keeps it: over 240 characters, the first 239 and "…".
std::string updErrorText(std::string_view e);

// One swap at a time, the mod's and the program's own.
std::mutex& applyMutex();

// A verified download waiting in the update folder (ready.json and a zip of its size).
std::optional<ReadyInfo> readReady(const fs::path& folder);

struct DownloadHooks {
  std::function<void(std::chrono::seconds)> sleep;  // the pause between tries
  FetchPartOptions fetch;
};
// Downloads the release into folder (resuming a partial file of the same release),
// checks size, SHA-256 and the zip's own version, and leaves it as the ready download.
void downloadRelease(const std::string& address, const fs::path& folder, const std::function<void(int64_t)>& progress,
                     const std::function<void()>& verifying, const ModRelease& rel, const DownloadHooks& hooks = {});

struct ApplyResult {
  std::string state;  // "" when there is nothing to do
  std::string error;
  bool stranded = false;  // the old mod is only in the backup folder
};
// Swaps the ready download in for the installed zip; see the outcomes in the code.
using MoveFn = std::function<void(const fs::path& from, const fs::path& to)>;  // default moveFile
ApplyResult applyUpdate(const fs::path& mods, const std::function<bool()>& gameRunning,
                        std::chrono::system_clock::time_point now = std::chrono::system_clock::now(),
                        const MoveFn& move = {});
// Keeps the `keep` newest entries whose names begin with prefix (the main mod's by default).
void pruneBackups(const fs::path& folder, size_t keep, std::string_view prefix = {});

class ModUpdater {
 public:
  struct Hooks {
    std::function<UpdClock::time_point()> now;
    std::function<double()> random;           // in [0, 1)
    std::function<bool()> gameRunning;        // default gameRunning()
    DownloadHooks download;
    std::function<bool()> hold;               // default the idle watch's hold
    std::function<void()> release;
    MoveFn move;  // the swap's file moves (tests)
  };
  explicit ModUpdater(Hooks h = {});
  ~ModUpdater();  // waits for a running download task
  ModUpdater(const ModUpdater&) = delete;
  ModUpdater& operator=(const ModUpdater&) = delete;

  void checkUpdate(const std::string& game, bool manual, const shell::Config& settings);
  Installed refreshLocal(const std::string& game);
  // Throws the refusals; a download already running or waiting is not an error.
  void startDownload(const std::string& game, const shell::Config& settings);
  void tryApply(const std::string& game);
  // One pass of the loop (every 20 s).
  void pass();
  void setExchange(const fs::path& v);

  std::vector<bridge::Field> updFields();
  UpdStatus status();
  bool downloading();
  bool busy();  // downloading, or "downloading"/"verifying"
  void waitDownload();  // tests: until the download task has ended
  // Loop timing: the first pass may check 120..720 s after start.
  void scheduleFirstCheck();

 private:
  void writeLocked();  // stamps time and writes modupdate.xml; mu_ held
  void setErrorLocked(std::string_view state, std::string_view err);
  UpdClock::time_point now() const;
  double rnd();
  std::chrono::seconds rndSecs(int upTo);

  Hooks hooks_;
  std::mutex mu_;
  UpdStatus st_;
  bool downloading_ = false;
  std::optional<ModRelease> current_;
  std::optional<UpdClock::time_point> lastCheck_, busyUntil_;
  UpdClock::time_point nextCheck_{};
  fs::path exchange_;
  std::string stranded_;  // the error of a swap that left the mod only in the backup
  int tasks_ = 0;  // download tasks still running (guarded by mu_)
  std::condition_variable tasksDone_;
};

// The process's one updater.
ModUpdater& modUpdater();
}  // namespace ov::updates
