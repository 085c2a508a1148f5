// What the file bus calls in the World far view and online play: its request handlers and the few signals the bus reads.
// A handler adds its output to the reply and reports failure by throwing ov::Error.
#pragma once
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include "bridge/bus.h"
#include "shell/config.h"
namespace ov::world {
namespace fs = std::filesystem;

// worldEnv worldFuelModel
void handleWorldEnv(const fs::path& G, bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
// worldAerial worldMapInfo worldMapTile
void handleWorldMap(const fs::path& G, bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
// worldNavMe worldNavHome worldNavNear worldNavSave worldNavRoute
void handleWorldNav(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
// worldRadarInfo worldRadarTile
void handleWorldRadar(const fs::path& G, bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
// worldRadioPlay worldRadioStop
void handleWorldRadio(const fs::path& V, bridge::Response& reply, const bridge::Request& req);
// worldSkyPlaces
void handleWorldSkyPlaces(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
// worldVox
void handleVox(const fs::path& V, bridge::Response& reply, const bridge::Request& req);
// worldBiz
void handleWorldBiz(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
// worldModGet worldCreatorCheck worldCreatorReport
void handleWorldCreators(const fs::path& G, bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
// worldExp
void handleWorldExp(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
// worldModPage
void handleWorldModPage(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
// worldMv
void handleWorldMv(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
// worldPos worldChat worldJoin worldLive worldLeave worldRadio worldStats worldPlaces worldReport
void handleWorldOnline(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
// worldProblemInfo worldProblemSend
void handleWorldProblem(const fs::path& G, bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
// worldSoc
void handleWorldSoc(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
// worldTrk
void handleWorldTrk(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
}  // namespace ov::world
