// The log app: the query over the event log ("atsLog") and sharing a past delivery
// ("atsShareDelivery"); atsAppsReq also routes the apps' settings and convoy kinds.
#pragma once
#include <vector>
#include <nlohmann/json.hpp>
#include "bridge/bus.h"
#include <string>
#include "games/ats/more_kinds.h"
namespace ov::ats {
inline constexpr size_t kLogReplyLimit = 235520;  // JSON bytes of a query's reply
nlohmann::json atsLogQuery(const std::vector<bridge::Field>& fields);
nlohmann::json atsShareDelivery(const std::vector<bridge::Field>& fields);  // throws

// The logbook's own phone kinds; handled false leaves the kind to others.
atsKindAnswer atsAppsReq(const std::string& kind, const std::vector<bridge::Field>& fields);
}  // namespace ov::ats
