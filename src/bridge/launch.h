// Working out how to start the game (configured program, Steam, Epic, the maker's
// installer) and starting it.
#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <nlohmann/json.hpp>
#include "bridge/services.h"
#include "shell/config.h"
namespace ov::bridge {
namespace fs = std::filesystem;

struct LaunchPlan {
  std::string Kind;    // "exe" or "url"
  std::string Target;  // program file or address
  std::string Store;   // "path", "steam", "epic" or "giants"
  std::string Icon;
  std::vector<std::string> Args;
  std::string SteamExe;  // not sent
  nlohmann::json toJSON() const;
};

struct LaunchEnv {
  std::vector<std::string> steamFolders;
  std::string epicManifests;
  std::vector<std::string> installFolders;
  std::function<bool(const fs::path&)> fileTest;
  std::function<std::optional<std::string>(const fs::path&)> readFile;
};

inline constexpr std::string_view kSteamAppID = "2300320";
inline constexpr std::string_view kSteamURL = "steam://rungameid/2300320";

bool isFS25Name(std::string_view text);
// The Steam folder, then every "path" of its steamapps/libraryfolders.vdf in file order.
std::vector<std::string> steamLibraries(const std::string& steamFolder,
                                        const std::function<std::optional<std::string>(const fs::path&)>& read);
// Steam's folders on this PC: the key store's, then the usual Linux places (native,
// ~/.local/share/Steam, flatpak) that exist.
std::vector<std::string> steamFolders();
// Every library of every Steam folder, each once.
std::vector<std::string> allSteamLibraries();
LaunchEnv systemLaunchEnv();
// The fields the program reads of one Epic launcher manifest (a missing or mistyped
// field reads as empty).
struct EpicItem {
  std::string DisplayName, InstallLocation, LaunchExecutable, AppName, CatalogNamespace, CatalogItemId;
};
// The ".item" manifests of env.epicManifests in file-name order; files that cannot be
// read or hold no JSON object are left out.
std::vector<EpicItem> epicItems(const LaunchEnv& env);
// Throws ov::Error with the planning error.
LaunchPlan planLaunch(const shell::Config& c, const LaunchEnv& env);
// Starts the game unless it already runs; throws the planning or start error.
void startGame(shell::Config c);
// Carries out a plan: an address through the desktop opener, a program file as a
// child process with its folder as working folder (reaped in the background).
void launchPlatform(const LaunchPlan& p);
// POSTs api/game/launch to a running copy; true when it started the game.
bool askRunningVornToLaunch(const std::string& base);
}  // namespace ov::bridge
