// What the file bus calls in the phone: its request handlers and the few signals the bus
// reads (the social, commerce and creator apps have their own: phone/<app>/bus_handlers.h).
// A handler adds its output to the reply and reports failure by throwing ov::Error.
#pragma once
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include "bridge/bus.h"
#include "bridge/kind_entry.h"
#include "shell/config.h"
namespace ov::phone {
namespace fs = std::filesystem;

// aiPrefs
void handleAIPrefs(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
// ttsGet
void handleTTS(const fs::path& V, bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
// Remembers the farm game's current map and server.
void setFSPlay(const std::string& map, const std::string& server);

// The bus kinds these handlers answer, sorted by kind (the program puts every
// feature's rows into the one bus kind table, app/bus_kinds.cpp).
inline constexpr bridge::KindEntry kBusKinds[] = {
    OV_BUS_KIND("aiPrefs", true, ov::phone::handleAIPrefs, c.reply, c.settings, c.req),
    OV_BUS_KIND("ttsGet", false, ov::phone::handleTTS, c.V, c.reply, c.settings, c.req),
};
}  // namespace ov::phone
