// The program's own update: the signed release of the program is fetched, downloaded
// into VornUpdate of the configuration folder, checked (size, SHA-256, an ELF program
// for this machine, and the version marker of the signed version), and put in place of
// the running program file while the game is closed; the new copy is started and takes
// over through the handover.
#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <nlohmann/json_fwd.hpp>
#include "shell/config.h"
#include "updates/download.h"
#include "updates/release.h"
#include "base/sync.h"
namespace ov::updates {
namespace fs = std::filesystem;

fs::path selfDir();
// Completeness, then the pinned keys, then the Hub's own key under the trust policy.
VornRelease fetchVornRelease(const shell::Config& settings);
// The signature text is trimmed first (unlike the mod's record).
void verifyVornSig(std::string_view key, std::string_view message, std::string_view sigText);
// Throws "the server's Ostrevane Vorn release is not for this system" unless the file
// is an ELF executable of this machine's class, byte order and architecture.
void checkProgramFile(const fs::path& file, const fs::path& ownExe);
// Whether the file carries "OVVORNVERSION=<version>;".
bool hasVersionMarker(const fs::path& file, std::string_view version);
// Rename, else copy (mode 0755) and remove the source.
void moveOrCopy(const fs::path& source, const fs::path& destination);

// The new copy, started detached in a session of its own with "--background" and
// "--after-update" (the updater's default selfStart).
void defaultSelfStart(const fs::path& exe);

class SelfUpdater {
 public:
  struct Hooks {
    std::function<fs::path()> exePath;                 // default: the path taken at start
    std::function<void(const fs::path&)> selfStart;    // default: spawn detached with the two arguments
    std::function<bool()> gameRunning;                 // default gameRunning()
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<double()> random;
    std::function<void(std::chrono::seconds)> sleep;
    std::function<bool()> hold;
    std::function<void()> release;
    FetchPartOptions fetch;  // https only (this PC excepted) by default
    Hooks() { fetch.httpsOnly = true; }
  };
  explicit SelfUpdater(Hooks h = {});

  nlohmann::json status();
  // (ready file or ""); throws the check's error after recording it.
  std::string selfCheck(const shell::Config& settings);
  bool selfTryApply();
  void selfApply(const fs::path& newFile);
  // One try at the copy an update left beside the program ("<program>.old"); false
  // while it is still there (held).
  bool removeOld();
  // removeOld, tried again every 2 s while held, ten times at most.
  void selfCleanup();
  // One pass of the loop; answers true when a new copy was started.
  bool pass(const shell::Config& settings);
  // After a started copy did not take over.
  void notTakenOver();
  // Another Hub address is in the settings: what a check said of the Hub before (its
  // failure naming that Hub, its latest version) is dropped, a check of that Hub still
  // under way no longer counts, and the next pass checks the new one at once. Nothing
  // happens for the same Hub, or while an update is downloaded or put in place.
  void hubChanged(const std::string& address);
  // Called by every hubChanged that changed the Hub: the loop asks for its pass at once.
  // A change before it is set calls it as it is set.
  void onHubChange(std::function<void()> poke);
  bool busy();
  std::string state();

 private:
  void set(const std::function<void()>& f);
  fs::path exe();
  Hooks hooks_;
  ChangedMutex mu_;  // its changes count for the status reply
  std::string state_, latest_, error_;
  std::string away_;  // the headline of error_ when the check found the Hub away
  std::string awayDetail_;  // below it what the connection said, "" when it said nothing
  int64_t checked_ = 0;
  fs::path ready_;
  int64_t readySize_ = 0;  // the verified record of ready_ (0: found from an earlier run)
  std::string readySha_;
  std::optional<std::chrono::steady_clock::time_point> nextCheck_;
  std::string hub_;     // the Hub (normHub) the check's outcome is about
  uint64_t round_ = 0;  // grows with every change of Hub: a check of an earlier round is dropped
  std::mutex pokeMu_;  // a plain mutex: a poke is no change of the status
  std::function<void()> poke_;
  bool changedEarly_ = false;  // a change came before poke_ was set
};

SelfUpdater& selfUpdater();
// The program file as it was at start (/proc/self/exe follows later renames).
void rememberOwnExe();
}  // namespace ov::updates
