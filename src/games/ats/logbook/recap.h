// One calendar year of trips in review: deliveries, miles, pay, favourites, best month.
#pragma once
#include <vector>
#include <nlohmann/json.hpp>
#include "bridge/bus.h"
#include "games/ats/logbook/trips.h"
namespace ov::ats {
nlohmann::json atsWrappedOf(const std::vector<atsTrip>& trips, int year, double driveS);
nlohmann::json atsXWrapped(const std::vector<bridge::Field>& fields);
}  // namespace ov::ats
