// Test set-up of the launcher's tests: a game user folder the settings point at, the
// launcher's outside calls replaced by doubles, and a route table to call.
#pragma once
#include <atomic>
#include <string>
#include <vector>
#include "bridge/bridge_test_env.h"
#include "bridge/game_folder.h"
#include "world/launcher/hooks.h"
#include "world/services.h"
#include "base/error.h"
#include "base/http.h"
#include "base/route_test_util.h"
namespace ov::world::testing {

// A missing header reads as an empty string, so a test can compare directly without a lookup that
// fails.
inline std::string header(const http::Response& r, const std::string& name) {
  auto it = r.headers.find(name);
  return it == r.headers.end() ? std::string() : it->second;
}

struct LauncherEnv : bridge::testing::BridgeEnv {
  fs::path game;
  // Answers the gameRunning hook only. Code that searches the process list sees procs instead, so
  // a test of a running game sets whichever its route reads.
  std::atomic<bool> running{false};
  std::vector<std::string> procs;
  std::vector<bridge::LaunchPlan> launched;
  std::vector<std::string> windowCalls;
  // Tasks are collected here and not run; a test calls them itself when it wants their effect.
  std::vector<std::function<void()>> spawned;
  std::chrono::steady_clock::time_point mono = std::chrono::steady_clock::now();
  std::chrono::system_clock::time_point wall = std::chrono::system_clock::now();

  explicit LauncherEnv(bool withGame = true) {
    game = dir.path() / "game";
    fs::create_directories(game / "mods");
    {
      auto& st = shell::state();
      std::scoped_lock l(st.mu);
      // Without a game the setting names a folder that is never created, although game/mods still
      // exists on disk.
      st.cfg.GameFolder = withGame ? game.string() : (dir.path() / "nowhere").string();
    }
    // Has to follow the new setting, or a folder found for an earlier test could still be
    // answered.
    bridge::resetFolderCaches();
    auto& h = launcherHooks();
    h.gameRunning = [this] { return running.load(); };
    h.processes = [this]() -> std::optional<std::vector<std::string>> { return procs; };
    // Planning fails by default, so a test that launches must put its own plan in place.
    h.plan = [](const shell::Config&) -> bridge::LaunchPlan { throw Error("no game here"); };
    h.launch = [this](const bridge::LaunchPlan& p) { launched.push_back(p); };
    h.topmost = [this](const std::string& t, bool on) { windowCalls.push_back((on ? "top " : "untop ") + t); };
    h.stepAside = [this](const std::string& t) { windowCalls.push_back("min " + t); };
    h.spawn = [this](std::function<void()> f) { spawned.push_back(std::move(f)); };
    // Sleeping only moves both clocks forward, so a wait of 180 s passes at once and the two stay
    // in step.
    h.sleep = [this](std::chrono::milliseconds d) {
      mono += d;
      wall += d;
    };
    h.now = [this] { return mono; };
    h.wall = [this] { return wall; };
  }
  ~LauncherEnv() {
    // The doubles hold this object's address, so they must be gone before its members are.
    resetLauncherHooks();
    bridge::resetFolderCaches();
  }
  http::Response call(std::string method, std::string target, std::string body = "", std::string origin = "") {
    // The route table is new for each call, but what the handlers keep in globals carries over
    // between calls.
    http::Mux mux;
    worldAPI(mux);
    return http::testing::serveCall(mux, std::move(method), target, std::move(body), origin);
  }
  void put(const fs::path& p, std::string_view text) { write(p, text); }
};
}  // namespace ov::world::testing
