// What the program calls of the game bridge's own services: their tasks, routes and
// status blocks.
#pragma once
#include <optional>
#include <string>
#include <vector>
#include <nlohmann/json_fwd.hpp>
#include "shell/config.h"
namespace ov::http { class Mux; }
namespace ov::shell { struct Live; }
namespace ov::bridge {
// Tasks started once by start-up; each runs for the life of the process.
void feedLoop();  // the weather and news feed
void importLoop();

void gameAPI(http::Mux& mux);  // "/api/game/shortcut", "/api/game/launch"

// Status blocks of the status route.
nlohmann::json gameStatus(const shell::Config& c);
nlohmann::json wxFromStatus();
// The feed result as the status shows it; null for none.
nlohmann::json liveJSON(const shell::Live* live);
// Radar frame files of a feed result: the newest ("file") and every listed name.
struct RadarFrames {
  std::string file;
  std::vector<std::string> frames;
};
std::optional<RadarFrames> radarOf(const shell::Live* live);
// Forgets the weather service's place look-ups (the place changed).
void clearPointCache();
}  // namespace ov::bridge
