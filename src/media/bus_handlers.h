// What the file bus calls in music, radio and media: its request handlers and the few signals the bus reads.
// A handler adds its output to the reply and reports failure by throwing ov::Error.
#pragma once
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include "bridge/bus.h"
#include "bridge/kind_entry.h"
#include "shell/config.h"
namespace ov::media {
namespace fs = std::filesystem;

// netRadio
void handleNetRadio(const fs::path& V, bridge::Response& reply, const bridge::Request& req);
// nowPlaying
void handleNowPlaying(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
// pcMediaCmd
void pcMediaCommand(const bridge::Request& req);
// Periodic ticks of the media features, called by every normal bus pass. Each returns
// how long its feature can do without the next tick (0: at the bus's rhythm).
std::chrono::milliseconds pcMediaTick(const fs::path& V);
std::chrono::milliseconds netRadioTick(const fs::path& V);
std::chrono::milliseconds musicTick(const fs::path& G);

// The bus kinds these handlers answer, sorted by kind (the program puts every
// feature's rows into the one bus kind table, app/bus_kinds.cpp).
inline constexpr bridge::KindEntry kBusKinds[] = {
    OV_BUS_KIND("netRadio", false, ov::media::handleNetRadio, c.V, c.reply, c.req),
    OV_BUS_KIND("nowPlaying", true, ov::media::handleNowPlaying, c.reply, c.settings, c.req),
    OV_BUS_KIND("pcMediaCmd", false, ov::media::pcMediaCommand, c.req),
};
}  // namespace ov::media
