// What the creator pages and mini-games share: the acting player of a request and the
// short hex ids of the Hub's games and levels.
#pragma once
#include <string_view>
#include "bridge/bus.h"
#include "phone/commerce/commerce_read.h"
#include "shell/config.h"
namespace ov::phone::creators {
// The Hub's answers are read as the commerce apps read them.
using commerce::jBool;
using commerce::jInt;
using commerce::jList;
using commerce::jNum;
using commerce::jObj;
using commerce::jText;

// The settings copy acting for the request's player (`as`, empty for the host).
shell::Config actingPlayer(const shell::Config& settings, const bridge::Request& req);
// ^[0-9a-f]{6,16}$: pool games and shared levels.
bool isShortHexID(std::string_view s);
}  // namespace ov::phone::creators
