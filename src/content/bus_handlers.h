// What the file bus calls in shared game content: its request handlers and the few signals the bus reads.
// A handler adds its output to the reply and reports failure by throwing ov::Error.
#pragma once
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include "bridge/bus.h"
#include "bridge/kind_entry.h"
#include "shell/config.h"
namespace ov::content {
namespace fs = std::filesystem;

// charShot charResult charCatalog charOutfits
void handleCharEdit(const fs::path& G, bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
// cwSave cwColor cwCommunity cwCommunityWear
void handleCustomWearOp(const fs::path& V, bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
// The Community uploads page and wearing one of them, in the community folder.
void cwCommunityList(const fs::path& dir, bridge::Response& reply, const shell::Config& c, const bridge::Request& req);
void cwCommunityWear(const fs::path& dir, bridge::Response& reply, const shell::Config& c, const bridge::Request& req);
// utTunes
void handleTunes(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
// gyPacks
void handleWheelPacks(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);

// The bus kinds these handlers answer, sorted by kind (the program puts every
// feature's rows into the one bus kind table, app/bus_kinds.cpp).
inline constexpr bridge::KindEntry kBusKinds[] = {
    OV_BUS_KIND("charCatalog", false, ov::content::handleCharEdit, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("charOutfits", false, ov::content::handleCharEdit, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("charResult", false, ov::content::handleCharEdit, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("charShot", false, ov::content::handleCharEdit, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("cwColor", false, ov::content::handleCustomWearOp, c.V, c.reply, c.settings, c.req),
    OV_BUS_KIND("cwCommunity", false, ov::content::handleCustomWearOp, c.V, c.reply, c.settings, c.req),
    OV_BUS_KIND("cwCommunityWear", false, ov::content::handleCustomWearOp, c.V, c.reply, c.settings, c.req),
    OV_BUS_KIND("cwSave", false, ov::content::handleCustomWearOp, c.V, c.reply, c.settings, c.req),
    OV_BUS_KIND("gyPacks", true, ov::content::handleWheelPacks, c.reply, c.settings, c.req),
    OV_BUS_KIND("utTunes", true, ov::content::handleTunes, c.reply, c.settings, c.req),
};
}  // namespace ov::content
