// The add-on engine: keeps the family's add-on mods in the mods folder up to date from
// the Hub's catalogue. Its records and state file, the scan of the mods folder against
// the Hub's list with the phone's addons.xml, the download into the staging folder
// with its checks, and the install while the game is closed with a week of watching
// and a roll-back. Add-ons are installed on size and SHA-256 only (no signature): both
// come from the same Hub, so they prove the file is the one listed, not who made it.
//
// One mutex, the add-on lock, guards the saved state, the latest rows, the progress and
// error maps and the phone document's records; functions named ...Locked expect it
// held. Installs and watches run one pass at a time under a second lock (taken before
// the add-on lock, never while holding it).
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include <nlohmann/json_fwd.hpp>
#include "mods/catalogue.h"
#include "shell/config.h"
#include "updates/download.h"
#include "updates/mods_folder.h"
namespace ov::http { class Mux; }
namespace ov::mods {
namespace fs = std::filesystem;

struct addonSite {
  std::string Slug, Title, File, FileID, SHA256;
  int64_t Size = 0;
  std::string Version;
  bool operator==(const addonSite&) const = default;
};

struct addonRow {
  std::string Slug, Title, File, Mod, Kind, Have, Latest, State;
  bool Update = false, Auto = false;
  double Progress = 0;
  std::string Error, Note;
  nlohmann::ordered_json toJSON() const;
  bool operator==(const addonRow&) const = default;
};

struct addonPending {
  std::string File, Version, SHA256;
  int64_t Size = 0;
  std::string Mods, Staged;
  int64_t Time = 0;
};

struct addonSwap {
  std::string Target, Backup, Version;
  int64_t Time = 0;
};

struct addonSaved {
  std::string Hub;
  int64_t Checked = 0;
  std::vector<addonSite> Site;
  std::map<std::string, bool> Toasted, Auto;
  std::map<std::string, addonPending> Pending;
  std::map<std::string, addonSwap> Swapped;
};

// Every outside operation of the engine; set at start to the program's own, replaced
// by tests. A hook left empty does nothing (or, for queries, answers "no").
struct AddonHooks {
  std::function<fs::path()> configDir;
  std::function<bool()> gameRunning;
  std::function<bool()> toastOn;  // the desktop-notes switch
  std::function<std::vector<moreModsItem>(const shell::Config&)> catalogue;
  std::function<std::string(const std::string& game)> modsFolder;
  std::function<fs::path(const fs::path& game)> exchange;  // the player's exchange folder
  std::function<void(const std::string& title, const std::string& text)> note;
  std::function<void(const std::string& url)> browser;
  std::function<updates::Env()> env;
  std::function<updates::PartResult(const std::string& url, const fs::path& part, int64_t size,
                                    const std::function<void(int64_t)>& progress)>
      fetch;
  std::function<void(std::chrono::seconds)> sleep;  // between download tries
  std::function<int64_t()> now;                    // Unix seconds
  std::function<bool()> hold;                      // the idle close's hold
  std::function<void()> release;
  std::function<void(const std::string&)> log;
  std::function<std::string(const shell::Config&)> siteHost;  // host name of the family's website
  std::function<void()> startLoop;  // starts addonLoop's passes (tests keep it from starting)
};
AddonHooks& addonHooks();
AddonHooks defaultAddonHooks();
// Fresh engine state (nothing loaded, no rows, no downloads), hooks kept. Tests.
void addonReset();
// Until no download task runs (tests).
void addonWaitIdle();

fs::path addonStateFile();
fs::path addonPendingDir();
fs::path addonBackupDir();
inline constexpr size_t kAddonStateMax = 4194304;
inline constexpr const char* kMainModZip = "qm25_ostrevane_mod.zip";

void addonLoadLocked();
void addonSaveLocked();
// Runs f with the add-on lock held, after loading (tests look at the state this way).
void addonWithState(const std::function<void(addonSaved&)>& f);

std::vector<addonSite> addonSiteFrom(const std::vector<moreModsItem>& items);
std::optional<addonSite> addonSiteFor(const std::string& name);
std::map<std::string, addonRow> addonRowsBySlug();
void addonSetAuto(const std::string& name, bool on);  // throws ov::Error

std::string folderVersion(const fs::path& dir);
std::vector<addonRow> addonScan(const std::string& mods, const std::vector<addonSite>& sites);
std::vector<addonRow> addonDecorateLocked(std::vector<addonRow> rows);
bool addonToastLocked(const std::vector<addonRow>& rows, const std::function<bool()>& running);
void addonWriteXMLLocked(const std::string& game);
std::vector<addonRow> addonRefresh(const std::string& game, const std::function<bool()>& running);
// The periodic check; returns the Hub request's error text, "" when none.
std::string addonCheck(const std::string& game, const shell::Config& cfg);
void addonSeeList(const std::vector<moreModsItem>& items, const shell::Config& cfg);

void addonStageAsync(const std::string& game, const std::string& name, const shell::Config& cfg);  // throws
void addonStage(const fs::path& target, const std::function<void(double)>& progress, const shell::Config& cfg,
                const addonSite& site);  // throws
void addonCheckZip(const fs::path& path, const std::string& want);  // throws

int addonApplyAll(const std::function<bool()>& running);
// Whether addonApplyAll has anything to do (a staged update or one to verify).
bool addonApplyWaiting();
std::pair<bool, std::string> addonApplyOne(const std::string& key, const std::function<bool()>& running);
void addonVerifySwap(const std::string& key, const std::function<bool()>& running);
void addonPruneBackups(const fs::path& dir, const std::string& base, size_t keep);
// The backup's file name: base "_v" safe version "_" yyyymmdd_hhmmss (local time) ".zip".
std::string addonBackupName(const std::string& file, const std::string& have, int64_t unixTime);

// The loop, the bus kind and the routes.
struct AddonLoopState {
  std::optional<std::chrono::steady_clock::time_point> lastCheck;
};
// One pass of the loop at `now`.
void addonLoopPass(AddonLoopState& st, std::chrono::steady_clock::time_point now);
// Puts the loop's passes on the shared ticker (returns at once).
void addonLoop();
void startAddonUpdates();
std::vector<std::pair<std::string, std::string>> addonFields(const std::vector<addonRow>& rows);
void addonRoutes(http::Mux& mux);
}  // namespace ov::mods
