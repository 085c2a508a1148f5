// Finding the game's user folder: the mod's beacon, the user's setting and the usual
// places, cached briefly; the folder watch that keeps the shared state current.
#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include <nlohmann/json.hpp>
#include "bridge/services.h"
#include "shell/config.h"
namespace ov::bridge {
namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

struct Beacon {
  std::string Dir;
  double Age = 0;
  bool Fresh = false;
  Clock::time_point ModTime{};
  std::string Profile, ModVersion, GameVersion;
  int64_t Seq = 0;
  nlohmann::json toJSON() const;
};

struct FolderPick {
  std::string Dir;
  bool OK = false;
  std::string Why;  // beacon, custom, lastBeacon, modData, guess, none
  std::optional<Beacon> beacon;
  std::vector<Beacon> Beacons;
  bool CustomIgnored = false;
};

struct FolderEnv {
  std::vector<std::string> documents;  // known Documents folders, in order
  std::string home;
  std::function<std::optional<std::string>(const std::string&)> env;
  std::vector<std::string> driveRoots;
  // Entries of dir whose names start with prefix, sorted by name in byte order.
  std::function<std::vector<std::string>(const std::string& dir, const std::string& prefix)> match;
  // Documents folders inside Proton prefixes of the game (this system's extra place).
  std::vector<std::string> protonDocuments;
};

// Lexically cleaned, no trailing separator.
std::string cleanPath(std::string_view p);
// The path with links and ".." resolved as far as it exists, then cleaned.
std::string canonicalKey(std::string_view p);
// Equal after making both canonical; case-sensitive, as paths are here.
bool samePath(std::string_view a, std::string_view b);
bool isDir(const fs::path& p);
std::vector<std::string> listMatches(const std::string& dir, const std::string& prefix);

std::vector<std::string> knownDocuments();
FolderEnv systemFolderEnv();
std::vector<std::string> candidateDirs(const FolderEnv& env);
std::optional<Beacon> readBeacon(const std::string& folder, Clock::time_point now);
FolderPick pickGameFolder(const std::string& settingsFolder, const std::vector<std::string>& candidates,
                          Clock::time_point now);

// The candidate list, rebuilt at most once a minute (cachedCandidates is its JSON form).
std::vector<std::string> candidateList();
FolderPick currentPick(const shell::Config& c);
std::pair<fs::path, bool> findGameFolder(const shell::Config& c);
fs::path sgGame();
// <game user folder>/screenshots; "" without a game folder.
fs::path coverShotDir();
// Forgets both caches (tests, and a settings change that must show at once).
void resetFolderCaches();
// The candidate list source (tests); nullptr restores systemFolderEnv.
void setFolderEnvSource(std::function<FolderEnv()> src);

void noteWrite(const fs::path& folder, const std::optional<std::string>& err);
std::string writeHint(std::string_view err);
nlohmann::json folderStatus(const shell::Config& c);
bool runningElevated();

// One pass of the watch (returns whether the state changed); the loop runs it every 4 s.
bool folderWatchPass();
void folderWatchLoop();  // one pass at once, then the pass on the shared ticker, every 4 s
// Waits until folderWatchLoop's first pass is done, at most `limit` (the bus waits so
// that no request meets a state that has not yet been told the game's folder).
void awaitFirstFolderPass(std::chrono::milliseconds limit);
}  // namespace ov::bridge
