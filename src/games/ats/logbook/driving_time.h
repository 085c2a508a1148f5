// Real time driven from the plugin's drive and rest events: per calendar year, and the
// hours-of-service view (today, the last 7 and 8 days, since the last real break).
#pragma once
#include <cstdint>
#include <vector>
#include <nlohmann/json.hpp>
#include "games/ats/logbook/event_log.h"
namespace ov::ats {
double atsDriveTotalsOf(const std::vector<atsLogRec>& log, int year);
double atsXDriveTotals(int year);
// The local calendar year of a Unix time.
int atsLocalYear(int64_t time);
nlohmann::json atsHosOf(const std::vector<atsLogRec>& log, int64_t nowMs);
nlohmann::json atsXHos(int64_t nowMs);
}  // namespace ov::ats
