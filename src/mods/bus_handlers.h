// What the file bus calls in mod management: its request handlers and the few signals the bus reads.
// A handler adds its output to the reply and reports failure by throwing ov::Error.
#pragma once
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include "bridge/bus.h"
#include "shell/config.h"
namespace ov::mods {
namespace fs = std::filesystem;

// addonUpdates
void handleAddonOp(const fs::path& G, bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
}  // namespace ov::mods
