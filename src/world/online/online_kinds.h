// The online World's own kinds (join, leave, live, position report, chat, radio, stats,
// places, reports): each one Hub call whose answer becomes reply fields.
#pragma once
#include <string>
#include "base/json.h"
#include "bridge/bus.h"
#include "shell/config.h"
namespace ov::world {

// After a position report was answered 410: joins again with the last accepted map, at
// most once per 30 s and only while joined. True when the Hub took the join.
bool wonRejoinTry(const shell::Config& settings);
// The join record back to its start (tests).
void resetWorldJoin();
// The first maxBytes bytes of s with every invalid UTF-8 sequence removed (s itself
// when it is not longer).
std::string wonCutBytesValid(std::string_view s, size_t maxBytes);
}  // namespace ov::world
