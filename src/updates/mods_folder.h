// Where the game keeps its mods, how the main mod is installed there, the update
// work folder beside the mods folder, the settings-and-folder pair of the background
// loops, and whether the game runs. Nothing is cached: each call reads the files again.
#pragma once
#include <filesystem>
#include <string>
#include <utility>
#include "shell/config.h"
namespace ov::updates {
namespace fs = std::filesystem;

inline constexpr const char* kModName = "QM25_Ostrevane_Mod";

// The mods folder: a picked folder that exists, else the mod's report, else the
// game's override, else the game folder's "mods"; "" for an empty game folder.
std::string modsFolder(const std::string& gameFolder);
// (mods folder, reason): "picked", "game", "default", "settings", or ("", "").
std::pair<std::string, std::string> modsFolderWhy(const std::string& gameFolder);
// The folder the mod reports in modsdir.xml when it is current and exists, else "".
std::string modsFolderFromGame(const std::string& gameFolder);
// The active override of gameSettings.xml when it exists, else the game's "mods".
std::string modsFolderFromSettings(const std::string& gameFolder);
// "OVOstrevaneUpdate" beside the mods folder.
fs::path updateFolder(const fs::path& modsFolder);

struct Installed {
  std::string kind;  // "folder", "zip" or "none"
  std::string path, version;
};
Installed findInstalled(const fs::path& modsFolder);

struct Env {
  shell::Config settings;
  std::string game;
  bool ok = false;
};
// The shared settings and game folder; asks findGameFolder when the state has none.
Env currentEnv();
// Whether Farming Simulator 25 runs; a process list that cannot be read counts as running.
bool gameRunning();
}  // namespace ov::updates
