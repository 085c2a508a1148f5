// The logbook's extra phone kinds, registered at start with their calls per minute.
#include "base/error.h"
#include "games/ats/logbook/city_facts.h"
#include "games/ats/logbook/csv_export.h"
#include "games/ats/logbook/drive_file.h"
#include "games/ats/logbook/driving_time.h"
#include "games/ats/logbook/earnings.h"
#include "games/ats/logbook/milestones.h"
#include "games/ats/logbook/places.h"
#include "games/ats/logbook/recap.h"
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
  atsMoreReg("atsPlaces", 30, [](const Fields&) { return answer([] { return atsXPlaces(); }); });
  atsMoreReg("atsRoutes", 30, [](const Fields& f) { return answer([&] { return atsXRoutes(f); }); });
  atsMoreReg("atsMilestones", 30, [](const Fields&) { return answer([] { return atsXMilestones(); }); });
  atsMoreReg("atsEarn", 60, [](const Fields& f) { return answer([&] { return atsXEarn(f); }); });
  atsMoreReg("atsExpenses", 60, [](const Fields& f) { return answer([&] { return atsXExpenses(f); }); });
  atsMoreReg("atsHos", 60, [](const Fields&) { return answer([] { return atsXHos(atsSecToMs(atsUnixNow())); }); });
  atsMoreReg("atsWrapped", 20, [](const Fields& f) { return answer([&] { return atsXWrapped(f); }); });
  atsMoreReg("atsTrail", 20, [](const Fields& f) { return answer([&] { return atsXTrailReq(f); }); });
  atsMoreReg("atsSpeed", 60, [](const Fields& f) { return answer([&] { return atsXSpeedReq(f); }); });
  atsMoreReg("atsFuel", 30, [](const Fields&) { return answer([] { return atsXFuelReq(); }); });
  atsMoreReg("atsTrucks", 30, [](const Fields&) { return answer([] { return atsXTrucksReq(); }); });
  atsMoreReg("atsCityInfo", 30, [](const Fields& f) { return answer([&] { return atsCityInfo(f); }); });
  atsMoreReg("atsExport", 4, [](const Fields&) { return answer([] { return atsXExport(); }); });
}
}  // namespace ov::ats
