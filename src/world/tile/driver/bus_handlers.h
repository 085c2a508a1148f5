// What the file bus calls in the World tile framework: its request handler and the storage note.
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

// worldArea worldTileNeed (the far kinds are the far view's: far/bus_handlers.h)
void handleWorldBus(const fs::path& G, bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
// A note when the game folder's World tiles lie inside a OneDrive folder, and that folder.
std::pair<std::string, std::string> oneDriveNote(const fs::path& gameFolder);

// The bus kinds these handlers answer, sorted by kind (the program puts every
// feature's rows into the one bus kind table, app/bus_kinds.cpp).
inline constexpr bridge::KindEntry kBusKinds[] = {
    OV_BUS_KIND("worldArea", true, ov::tile::handleWorldBus, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("worldTileNeed", true, ov::tile::handleWorldBus, c.G, c.reply, c.settings, c.req),
};
}  // namespace ov::tile
