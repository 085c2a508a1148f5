// The voice window's local routes under /api/vox/ and its script /voxui.js.
#pragma once
#include <chrono>
#include <string>
#include "shell/config.h"
namespace ov::http { class Mux; }
namespace ov::world {

// The longest a /api/vox/wait is held (15 s; tests shorten it).
extern std::chrono::milliseconds voxWaitLimit;
inline constexpr int kVoxWaitsMax = 32;
// The waits held now (tests).
int voxWaitsHeld();
// "block" or "report" of a nearby player; the message to show, or throws the error.
std::string voxAct(const std::string& action, const std::string& who, const std::string& note,
                   const shell::Config& settings);
}  // namespace ov::world
