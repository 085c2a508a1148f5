// Reports to the Hub from the truck phone: another player's content, a bug report with
// up to three screenshots, and a suggestion. Each answers {"ok": true} once accepted.
#pragma once
#include <vector>
#include <nlohmann/json.hpp>
#include "bridge/bus.h"
namespace ov::ats {
nlohmann::json atsXReport(const std::vector<bridge::Field>& fields);
nlohmann::json atsXBugReport(const std::vector<bridge::Field>& fields);
nlohmann::json atsXSuggest(const std::vector<bridge::Field>& fields);
}  // namespace ov::ats
