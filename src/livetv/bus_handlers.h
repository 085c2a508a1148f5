// What the file bus calls in Live TV: its request handlers and the few signals the bus reads.
// A handler adds its output to the reply and reports failure by throwing ov::Error.
#pragma once
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include "bridge/bus.h"
#include "shell/config.h"
namespace ov::livetv {
namespace fs = std::filesystem;

// liveTV
void handleLiveTV(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
}  // namespace ov::livetv
