// The digging game's profile, upgrades, boards and ghosts. Its records decode strictly: a key that is
// present with the wrong type fails the answer instead of reading as zero.
#pragma once
#include <string>
#include <string_view>
#include <vector>
#include "base/error.h"
#include "base/json.h"
#include "bridge/bus.h"
namespace ov::phone::creators {
// A refusal of the answer's content, passed on as it is (not a decoding error).
struct ZuvoRefusal : Error {
  using Error::Error;
};
// ^[a-z0-9]{1,24}$: tokens, ghost and challenge ids, skins and upgrade kinds.
bool isZuvoID(std::string_view s);
// The profile answer as reply fields; a mistyped key throws what is wrong with it.
std::vector<bridge::Field> zuvoMeFields(const json& me);
// An upgrade's answer: kind, tier and points.
std::vector<bridge::Field> zuvoUpgradeFields(const json& answer);
// A board answer: period, level, at most 50 rows, the player's own row, and with
// daily on the daily level's date and at most 7 winners.
std::vector<bridge::Field> zuvoBoardFields(const std::string& period, bool daily, const json& answer);
// A round start's answer: round, seed, level, daily and the upgrade tiers.
std::vector<bridge::Field> zuvoStartFields(const json& answer);
// A round's answer: scores and flags, then the new skins and finished challenges.
std::vector<bridge::Field> zuvoRoundFields(const json& answer);
// A ghost answer; throws "bad ghost" for a trace of other characters or over 12,000.
std::vector<bridge::Field> zuvoGhostFields(const json& answer);
}  // namespace ov::phone::creators
