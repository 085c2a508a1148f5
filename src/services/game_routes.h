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

// The PowerShell script that makes the same shortcut and prints its path (icon "" = the target).
std::string shortcutScript(const std::string& target, const std::string& icon);
// The Desktop launcher that starts the program with --launch-game, through
// writeShortcut; its icon is the game's, else the look's, else the program; returns its path.
fs::path makeShortcut(const shell::Config& c);
}  // namespace ov::bridge
