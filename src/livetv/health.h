// Stream health: the last check of each channel's streams.
#pragma once
#include <string>
#include <string_view>
#include "livetv/channels.h"
namespace ov::livetv {
// The channel's health word from the last check ("" when none is known).
std::string ltvHealthOf(std::string_view key);
struct ltvCheckResult {
  std::string health;  // "live" or "offline"
  int stream = -1;     // the index of the stream found live
};
// Probes the channel's streams now, unless a fresh result exists.
ltvCheckResult ltvCheck(const ltvChannel& c);
}  // namespace ov::livetv
