// Starting the game from the launcher straight into a career, and getting the
// launcher window out of the way once the game runs.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>
#include <nlohmann/json.hpp>
#include "bridge/launch.h"
namespace ov::world {

// The plan changed to load career `slot` by itself; direct tells whether it will.
std::pair<bridge::LaunchPlan, bool> withAutoload(int64_t slot, bridge::LaunchPlan plan);
// The launch route's work: the decoded body in, the reply out.
nlohmann::ordered_json worldLaunch(int64_t slot, bool anyway);
// Waits (at most 180 s) for the game to show, then minimises the launcher unless a
// loading cover is on.
void launcherStepAside();

// Window helpers by title prefix; failures are ignored.
std::vector<uint64_t> coverWindows(const std::string& prefix);
void coverTopmost(const std::string& prefix, bool on);
void coverStepAside(const std::string& prefix);
}  // namespace ov::world
