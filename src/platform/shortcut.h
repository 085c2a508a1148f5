// Desktop launchers: this system's form of the program's Desktop shortcuts is a
// freedesktop .desktop file. Exec holds the target and its arguments, Path the
// working folder, Icon the icon file, Comment the description.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
namespace ov::platform {
namespace fs = std::filesystem;

// One launcher as read or as planned.
struct lnkInfo {
  std::string Path, Target, Args, Icon;
  bool operator==(const lnkInfo&) const = default;
};

// The shared error of the shortcut writer when this way cannot work (no Desktop
// folder); the callers then take their second way.
inline constexpr const char* kNoShortcutObject = "the Windows Shell's shortcut object isn't available";

// An icon location "path,index" split at its last comma when the text after it is a
// whole number and the comma is not the first character; else the whole text and 0.
std::pair<std::string, int> lnkSplitIcon(std::string_view location);

// Arguments of a command-line text: blanks separate, double quotes group, a
// backslash before a quote keeps the quote.
std::vector<std::string> splitArgs(std::string_view args);
// One Exec argument quoted by the Desktop Entry rules, "%" doubled.
std::string execQuote(std::string_view arg);
// The launcher text; throws ov::Error for values that cannot be written (control
// characters, invalid UTF-8).
std::string desktopEntryText(std::string_view name, const std::string& target, const std::string& args,
                             const std::string& dir, const std::string& iconFile, const std::string& description);

// Writes the launcher at path (0755, atomically). The icon location's index is
// dropped. Throws ov::Error.
void lnkCreate(const fs::path& path, const std::string& target, const std::string& args, const std::string& dir,
               const std::string& icon, const std::string& description);
// The launcher at path, or nullopt when it is missing, not a regular file, larger
// than 256 KiB, not UTF-8 text, or lacks a sole Type and Exec in its [Desktop Entry].
std::optional<lnkInfo> lnkReadOne(const fs::path& path);
// Every readable launcher of the list; the others are left out without an error.
std::vector<lnkInfo> lnkReadAll(const std::vector<fs::path>& paths);
// Gives each planned launcher its new Icon when its target still equals the planned
// Target; other launchers are passed over. Only the Icon line changes. Every plan is
// tried; throws ov::Error with the first failure.
void lnkSetIcons(const std::vector<lnkInfo>& plan);
}  // namespace ov::platform
