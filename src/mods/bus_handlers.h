// What the file bus calls in mod management: its request handlers and the few signals the bus reads.
// A handler adds its output to the reply and reports failure by throwing ov::Error.
#pragma once
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include "bridge/bus.h"
#include "bridge/kind_entry.h"
#include "shell/config.h"
namespace ov::mods {
namespace fs = std::filesystem;

// addonUpdates
void handleAddonOp(const fs::path& G, bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);

// The bus kinds these handlers answer, sorted by kind (the program puts every
// feature's rows into the one bus kind table, app/bus_kinds.cpp).
inline constexpr bridge::KindEntry kBusKinds[] = {
    OV_BUS_KIND("addonUpdates", false, ov::mods::handleAddonOp, c.G, c.reply, c.settings, c.req),
};
}  // namespace ov::mods
