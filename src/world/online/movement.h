// The World's fast movement channel (bus kind worldMv) and its two hooks into the
// position report: the sample's time stamp and "sus" text going out, the players'
// coming back as "pt" fields.
#pragma once
#include <functional>
#include <string>
#include "base/json.h"
#include "bridge/bus.h"
namespace ov::world {

// Adds "ts" (a whole number above 0) and "sus" (at most 64 bytes, else "") of the
// request to a position body.
void peerMvPosBody(json& body, const bridge::Request& req);
// "pt" = id|ts|sus (bars of sus as commas) for a player with a time stamp or sus text.
void peerMvPosField(const json& player, const std::function<void(std::string, std::string)>& add);
// The last worldMv forgotten (tests).
void resetWorldMv();
}  // namespace ov::world
