// What the file bus calls in shared game content: its request handlers and the few signals the bus reads.
// A handler adds its output to the reply and reports failure by throwing ov::Error.
#pragma once
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include "bridge/bus.h"
#include "shell/config.h"
namespace ov::content {
namespace fs = std::filesystem;

// charShot charResult charCatalog charOutfits
void handleCharEdit(const fs::path& G, bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
// cwSave cwColor cwCommunity cwCommunityWear
void handleCustomWearOp(const fs::path& V, bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
// utTunes
void handleTunes(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
// gyPacks
void handleWheelPacks(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
}  // namespace ov::content
