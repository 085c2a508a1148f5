/*
 * Sums up one local calendar year of trips in a single pass, then picks the favourites and the
 * best month. Cargo, city and route counts go into maps that recapTop reads, and miles go into an
 * array indexed by month number. The year's driving time comes from the caller, because trips
 * don't carry it.
 */
#include "games/ats/logbook/recap.h"
#include <algorithm>
#include <ctime>
#include <map>
#include <set>
#include "base/text.h"
#include "games/ats/logbook/driving_time.h"
#include "games/ats/more_kinds.h"
namespace ov::ats {
using nlohmann::json;
namespace {
// The name with the highest count; of equal counts the first by bytes (the map's order).
json recapTop(const std::map<std::string, int64_t>& counts) {
  const std::pair<const std::string, int64_t>* best = nullptr;
  for (auto& c : counts)
    if (!best || c.second > best->second) best = &c;
  // Null tells the caller that nothing was counted, and the field is then left out.
  if (!best) return nullptr;
  return {{"name", fixUTF8(best->first)}, {"n", best->second}};
}
int recapMonth(int64_t time) {
  // Limits the time to 2^40 seconds either side of 1970, about 34,800 years, so the year fits in
  // struct tm and localtime_r can convert it.
  time_t t = time_t(std::min(std::max(time, -(int64_t(1) << 40)), int64_t(1) << 40));
  struct tm lt {};
  localtime_r(&t, &lt);
  // tm_mon runs from 0 to 11; the result, 1 to 12, is used directly as an index into months.
  return lt.tm_mon + 1;
}
}  // namespace

json atsWrappedOf(const std::vector<atsTrip>& trips, int year, double driveS) {
  int64_t jobs = 0, clean = 0, fines = 0, first = 0, last = 0;
  // 13 slots so that month numbers serve as indexes; slot 0 stays unused.
  double miles = 0, revenue = 0, finesTotal = 0, longest = 0, months[13] = {};
  std::map<std::string, int64_t> cargos, cities, routes;
  std::set<std::string> states;
  for (const auto& t : trips) {
    if (atsLocalYear(t.Time) != year) continue;
    // Added before the kind check, so fines on cancelled jobs count as well, while the other
    // totals cover deliveries.
    fines += t.Fines;
    finesTotal += t.FinesD;
    if (t.Kind != "delivered") continue;
    ++jobs;
    miles += t.Mi;
    months[recapMonth(t.Time)] += t.Mi;
    revenue += t.Revenue;
    if (t.Mi > longest) longest = t.Mi;
    if (t.Clean) ++clean;
    if (!t.Cargo.empty()) ++cargos[atsCargoWord(t.Cargo)];
    if (!t.Dst.empty()) ++cities[t.Dst];
    if (!t.Src.empty() && !t.Dst.empty()) ++routes[t.Src + " to " + t.Dst];
    // Both ends go into one set, so a state counts once however often it is reached.
    if (!t.SrcSt.empty()) states.insert(t.SrcSt);
    if (!t.DstSt.empty()) states.insert(t.DstSt);
    // first and last follow the order of the list, which must run from oldest to newest.
    if (!first) first = t.Time;
    last = t.Time;
  }
  // driveHours keeps one decimal: 5400 s / 360 is 15, and 15 / 10 gives 1.5 hours.
  json r = {{"year", year},
            {"jobs", jobs},
            {"miles", atsRound(miles)},
            {"revenue", atsRound(revenue)},
            {"clean", clean},
            {"fines", fines},
            {"finesTotal", atsRound(finesTotal)},
            {"longestMi", atsRound(longest)},
            {"states", states.size()},
            {"cities", cities.size()},
            {"first", first},
            {"last", last},
            {"driveHours", double(atsRound(driveS / 360)) / 10},
            {"currency", atsStatsCurrency()},
            {"empty", jobs == 0}};
  if (json c = recapTop(cargos); !c.is_null()) r["topCargo"] = c;
  if (json c = recapTop(cities); !c.is_null()) r["topCity"] = c;
  if (json c = recapTop(routes); !c.is_null()) r["topRoute"] = c;
  static const char* names[] = {"",     "January", "February",  "March",   "April",    "May",     "June",
                                "July", "August",  "September", "October", "November", "December"};
  // 0 means no month has miles, and bestMonth is then left out.
  int best = 0;
  for (int m = 1; m <= 12; ++m)
    if (months[m] > 0 && (best == 0 || months[m] > months[best])) best = m;  // the earlier month of a tie
  if (best) r["bestMonth"] = {{"month", best}, {"name", names[best]}, {"miles", atsRound(months[best])}};
  return r;
}

json atsXWrapped(const std::vector<bridge::Field>& f) {
  // The current local year is the default. The same number goes to the trips and to the drive
  // totals, so both parts cover one year.
  int year = int(atsArgInt(f, "year", atsLocalYear(atsUnixNow()), 2020, 2100));
  return atsWrappedOf(atsXAllTrips(false), year, atsXDriveTotals(year));
}
}  // namespace ov::ats
