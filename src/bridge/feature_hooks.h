// What the game bridge's loops hand to the features, without naming them: lists the
// program fills once at start-up (app/wiring.cpp), before any loop starts, and the
// loops call in the order they were filled. An empty list does nothing.
#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <vector>
#include <nlohmann/json_fwd.hpp>

#include "base/hooks.h"
namespace ov::bridge {

struct FeatureHooks {
  using Clock = std::chrono::system_clock;
  // Each bus pass that has a usable game folder, after the scan and the clean-up:
  // the exchange folder V and the game's user folder G. Each returns how long the
  // feature can do without the next pass (the bus's rhythm, 700 ms, or less: every
  // pass); while nothing changes in the exchange folder the bus waits that long, at most,
  // instead of passing every 700 ms, so a feature whose work is due by the clock says when.
  using BusWork = std::function<std::chrono::milliseconds(const std::filesystem::path& V, const std::filesystem::path& G)>;
  std::vector<BusWork> busPass;
  // Whether a feature waits on the mod's replies now: the bus then scans fast (any of them).
  std::vector<std::function<bool()>> fastScans;
  // The game watch saw the game start, or saw it gone (with the session's times).
  std::vector<std::function<void()>> gameStarted;
  std::vector<std::function<void(Clock::time_point started, Clock::time_point stopped)>> gameStopped;
  // Whether one of the other games is being played (any of them): the program then
  // neither idles nor closes with the farm game.
  std::vector<std::function<bool()>> otherGameActive;
  // The folder the bus serves while another game is played and no farm game folder is found.
  std::function<std::filesystem::path()> otherGameFolder;
  // Notes a feature adds to the game folder's status block (the chosen folder `dir`).
  std::vector<std::function<void(const std::filesystem::path& dir, nlohmann::json& status)>> folderNotes;

  // The members above that nobody filled, listed by hand: a member added above goes
  // into this list too (the program's wiring test asks every record for its missing()).
  std::vector<std::string> missing() const {
    return hooksMissing("busPass", busPass, "fastScans", fastScans, "gameStarted", gameStarted, "gameStopped",
                        gameStopped, "otherGameActive", otherGameActive, "otherGameFolder", otherGameFolder,
                        "folderNotes", folderNotes);
  }
};
FeatureHooks& featureHooks();

// Any of featureHooks().otherGameActive, asked in order.
bool otherGameActive();
}  // namespace ov::bridge
