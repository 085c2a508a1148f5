// The digging game's profile and upgrades. Its records decode strictly: a key that is
// present with the wrong type fails the answer instead of reading as zero.
#pragma once
#include <string_view>
#include <vector>
#include "base/json.h"
#include "bridge/bus.h"
namespace ov::phone::creators {
// ^[a-z0-9]{1,24}$: tokens, ghost and challenge ids, skins and upgrade kinds.
bool isZuvoID(std::string_view s);
// The profile answer as reply fields; a mistyped key throws what is wrong with it.
std::vector<bridge::Field> zuvoMeFields(const json& me);
// An upgrade's answer: kind, tier and points.
std::vector<bridge::Field> zuvoUpgradeFields(const json& answer);
}  // namespace ov::phone::creators
