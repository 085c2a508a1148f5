// What the file bus calls in the World tile framework: its request handler and the storage note.
// A handler adds its output to the reply and reports failure by throwing ov::Error.
#pragma once
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <nlohmann/json.hpp>
#include "bridge/bus.h"
#include "bridge/kind_entry.h"
#include "shell/config.h"
namespace ov::tile {
namespace fs = std::filesystem;

// worldArea worldTileNeed (the far kinds are the far view's: far/bus_handlers.h)
void handleWorldBus(const fs::path& G, bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
// What the World pages say of the World tiles: {"shapesKey": null, or {"problem", "fix"}
// when tiles made now would not load in the game}, {"tile": null until the game asked for
// one, then {"ok", "at" (Unix seconds), "text": the outcome in words}}.
nlohmann::json worldTileNews();
// The outcome of a worldTileNeed that failed, in words: "A World tile couldn't be built:
// the Hub at … didn't answer in time".
std::string tileFailText(const std::exception& e, const shell::Config& settings);
// A note when the game folder's World tiles lie inside a OneDrive folder, and that folder.
std::pair<std::string, std::string> oneDriveNote(const fs::path& gameFolder);

// The bus kinds these handlers answer, sorted by kind (the program puts every
// feature's rows into the one bus kind table, app/bus_kinds.cpp).
inline constexpr bridge::KindEntry kBusKinds[] = {
    OV_BUS_KIND("worldArea", true, ov::tile::handleWorldBus, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("worldTileNeed", true, ov::tile::handleWorldBus, c.G, c.reply, c.settings, c.req),
};
}  // namespace ov::tile
