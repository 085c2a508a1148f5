// Where the player has delivered: cities and states in the order first reached, and
// the routes driven with their pay; both from the delivered trips on every call.
#pragma once
#include <vector>
#include <nlohmann/json.hpp>
#include "bridge/bus.h"
#include "games/ats/logbook/trips.h"
namespace ov::ats {
nlohmann::json atsPlacesOf(const std::vector<atsTrip>& trips);
nlohmann::json atsXPlaces();
nlohmann::json atsRoutesOf(const std::vector<atsTrip>& trips, int64_t limit);
nlohmann::json atsXRoutes(const std::vector<bridge::Field>& fields);
}  // namespace ov::ats
