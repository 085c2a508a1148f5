// Money over time from the events themselves: earnings per day, week or month, and the
// expenses with their totals (costs counted when they happened).
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>
#include "bridge/bus.h"
#include "games/ats/logbook/event_log.h"
namespace ov::ats {
// Local midnight of the Monday (week), the first (month) or the date (anything else).
int64_t atsBucketStart(int64_t time, const std::string& size);
nlohmann::json atsEarnOf(const std::vector<atsLogRec>& log, const std::string& by, int64_t n);
nlohmann::json atsXEarn(const std::vector<bridge::Field>& fields);
nlohmann::json atsExpensesOf(const std::vector<atsLogRec>& log, int64_t since, int64_t limit);
nlohmann::json atsXExpenses(const std::vector<bridge::Field>& fields);
}  // namespace ov::ats
