// What the launcher reaches outside itself, as replaceable functions: the tests put
// doubles in, start-up leaves the real ones.
#pragma once
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include "bridge/launch.h"
namespace ov::world {

struct LauncherHooks {
  std::function<bool()> gameRunning;  // the game in the process list now
  // The process names; nullopt when the list can't be read.
  std::function<std::optional<std::vector<std::string>>()> processes;
  std::function<bridge::LaunchPlan(const shell::Config&)> plan;  // throws the planning error
  std::function<void(const bridge::LaunchPlan&)> launch;         // throws the start error
  // Window helpers by title prefix: mark top-most (on/off) and minimise.
  std::function<void(const std::string&, bool)> topmost;
  std::function<void(const std::string&)> stepAside;
  std::function<void(std::function<void()>)> spawn;  // runs a task of its own
  std::function<void(std::chrono::milliseconds)> sleep;
  std::function<std::chrono::steady_clock::time_point()> now;
  // The wall clock, for what is compared with file times.
  std::function<std::chrono::system_clock::time_point()> wall;
};
LauncherHooks& launcherHooks();
// The real functions back in place.
void resetLauncherHooks();
}  // namespace ov::world
