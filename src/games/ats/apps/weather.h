// The truck phone's weather app: city texts resolved to places through the place
// lookup (kept in places.json), a place's forecasts from the weather service (kept in
// memory for 15 minutes), one place's weather and a strip of cities along a route.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <nlohmann/json.hpp>
#include "bridge/bus.h"
#include "bridge/live.h"
namespace ov::ats {
struct atsPlace {
  std::string city, state;  // state: a two-letter code or ""
  double lat = 0, lon = 0;
};
nlohmann::json atsPlaceJSON(const atsPlace& p);  // "state" left out when empty

struct atsWxData {
  int64_t fetched = 0;  // Unix seconds; decides freshness
  atsPlace place;
  std::optional<nlohmann::json> now;
  nlohmann::json hourly = nlohmann::json::array(), days = nlohmann::json::array();
  std::vector<shell::WxAlert> alerts;
  std::string radar;  // the point's radar station code
  int64_t utcOffsetMin = 0;
  bool hasOffset = false;
};
nlohmann::json atsWxJSON(const atsWxData& w);

// Each throws the phone's text.
atsPlace atsPlaceOf(std::string_view text);
atsPlace atsHomePlace();
atsPlace atsPlaceArg(const std::vector<bridge::Field>& fields);  // "city", else the desktop place
// The place lookup and the weather service (replaceable in tests); each throws.
extern std::function<atsPlace(const std::string& city, const std::string& state)> atsGeoLookup;
extern std::function<atsWxData(const atsPlace&)> atsWxFetch;
atsPlace atsGeoLookupOnline(const std::string& city, const std::string& state);
atsWxData atsWxFetchOnline(const atsPlace& p);
// Through the cache: a record under 15 minutes old, else a fetch, else the stale record.
std::shared_ptr<const atsWxData> atsWxFor(const atsPlace& p);
// A city text's weather; null when it fails, the first failure's text kept in firstErr.
std::shared_ptr<const atsWxData> atsWxOfCity(const std::string& city, std::string& firstErr);

std::string atsWxIcon(std::string_view forecast);
int64_t atsF(std::string_view unit, double value);  // whole degrees Fahrenheit
// One forecast period of the service as the phone's entry (days keep their "name").
nlohmann::json atsWxEntry(const nlohmann::json& period, bool named);
// The minutes of an RFC 3339 time's offset; none when the text has no such offset.
std::optional<int64_t> atsOffsetMinutes(std::string_view rfc3339);

nlohmann::json atsXWxReq(const std::vector<bridge::Field>& fields);
nlohmann::json atsXWeatherCities(const std::string& cities);
// The trimmed, non-blank texts among the first `positions` of a "|" list.
std::vector<std::string> atsCityList(std::string_view cities, size_t positions);
// Forgets both caches (tests).
void atsWxResetForTest();

inline constexpr size_t kPlaceTextMax = 60, kPlacesMax = 2000, kWxCacheMax = 200, kRouteCities = 6;
inline constexpr int64_t kWxFreshSecs = 900;
inline constexpr size_t kWxBodyCap = 4194304;
// A point's or a place lookup's answer.
inline constexpr size_t kWxLookupCap = size_t(1) << 20;
inline constexpr const char* kWxSource = "National Weather Service";
inline constexpr const char* kWxNoAnswer = "the weather service didn't answer - try again later";
inline constexpr const char* kWxUnexpected = "the weather service sent something unexpected";
}  // namespace ov::ats
