// The Hub's block list for the free channels: asked on every loader run, the last answer
// kept in the cache folder for restarts and Hub outages.
#pragma once
#include <functional>
#include "base/json.h"
#include "shell/config.h"
#include <chrono>
#include <string>
#include "livetv/channels.h"
namespace ov::livetv {
// Asks the Hub (without a bearer token); throws ov::Error ("no hub", or the request's failure).
extern std::function<void(ltvHubList& out)> ltvHubListGet;
// The fresh list, or the saved one (an empty list when none) when the Hub cannot be asked.
ltvHubList ltvHubFetch();
// A copy of the list in use, taken under the state lock.
ltvHubList ltvHubNow();
// The list's JSON form, as the Hub sends it and the file keeps it.
std::string ltvHubListJSON(const ltvHubList& l);
// Throws ov::Error when the text is not such an object.
ltvHubList ltvHubListParse(std::string_view text);
// Sends the report to the Hub with the configuration's token; throws ov::Error.
extern std::function<void(const json& report, const shell::Config& c)> ltvHubReportPost;
// A user's report about a free channel ("notworking", "notallowed", "inappropriate"),
// within the limits: 10 an hour, one per channel and reason a day. Throws ov::Error.
void ltvReport(const ltvChannel& ch, std::string_view reason, const shell::Config& c);
// Tests: forget the recent reports and use this clock (null for the system clock).
void ltvReportResetForTest(std::function<std::chrono::system_clock::time_point()> now);
}  // namespace ov::livetv
