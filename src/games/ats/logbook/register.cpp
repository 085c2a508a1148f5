// The logbook's extra phone kinds, registered at start with their calls per minute.
#include "base/error.h"
#include "games/ats/logbook/csv_export.h"
#include "games/ats/logbook/trips.h"
#include "games/ats/more_kinds.h"
#include "games/ats/neighbours.h"
namespace ov::ats {
namespace {
using nlohmann::json;
using Fields = std::vector<bridge::Field>;
std::pair<json, std::string> answer(const std::function<json()>& f) {
  try {
    return {f(), ""};
  } catch (const Error& e) {
    return {nullptr, e.what()};
  }
}
}  // namespace

void atsLogbookReg() {
  atsMoreReg("atsTrips", 60, [](const Fields& f) { return answer([&] { return atsXTrips(f); }); });
  atsMoreReg("atsRecords", 30, [](const Fields&) { return answer([] { return atsXRecords(); }); });
  atsMoreReg("atsExport", 4, [](const Fields&) { return answer([] { return atsXExport(); }); });
}
}  // namespace ov::ats
