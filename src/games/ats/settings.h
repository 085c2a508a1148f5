// The truck-game settings file, the table of the two truck games, and finding the game
// on this PC: install folders, documents, renderer, profiles and running checks.
#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <nlohmann/json_fwd.hpp>
namespace ov::ats {
namespace fs = std::filesystem;

struct atsSettings {
  std::string GameDir;
  bool Off = false;
  std::string Hotkey;
  double Scale = 0;
  bool OverlayOff = false, TMPAllow = false, Drafts = false, ShotsOff = false;
  std::string Installed, InstalledSHA, InstalledDir;
  bool MadePluginsDir = false;
  std::string DismissedDX11Ver;

  std::string hotkey() const;  // the stored key when it has the key form, else "F7"
  double scale() const;        // the stored size, 1 when outside [0.5, 2]
  nlohmann::ordered_json toJSON() const;  // the file's keys, empty values left out
};
// Fills every known key of the right type; a key of another type is skipped. False when
// the text is not a JSON object or a key was skipped.
bool atsDecodeSettings(std::string_view text, atsSettings& s);

bool hotkeyOK(std::string_view key);

fs::path atsSettingsFile();
atsSettings atsLoad();
// Read-modify-write under the settings lock; returns the changed record. A failed write
// leaves the file as it was: its reason goes to *err when given, else to the log.
atsSettings atsSave(const std::function<void(atsSettings&)>& change, std::string* err = nullptr);

struct atsGame {
  std::string id, name, steamDir, docsDir;
  std::vector<std::string> exes;
  bool enabled = false;
  std::string currency;
  bool miles = false;
};
const std::vector<atsGame>& atsGames();
// The row of that id, the first row when none has it.
const atsGame& atsGameRow(std::string_view id);
extern const std::vector<std::string> atsTMPNames;

struct atsDiscovery {
  std::vector<std::string> steamRoots;
  std::vector<std::string> documents;  // known Documents folders, in order
  std::function<std::optional<std::string>(const fs::path&)> readFile;
};
// Replaceable sources of outside facts (tests set them; empty means the system's).
extern std::function<atsDiscovery()> atsEnv;
extern std::function<std::vector<std::string>()> atsProcList;  // throws when unreadable
atsDiscovery atsSystemEnv();

bool atsLooksInstalled(const std::string& folder);
std::vector<std::string> atsInstallDirs(const atsDiscovery& env, const std::string& gameDir, const atsGame& game);
std::string atsDocsDir(const atsDiscovery& env, const atsGame& game);
std::string atsRenderer(const std::string& docs);
int atsProfiles(const std::string& docs);
bool namesHave(const std::vector<std::string>& processes, const std::vector<std::string>& names);
std::pair<bool, bool> atsRunning(const atsGame& game);  // (list read, running)
bool atsTMPRunning();
}  // namespace ov::ats
