// The launcher as an app window of its own (a browser without tabs or address bar,
// with its own profile) and the desktop shortcut that starts it.
#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
namespace ov::world {
namespace fs = std::filesystem;

// The first app-capable browser on PATH (Edge, then Chrome, then Chromium), or "".
std::string findAppBrowser();
std::string worldURL(const std::string& base);
fs::path worldProfileDir();
std::vector<std::string> worldWindowArgs(const std::string& url, const fs::path& profile);
// Replaceable for the tests: the detached start and the default-browser opener.
extern std::function<void(const std::string&, const std::vector<std::string>&)> worldStartDetached;
extern std::function<void(const std::string&)> worldOpenDefault;
extern std::function<std::string()> worldFindBrowser;

// The icon file in the configuration folder, rewritten only when its bytes differ;
// "" when it can't be provided. Writes the PNG the desktop launcher shows beside it.
fs::path worldIconFile();
std::string worldShortcutScript(const std::string& program, const std::string& icon);
// The shortcut's full path; throws ov::Error.
fs::path makeWorldShortcut();
}  // namespace ov::world
