// The farm game's current map and multiplayer server, as the mod last reported them,
// kept for a while so every Hub request can tell the Hub where the player is.
#pragma once
#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include "phone/hub_handlers.h"
namespace ov::phone {
using SteadyClock = std::chrono::steady_clock;

// Control characters removed, trimmed, at most 60 bytes (whole characters).
std::string cleanPlayText(std::string_view s);

// How long a report stays fresh.
inline constexpr auto kPlayFresh = std::chrono::seconds(600);

// One record of the latest report. The program has one (setFSPlay, fsPlayNow);
// tests make their own.
class PlayInfo {
 public:
  // Both names cleaned; empty names are kept as they are and still renew the time.
  void set(std::string_view map, std::string_view server, SteadyClock::time_point at);
  // The names and true while the report is at most 600 s old; else empty names.
  FSPlay now(SteadyClock::time_point at) const;

 private:
  mutable std::mutex mu_;  // the three values go together
  std::string map_, server_;
  SteadyClock::time_point at_{};
  bool set_ = false;
};
PlayInfo& playInfo();
}  // namespace ov::phone
