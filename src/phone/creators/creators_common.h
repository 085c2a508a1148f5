// What the creator pages and mini-games share: the acting player of a request and the
// short hex ids of the Hub's games and levels.
#pragma once
#include <string_view>
#include "bridge/bus.h"
#include "shell/config.h"
namespace ov::phone::creators {
// The settings copy acting for the request's player (`as`, empty for the host).
shell::Config actingPlayer(const shell::Config& settings, const bridge::Request& req);
// ^[0-9a-f]{6,16}$: pool games and shared levels.
bool isShortHexID(std::string_view s);
}  // namespace ov::phone::creators
