/*
 * Binds each launcher hook to the real process list, launch planner, window calls, threads and
 * clocks. All callers share one LauncherHooks object, built on first use.
 */
#include "world/launcher/hooks.h"
#include <thread>
#include "base/error.h"
#include "bridge/game_watch.h"
#include "platform/app_windows.h"
#include "world/launcher/launch.h"
namespace ov::world {
namespace {
LauncherHooks realHooks() {
  LauncherHooks h;
  h.gameRunning = [] { return bridge::gameRunningNow(); };
  h.processes = []() -> std::optional<std::vector<std::string>> {
    try {
      return bridge::SysProcs().Processes();
    } catch (const std::exception&) {
      // nullopt keeps "couldn't be read" apart from an empty list; nothing is thrown to the
      // caller.
      return std::nullopt;
    }
  };
  h.plan = [](const shell::Config& c) { return bridge::planLaunch(c, bridge::systemLaunchEnv()); };
  h.launch = [](const bridge::LaunchPlan& p) { bridge::launchPlatform(p); };
  h.topmost = [](const std::string& prefix, bool on) { coverTopmost(prefix, on); };
  h.stepAside = [](const std::string& prefix) { coverStepAside(prefix); };
  h.spawn = [](std::function<void()> f) {
    // The thread is detached, so the task must own what it uses. An exception leaving a thread
    // would call std::terminate.
    std::thread([f = std::move(f)] {
      try {
        f();
      } catch (...) {
        // a task of the launcher never ends the program
      }
    }).detach();
  };
  h.sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
  h.now = [] { return std::chrono::steady_clock::now(); };
  h.wall = [] { return std::chrono::system_clock::now(); };
  return h;
}
}  // namespace

LauncherHooks& launcherHooks() {
  static LauncherHooks h = realHooks();
  return h;
}
// Assigns into the shared object, so references taken earlier stay valid.
void resetLauncherHooks() { launcherHooks() = realHooks(); }
}  // namespace ov::world
