// The program icon of the chosen look: written into the configuration folder for the
// desktop to load, served to the UI page, and given to the program's own Desktop
// launchers while they still start this program and still show one of its icons.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>
#include "platform/shortcut.h"
namespace ov::http { class Mux; }
namespace ov::bridge {
namespace fs = std::filesystem;
using platform::lnkInfo;

// A known look trimmed and lower-cased; "ovblue" for anything else.
std::string vornIconKey(std::string_view key);
// The embedded icon file of the look (normalised).
std::string_view vornIconBytes(std::string_view key);

struct icoEntry {
  int W = 0, H = 0;
  bool PNG = false;
  std::string_view Data;  // into the parsed bytes
};
// The images of an icon file; every offset and size is checked before a byte is
// read. Throws ov::Error with the format's messages.
std::vector<icoEntry> parseICO(std::string_view bytes);
// The PNG image of the largest width; throws "no PNG in the icon".
std::string vornIconPNG(std::string_view key);

fs::path vornIconsDir();  // configDir()/"icons"
// Writes "vorn_<key>.ico" (and "vorn_<key>.png", its largest PNG, which desktops
// load) into folder unless the same bytes are there; returns the .ico path.
fs::path writeVornIcon(const fs::path& folder, std::string_view key);
// The PNG beside an icon file written by writeVornIcon.
fs::path vornIconPNGFile(const fs::path& ico);
// The launcher icon of the current look (written if needed); "" when it can't be written.
fs::path currentVornIconFile();

std::string iconPath(std::string_view location);
bool winSamePath(std::string_view a, std::string_view b);
std::string winDir(std::string_view path);
bool vornMadeShortcut(std::string_view path, std::string_view target, std::string_view args,
                      std::string_view icon, std::string_view program);
bool iconIsVorns(std::string_view location, std::string_view program, std::string_view iconsFolder);
std::vector<lnkInfo> shortcutIconPlan(const std::vector<lnkInfo>& read, std::string_view program,
                                      std::string_view iconsFolder, std::string_view iconFile);
// The launcher file names the program makes on the Desktop, with their arguments.
struct VornShortcut {
  const char* file;
  const char* args;
};
inline constexpr VornShortcut kVornShortcuts[] = {
    {"Farming Simulator 25 + Ostrevane Vorn.desktop", "--launch-game"},
    {"Ostrevane World.desktop", "--world"},
};

// The operations of one apply; a missing one skips its step.
struct IconOps {
  std::function<fs::path()> desktop;
  std::function<std::vector<lnkInfo>(const std::vector<fs::path>&)> read;
  std::function<void(const std::vector<lnkInfo>&)> write;  // throws
  std::function<void(const fs::path&)> setWindows;
  std::function<void()> notify;
};
struct IconRun {
  fs::path iconFile;
  std::vector<lnkInfo> changed;
};
// Writes the icon, sets the windows, and re-points the launchers when rewrite is set.
// Throws ov::Error when the icon or the launchers cannot be written.
IconRun runVornIcon(const IconOps& ops, const fs::path& iconsFolder, const fs::path& program, std::string_view key,
                    bool rewrite);
IconOps systemIconOps();
// Start-up (rewrite only when "look.txt" differs) and each look change (always).
// Outcomes are logged.
void applyVornIcon(std::string_view key, bool atStartUp);

// Reading and re-pointing with the launcher files first, PowerShell second.
std::vector<lnkInfo> viReadShortcuts(const std::vector<fs::path>& paths);
void viWriteShortcuts(const std::vector<lnkInfo>& plan);
std::string viPSList(const std::vector<fs::path>& paths);
// This program has no native windows: these keep their lock and do nothing more.
void viSetWindowIcons(const fs::path& iconFile);
void vornIconOnNewWindow(uintptr_t window);

// "/vornicon.png?look=<key>": the look's largest PNG, 404 on any error.
void vornIconRoutes(http::Mux& mux);
}  // namespace ov::bridge
