// Shared mini-game levels on the Hub: listing, publishing and playing players' levels.
#pragma once
#include <string>
#include <string_view>
#include <vector>
#include "base/json.h"
#include "bridge/bus.h"
namespace ov::phone::creators {
// The list order asked for: "new", "top", "mine" or "" as sent, anything else "new".
std::string bkLevelOrder(std::string_view sort);
// The level rows of a list answer (at most 60), then `n`.
std::vector<bridge::Field> bkLevelFields(const json& answer);
}  // namespace ov::phone::creators
