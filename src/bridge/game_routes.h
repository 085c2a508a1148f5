// The settings page's two game buttons (start the game, make the game launcher),
// and the gameRun block of the status.
#pragma once
#include <filesystem>
#include <string>
#include "bridge/services.h"
#include "shell/config.h"
namespace ov::bridge {
namespace fs = std::filesystem;

inline constexpr const char* kShortcutName = "Farming Simulator 25 + Ostrevane Vorn.desktop";

// The launcher text for the program at exe with that icon ("" = the program itself).
std::string gameShortcutText(const std::string& exe, const std::string& icon);
// Writes the Desktop launcher that starts the program with --launch-game; returns its path.
fs::path makeShortcut(const shell::Config& c);
}  // namespace ov::bridge
