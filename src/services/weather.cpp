/*
 * Fetches forecast, current conditions, alerts and radar pictures from the weather service and
 * stores them in shell::Live. A location is first turned into a PointsResp, kept for one location
 * at a time, whose addresses lead to the station list and the forecasts; those addresses pass
 * checkOrigin before they are fetched. The functions ending in From turn JSON into plain records
 * and treat missing or mistyped fields as empty. Failures in current conditions and the hourly
 * list are swallowed, while those in the forecast, alerts and radar reach the caller.
 */
#include "services/weather.h"
#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <nlohmann/json.hpp>
#include "base/error.h"
#include "base/files.h"
#include "base/http.h"
#include "base/image.h"
#include "base/text.h"
#include "bridge/services.h"
#include "services/services.h"
#include "shell/reply.h"
#include "shell/tables.h"
namespace ov::bridge {
using nlohmann::json;
namespace {

// Returns a shared null value when o is no object or lacks the key, so calls can be nested without
// checks in between. Otherwise the result refers into o and must not outlive it.
const json& field(const json& o, const char* k) {
  static const json none;
  if (!o.is_object()) return none;
  auto it = o.find(k);
  return it == o.end() ? none : *it;
}
std::string text(const json& o, const char* k) {
  const json& v = field(o, k);
  return v.is_string() ? v.get<std::string>() : std::string();
}
// Null, text and non-finite numbers all become "no value", so the arithmetic further on never
// meets them.
std::optional<double> number(const json& v) {
  if (!v.is_number()) return std::nullopt;
  double d = v.get<double>();
  return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}
// A measured value: {"value": number or null, "unitCode": text}.
struct QV {
  std::optional<double> value;
  std::string unit;
};
QV qv(const json& o, const char* k) {
  const json& v = field(o, k);
  return {number(field(v, "value")), text(v, "unitCode")};
}
bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}
// Only the end of the unit is compared, so a prefix before it doesn't matter. 50 degF gives 10; a
// value in any other unit is passed on as Celsius.
std::optional<double> celsius(const QV& q) {
  if (!q.value) return std::nullopt;
  return endsWith(q.unit, "degF") ? (*q.value - 32) * 5 / 9 : *q.value;
}
// 10 m/s gives 36; any other unit is taken to be km/h already.
std::optional<double> kmh(const QV& q) {
  if (!q.value) return std::nullopt;
  return endsWith(q.unit, "m_s-1") ? *q.value * 3.6 : *q.value;
}

// Addresses handed on by the points reply are fetched only from the service itself.
struct Origin {
  std::string scheme, host, port;
};
std::optional<Origin> originOf(std::string_view url) {
  auto colon = url.find("://");
  if (colon == std::string_view::npos) return std::nullopt;
  Origin o;
  o.scheme = toLowerASCII(url.substr(0, colon));
  std::string_view rest = url.substr(colon + 3);
  // The host part ends at the first slash, question mark or hash; with none of them, the whole
  // rest is kept.
  rest = rest.substr(0, rest.find_first_of("/?#"));
  // Text before an "@" is a user name, not the host, so such an address is refused instead of
  // being taken apart.
  if (rest.find('@') != std::string_view::npos) return std::nullopt;
  std::string_view host = rest, port;
  // An IPv6 address in brackets contains colons itself, so a port is looked for only after the
  // closing bracket.
  if (!rest.empty() && rest.front() == '[') {
    auto close = rest.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = rest.substr(0, close + 1);
    if (close + 1 < rest.size() && rest[close + 1] == ':') port = rest.substr(close + 2);
  } else if (auto c = rest.rfind(':'); c != std::string_view::npos) {
    host = rest.substr(0, c);
    port = rest.substr(c + 1);
  }
  o.host = toLowerASCII(host);
  // The usual port is filled in, so an https address with ":443" and one without a port compare
  // equal.
  o.port = port.empty() ? (o.scheme == "https" ? "443" : o.scheme == "http" ? "80" : "") : std::string(port);
  return o;
}
// Scheme, host and port must all match the configured base. An empty address has no origin and is
// refused too, so a field missing from the points reply ends up here.
void checkOrigin(const std::string& url, const WxBases& b) {
  auto want = originOf(b.nws), got = originOf(url);
  if (!want || !got || want->scheme != got->scheme || want->host != got->host || want->port != got->port)
    throw Error("refused address " + goQuote(url) + " (not the weather service)");
}

// Guards the key and the reply together, so that one never belongs to another location than the
// other. An empty key means nothing is stored.
std::mutex gPointMu;
std::string gPointKey;
PointsResp gPoint;

std::string localStamp(const char* fmt) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, fmt, &tm);
  return buf;
}

std::string windOf(const json& p) { return trimSpace(text(p, "windDirection") + " " + text(p, "windSpeed")); }
// The result is in Celsius with one decimal: 71 with unit "F" gives 21.7.
double tempOf(const json& p) {
  double t = number(field(p, "temperature")).value_or(0);
  if (text(p, "temperatureUnit") == "F") t = (t - 32) * 5 / 9;
  return round1(t);
}
int64_t popOf(const json& p) {
  auto v = qv(p, "probabilityOfPrecipitation").value;
  // The limit comes before the conversion, because turning a double outside the integer's range
  // into an integer is undefined.
  if (!v || std::fabs(*v) > 1e9) return 0;
  return int64_t(std::trunc(*v));
}
const json& periodsOf(const json& j) { return field(field(j, "properties"), "periods"); }
}  // namespace

WxBases wxBases() { return {shell::nwsBase(), shell::radarBase()}; }

// Halves go away from zero: 0.25 becomes 0.3.
double round1(double v) { return std::round(v * 10) / 10; }

PointsResp pointsFrom(const json& j) {
  const json& p = field(j, "properties");
  PointsResp r;
  r.forecast = text(p, "forecast");
  r.forecastHourly = text(p, "forecastHourly");
  r.observationStations = text(p, "observationStations");
  r.radarStation = text(p, "radarStation");
  const json& rel = field(field(p, "relativeLocation"), "properties");
  r.city = text(rel, "city");
  r.state = text(rel, "state");
  return r;
}

std::vector<Station> stationsFrom(const json& j) {
  std::vector<Station> out;
  const json& f = field(j, "features");
  if (!f.is_array()) return out;
  for (const auto& x : f) {
    const json& p = field(x, "properties");
    out.push_back({text(p, "stationIdentifier"), text(p, "name")});
  }
  return out;
}

std::optional<shell::WxNow> nowFrom(const json& j, const std::string& stationName) {
  const json& p = field(j, "properties");
  shell::WxNow n;
  n.TempC = celsius(qv(p, "temperature"));
  n.Text = text(p, "textDescription");
  // A report with neither temperature nor text counts as none, which makes fetchWeather try the
  // next station.
  if (!n.TempC && n.Text.empty()) return std::nullopt;
  n.WindKmh = kmh(qv(p, "windSpeed"));
  n.GustKmh = kmh(qv(p, "windGust"));
  n.WindDir = compass(qv(p, "windDirection").value);
  n.Humidity = qv(p, "relativeHumidity").value;
  n.Kind = kindOf(n.Text);
  QV pr = qv(p, "barometricPressure"), vis = qv(p, "visibility");
  n.PressureHpa = obsHpa(pr.value, pr.unit);
  n.VisibilityKm = obsKm(vis.value, vis.unit);
  n.DewC = celsius(qv(p, "dewpoint"));
  n.Station = stationName;
  n.Observed = text(p, "timestamp");
  return n;
}

std::vector<shell::WxPeriod> periodsFrom(const json& j, size_t limit) {
  std::vector<shell::WxPeriod> out;
  const json& ps = periodsOf(j);
  if (!ps.is_array()) return out;
  for (const auto& p : ps) {
    if (out.size() >= limit) break;
    shell::WxPeriod w;
    w.Name = text(p, "name");
    w.TempC = tempOf(p);
    const json& d = field(p, "isDaytime");
    // Anything but a true boolean counts as night.
    w.IsDay = d.is_boolean() && d.get<bool>();
    w.Text = text(p, "shortForecast");
    w.Detail = clip(text(p, "detailedForecast"), 400);
    w.Pop = popOf(p);
    w.Wind = windOf(p);
    w.Kind = kindOf(w.Text);
    out.push_back(std::move(w));
  }
  return out;
}

std::vector<shell::WxHour> hoursFrom(const json& j, size_t limit) {
  std::vector<shell::WxHour> out;
  const json& ps = periodsOf(j);
  if (!ps.is_array()) return out;
  for (const auto& p : ps) {
    if (out.size() >= limit) break;
    shell::WxHour h;
    h.Start = text(p, "startTime");
    h.TempC = tempOf(p);
    const json& d = field(p, "isDaytime");
    h.IsDay = d.is_boolean() && d.get<bool>();
    h.Text = text(p, "shortForecast");
    h.Pop = popOf(p);
    h.Wind = windOf(p);
    h.Kind = kindOf(h.Text);
    out.push_back(std::move(h));
  }
  return out;
}

std::vector<shell::WxAlert> alertsFrom(const json& j) {
  std::vector<shell::WxAlert> out;
  const json& f = field(j, "features");
  if (!f.is_array()) return out;
  for (const auto& x : f) {
    const json& p = field(x, "properties");
    // The description is put on one line before it is cut, so the limit of 500 applies to the text
    // as shown.
    out.push_back({text(p, "id"), text(p, "event"), text(p, "headline"), text(p, "severity"), text(p, "expires"),
                   clip(oneLine(text(p, "description")), 500)});
  }
  return out;
}

std::string pointKey(double lat, double lon) {
  char buf[64];
  // The same text serves as cache key, as part of the points address and in the alerts query.
  // 41.87811 and 41.87812 both become 41.8781 and share one entry; a non-finite coordinate becomes
  // 0.
  std::snprintf(buf, sizeof buf, "%.4f,%.4f", std::isfinite(lat) ? lat : 0.0, std::isfinite(lon) ? lon : 0.0);
  return buf;
}

// The lock is not held during the request, so a slow reply doesn't block other callers; two at
// once may both fetch, and the later one is kept. A failed request leaves the stored reply as it
// was. The key holds only the coordinates, so clearPointCache is the way to force a new fetch for
// the same place.
PointsResp points(double lat, double lon, const WxBases& b) {
  const std::string key = pointKey(lat, lon);
  {
    std::scoped_lock l(gPointMu);
    if (!gPointKey.empty() && gPointKey == key) return gPoint;
  }
  PointsResp r = pointsFrom(shell::getJSON(b.nws + "/points/" + key));
  std::scoped_lock l(gPointMu);
  gPointKey = key;
  gPoint = r;
  return r;
}

void clearPointCache() {
  std::scoped_lock l(gPointMu);
  gPointKey.clear();
  gPoint = {};
}

void fetchWeather(shell::Live& l, const shell::Config& c, const WxBases& b) {
  PointsResp pt = points(c.Lat, c.Lon, b);
  if (l.Place.empty() && !pt.city.empty()) l.Place = pt.city + ", " + pt.state;
  // Current conditions: a failure here only leaves them out.
  try {
    checkOrigin(pt.observationStations, b);
    auto stations = stationsFrom(shell::getJSON(pt.observationStations));
    // At most three stations are asked, in the order of the list, and the first usable report ends
    // the search. The inner try lets one failing station pass without giving up the others.
    for (size_t i = 0; i < stations.size() && i < 3; ++i) {
      try {
        json obs = shell::getJSON(b.nws + "/stations/" + http::pathEscape(stations[i].id) + "/observations/latest");
        if (auto n = nowFrom(obs, stations[i].name)) {
          l.Now = std::move(n);
          break;
        }
      } catch (const std::exception&) {
        // next station
      }
    }
  } catch (const std::exception&) {
    // no station list: no current conditions this run
  }
  // Outside the try on purpose of control flow: without a forecast the call fails, though Place
  // and Now may already be set, and the hourly list is not requested.
  checkOrigin(pt.forecast, b);
  l.Forecast = periodsFrom(shell::getJSON(pt.forecast));
  fetchHourly(pt.forecastHourly, l, b);
}

void fetchHourly(const std::string& address, shell::Live& l, const WxBases& b) {
  if (address.empty()) return;
  try {
    checkOrigin(address, b);
    l.Hourly = hoursFrom(shell::getJSON(address));
  } catch (const std::exception&) {
    // silent: the hourly list stays empty
  }
}

void fetchAlerts(shell::Live& l, const shell::Config& c, const WxBases& b) {
  l.Alerts = alertsFrom(shell::getJSON(b.nws + "/alerts/active?point=" + pointKey(c.Lat, c.Lon)));
}

// The name becomes part of an address and of the request path, so only three to five ASCII letters
// or digits pass; a slash or dot could change the path.
bool radarStationOK(std::string_view s) {
  if (s.size() < 3 || s.size() > 5) return false;
  for (char ch : s)
    if (!((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9'))) return false;
  return true;
}

void fetchRadar(shell::Live& l, const fs::path& V, const shell::Config& c, const WxBases& b) {
  std::string station;
  for (char ch : trimSpace(c.RadarSite)) station += (ch >= 'a' && ch <= 'z') ? char(ch - 32) : ch;
  if (station.empty()) station = points(c.Lat, c.Lon, b).radarStation;
  if (station.empty()) throw Error("no radar station for this location");
  if (!radarStationOK(station)) throw Error("bad radar station " + goQuote(station));
  // Taken once, so all frames of a run share one stamp even if the clock moves on while they are
  // written.
  const std::string stamp = localStamp("%H%M%S");
  std::vector<Picture> frames;
  if (c.RadarLoop) {
    try {
      frames = gifFrames(shell::get(b.radar + station + "_loop.gif", "image/gif"));
    } catch (const std::exception&) {
      frames.clear();  // the still picture below instead
    }
  }
  if (frames.empty()) frames = gifFrames(shell::get(b.radar + station + "_0.gif", "image/gif"));
  // Keeps the last eight frames: of twelve, the first four are dropped.
  if (frames.size() > 8) frames.erase(frames.begin(), frames.end() - 8);
  shell::WxRadar r;
  r.Station = station;
  for (size_t i = 0; i < frames.size(); ++i) {
    std::string name = "radar_" + stamp + "_" + std::to_string(i) + ".png";
    // The files are written before l.Radar is replaced, so a failed write leaves the earlier radar
    // entry in place.
    shell::writePNG(V / name, frames[i]);
    r.Frames.push_back(name);
  }
  r.File = r.Frames.back();
  r.Time = localStamp("%H:%M");
  l.Radar = std::move(r);
}

void cleanupRadar(const fs::path& V, const shell::WxRadar* radar, std::chrono::system_clock::time_point now) {
  std::vector<std::string> spared;
  if (radar) spared = radar->Frames;
  std::error_code ec;
  std::vector<fs::path> cands;
  // increment with an error code is used because ++ would throw on a listing error. Files are only
  // collected here and removed after the listing has finished.
  for (fs::directory_iterator it(V, ec), end; !ec && it != end; it.increment(ec)) {
    std::string n = it->path().filename().string();
    if (n.rfind("radar_", 0) != 0 || !endsWith(n, ".png")) continue;
    if (std::find(spared.begin(), spared.end(), n) != spared.end()) continue;
    cands.push_back(it->path());
  }
  if (ec) return;  // a listing error removes nothing
  std::sort(cands.begin(), cands.end());
  for (const auto& p : cands) {
    std::error_code te;
    auto t = fs::last_write_time(p, te);
    if (te) continue;
    auto sys = fileTimeToSystem(t);
    // Pictures up to 30 minutes old stay even when the current radar no longer lists them.
    if (now - sys > std::chrono::seconds(1800)) fs::remove(p, te);  // removal errors ignored
  }
}

std::string compass(std::optional<double> deg) {
  if (!deg || !std::isfinite(*deg)) return "";
  static const char* names[] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
  // Adding 22.5 centres each 45-degree sector on its direction: 350 becomes 12.5, sector 0, "N",
  // and 90 becomes 112.5, sector 2, "E". fmod keeps the sign of its input, hence the correction
  // for strongly negative angles.
  double v = std::fmod(*deg + 22.5 + 360, 360);
  if (v < 0) v += 360;
  int sector = int(v / 45);
  // Adding 360 to a tiny negative value can round to exactly 360, which would give sector 8; the
  // clamp keeps the index inside the table.
  return names[std::clamp(sector, 0, 7)];
}

std::string kindOf(std::string_view t) {
  const std::string s = toLowerASCII(t);
  struct Row {
    const char* kind;
    std::vector<const char*> words;
  };
  // The first row with a matching word wins, so the order matters: "Rain And Snow" is SNOW, and
  // "Partly Cloudy" must meet its own row before "cloud" matches. Words are found anywhere in the
  // text, and text without a match, even empty text, is SUN.
  static const Row rows[] = {
      {"TWISTER", {"tornado", "funnel"}},
      {"THUNDER", {"thunder", "t-storm", "tstorm"}},
      {"HAIL", {"hail"}},
      {"SNOW", {"snow", "sleet", "ice", "flurr"}},
      {"RAIN", {"rain", "shower", "drizzle"}},
      {"FOG", {"fog", "haze", "smoke", "mist"}},
      {"PARTIALLY_CLOUDY", {"partly", "mostly sunny", "mostly clear", "few clouds", "scattered"}},
      {"CLOUDY", {"cloud", "overcast"}},
  };
  for (const auto& r : rows)
    for (const char* w : r.words)
      if (s.find(w) != std::string::npos) return r.kind;
  return "SUN";
}

std::optional<double> obsHpa(std::optional<double> v, std::string_view unit) {
  if (!v) return std::nullopt;
  // The colon keeps ":hPa" from matching, so only plain pascals are divided: 101325 gives 1013.3.
  return round1(endsWith(unit, ":Pa") ? *v / 100 : *v);
}
std::optional<double> obsKm(std::optional<double> v, std::string_view unit) {
  if (!v) return std::nullopt;
  // Here the colon keeps ":km" apart from metres; 16093 m gives 16.1.
  return round1(endsWith(unit, ":m") ? *v / 1000 : *v);
}
}  // namespace ov::bridge
