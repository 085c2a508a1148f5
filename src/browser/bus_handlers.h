// What the file bus calls in the in-game browser: its request handlers and the few signals the bus reads.
// A handler adds its output to the reply and reports failure by throwing ov::Error.
#pragma once
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include "bridge/bus.h"
#include "shell/config.h"
namespace ov::browser {
namespace fs = std::filesystem;

// webNav webVol webApps webOpen webMarks webPlace webWatch webCustom
void handleWebOp(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
}  // namespace ov::browser
