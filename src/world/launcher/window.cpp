/*
 * Opens the launcher page in a browser window of its own and creates the desktop shortcut that
 * starts it. openWorldWindow builds the address, tries an app-capable browser with a separate
 * profile, and falls back to the default opener. makeWorldShortcut first puts the icon files into
 * the configuration folder, then passes their paths on to the shortcut writer. The process start,
 * the default opener and the browser search are replaceable function objects.
 */
#include "world/launcher/window.h"
#include <thread>
#include "base/embedded.h"
#include "base/error.h"
#include "base/files.h"
#include "base/http_client.h"
#include "bridge/registry.h"
#include "bridge/shortcut.h"
#include "platform/app_windows.h"
#include "platform/process.h"
#include "shell/config.h"
#include "shell/open_url.h"
#include "world/services.h"
namespace ov::world {

std::function<void(const std::string&, const std::vector<std::string>&)> worldStartDetached = platform::startDetached;
std::function<void(const std::string&)> worldOpenDefault = [](const std::string& url) { shell::openURLNative(url); };
std::function<std::string()> worldFindBrowser = [] {
  // The order is the preference: the first name found wins, and an empty string means none was
  // found.
  for (const char* name :
       {"microsoft-edge-stable", "microsoft-edge", "google-chrome-stable", "google-chrome", "chromium"})
    if (auto p = platform::findProgram(name)) return p->string();
  return std::string();
};

std::string findAppBrowser() { return worldFindBrowser(); }

std::string worldURL(const std::string& base) {
  std::string b = base;
  // Takes off one slash, so a base with or without a trailing slash gives the same address.
  if (b.ends_with('/')) b.pop_back();
  return b + "/world/?app=1";
}

fs::path worldProfileDir() { return shell::configDir() / "WorldWindow"; }

// The separate user-data-dir keeps a Chromium browser from handing the address to an instance
// already running under the user's own profile, where the other switches would have no effect. The
// autoplay switch lets sound start without a click.
std::vector<std::string> worldWindowArgs(const std::string& url, const fs::path& profile) {
  return {"--app=" + url,
          "--user-data-dir=" + profile.string(),
          "--window-size=1600,900",
          "--start-fullscreen",
          "--no-first-run",
          "--no-default-browser-check",
          "--disable-features=Translate",
          "--autoplay-policy=no-user-gesture-required"};
}

void openWorldWindow(const std::string& base) {
  const std::string url = worldURL(base);
  if (std::string browser = findAppBrowser(); !browser.empty()) {
    std::error_code ec;
    fs::create_directories(worldProfileDir(), ec);  // a failure shows as the browser's own
    try {
      worldStartDetached(browser, worldWindowArgs(url, worldProfileDir()));
      // Returns once the start itself succeeds; what the browser does afterwards is not watched.
      return;
    } catch (const std::exception&) {
      // falls back to the default browser below
    }
  }
  try {
    worldOpenDefault(url);
  } catch (const std::exception&) {
    // nothing more to try: the caller reports no failure
  }
}

// Polls until something answers or the limit has passed, and returns the same way in both cases,
// so the caller can't tell which it was. The base must end with a slash, because the path is
// appended as it is.
void waitForVorn(const std::string& base, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  http::FetchOptions o;
  o.timeout = std::chrono::seconds(2);
  o.maxRedirects = 0;
  o.maxBody = 64 * 1024;
  // The deadline is checked only between tries, so a try begun just before it can overrun the
  // limit by its own timeout and the pause. A limit of zero makes no try.
  while (std::chrono::steady_clock::now() < deadline) {
    try {
      http::fetch(base + "api/world/status", o);
      return;  // any answer, whatever its status
    } catch (const std::exception&) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
}

namespace {
// Writes bytes to path unless it holds exactly them already.
bool keepFile(const fs::path& path, std::string_view bytes) {
  // Equal bytes count as success without a write, which leaves the file's time alone.
  if (auto have = readFile(path); have && *have == bytes) return true;
  try {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (!ec) fs::permissions(path.parent_path(), fs::perms(0755), ec);
    writeFileAtomic(path, bytes, fs::perms(0644));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}
}  // namespace

fs::path worldIconFile() {
  auto ico = embeddedFile("world/ostrevane_world.ico");
  if (!ico) return {};
  const fs::path p = shell::configDir() / "ostrevane_world.ico";
  // Without the ICO there is no icon at all, but a PNG that can't be written is ignored here;
  // makeWorldShortcut checks for it itself.
  if (!keepFile(p, *ico)) return {};
  // desktop launchers do not show .ico files: a PNG beside it is the one they use
  if (auto png = embeddedFile("world/icon_256.png")) keepFile(shell::configDir() / "ostrevane_world.png", *png);
  return p;
}

std::string worldShortcutScript(const std::string& program, const std::string& icon) {
  using bridge::psQuote;
  // The parts are joined into one line with "; ", so each must be a complete statement. Stop turns
  // a failing cmdlet into an error that ends the script instead of letting it run on to Save. The
  // paths go through psQuote, and the last statement prints where the shortcut went.
  const std::vector<std::string> parts{
      "$ErrorActionPreference='Stop'",
      "$d=[Environment]::GetFolderPath('Desktop')",
      "$p=Join-Path $d " + psQuote("Ostrevane World.lnk"),
      "$s=(New-Object -ComObject WScript.Shell).CreateShortcut($p)",
      "$s.TargetPath=" + psQuote(program),
      "$s.Arguments='--world'",
      "$s.WorkingDirectory=" + psQuote(fs::path(program).parent_path().string()),
      "$s.IconLocation=" + psQuote(icon.empty() ? program + ",0" : icon),
      "$s.Description='Ostrevane World (preview)'",
      "$s.Save()",
      "Write-Output $p",
  };
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : "; ") + p;
  return out;
}

fs::path makeWorldShortcut() {
  const fs::path exe = bridge::selfExe();
  if (exe.empty()) throw Error("this program's own path couldn't be found");
  const fs::path icon = worldIconFile();
  const fs::path png = shell::configDir() / "ostrevane_world.png";
  std::string loc = exe.string() + ",0";
  // The script is given the ICO, while this location prefers the PNG. Without any icon it stays at
  // the program's own first icon, index 0.
  if (!icon.empty()) loc = fileExists(png) ? png.string() : icon.string();
  return bridge::writeShortcut(worldShortcutScript(exe.string(), icon.string()), "Ostrevane World.desktop", exe.string(),
                               "--world", exe.parent_path().string(), loc, "Ostrevane World (preview)");
}
}  // namespace ov::world
