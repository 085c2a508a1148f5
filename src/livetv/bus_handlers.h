// What the file bus calls in Live TV: its request handlers and the few signals the bus reads.
// A handler adds its output to the reply and reports failure by throwing ov::Error.
#pragma once
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include "bridge/bus.h"
#include "bridge/kind_entry.h"
#include "shell/config.h"
namespace ov::livetv {
namespace fs = std::filesystem;

// liveTV
void handleLiveTV(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);

// The bus kinds these handlers answer, sorted by kind (the program puts every
// feature's rows into the one bus kind table, app/bus_kinds.cpp).
inline constexpr bridge::KindEntry kBusKinds[] = {
    OV_BUS_KIND("liveTV", false, ov::livetv::handleLiveTV, c.reply, c.settings, c.req),
};
}  // namespace ov::livetv
