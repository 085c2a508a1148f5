// What the Hub client reads of other game bridges; their owners have not landed yet,
// so the neutral answers live in hub/pending.cpp.
#pragma once
#include <filesystem>
#include <string>
#include <utility>
#include "shell/config.h"
namespace ov::hub {
// (game, level) the request is made from: the copy's client game when set, else the
// game that runs now; empty when none.
std::pair<std::string, std::string> playingNow(const shell::Config& c);
}  // namespace ov::hub
