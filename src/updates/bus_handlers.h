// What the file bus calls in updates and diagnostics: its request handlers and the few signals the bus reads.
// A handler adds its output to the reply and reports failure by throwing ov::Error.
#pragma once
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include "bridge/bus.h"
#include "bridge/kind_entry.h"
#include "shell/config.h"
namespace ov::updates {
namespace fs = std::filesystem;

// bugInfo bugReport
void handleBugReport(const fs::path& G, bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
// storageInfo storageClear modUpdateCheck modUpdateStatus modUpdateDownload modUpdateResetTrust
void handleUpdater(const fs::path& G, const fs::path& V, bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
// Judges the game log of the run between the two times; may offer to send it.
void crashOnStop(std::chrono::system_clock::time_point started, std::chrono::system_clock::time_point stopped);

// The bus kinds these handlers answer, sorted by kind (the program puts every
// feature's rows into the one bus kind table, app/bus_kinds.cpp).
inline constexpr bridge::KindEntry kBusKinds[] = {
    OV_BUS_KIND("bugInfo", false, ov::updates::handleBugReport, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("bugReport", false, ov::updates::handleBugReport, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("modUpdateCheck", false, ov::updates::handleUpdater, c.G, c.V, c.reply, c.settings, c.req),
    OV_BUS_KIND("modUpdateDownload", false, ov::updates::handleUpdater, c.G, c.V, c.reply, c.settings, c.req),
    OV_BUS_KIND("modUpdateResetTrust", false, ov::updates::handleUpdater, c.G, c.V, c.reply, c.settings, c.req),
    OV_BUS_KIND("modUpdateStatus", false, ov::updates::handleUpdater, c.G, c.V, c.reply, c.settings, c.req),
    OV_BUS_KIND("storageClear", false, ov::updates::handleUpdater, c.G, c.V, c.reply, c.settings, c.req),
    OV_BUS_KIND("storageInfo", false, ov::updates::handleUpdater, c.G, c.V, c.reply, c.settings, c.req),
};
}  // namespace ov::updates
