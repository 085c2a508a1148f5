// What the file bus calls in the buildings: its request handlers and the few signals the bus reads.
// A handler adds its output to the reply and reports failure by throwing ov::Error.
#pragma once
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include "bridge/bus.h"
#include "bridge/kind_entry.h"
#include "shell/config.h"
namespace ov::tile {
namespace fs = std::filesystem;

// worldHomeGlow
void handleWorldHomeGlow(const fs::path& G, bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);

// The bus kinds these handlers answer, sorted by kind (the program puts every
// feature's rows into the one bus kind table, app/bus_kinds.cpp).
inline constexpr bridge::KindEntry kBuildingBusKinds[] = {
    OV_BUS_KIND("worldHomeGlow", true, ov::tile::handleWorldHomeGlow, c.G, c.reply, c.settings, c.req),
};
}  // namespace ov::tile
