// What the file bus calls in the BeamNG bridge: its request handlers and the few signals the bus reads.
// A handler adds its output to the reply and reports failure by throwing ov::Error.
#pragma once
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include "bridge/bus.h"
#include "bridge/kind_entry.h"
#include "shell/config.h"
namespace ov::beamng {
namespace fs = std::filesystem;

// beamPic
void beamPicOp(const fs::path& V, bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
// beamApi beamBoard beamScore feedGame
void handleBeamOps(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);

// The bus kinds these handlers answer, sorted by kind (the program puts every
// feature's rows into the one bus kind table, app/bus_kinds.cpp).
inline constexpr bridge::KindEntry kBusKinds[] = {
    OV_BUS_KIND("beamApi", true, ov::beamng::handleBeamOps, c.reply, c.settings, c.req),
    OV_BUS_KIND("beamBoard", true, ov::beamng::handleBeamOps, c.reply, c.settings, c.req),
    OV_BUS_KIND("beamPic", true, ov::beamng::beamPicOp, c.V, c.reply, c.settings, c.req),
    OV_BUS_KIND("beamScore", true, ov::beamng::handleBeamOps, c.reply, c.settings, c.req),
    OV_BUS_KIND("feedGame", true, ov::beamng::handleBeamOps, c.reply, c.settings, c.req),
};
}  // namespace ov::beamng
