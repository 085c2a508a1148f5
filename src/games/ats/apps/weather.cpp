/*
 * Turns a city name or the configured home place into coordinates, fetches the forecast and alerts
 * for them and shapes the result for the phone. A request runs through atsPlaceArg, then atsWxFor,
 * then atsWxJSON; the route list does the same for each city. Found places are kept in memory and
 * in a file, weather records in memory alone. Each cache has its own mutex, which is released
 * during network calls. The two online calls sit behind replaceable function objects.
 */
#include "games/ats/apps/weather.h"
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <utility>
#include "base/error.h"
#include "base/files.h"
#include "base/http.h"
#include "base/json.h"
#include "base/text.h"
#include "games/ats/apps/web_guard.h"
#include "games/ats/logbook/event_log.h"
#include "games/ats/logbook/us_places.h"
#include "games/ats/more_kinds.h"
#include "games/ats/phone_req.h"
#include "games/ats/session.h"
#include "services/weather.h"
#include "shell/state.h"
#include "shell/tables.h"
namespace ov::ats {
using nlohmann::json;
namespace {
// mu guards the other members. dir names the data folder the map was read from, so a changed
// folder is noticed and its own file loaded.
struct PlaceCache {
  std::mutex mu;
  std::map<std::string, atsPlace> places;
  std::string dir;
  bool loaded = false;
};
PlaceCache& placeCache() {
  static PlaceCache c;
  return c;
}
// Records are shared and const, so a caller can go on using one after the map has been cleared or
// the entry replaced.
struct WxCache {
  std::mutex mu;
  std::map<std::string, std::shared_ptr<const atsWxData>> recs;
};
WxCache& wxCache() {
  static WxCache c;
  return c;
}

// Leaves `out` alone when the key is missing or isn't a number, so a caller that ignores the
// result keeps its own default.
bool wxFinite(const json& j, const char* key, double& out) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_number()) return false;
  out = it->get<double>();
  return std::isfinite(out);
}

std::optional<atsPlace> placeFromJSON(const json& j) {
  if (!j.is_object()) return std::nullopt;
  atsPlace p;
  p.city = atsText(j, "city");
  p.state = atsText(j, "state");
  if (!wxFinite(j, "lat", p.lat) || !wxFinite(j, "lon", p.lon)) return std::nullopt;
  return p;
}

// The state keeps cities of the same name apart: "Reno" with "NV" gives "reno|nv".
std::string placeKey(const std::string& city, const std::string& state) { return toLowerASCII(city + "|" + state); }

// Caller holds the place lock.
void placesLoadLocked(PlaceCache& c) {
  const std::string dir = atsDataDir().string();
  if (c.loaded && c.dir == dir) return;
  c.places.clear();
  c.dir = dir;
  // Set before the read, so a missing or broken file isn't tried again at every lookup in this
  // folder.
  c.loaded = true;
  json j = atsReadDataFile(atsDataDir() / "places.json", size_t(4) << 20);
  if (!j.is_object()) return;
  for (const auto& [k, v] : j.items())
    if (auto p = placeFromJSON(v); p && c.places.size() < kPlacesMax) c.places.emplace(k, *p);
}

// Three decimals, so places that round alike share one weather record: 39.52963, -119.8138 gives
// "39.530,-119.814".
std::string wxCacheKey(const atsPlace& p) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%.3f,%.3f", p.lat, p.lon);
  return buf;
}

// Returns a pointer into `j`, valid just as long as `j` lives unchanged; null when any level is
// missing or has another type.
const json* wxPeriods(const json& j) {
  if (!j.is_object()) return nullptr;
  auto props = j.find("properties");
  if (props == j.end() || !props->is_object()) return nullptr;
  auto ps = props->find("periods");
  return ps != props->end() && ps->is_array() ? &*ps : nullptr;
}

// Whether an address the service's reply names is on the service's own origin: then it
// is the service the user set up; any other address comes from outside.
bool wxOnService(const std::string& url) { return atsSameOrigin(url, shell::nwsBase()); }

// The periods of one forecast address; none when it cannot be read.
json wxForecast(const std::string& url, size_t keep, bool named, std::string* firstStart = nullptr) {
  json out = json::array();
  if (url.empty()) return out;
  std::string body;
  // atsGet throws on failure while atsWebGet returns an error text. Both end as an empty array, so
  // one unreadable forecast doesn't stop the other.
  if (wxOnService(url)) {
    try {
      body = atsGet(url, "application/geo+json", kWxBodyCap);
    } catch (const std::exception&) {
      return out;
    }
  } else {
    auto [got, err] = atsWebGet(url, kWxBodyCap);
    if (!err.empty()) return out;
    body = std::move(got);
  }
  json j = parseJSON(body);
  const json* ps = wxPeriods(j);
  if (!ps) return out;
  for (const json& p : *ps) {
    if (out.size() >= keep) break;
    if (!p.is_object()) continue;
    // Taken from the first period kept, which becomes entry 0; the UTC offset is later read from
    // this text.
    if (out.empty() && firstStart) *firstStart = atsText(p, "startTime");
    out.push_back(atsWxEntry(p, named));
  }
  return out;
}
}  // namespace

// Also the form stored in places.json, so the keys must match what placeFromJSON reads.
json atsPlaceJSON(const atsPlace& p) {
  json j = {{"city", p.city}, {"lat", p.lat}, {"lon", p.lon}};
  if (!p.state.empty()) j["state"] = p.state;
  return j;
}

json atsWxJSON(const atsWxData& w) {
  json alerts = json::array();
  for (const shell::WxAlert& a : w.alerts)
    alerts.push_back({{"id", a.ID}, {"event", a.Event}, {"headline", a.Headline},
                      {"severity", a.Severity}, {"expires", a.Expires}, {"text", a.Text}});
  json j = {{"place", atsPlaceJSON(w.place)}, {"hourly", w.hourly},     {"days", w.days},
            {"alerts", alerts},               {"utcOffsetMin", w.utcOffsetMin}, {"hasOffset", w.hasOffset},
            {"source", kWxSource},            {"updated", w.fetched}};
  // Without hourly data there is no "now" key at all, rather than an empty one.
  if (w.now) j["now"] = *w.now;
  return j;
}

atsPlace atsPlaceOf(std::string_view text) {
  const std::string t = trimSpace(text);
  if (t.empty() || t.size() > kPlaceTextMax) throw Error("which city?");
  const std::string state = atsCityState(t);
  std::string city = t;
  // Keeps the part before a comma or bracket: "Reno, NV" becomes "Reno". A mark at position 0 is
  // ignored, since cutting there would leave no name.
  if (size_t cut = t.find_first_of(",("); cut != std::string::npos && cut > 0) city = trimSpace(t.substr(0, cut));
  const std::string key = placeKey(city, state);
  PlaceCache& c = placeCache();
  {
    std::scoped_lock l(c.mu);
    placesLoadLocked(c);
    if (auto it = c.places.find(key); it != c.places.end()) return it->second;
  }
  // Looked up without the lock, so a slow answer doesn't hold up places already known.
  atsPlace p = atsGeoLookup(city, state);
  std::scoped_lock l(c.mu);
  // The data folder may have changed during the lookup, so the cache is checked against it again
  // before the insert.
  placesLoadLocked(c);
  // emplace reports false when another caller stored the key meanwhile, and then nothing is
  // written. With kPlacesMax reached the place is still returned, just not kept.
  if (c.places.size() < kPlacesMax && c.places.emplace(key, p).second) {
    json all = json::object();
    for (const auto& [k, v] : c.places) all[k] = atsPlaceJSON(v);
    try {
      std::error_code ec;
      fs::create_directories(atsDataDir(), ec);
      writeFileAtomic(atsDataDir() / "places.json", all.dump());
    } catch (const std::exception&) {
      // the place still answers; it is looked up again after a restart
    }
  }
  return p;
}

atsPlace atsHomePlace() {
  atsPlace p;
  {
    // Copies the three settings under the state lock so that they belong together; the checks run
    // after it is released.
    std::scoped_lock l(shell::state().mu);
    const auto& c = shell::state().cfg;
    p.city = c.Place;
    p.lat = c.Lat;
    p.lon = c.Lon;
  }
  // Zero for both coordinates counts as not set; zero for just one of them is accepted.
  if ((p.lat == 0 && p.lon == 0) || !std::isfinite(p.lat) || !std::isfinite(p.lon))
    throw Error("set a weather place in Ostrevane Vorn first");
  return p;
}

atsPlace atsPlaceArg(const std::vector<bridge::Field>& f) {
  const std::string city = trimSpace(atsArg(f, "city"));
  return city.empty() ? atsHomePlace() : atsPlaceOf(city);
}

atsPlace atsGeoLookupOnline(const std::string& city, const std::string& state) {
  const std::string url = shell::geocodeBase() + "?count=10&countryCode=US&format=json&language=en&name=" +
                          http::queryEscape(city);
  std::string body;
  try {
    body = atsGet(url, "application/json", kWxLookupCap);
  } catch (const std::exception&) {
    throw Error("the place lookup didn't answer - try again later");
  }
  json j = parseJSON(body);
  if (!j.is_object()) throw Error("the place lookup sent something unexpected");
  auto rs = j.find("results");
  // A reply without "results" means no match, while "results" of another type is an unexpected
  // reply.
  if (rs == j.end()) throw Error("couldn't find " + city + " on the map");
  if (!rs->is_array()) throw Error("the place lookup sent something unexpected");
  const auto& names = atsStateNames();
  // Stays empty when the state isn't a known code. The first US result with usable coordinates is
  // then taken, whichever state it is in.
  std::string wanted;
  if (auto it = names.find(state); it != names.end()) wanted = toLowerASCII(it->second);
  for (const json& r : *rs) {
    if (!r.is_object() || atsText(r, "country_code") != "US") continue;
    const std::string admin = toLowerASCII(atsText(r, "admin1"));
    if (!wanted.empty() && admin != wanted) continue;
    atsPlace p;
    p.city = atsText(r, "name");
    if (!wxFinite(r, "latitude", p.lat) || !wxFinite(r, "longitude", p.lon)) continue;  // "NaN" and the like
    p.state = state;
    // Without a given state, the code is found by comparing the result's region with the state
    // names; it stays empty if none match.
    if (p.state.empty())
      for (const auto& [code, name] : names)
        if (toLowerASCII(name) == admin) p.state = code;
    return p;
  }
  throw Error("couldn't find " + city + " on the map");
}

// Minutes east of UTC from the end of an ISO time: "-07:00" gives -(7 * 60 + 0) = -420, "+05:30"
// gives 330. A time without a zone gives nothing rather than 0, since 0 would mean UTC.
std::optional<int64_t> atsOffsetMinutes(std::string_view t) {
  // 20 characters is a full date and time to the second plus "Z"; the minimum also keeps the
  // six-character cut below in range.
  if (t.size() < 20 || t.find('T') == std::string_view::npos) return std::nullopt;
  if (t.back() == 'Z' || t.back() == 'z') return 0;
  std::string_view o = t.substr(t.size() - 6);
  auto dig = [](char c) { return c >= '0' && c <= '9'; };
  if ((o[0] != '+' && o[0] != '-') || !dig(o[1]) || !dig(o[2]) || o[3] != ':' || !dig(o[4]) || !dig(o[5]))
    return std::nullopt;
  int64_t h = (o[1] - '0') * 10 + (o[2] - '0'), m = (o[4] - '0') * 10 + (o[5] - '0');
  if (h > 23 || m > 59) return std::nullopt;
  return (o[0] == '-' ? -1 : 1) * (h * 60 + m);
}

std::string atsWxIcon(std::string_view forecast) {
  const std::string k = bridge::kindOf(forecast);
  if (k == "TWISTER" || k == "THUNDER" || k == "HAIL") return "storm";
  if (k == "SNOW") return "snow";
  if (k == "RAIN") return "rain";
  if (k == "FOG") return "fog";
  if (k == "PARTIALLY_CLOUDY" || k == "CLOUDY") return "cloud";
  // Any other kind, including text that wasn't recognised, shows as sun.
  return "sun";
}

// Any unit but "C" is taken as Fahrenheit, a missing one too; 20 C gives 20 * 9 / 5 + 32 = 68.
int64_t atsF(std::string_view unit, double v) { return atsRound(unit == "C" ? v * 9 / 5 + 32 : v); }

json atsWxEntry(const json& p, bool named) {
  double temp = 0, pop = 0;
  // A missing or null number leaves the zero set above, so an entry is still made from an
  // incomplete period.
  wxFinite(p, "temperature", temp);
  if (auto it = p.find("probabilityOfPrecipitation"); it != p.end() && it->is_object()) wxFinite(*it, "value", pop);
  bool isDay = false;
  readJSON(p, "isDaytime", isDay);
  const std::string cond = clip(cleanText(atsText(p, "shortForecast")), 120);
  // The icon is chosen from the cleaned, clipped text, so it matches what "cond" shows. Trimming
  // the wind removes the joining blank when speed or direction is empty.
  json e = {{"start", atsText(p, "startTime")},
            {"isDay", isDay},
            {"tempF", atsF(atsText(p, "temperatureUnit"), temp)},
            {"cond", cond},
            {"icon", atsWxIcon(cond)},
            {"pop", atsTrunc(pop)},
            {"wind", trimSpace(atsText(p, "windSpeed") + " " + atsText(p, "windDirection"))}};
  if (named) e["name"] = atsText(p, "name");
  return e;
}

// The points reply supplies the addresses of both forecasts, so it must come first and its failure
// ends the fetch. After that one forecast is enough, and alerts are optional.
atsWxData atsWxFetchOnline(const atsPlace& place) {
  const std::string base = shell::nwsBase();
  std::string body;
  try {
    body = atsGet(base + "/points/" + bridge::pointKey(place.lat, place.lon), "application/geo+json", kWxLookupCap);
  } catch (const std::exception&) {
    throw Error(kWxNoAnswer);
  }
  json j = parseJSON(body);
  if (!j.is_object()) throw Error(kWxUnexpected);
  const bridge::PointsResp pr = bridge::pointsFrom(j);
  atsWxData w;
  w.place = place;
  w.radar = bridge::radarStationOK(pr.radarStation) ? pr.radarStation : "";
  w.days = wxForecast(pr.forecast, 14, true);
  std::string firstStart;
  w.hourly = wxForecast(pr.forecastHourly, 24, false, &firstStart);
  // The first hour stands for the present, and its start time carries the place's offset.
  // hasOffset tells a real offset of 0 from an unreadable one.
  if (!w.hourly.empty()) {
    w.now = w.hourly[0];
    if (auto off = atsOffsetMinutes(firstStart)) w.utcOffsetMin = *off, w.hasOffset = true;
  }
  if (w.days.empty() && w.hourly.empty()) throw Error("no forecast for this place right now");
  try {
    w.alerts = bridge::alertsFrom(
        parseJSON(atsGet(base + "/alerts/active?point=" + bridge::pointKey(place.lat, place.lon), "application/geo+json",
                         kWxBodyCap)));
  } catch (const std::exception&) {
    // no alerts this time; the forecast still answers
  }
  return w;
}

std::function<atsPlace(const std::string&, const std::string&)> atsGeoLookup = atsGeoLookupOnline;
std::function<atsWxData(const atsPlace&)> atsWxFetch = atsWxFetchOnline;

std::shared_ptr<const atsWxData> atsWxFor(const atsPlace& p) {
  const std::string key = wxCacheKey(p);
  WxCache& c = wxCache();
  std::shared_ptr<const atsWxData> old;
  {
    std::scoped_lock l(c.mu);
    if (auto it = c.recs.find(key); it != c.recs.end()) old = it->second;
  }
  const int64_t now = atsUnixNow();
  // `now` is read before the fetch and becomes the record's time, so a slow fetch uses up part of
  // its own freshness.
  if (old && now - old->fetched < kWxFreshSecs) return old;
  try {
    auto w = std::make_shared<atsWxData>(atsWxFetch(p));
    w->fetched = now;
    std::scoped_lock l(c.mu);
    // The whole map is dropped once it holds more than kWxCacheMax records; pointers already
    // handed out stay valid.
    if (c.recs.size() > kWxCacheMax) c.recs.clear();
    c.recs[key] = w;
    return w;
  } catch (const Error&) {
    // An old record is better than an error, whatever its age. Its time isn't renewed, so the next
    // call fetches again.
    if (old) return old;
    throw;
  }
}

// Returns null on failure instead of throwing, so a loop can go on. firstErr keeps the earliest
// message, and later failures don't replace it.
std::shared_ptr<const atsWxData> atsWxOfCity(const std::string& city, std::string& firstErr) {
  try {
    return atsWxFor(atsPlaceOf(city));
  } catch (const Error& e) {
    if (firstErr.empty()) firstErr = e.what();
    return nullptr;
  }
}

json atsXWxReq(const std::vector<bridge::Field>& f) {
  json j = atsWxJSON(*atsWxFor(atsPlaceArg(f)));
  j["real"] = true;
  return j;
}

// Splits at "|" and drops blank parts, but each blank still uses up a position: "Reno||Elko" with
// two positions gives just Reno.
std::vector<std::string> atsCityList(std::string_view cities, size_t positions) {
  std::vector<std::string> out;
  size_t at = 0;
  for (size_t n = 0; n < positions && at <= cities.size(); n++) {
    size_t bar = cities.find('|', at);
    if (bar == std::string_view::npos) bar = cities.size();
    std::string c = trimSpace(cities.substr(at, bar - at));
    if (!c.empty()) out.push_back(std::move(c));
    at = bar + 1;
  }
  return out;
}

json atsXWeatherCities(const std::string& cities) {
  json rows = json::array();
  std::string firstErr;
  for (const std::string& city : atsCityList(cities, kRouteCities)) {
    auto w = atsWxOfCity(city, firstErr);
    if (!w) continue;
    json row = {{"city", city}, {"tempF", 0}, {"hiF", 0}, {"loF", 0}, {"cond", ""}, {"icon", "sun"}};
    if (w->now) {
      row["cond"] = (*w->now)["cond"];
      row["icon"] = (*w->now)["icon"];
      row["tempF"] = (*w->now)["tempF"];
    }
    for (const json& d : w->days) {
      const char* slot = d.value("isDay", false) ? "hiF" : "loF";
      if (row[slot] == 0) row[slot] = d["tempF"];
    }
    // A count here, unlike the full alert list under the same key in atsWxJSON.
    if (!w->alerts.empty()) row["alerts"] = w->alerts.size();
    rows.push_back(std::move(row));
  }
  // One city with weather is enough, and those that failed are simply left out. An empty firstErr
  // here means the text named no city.
  if (!rows.empty()) return {{"list", rows}};
  throw Error(firstErr.empty() ? "which cities?" : firstErr);
}

void atsWxResetForTest() {
  {
    std::scoped_lock l(placeCache().mu);
    placeCache().places.clear();
    // Makes the next lookup read places.json again; the file itself isn't touched. The two locks
    // are taken one after the other, never together.
    placeCache().loaded = false;
  }
  std::scoped_lock l(wxCache().mu);
  wxCache().recs.clear();
}
}  // namespace ov::ats
