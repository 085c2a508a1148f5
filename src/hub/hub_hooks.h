// What the Hub client asks of the features without naming them: lists the program
// fills once at start-up (app/wiring.cpp), before the Hub loop and the bus start,
// and the Hub client calls in the order they were filled.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>
#include <nlohmann/json_fwd.hpp>
#include "base/hooks.h"
#include "shell/config.h"
namespace ov::hub {

// The farm game's latest play report: its map and server; fresh within 10 minutes.
struct FarmPlay {
  std::string map, server;
  bool fresh = false;
};

struct HubHooks {
  // Which other game is being played and its level ({} when that game is not): asked
  // in order after the settings and the game watch; the first answer counts.
  std::vector<std::function<std::pair<std::string, std::string>()>> playingNow;
  // The farm game's play report (none: never fresh).
  std::function<FarmPlay()> farmPlay;
  // After every successful host poll: the game folder, the poll's character editor
  // revision ("char") and the acting settings.
  std::function<void(const std::filesystem::path& G, int64_t charRev, const shell::Config& me)> charPoll;
  // After every host poll: the player's folder D, the poll reply and the acting settings.
  std::vector<std::function<void(const std::filesystem::path& D, const nlohmann::json& poll, const shell::Config& me)>>
      afterHostPoll;
  // Whether a game folder is the BeamNG bridge's stand-in folder, which the farm-control
  // relay leaves alone; the relay fails when it is not filled.
  std::function<bool(const std::filesystem::path& G)> isBeamFallback;

  // The members above that nobody filled, listed by hand: a member added above goes
  // into this list too (the program's wiring test asks every record for its missing()).
  std::vector<std::string> missing() const {
    return hooksMissing("playingNow", playingNow, "farmPlay", farmPlay, "charPoll", charPoll, "afterHostPoll",
                        afterHostPoll, "isBeamFallback", isBeamFallback);
  }
};
HubHooks& hubHooks();
}  // namespace ov::hub
