// The truck phone's community apps on the Hub's truck-game paths: CB radio rooms,
// leaderboards, driver statistics, hauls, kudos, the mentor switch, road reports, the
// co-driver map and named lists. Each is one Hub call; nothing is kept here.
#pragma once
#include <vector>
#include <nlohmann/json.hpp>
#include "bridge/bus.h"
namespace ov::ats {
// Registers these kinds and the sharing switches' kind with their calls per minute.
void atsCommunityReg();
}  // namespace ov::ats
