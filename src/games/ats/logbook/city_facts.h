// The truck phone's city card: capital or not, the player's own history with the city
// and facts about its state.
#pragma once
#include <vector>
#include <nlohmann/json.hpp>
#include "bridge/bus.h"
namespace ov::ats {
// Throws "which city?" when neither a city nor a state is given; places is the
// places summary to look the city up in.
nlohmann::json atsCityCard(const std::vector<bridge::Field>& fields, const nlohmann::json& places);
nlohmann::json atsCityInfo(const std::vector<bridge::Field>& fields);
}  // namespace ov::ats
