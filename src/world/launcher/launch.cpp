/*
 * Turns a launch request into a started game and then clears the launcher from the screen.
 * worldLaunch checks the career's mods, asks the hooks for a plan, lets withAutoload add the
 * career and starts the result, leaving launcherStepAside to wait in a task of its own. Processes,
 * clocks and starting all go through launcherHooks, so doubles can drive the whole path. The
 * window helpers at the end do the work behind the real window hooks.
 */
#include "world/launcher/launch.h"
#include <fmt/format.h>
#include "bridge/game_folder.h"
#include "bridge/game_watch.h"
#include "platform/app_windows.h"
#include "shell/state.h"
#include "world/launcher/careers.h"
#include "world/launcher/cover.h"
#include "world/launcher/hooks.h"
namespace ov::world {
using nlohmann::ordered_json;

std::pair<bridge::LaunchPlan, bool> withAutoload(int64_t slot, bridge::LaunchPlan plan) {
  // Only 1 to 999 can be autoloaded; any other slot leaves the plan as it was.
  if (slot <= 0 || slot >= 1000) return {std::move(plan), false};
  const std::string n = std::to_string(slot);
  if (plan.Store == "steam" && plan.Kind == "url") {
    if (!plan.SteamExe.empty()) {
      // Running Steam itself passes the options as separate arguments, so the plan changes from a
      // url to an exe.
      plan.Kind = "exe";
      plan.Target = plan.SteamExe;
      plan.Args = {"-applaunch", std::string(bridge::kSteamAppID), "-skipStartVideos", "-autoStartSavegameId", n};
    } else {
      // Without Steam's path the options travel inside the url; slot 3 ends it with
      // "-autoStartSavegameId 3/".
      plan.Target = "steam://run/" + std::string(bridge::kSteamAppID) + "//-skipStartVideos -autoStartSavegameId " + n + "/";
    }
    return {std::move(plan), true};
  }
  if (plan.Kind == "exe") {
    // Replaces any arguments the plan already had.
    plan.Args = {"-skipStartVideos", "-autoStartSavegameId", n};
    return {std::move(plan), true};
  }
  // Other kinds of plan can't carry the options: the game still starts, but the player picks the
  // career.
  return {std::move(plan), false};
}

namespace {
bool gameSeen() {
  auto list = launcherHooks().processes();
  // An unreadable process list counts as "not seen", so it doesn't block a launch.
  return list && bridge::gameInList(*list);
}
}  // namespace

ordered_json worldLaunch(int64_t slot, bool anyway) {
  const shell::Config c = shell::c0();
  // The reply with the missing mods starts nothing; the caller can repeat the request with anyway
  // set. Without a game folder the check is skipped and the launch goes on.
  if (slot > 0 && !anyway) {
    auto [game, ok] = bridge::findGameFolder(c);
    if (ok && !game.empty()) {
      auto missing = worldMissingMods(game, slot);
      if (!missing.empty()) {
        ordered_json list = ordered_json::array();
        for (const auto& m : missing) list.push_back(m.toJSON());
        return {{"ok", false}, {"missing", list}};
      }
    }
  }
  if (gameSeen()) return {{"ok", true}, {"already", true}};
  bridge::LaunchPlan plan;
  try {
    plan = launcherHooks().plan(c);
  } catch (const std::exception& e) {
    return {{"ok", false}, {"error", e.what()}};
  }
  if (slot > 0)
    shell::logf("Ostrevane World: starting Farming Simulator 25 ({}) for savegame {}", plan.Store, slot);
  else
    shell::logf("Ostrevane World: starting Farming Simulator 25 ({})", plan.Store);
  bool direct = false;
  if (slot > 0) std::tie(plan, direct) = withAutoload(slot, std::move(plan));
  try {
    launcherHooks().launch(plan);
  } catch (const std::exception& e) {
    return {{"ok", false}, {"error", e.what()}};
  }
  // The wait can last three minutes, so it must not hold up the reply.
  launcherHooks().spawn(launcherStepAside);
  return {{"ok", true}, {"store", plan.Store}, {"direct", direct}};
}

void launcherStepAside() {
  auto& h = launcherHooks();
  const auto deadline = h.now() + std::chrono::seconds(180);
  std::optional<std::chrono::steady_clock::time_point> first;
  while (h.now() < deadline) {
    h.sleep(std::chrono::seconds(1));
    if (!gameSeen()) continue;
    const auto now = h.now();
    if (!first) first = now;
    // The game must have been in the list for 4 seconds: first seen at 10 s, the launcher steps
    // aside at 14 s. With exact one-second polls, a game first seen after 176 s is left alone, as
    // the wait ends at 180 s.
    if (now - *first < std::chrono::seconds(4)) continue;
    // the cover steps aside itself when it ends
    if (coverActive()) return;
    h.stepAside("Ostrevane World");
    shell::logf("Ostrevane World: the game is running, the launcher stepped aside");
    return;
  }
}

std::vector<uint64_t> coverWindows(const std::string& prefix) {
  std::vector<uint64_t> out;
  try {
    for (const auto& w : platform::titledWindows())
      if (w.title.starts_with(prefix)) out.push_back(w.id);
  } catch (const std::exception&) {
    // no X11 desktop: no windows to find
  }
  return out;
}

void coverTopmost(const std::string& prefix, bool on) {
  for (auto id : coverWindows(prefix)) {
    // Caught per window, so one that fails or has just closed doesn't keep the others from being
    // handled.
    try {
      platform::setAbove(id, on);
    } catch (const std::exception&) {
      // ignored: the cover still ends by its rules
    }
  }
}

void coverStepAside(const std::string& prefix) {
  for (auto id : coverWindows(prefix)) {
    try {
      platform::minimiseWindow(id);
    } catch (const std::exception&) {
      // ignored like the other window calls
    }
  }
}
}  // namespace ov::world
