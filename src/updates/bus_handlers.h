// What the file bus calls in updates and diagnostics: its request handlers and the few signals the bus reads.
// A handler adds its output to the reply and reports failure by throwing ov::Error.
#pragma once
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include "bridge/bus.h"
#include "shell/config.h"
namespace ov::updates {
namespace fs = std::filesystem;

// bugInfo bugReport
void handleBugReport(const fs::path& G, bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
// storageInfo storageClear modUpdateCheck modUpdateStatus modUpdateDownload modUpdateResetTrust
void handleUpdater(const fs::path& G, const fs::path& V, bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
// Judges the game log of the run between the two times; may offer to send it.
void crashOnStop(std::chrono::system_clock::time_point started, std::chrono::system_clock::time_point stopped);
}  // namespace ov::updates
