// The invite page and the season pass of the player at this PC.
#pragma once
#include <cstdint>
#include <string>
#include "base/json.h"
#include "bridge/bus.h"
namespace ov::phone::commerce {
// A goal's figure: with money "$" in front, grouped by threes; with oneDecimal a
// value down to a tenth keeps its one decimal.
std::string seasonNum(bool money, bool oneDecimal, double v);
// Whole days left until endsMs (any part of a day counts), 0 when ended or no end.
int64_t seasonDays(int64_t endsMs, int64_t nowMs);
void seasonFields(bridge::Response& reply, const json& season, int64_t nowMs);
}  // namespace ov::phone::commerce
