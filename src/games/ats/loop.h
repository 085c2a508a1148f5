// The truck-game loop, the status of the truck-game page, settings changes and routes.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <nlohmann/json.hpp>
#include "games/ats/settings.h"
namespace ov::http { class Mux; struct Request; struct Response; }
namespace ov::ats {

// A settings change: every field optional.
struct atsCfgIn {
  std::optional<std::string> gameDir, hotkey;
  std::optional<bool> on, overlay, tmpAllow, drafts, shots;
  std::optional<double> scale;
};
// False when the body is not a JSON object of that shape.
bool atsDecodeCfgIn(std::string_view body, atsCfgIn& in);
// Validates and saves; throws ov::Error with the user's text (nothing saved then).
atsSettings atsApplyCfg(const atsCfgIn& change);

// Background jobs of the loop (its pass once a second on the shared ticker, atsStart), run
// in order, each under a fault guard; each must return at once.
void atsAddTick(std::function<void()> job);
void atsMoreTick(const std::function<void()>& job);

// What the loop remembers between passes.
struct atsLoopState {
  bool wasActive = false, tmpWas = false;
  long pass = 0;
};
void atsLoopPass(atsLoopState& st);
// True (and the pipe state says why) when the settings keep the listener from starting.
bool atsPipeOff();

nlohmann::json atsStatus();
}  // namespace ov::ats
