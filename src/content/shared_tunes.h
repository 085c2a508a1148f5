// Shared vehicle tunes: the codes players share, carried between the game mod (or
// the desktop page) and the Hub. The program only checks a code's form.
#pragma once
#include <cstddef>
#include <nlohmann/json.hpp>
#include "bridge/bus.h"
namespace ov::content {
// The eight "t<i>_" fields of one tune row, from the Hub's tune record.
void tuneFields(bridge::Response& reply, size_t index, const nlohmann::json& tune);
inline constexpr size_t kTuneRows = 60;
inline constexpr size_t kTuneCodeMax = 1400;
}  // namespace ov::content
