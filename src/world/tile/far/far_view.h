// The far view's two request handlers (their bus rows: far/bus_handlers.h).
#pragma once
#include <filesystem>
#include <string>
#include "bridge/bus.h"
#include "shell/config.h"
#include "world/tile/kit/gloss_map.h"
namespace ov::tile {
void handleWorldFar(const std::filesystem::path& G, bridge::Response& reply, const shell::Config& c,
                    const bridge::Request& req);
void handleWorldFarBld(const std::filesystem::path& G, bridge::Response& reply, const shell::Config& c,
                       const bridge::Request& req);
}  // namespace ov::tile
