// Services the Hub offers in place of outside ones: its AI, its weather, and the
// phone wallpapers the player owns.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>
#include <nlohmann/json_fwd.hpp>
#include "bridge/bus.h"
#include "shell/config.h"
namespace ov::shell { struct Live; }
namespace ov::hub {
namespace fs = std::filesystem;

struct HubAIAnswer {
  std::string answer;
  int64_t left = -1;
};
// Asks the Hub's AI for the acting player of the request; throws ov::Error.
HubAIAnswer askHubAILeft(const shell::Config& c, const bridge::Request& req);

// Fills now, forecast, hourly, alerts and (when frames are at hand) radar of the
// feed record; radar pictures land in the exchange folder V. Throws ov::Error and
// leaves the record as it was.
void hubWeather(shell::Live& live, const fs::path& V, const shell::Config& c);

// Mirrors the Hub wallpapers into "wallpapers" beside the exchange folder V as
// web_<id>_<w>x<h>.png; other files there are left alone. Failures are silent.
void syncWallpapers(const fs::path& V, const std::vector<std::string>& ids, const shell::Config& c);
}  // namespace ov::hub
