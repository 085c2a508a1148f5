// What the file bus calls in the Hub client: its request handlers and the few signals the bus reads.
// A handler adds its output to the reply and reports failure by throwing ov::Error.
#pragma once
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include "bridge/bus.h"
#include "bridge/kind_entry.h"
#include "shell/config.h"
namespace ov::hub {
namespace fs = std::filesystem;

// appCtlState appCtlResult
void handleAppCtlOp(const fs::path& G, bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
// openHubPage
void handleOpenHubPage(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
// supCredits
void handleSupCredits(const fs::path& G, bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
// The Hub dispatcher: the phone's social kinds and everything the table does not know.
void handleHub(const fs::path& G, bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
// Marks one player's Hub run for an immediate poll and wakes the Hub loop.
void pokeRun(const std::string& key);
// Marks the run of every player key except `key` as poked (without waking).
void pokeOtherRuns(const std::string& key);

// The bus kinds these handlers answer, sorted by kind (the program puts every
// feature's rows into the one bus kind table, app/bus_kinds.cpp).
inline constexpr bridge::KindEntry kBusKinds[] = {
    OV_BUS_KIND("appCtlResult", false, ov::hub::handleAppCtlOp, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("appCtlState", false, ov::hub::handleAppCtlOp, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("openHubPage", false, ov::hub::handleOpenHubPage, c.reply, c.settings, c.req),
    OV_BUS_KIND("supCredits", false, ov::hub::handleSupCredits, c.G, c.reply, c.settings, c.req),
};
}  // namespace ov::hub
