/*
 * Turns the list of trips into two summaries, places visited and routes driven, from the delivered
 * trips alone. Both work the same way: a map from a lower-case key to an index finds the entry in
 * a vector, the entry is added to, and the vector is then sorted and written as JSON. The spelling
 * met first is the one shown. Nothing is kept between calls.
 */
#include "games/ats/logbook/places.h"
#include <algorithm>
#include <map>
#include "base/text.h"
#include "games/ats/logbook/us_places.h"
#include "games/ats/more_kinds.h"
namespace ov::ats {
using nlohmann::json;
namespace {
struct PlaceCity {
  std::string city, state, stateName;
  // to counts deliveries that ended in the city, from those that started there.
  int64_t first = 0, last = 0, to = 0, from = 0;
  bool capital = false;
};
struct PlaceState {
  std::string st, name;
  int64_t first = 0, visits = 0;
};
struct PlaceRoute {
  std::string src, dst;
  // best is the shortest known time in seconds; 0 means no run had one.
  int64_t runs = 0, clean = 0, best = 0, last = 0;
  double revenue = 0, miles = 0;
};
}  // namespace

json atsPlacesOf(const std::vector<atsTrip>& trips) {
  std::vector<PlaceCity> cities;
  std::map<std::string, size_t> byKey;
  std::vector<PlaceState> states;
  std::map<std::string, size_t> byCode;
  // Counts one end of a trip. A new city is added with its state and capital mark looked up once;
  // an empty name is ignored.
  auto visit = [&](const std::string& name, int64_t time, bool end) {
    if (name.empty()) return;
    std::string key = toLowerASCII(name);
    auto it = byKey.find(key);
    if (it == byKey.end()) {
      PlaceCity c;
      c.city = name;
      c.state = atsCityState(name);
      c.first = time;
      c.capital = atsCapitals().count(key) > 0;
      if (auto n = atsStateNames().find(c.state); n != atsStateNames().end()) c.stateName = n->second;
      // The index is taken before push_back, so it is the place the new city is about to fill.
      it = byKey.emplace(key, cities.size()).first;
      cities.push_back(c);
    }
    // Taken after push_back, which may move the vector's contents.
    PlaceCity& c = cities[it->second];
    if (time > c.last) c.last = time;
    ++(end ? c.to : c.from);
    if (c.state.empty()) return;
    auto s = byCode.find(c.state);
    if (s == byCode.end()) {
      PlaceState ps{c.state, c.stateName, time, 0};
      s = byCode.emplace(c.state, states.size()).first;
      states.push_back(ps);
    }
    // Both ends of a trip count, so a delivery within one state adds two visits.
    ++states[s->second].visits;
  };
  for (const auto& t : trips) {
    if (t.Kind != "delivered") continue;
    // The source goes first, so at equal times the stable sort lists it before the destination.
    visit(t.Src, t.Time, false);
    visit(t.Dst, t.Time, true);
  }
  // Sorting makes the indexes in byKey and byCode stale; neither map may be used after this.
  std::stable_sort(cities.begin(), cities.end(), [](auto& a, auto& b) { return a.first < b.first; });
  std::stable_sort(states.begin(), states.end(), [](auto& a, auto& b) { return a.first < b.first; });
  json cl = json::array(), sl = json::array();
  int64_t unknown = 0;
  for (auto& c : cities) {
    // fixUTF8 matters because nlohmann::json throws when it dumps text that is not valid UTF-8.
    json o = {{"city", fixUTF8(c.city)}, {"first", c.first}, {"last", c.last}, {"to", c.to}, {"from", c.from}};
    if (!c.state.empty()) o["state"] = c.state;
    else
      ++unknown;
    if (c.capital) o["capital"] = true;
    if (!c.stateName.empty()) o["stateName"] = c.stateName;
    cl.push_back(std::move(o));
  }
  for (auto& s : states) sl.push_back({{"st", s.st}, {"name", s.name}, {"first", s.first}, {"visits", s.visits}});
  return {{"cities", cl},
          {"states", sl},
          {"citiesCount", cities.size()},
          {"statesCount", states.size()},
          {"unknownState", unknown},
          {"of", 50}};
}

json atsXPlaces() { return atsPlacesOf(atsXAllTrips(false)); }

json atsRoutesOf(const std::vector<atsTrip>& trips, int64_t limit) {
  std::vector<PlaceRoute> routes;
  std::map<std::string, size_t> byKey;
  for (const auto& t : trips) {
    // A route needs both ends, so a trip that lacks either is left out.
    if (t.Kind != "delivered" || t.Src.empty() || t.Dst.empty()) continue;
    std::string key = toLowerASCII(t.Src + "|" + t.Dst);
    auto it = byKey.find(key);
    if (it == byKey.end()) {
      it = byKey.emplace(key, routes.size()).first;
      routes.push_back({t.Src, t.Dst});
    }
    PlaceRoute& r = routes[it->second];
    ++r.runs;
    r.revenue += t.Revenue;
    r.miles += t.Mi;
    if (t.Clean) ++r.clean;
    if (t.DurS > 0 && (r.best == 0 || t.DurS < r.best)) r.best = t.DurS;
    // The last trip in the list wins, so trips are expected oldest first.
    r.last = t.Time;
  }
  std::vector<std::pair<double, json>> out;
  for (auto& r : routes) {
    // Total pay over total miles, so long runs weigh more than short ones; a route with no miles
    // gets 0 instead of a division by zero.
    double perMile = r.miles > 0 ? atsRound2(r.revenue / r.miles) : 0;
    json o = {{"src", fixUTF8(r.src)},
              {"dst", fixUTF8(r.dst)},
              {"runs", r.runs},
              {"avgRevenue", atsRound(r.revenue / double(r.runs))},
              {"avgMi", atsRound1(r.miles / double(r.runs))},
              {"clean", r.clean},
              {"last", r.last},
              {"perMile", perMile}};
    if (r.best > 0) o["bestDurS"] = r.best;
    out.emplace_back(perMile, std::move(o));
  }
  // Sorts by the rounded value, best pay first; routes that tie stay in the order first driven.
  std::stable_sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.first > b.first; });
  json list = json::array();
  for (auto& [p, o] : out) {
    // Cuts after sorting, so the best paid routes are the ones kept.
    if (int64_t(list.size()) >= limit) break;
    list.push_back(std::move(o));
  }
  return list;
}

json atsXRoutes(const std::vector<bridge::Field>& f) {
  return {{"routes", atsRoutesOf(atsXAllTrips(false), atsArgInt(f, "limit", 20, 1, 100))}, {"currency", atsStatsCurrency()}};
}
}  // namespace ov::ats
