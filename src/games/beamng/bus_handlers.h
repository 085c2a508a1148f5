// What the file bus calls in the BeamNG bridge: its request handlers and the few signals the bus reads.
// A handler adds its output to the reply and reports failure by throwing ov::Error.
#pragma once
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include "bridge/bus.h"
#include "shell/config.h"
namespace ov::beamng {
namespace fs = std::filesystem;

// beamPic
void beamPicOp(const fs::path& V, bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
// beamApi beamBoard beamScore feedGame
void handleBeamOps(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
}  // namespace ov::beamng
