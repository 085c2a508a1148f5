/*
 * Answers the two POST requests that make the desktop launcher or start the game, and builds the
 * status block about the game's process and launch plan. A request first has to pass the method
 * and origin check, then acts on the current configuration. From there on failures are exceptions,
 * which the handlers log and turn into a JSON reply with ok false. The status block only plans a
 * launch and reads the watcher; it starts nothing.
 */
#include "bridge/game_routes.h"

#include <system_error>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/files.h"
#include "base/http.h"
#include "bridge/game_watch.h"
#include "bridge/launch.h"
#include "bridge/registry.h"
#include "platform/platform.h"
#include "shell/guards.h"
#include "shell/reply.h"
#include "shell/state.h"

namespace ov::bridge {
namespace {
// Escapes a value for one line of the desktop entry. A raw line break in a path would end the
// value and begin a new key, so it becomes a backslash and n; a backslash itself is doubled to
// keep the two apart.
std::string desktopValue(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else out += c;
  }
  return out;
}

// The status is 200 for failures too, so the caller has to read ok in the body.
void answer(http::Response& res, const nlohmann::json& j) {
  res.setHeader("Content-Type", "application/json");
  res.status = 200;
  res.body = j.dump() + "\n";
}

// On false the 403 is already written, and the handler must return without touching the reply.
bool gate(const http::Request& req, http::Response& res) {
  if (req.method != "POST" || !shell::sameOrigin(req)) {
    res.text(403, "no");
    return false;
  }
  return true;
}
}  // namespace

std::string gameShortcutText(const std::string& exe, const std::string& icon) {
  std::string execLine;
  // Three layers in a fixed order: quoting for the command line, doubling of % because Exec reads
  // it as a field code, then desktopValue's escapes. A folder named 50% is written as 50%%. The
  // option is added outside the quotes so that it stays an argument of its own.
  for (char c : desktopQuote(exe) + " --launch-game") execLine += c == '%' ? std::string("%%") : std::string(1, c);
  std::string dir = fs::path(exe).parent_path().string();
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Farming Simulator 25 + Ostrevane Vorn\n"
         "Comment=Starts Ostrevane Vorn and Farming Simulator 25\n"
         "Exec=" + desktopValue(execLine) + "\n"
         "Path=" + desktopValue(dir) + "\n"
         "Icon=" + desktopValue(icon.empty() ? exe : icon) + "\n"
         "Terminal=false\n"
         "Categories=Game;\n";
}

fs::path makeShortcut(const shell::Config& c) {
  fs::path exe = selfExe();
  std::string icon;
  try {
    icon = planLaunch(c, systemLaunchEnv()).Icon;
  } catch (const std::exception&) {
    // no plan only means no game icon
  }
  fs::path desk = platform::knownFolder(platform::Folder::Desktop);
  // The handler for the shortcut request catches this and shows the text as its error.
  if (desk.empty()) throw Error("can't find the Desktop folder");
  std::error_code ec;
  fs::create_directories(desk, ec);
  fs::path target = desk / kShortcutName;
  // Launchers must be executable to be trusted by the desktop.
  writeFileAtomic(target, gameShortcutText(exe.string(), icon), fs::perms(0755));
  return target;
}

void gameAPI(http::Mux& mux) {
  // Both take no body: the method and Origin are judged from the head before any is read.
  mux.handle("/api/game/shortcut", [](const http::Request& req, http::Response& res) {
    if (!gate(req, res)) return;
    try {
      fs::path p = makeShortcut(shell::c0());
      shell::logf("desktop shortcut made: {}", p.string());
      answer(res, {{"ok", true}, {"path", p.string()}});
    } catch (const std::exception& e) {
      shell::logf("desktop shortcut: {}", e.what());
      answer(res, {{"ok", false}, {"error", e.what()}});
    }
  }, shell::postRule(shell::kBodyLimit));
  mux.handle("/api/game/launch", [](const http::Request& req, http::Response& res) {
    if (!gate(req, res)) return;
    try {
      // ok true means that startGame returned without throwing; whether the game runs is the
      // watcher's to tell.
      startGame(shell::c0());
      answer(res, {{"ok", true}});
    } catch (const std::exception& e) {
      shell::logf("start game: {}", e.what());
      answer(res, {{"ok", false}, {"error", e.what()}});
    }
  }, shell::postRule(shell::kBodyLimit));
}

// Holds either launch or launchError. The right side of the assignment is evaluated first, so a
// planLaunch that throws leaves no empty launch key behind.
nlohmann::json gameStatus(const Config& c) {
  auto [works, running] = gameWatcher().state();
  nlohmann::json j = {{"watching", works}, {"running", running}, {"idle", vornIdle()}};
  try {
    j["launch"] = planLaunch(c, systemLaunchEnv()).toJSON();
  } catch (const std::exception& e) {
    j["launchError"] = e.what();
  }
  return j;
}
}  // namespace ov::bridge
