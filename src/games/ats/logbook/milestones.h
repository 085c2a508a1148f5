// Ladders of goals over the whole delivery history, from the trips and the places.
#pragma once
#include <vector>
#include <nlohmann/json.hpp>
#include "games/ats/logbook/trips.h"
namespace ov::ats {
nlohmann::json atsMilestonesOf(const std::vector<atsTrip>& trips);
nlohmann::json atsXMilestones();
}  // namespace ov::ats
