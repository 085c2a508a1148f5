// The loading cover: the launcher window kept in front of the game while a career
// loads, until the map is ready, the game closes or waits for the player, the player
// stops it, or a time limit passes.
#pragma once
#include <chrono>
#include <string>
#include <utility>
#include <nlohmann/json.hpp>
namespace ov::world {
using WallTime = std::chrono::system_clock::time_point;

inline constexpr const char* kCoverTitle = "Ostrevane World Loading";
inline constexpr const char* kCoverModVersion = "0.1.9.8.5";

// One watch decision: (reason to stop or "", seen). Zero times mean "can't be examined".
std::pair<std::string, bool> coverStep(WallTime now, WallTime started, bool running, bool seen, WallTime ready,
                                       WallTime log);
// The main mod's version in the mods folder and whether it is new enough.
std::pair<bool, std::string> coverModOK();
std::string coverReadyFile();
bool startCover();
void stopCover(const std::string& reason);
nlohmann::ordered_json coverSnapshot();
bool coverActive();
// One cycle of the watch task number n (without its wait); false when the task ends.
bool coverCycle(uint64_t n);
// Forgets every cover (tests).
void coverReset();
// Watch tasks running now (tests).
int coverTasks();
}  // namespace ov::world
