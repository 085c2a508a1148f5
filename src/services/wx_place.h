// The weather place of a feed run: the Hub account's place while the program's own
// place is still the default point.
#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include "shell/config.h"
namespace ov::bridge {

struct HubWxLoc {
  bool Set = false;
  std::string Place;
  double Lat = 0, Lon = 0;
};

bool vornLocIsDefault(const shell::Config& c);
// One Hub request per 15 minutes and Hub address + account; none on any failure.
std::optional<HubWxLoc> hubWxLocGet(const shell::Config& c,
                                    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
// ("hub" or "vorn", the settings for this run).
std::pair<std::string, shell::Config> pickWxLoc(const std::optional<HubWxLoc>& loc, const shell::Config& c);
shell::Config applyHubWxLoc(const shell::Config& c);
// Forgets the cached Hub answer and the status record (tests).
void resetWxPlace();
}  // namespace ov::bridge
