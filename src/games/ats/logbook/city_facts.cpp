/*
 * Builds a JSON card with facts about one city or state. atsCityInfo fetches the places summary
 * only when the request names a city, then hands request and summary to atsCityCard, which puts
 * the card together from lookup tables.
 */
#include "games/ats/logbook/city_facts.h"
#include "base/error.h"
#include "base/text.h"
#include "games/ats/logbook/places.h"
#include "games/ats/logbook/us_places.h"
#include "games/ats/phone_req.h"
namespace ov::ats {
using nlohmann::json;

json atsCityCard(const std::vector<bridge::Field>& f, const json& places) {
  std::string city = fixUTF8(trimSpace(atsArg(f, "city"))), state = trimSpace(atsArg(f, "state"));
  for (char& c : state)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  if (city.empty() && state.empty()) throw Error("which city?");
  json card = json::object();
  if (!city.empty()) {
    card["city"] = city;
    // A state in the request wins over the lookup: "Kansas City" with MO stays in Missouri, while
    // the bare name finds no state and ends as stateUnknown.
    if (state.empty()) state = atsCityState(city);
    // Both sides are lowered before they are compared, so "reno" finds the row "Reno"; the card
    // keeps the caller's spelling.
    std::string key = toLowerASCII(city);
    card["capital"] = atsCapitals().count(key) > 0;
    if (places.is_object() && places.contains("cities"))
      for (const json& row : places["cities"])
        if (row.is_object() && toLowerASCII(row.value("city", "")) == key)
          card["mine"] = {{"to", row.value("to", 0)}, {"from", row.value("from", 0)}, {"first", row.value("first", 0)},
                          {"last", row.value("last", 0)}};
  }
  if (auto n = atsStateNames().find(state); n != atsStateNames().end()) {
    card["state"] = state;
    card["stateName"] = n->second;
    if (auto y = atsStatehood().find(state); y != atsStatehood().end() && y->second > 0) card["statehood"] = y->second;
    if (auto c = atsStateCapital().find(state); c != atsStateCapital().end() && !c->second.empty())
      card["stateCapital"] = c->second;
  } else if (!city.empty()) {
    // Set only when a city was given. An unknown state alone, such as ZZ, leaves the card an empty
    // object.
    card["stateUnknown"] = true;
  }
  return card;
}

json atsCityInfo(const std::vector<bridge::Field>& f) {
  bool any = !trimSpace(atsArg(f, "city")).empty();
  return atsCityCard(f, any ? atsXPlaces() : json::object());
}
}  // namespace ov::ats
