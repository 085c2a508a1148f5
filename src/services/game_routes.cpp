/*
 * Offers two POST routes, one making the desktop shortcut and one starting the game, and a status
 * report for both. Each route passes gate first and then answers through answer, so a failed
 * action still has HTTP status 200 and tells of it by "ok": false and an error text. The
 * shortcut's icon and the launch part of the status come from the same launch plan.
 */
#include "services/game_routes.h"

#include <system_error>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/files.h"
#include "base/http.h"
#include "bridge/game_watch.h"
#include "bridge/launch.h"
#include "bridge/registry.h"
#include "bridge/shortcut.h"
#include "platform/platform.h"
#include "services/vorn_icon.h"
#include "shell/guards.h"
#include "shell/reply.h"
#include "shell/state.h"
#include "services/services.h"

namespace ov::bridge {
namespace {
void answer(http::Response& res, const nlohmann::json& j) {
  res.setHeader("Content-Type", "application/json");
  res.status = 200;
  res.body = j.dump() + "\n";
}

// On false the 403 is already in the response, so the caller has to return without touching it.
bool gate(const http::Request& req, http::Response& res) {
  if (req.method != "POST" || !shell::sameOrigin(req)) {
    res.text(403, "no");
    return false;
  }
  return true;
}
}  // namespace

std::string shortcutScript(const std::string& target, const std::string& icon) {
  // Windows reads the number after the comma as the icon's index in the file; 0 is the first.
  std::string loc = (icon.empty() ? target : icon) + ",0";
  const std::string parts[] = {
      "$ErrorActionPreference='Stop'",
      "$d=[Environment]::GetFolderPath('Desktop')",
      "$p=Join-Path $d " + psQuote(kShortcutName),
      "$s=(New-Object -ComObject WScript.Shell).CreateShortcut($p)",
      "$s.TargetPath=" + psQuote(target),
      "$s.Arguments='--launch-game'",
      "$s.WorkingDirectory=" + psQuote(fs::path(target).parent_path().string()),
      "$s.IconLocation=" + psQuote(loc),
      "$s.Description='Starts Ostrevane Vorn and Farming Simulator 25'",
      "$s.Save()",
      "Write-Output $p",
  };
  // The parts become one line joined by "; ". The first makes PowerShell stop at an error, so the
  // path is not printed after a failed save.
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : "; ") + p;
  return out;
}

fs::path makeShortcut(const shell::Config& c) {
  fs::path exe = selfExe();
  std::string icon;
  try {
    icon = planLaunch(c, systemLaunchEnv()).Icon;
  } catch (const std::exception&) {
    // no plan only means no game icon
  }
  // The game's icon comes first, then the Vorn icon, and last the program's own.
  if (icon.empty()) icon = currentVornIconFile().string();
  // writeShortcut gets the values both inside the script and one by one, so the arguments,
  // description and icon here must match those in shortcutScript.
  std::string loc = (icon.empty() ? exe.string() : icon) + ",0";
  return writeShortcut(shortcutScript(exe.string(), icon), kShortcutName, exe.string(), "--launch-game",
                       exe.parent_path().string(), loc, "Starts Ostrevane Vorn and Farming Simulator 25");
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
      startGame(shell::c0());
      answer(res, {{"ok", true}});
    } catch (const std::exception& e) {
      shell::logf("start game: {}", e.what());
      answer(res, {{"ok", false}, {"error", e.what()}});
    }
  }, shell::postRule(shell::kBodyLimit));
}

nlohmann::json gameStatus(const Config& c) {
  auto [works, running] = gameWatcher().state();
  nlohmann::json j = {{"watching", works}, {"running", running}, {"idle", vornIdle()}};
  // A failing plan replaces only "launch" with "launchError"; the watch state is still reported.
  try {
    j["launch"] = planLaunch(c, systemLaunchEnv()).toJSON();
  } catch (const std::exception& e) {
    j["launchError"] = e.what();
  }
  return j;
}
}  // namespace ov::bridge
