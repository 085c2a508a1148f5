// Drag racing runs through the Hub: one leaderboard per distance.
#pragma once
#include <string_view>
#include <vector>
#include "base/json.h"
#include "bridge/bus.h"
namespace ov::phone::creators {
// eighth, ft1000, quarter, half or mile.
bool isDragDistance(std::string_view s);
// A vehicle setup code worth sending: "UT1:" and 1 or more of [A-Za-z0-9_-], 1400 bytes at most.
bool isDragSetupCode(std::string_view s);
// The run rows of a list answer (at most 50), then `n`.
std::vector<bridge::Field> dragRunFields(const json& answer);
}  // namespace ov::phone::creators
