// The logbook as a spreadsheet file: every trip one row of a CSV file in Documents.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>
#include <nlohmann/json.hpp>
#include "games/ats/logbook/trips.h"
namespace ov::ats {
// A name from the game that a spreadsheet could take for a formula gets an apostrophe.
std::string atsCSVSafe(std::string_view text);
// One CSV field: quoted when it holds a comma, a quote or a line break or begins with
// white space, inner quotes doubled.
std::string atsCSVField(std::string_view text);
// The header and one record per trip, each ended by a line feed.
std::string atsCSVText(const std::vector<atsTrip>& trips);
// "OV Ostrevane" in the first existing Documents folder, else "export" in the data
// folder (tests replace it).
extern std::function<fs::path()> atsExportDir;
// {"path", "rows"}; throws the phone's error text.
nlohmann::json atsXExport();
}  // namespace ov::ats
