// What the file bus calls in the in-game browser: its request handlers and the few signals the bus reads.
// A handler adds its output to the reply and reports failure by throwing ov::Error.
#pragma once
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include "bridge/bus.h"
#include "bridge/kind_entry.h"
#include "shell/config.h"
namespace ov::browser {
namespace fs = std::filesystem;

// webNav webVol webApps webOpen webMarks webPlace webWatch webCustom
void handleWebOp(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);

// The bus kinds these handlers answer, sorted by kind (the program puts every
// feature's rows into the one bus kind table, app/bus_kinds.cpp).
inline constexpr bridge::KindEntry kBusKinds[] = {
    OV_BUS_KIND("webApps", false, ov::browser::handleWebOp, c.reply, c.settings, c.req),
    OV_BUS_KIND("webCustom", false, ov::browser::handleWebOp, c.reply, c.settings, c.req),
    OV_BUS_KIND("webMarks", false, ov::browser::handleWebOp, c.reply, c.settings, c.req),
    OV_BUS_KIND("webNav", false, ov::browser::handleWebOp, c.reply, c.settings, c.req),
    OV_BUS_KIND("webOpen", false, ov::browser::handleWebOp, c.reply, c.settings, c.req),
    OV_BUS_KIND("webPlace", false, ov::browser::handleWebOp, c.reply, c.settings, c.req),
    OV_BUS_KIND("webVol", false, ov::browser::handleWebOp, c.reply, c.settings, c.req),
    OV_BUS_KIND("webWatch", false, ov::browser::handleWebOp, c.reply, c.settings, c.req),
};
}  // namespace ov::browser
