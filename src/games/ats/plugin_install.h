// Puts the truck-game plugin into the game's plugins folder, takes it out again and
// reports what is installed. The game keeps its plugins locked while it runs, so the
// folder is left alone then.
#pragma once
#include <filesystem>
#include <string>
#include <vector>
#include <nlohmann/json_fwd.hpp>
#include "games/ats/plugin_release.h"
#include "games/ats/settings.h"
#include "shell/config.h"
namespace ov::ats {
namespace fs = std::filesystem;

// The first install folder found for the settings. Throws ov::Error.
std::string atsTarget(const atsSettings& s);
// Throws the close-the-game text while either truck game runs.
void atsRefuseWhileRunning();
// Copies the checked file into the game and records the install. Throws ov::Error.
void atsInstallFile(const std::string& gameDir, const fs::path& downloaded, const atsRelease& r);
// Check, download and install, one at a time; the installed version. Throws ov::Error.
std::string atsInstallFromHub(const shell::Config& settings);
std::string atsInstallFromHub();  // with the current settings
void atsRemovePlugin();           // throws ov::Error
// The version the DLL carries ("OVATSVERSION=1.2.3;"), "" when none.
std::string atsDLLVersion(const fs::path& path);
std::string atsDLLVersionIn(std::string_view bytes);
nlohmann::json atsInstalledInfo(const std::vector<std::string>& dirs, const atsSettings& s);
}  // namespace ov::ats
