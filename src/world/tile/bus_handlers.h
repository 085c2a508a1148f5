// What the file bus calls in the World tile framework: its request handler and the storage note.
// A handler adds its output to the reply and reports failure by throwing ov::Error.
#pragma once
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include "bridge/bus.h"
#include "shell/config.h"
namespace ov::tile {
namespace fs = std::filesystem;

// worldArea worldFarNeed worldTileNeed worldFarBldNeed
void handleWorldBus(const fs::path& G, bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
// A note when the game folder's World tiles lie inside a OneDrive folder, and that folder.
std::pair<std::string, std::string> oneDriveNote(const fs::path& gameFolder);
}  // namespace ov::tile
