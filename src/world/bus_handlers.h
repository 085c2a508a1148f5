// What the file bus calls in the World far view and online play: its request handlers and the few signals the bus reads.
// A handler adds its output to the reply and reports failure by throwing ov::Error.
#pragma once
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include "bridge/bus.h"
#include "bridge/kind_entry.h"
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

// The bus kinds these handlers answer, sorted by kind (the program puts every
// feature's rows into the one bus kind table, app/bus_kinds.cpp).
inline constexpr bridge::KindEntry kBusKinds[] = {
    OV_BUS_KIND("worldAerial", true, ov::world::handleWorldMap, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("worldBiz", true, ov::world::handleWorldBiz, c.reply, c.settings, c.req),
    OV_BUS_KIND("worldChat", true, ov::world::handleWorldOnline, c.reply, c.settings, c.req),
    OV_BUS_KIND("worldCreatorCheck", true, ov::world::handleWorldCreators, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("worldCreatorReport", true, ov::world::handleWorldCreators, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("worldEnv", true, ov::world::handleWorldEnv, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("worldExp", true, ov::world::handleWorldExp, c.reply, c.settings, c.req),
    OV_BUS_KIND("worldFuelModel", false, ov::world::handleWorldEnv, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("worldJoin", true, ov::world::handleWorldOnline, c.reply, c.settings, c.req),
    OV_BUS_KIND("worldLeave", true, ov::world::handleWorldOnline, c.reply, c.settings, c.req),
    OV_BUS_KIND("worldLive", true, ov::world::handleWorldOnline, c.reply, c.settings, c.req),
    OV_BUS_KIND("worldMapInfo", true, ov::world::handleWorldMap, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("worldMapTile", true, ov::world::handleWorldMap, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("worldModGet", true, ov::world::handleWorldCreators, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("worldModPage", false, ov::world::handleWorldModPage, c.reply, c.settings, c.req),
    OV_BUS_KIND("worldMv", true, ov::world::handleWorldMv, c.reply, c.settings, c.req),
    OV_BUS_KIND("worldNavHome", true, ov::world::handleWorldNav, c.reply, c.settings, c.req),
    OV_BUS_KIND("worldNavMe", true, ov::world::handleWorldNav, c.reply, c.settings, c.req),
    OV_BUS_KIND("worldNavNear", true, ov::world::handleWorldNav, c.reply, c.settings, c.req),
    OV_BUS_KIND("worldNavRoute", true, ov::world::handleWorldNav, c.reply, c.settings, c.req),
    OV_BUS_KIND("worldNavSave", true, ov::world::handleWorldNav, c.reply, c.settings, c.req),
    OV_BUS_KIND("worldPlaces", true, ov::world::handleWorldOnline, c.reply, c.settings, c.req),
    OV_BUS_KIND("worldPos", true, ov::world::handleWorldOnline, c.reply, c.settings, c.req),
    OV_BUS_KIND("worldProblemInfo", false, ov::world::handleWorldProblem, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("worldProblemSend", true, ov::world::handleWorldProblem, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("worldRadarInfo", true, ov::world::handleWorldRadar, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("worldRadarTile", true, ov::world::handleWorldRadar, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("worldRadio", true, ov::world::handleWorldOnline, c.reply, c.settings, c.req),
    OV_BUS_KIND("worldRadioPlay", false, ov::world::handleWorldRadio, c.V, c.reply, c.req),
    OV_BUS_KIND("worldRadioStop", false, ov::world::handleWorldRadio, c.V, c.reply, c.req),
    OV_BUS_KIND("worldReport", true, ov::world::handleWorldOnline, c.reply, c.settings, c.req),
    OV_BUS_KIND("worldSkyPlaces", true, ov::world::handleWorldSkyPlaces, c.reply, c.settings, c.req),
    OV_BUS_KIND("worldSoc", true, ov::world::handleWorldSoc, c.reply, c.settings, c.req),
    OV_BUS_KIND("worldStats", true, ov::world::handleWorldOnline, c.reply, c.settings, c.req),
    OV_BUS_KIND("worldTrk", true, ov::world::handleWorldTrk, c.reply, c.settings, c.req),
    OV_BUS_KIND("worldVox", false, ov::world::handleVox, c.V, c.reply, c.req),
};
}  // namespace ov::world
