/*
 * Rebuilds the live record in rounds: feedLoop calls runOnce, which gathers weather, alerts, radar
 * and news, writes live.xml and then publishes the record in the shared state. That state is read
 * and changed under its lock, but the requests run without it. Feed text goes through parseFeed
 * and itemOf, and shortDate reads the dates with the Scan cursor. A failing weather service step
 * or feed adds an error to the record while the others still run, and gaps are partly filled from
 * the previous record.
 */
#include "services/feed.h"
#include <cmath>
#include <ctime>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include "base/error.h"
#include "base/text.h"
#include "base/xml_lenient.h"
#include "bridge/bus.h"
#include "bridge/game_folder.h"
#include "bridge/game_watch.h"
#include "bridge/services.h"
#include "services/services.h"
#include "hub/hub_ai_weather.h"
#include "hub/hub_request.h"
#include "services/wx_place.h"
#include "shell/reply.h"
#include "shell/state.h"
namespace ov::bridge {
using nlohmann::json;
using Clock = std::chrono::system_clock;
namespace {

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

// A small cursor over the date text.
struct Scan {
  std::string_view s;
  // Stays within s.size(), as it moves only over characters already checked; past the end, substr
  // in lit would throw.
  size_t i = 0;
  bool lit(std::string_view w) {
    if (s.substr(i, w.size()) != w) return false;
    i += w.size();
    return true;
  }
  // On failure neither the cursor nor out changes, so another form can be tried from the same
  // place.
  bool digits(size_t n, int& out) {  // exactly n digits
    if (i + n > s.size()) return false;
    int v = 0;
    for (size_t k = 0; k < n; ++k) {
      char c = s[i + k];
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    i += n;
    out = v;
    return true;
  }
  bool digits12(int& out) {  // one or two digits
    // Two digits are tried first: "17 " gives 17, while "7 " fails here and gives 7 below.
    if (digits(2, out)) return true;
    return digits(1, out) && !(i < s.size() && s[i] >= '0' && s[i] <= '9');
  }
  // Gives the index from 0, so "Mar" sets out to 2, the way tm_mon counts months.
  bool oneOf(const char* const* names, int count, int& out) {
    for (int k = 0; k < count; ++k)
      if (lit(names[k])) {
        out = k;
        return true;
      }
    return false;
  }
  bool end() const { return i == s.size(); }
};

// Months count from 0 here. The check has to come before timegm, which would turn 31 Feb into a
// day in March instead of failing. Negative hours, minutes and seconds need no test, since Scan
// reads plain digits.
bool validDate(int y, int mo, int d, int h, int mi, int se) {
  static const int dim[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (mo < 0 || mo > 11 || d < 1 || d > dim[mo] || h > 23 || mi > 59 || se > 59) return false;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  // 29 February needs a leap year: 2024 and 2000 pass, 2023 and 1900 do not.
  return !(mo == 1 && d == 29 && !leap);
}

// RFC 1123 with a numeric zone ("Mon, 02 Jan 2006 15:04:05 -0700"), the day of
// one or two digits when oneDigitDay; or with a zone abbreviation instead.
bool rfc1123(std::string_view t, bool numericZone, bool oneDigitDay, std::time_t& out) {
  Scan sc{t};
  int wd, d, mo, y, h, mi, se;
  if (!sc.oneOf(kDays, 7, wd) || !sc.lit(", ")) return false;
  if (!(oneDigitDay ? sc.digits12(d) : sc.digits(2, d)) || !sc.lit(" ")) return false;
  if (!sc.oneOf(kMonths, 12, mo) || !sc.lit(" ") || !sc.digits(4, y) || !sc.lit(" ")) return false;
  if (!sc.digits(2, h) || !sc.lit(":") || !sc.digits(2, mi) || !sc.lit(":") || !sc.digits(2, se) || !sc.lit(" "))
    return false;
  int offset = 0;
  if (numericZone) {
    if (sc.i >= t.size() || (t[sc.i] != '+' && t[sc.i] != '-')) return false;
    const int sign = t[sc.i] == '-' ? -1 : 1;
    ++sc.i;
    int oh, om;
    if (!sc.digits(2, oh) || !sc.digits(2, om)) return false;
    offset = sign * (oh * 3600 + om * 60);
  } else {
    size_t n = 0;
    while (sc.i + n < t.size() && t[sc.i + n] >= 'A' && t[sc.i + n] <= 'Z') ++n;
    // With "+0000" at this place n stays 0 and the form is refused, so numeric zones match only
    // when numericZone is set.
    if (n < 3 || n > 5) return false;
    sc.i += n;  // an abbreviation: taken as no offset
  }
  if (!sc.end() || !validDate(y, mo, d, h, mi, se)) return false;
  std::tm tm{};
  tm.tm_year = y - 1900, tm.tm_mon = mo, tm.tm_mday = d, tm.tm_hour = h, tm.tm_min = mi, tm.tm_sec = se;
  // The offset is the zone's lead over UTC and is taken off: 23:30 at -0200 has offset -7200,
  // which gives 01:30 UTC on the next day.
  out = timegm(&tm) - offset;
  return true;
}

// RFC 3339: "2006-01-02T15:04:05Z" or with a fraction and a "+07:00" zone.
bool rfc3339(std::string_view t, std::time_t& out) {
  Scan sc{t};
  int y, mo, d, h, mi, se;
  if (!sc.digits(4, y) || !sc.lit("-") || !sc.digits(2, mo) || !sc.lit("-") || !sc.digits(2, d) || !sc.lit("T"))
    return false;
  if (!sc.digits(2, h) || !sc.lit(":") || !sc.digits(2, mi) || !sc.lit(":") || !sc.digits(2, se)) return false;
  // The fraction is stepped over without being kept, as time_t is used in whole seconds; a point
  // with no digit after it is refused.
  if (sc.lit(".")) {
    size_t n = 0;
    while (sc.i < t.size() && t[sc.i] >= '0' && t[sc.i] <= '9') ++sc.i, ++n;
    if (n == 0) return false;
  }
  int offset = 0;
  if (!sc.lit("Z")) {
    if (sc.i >= t.size() || (t[sc.i] != '+' && t[sc.i] != '-')) return false;
    const int sign = t[sc.i] == '-' ? -1 : 1;
    ++sc.i;
    int oh, om;
    if (!sc.digits(2, oh) || !sc.lit(":") || !sc.digits(2, om)) return false;
    offset = sign * (oh * 3600 + om * 60);
  }
  // The month is written from 1 here, so one is taken off; "00" becomes -1 and validDate refuses
  // it.
  if (!sc.end() || !validDate(y, mo - 1, d, h, mi, se)) return false;
  std::tm tm{};
  tm.tm_year = y - 1900, tm.tm_mon = mo - 1, tm.tm_mday = d, tm.tm_hour = h, tm.tm_min = mi, tm.tm_sec = se;
  out = timegm(&tm) - offset;
  return true;
}

std::string localFormat(Clock::time_point t, const char* fmt) {
  std::time_t tt = Clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  // The formatted text must fit in 47 characters and the closing zero; strftime leaves the buffer
  // undefined when it does not.
  char buf[48];
  std::strftime(buf, sizeof buf, fmt, &tm);
  return buf;
}

// A missing child counts as empty text, so an item without a date or summary is still listed. Text
// is cleaned before it is clipped, so markup does not use up the 160 or 600 characters.
shell::NewsItem itemOf(const LxNode& n, const char* titleK, const char* textK, const char* dateK, const std::string& src) {
  auto txt = [&](const char* k) {
    const LxNode* c = n.child(k);
    return c ? c->allText() : std::string();
  };
  return {clip(cleanText(txt(titleK)), 160), src, shortDate(txt(dateK)), clip(cleanText(txt(textK)), 600)};
}
}  // namespace

std::string shortDate(std::string_view text) {
  const std::string t = trimSpace(text);
  std::time_t when;
  // The first form that fits wins. A one-digit day is tried only with a numeric zone, so "Mon, 7
  // Mar 2022 10:00:00 GMT" gives "".
  if (!rfc1123(t, true, false, when) && !rfc1123(t, false, false, when) && !rfc3339(t, when) && !rfc1123(t, true, true, when))
    return "";
  std::tm tm{};
  localtime_r(&when, &tm);
  return std::string(kMonths[tm.tm_mon]) + " " + std::to_string(tm.tm_mday);
}

std::vector<shell::NewsItem> parseFeed(std::string_view body) {
  const LxNode root = parseLenientXML(body);
  std::vector<shell::NewsItem> out;
  const LxNode* channel = root.child("channel");
  std::string source = channel && channel->child("title") ? cleanText(channel->child("title")->allText()) : "";
  // RSS keeps its items inside the channel, while Atom entries sit directly under the root. Both
  // are looked for, without asking which kind of feed this is.
  if (channel)
    for (const auto& k : channel->kids)
      if (k.name == "item") out.push_back(itemOf(k, "title", "description", "pubDate", source));
  // Must come before the entries are read, because itemOf is handed the source name for each of
  // them.
  if (source.empty() && root.child("title")) source = cleanText(root.child("title")->allText());
  for (const auto& k : root.kids)
    if (k.name == "entry") out.push_back(itemOf(k, "title", "summary", "updated", source));
  return out;
}

std::vector<shell::NewsItem> fetchFeed(const std::string& address) {
  return parseFeed(shell::get(address, kFeedAccept));
}

std::string summary(const shell::Live& l) {
  std::vector<std::string> parts;
  // Celsius becomes Fahrenheit: 20 gives 20 * 9 / 5 + 32 = 68. Without a temperature the current
  // weather is left out, even if it has a text.
  if (l.Now && l.Now->TempC) parts.push_back(fmt::format("{:.0f}°F {}", *l.Now->TempC * 9 / 5 + 32, l.Now->Text));
  if (!l.Alerts.empty()) parts.push_back(fmt::format("{} alert(s)", l.Alerts.size()));
  if (l.Radar) parts.push_back(fmt::format("radar {} ({} frames)", l.Radar->Station, l.Radar->Frames.size()));
  if (!l.News.empty()) parts.push_back(fmt::format("{} headlines", l.News.size()));
  std::string s;
  for (size_t i = 0; i < parts.size(); ++i) s += (i ? ", " : "") + parts[i];
  return s;
}

void runOnce(const WxBases& b) {
  auto& st = shell::state();
  shell::Config c;
  {
    std::scoped_lock l(st.mu);
    // The run works on its own copy, so a setting changed meanwhile counts from the next run and
    // the lock is not held during requests.
    c = st.cfg;
    st.running = true;
  }
  // Resets the running flag on each way out, including the early returns below and an exception.
  struct Clear {
    shell::State& st;
    ~Clear() {
      std::scoped_lock l(st.mu);
      st.running = false;
    }
  } clear{st};
  if (c.Weather || c.Alerts || c.Radar) c = applyHubWxLoc(c);
  // The state's folder is left to the folder watch, its one writer: a run storing its own
  // pick could turn the found flag off, store another game's fallback folder, or take the
  // watch's first sighting (and with it the "connecting there" line and its wake-up).
  auto [G, good] = findGameFolder(c);
  if (!good) {
    shell::logLine("Farming Simulator 25 folder not found - set it in Settings");
    return;
  }
  const fs::path V = shell::vornFolder(G);
  {
    // A folder that already exists is no error here, so ec is set only when the folder can't be
    // made or reached.
    std::error_code ec;
    fs::create_directories(V, ec);
    if (ec) {
      noteWrite(V, ec.message());
      shell::logf("cannot write to {}: {}", V.string(), ec.message());
      return;
    }
  }
  // Filled privately and put into the state only at the end, so readers don't see a half-built
  // record. Those still holding the old one keep it unchanged.
  auto rec = std::make_shared<shell::Live>();
  shell::Live& L = *rec;
  const auto runAt = Clock::now();
  L.Updated = localFormat(runAt, "%Y-%m-%d %H:%M");
  L.Epoch = std::chrono::duration_cast<std::chrono::seconds>(runAt.time_since_epoch()).count();
  L.Every = c.Minutes;
  L.Place = c.Place;
  L.Lat = c.Lat;
  L.Lon = c.Lon;

  bool fromHub = false;
  if (c.Weather && hub::hubFeature("weather")) {
    // The Hub fills a copy: if it throws halfway, L is still untouched for the weather service.
    shell::Live trial = L;
    try {
      hub::hubWeather(trial, V, c);
      L = std::move(trial);
      fromHub = true;
      shell::logf("weather from {}", hub::hubURL(c));
    } catch (const std::exception&) {
      // silent: the weather service is asked instead
    }
  }
  // A Hub answer stands in for all three steps, so alerts and radar are not asked of the weather
  // service either.
  if (!fromHub) {
    // Each step has its own catch, so a weather outage does not stop alerts or radar.
    auto step = [&](const char* name, const std::function<void()>& fn) {
      try {
        fn();
      } catch (const std::exception& e) {
        L.Errors.push_back(std::string(name) + ": " + e.what());
        shell::logf("{} failed: {}", name, oneLine(e.what()));
      }
    };
    if (c.Weather) step("weather", [&] { fetchWeather(L, c, b); });
    if (c.Alerts) step("alerts", [&] { fetchAlerts(L, c, b); });
    if (c.Radar) step("radar", [&] { fetchRadar(L, V, c, b); });
  }
  if (c.News)
    for (const auto& f0 : c.Feeds) {
      const std::string f = trimSpace(f0);
      if (f.empty()) continue;
      try {
        auto items = fetchFeed(f);
        // The limit is per feed: one with 20 items and one with a single item give 9 headlines.
        if (items.size() > 8) items.resize(8);
        L.News.insert(L.News.end(), items.begin(), items.end());
      } catch (const std::exception& e) {
        L.Errors.push_back(std::string("news: ") + e.what());
        shell::logf("news feed failed: {}", oneLine(e.what()));
      }
    }
  std::shared_ptr<const shell::Live> prev;
  {
    std::scoped_lock l(st.mu);
    prev = st.live;
  }
  // Gaps are filled only for parts still switched on, so turning one off removes it at the next
  // run. Hourly and Alerts are not carried over. Old news returns only if no feed gave an item;
  // one working feed replaces the whole list.
  if (prev) {
    if (!L.Now && c.Weather) L.Now = prev->Now;
    if (L.Forecast.empty() && c.Weather) L.Forecast = prev->Forecast;
    if (!L.Radar && c.Radar) L.Radar = prev->Radar;
    if (L.News.empty() && c.News) L.News = prev->News;
  }
  try {
    // Written before the record is published: if this fails, the state keeps the previous record
    // and lastRun.
    writeXMLFile(V / "live.xml", shell::liveXML(L));
    noteWrite(V, std::nullopt);
  } catch (const std::exception& e) {
    noteWrite(V, std::string(e.what()));
    shell::logf("cannot write live.xml: {}", oneLine(e.what()));
    return;
  }
  // Comes after the gaps are filled, so a radar kept from the previous record is passed on too,
  // not null.
  cleanupRadar(V, L.Radar ? &*L.Radar : nullptr);
  {
    std::scoped_lock l(st.mu);
    st.live = rec;
    st.lastRun = runAt;
  }
  const std::string problems = L.Errors.empty() ? "" : fmt::format(" ({} problem(s))", L.Errors.size());
  shell::logf("updated {}: {}{}", oneLine(L.Place), summary(L), problems);
}

void feedLoop() {
  auto& st = shell::state();
  for (;;) {
    // While idle there is no run and no planned time; the check is repeated after the wait.
    if (vornIdle()) {
      {
        std::scoped_lock l(st.mu);
        st.nextRun = {};
      }
      st.refresh.wait(std::chrono::seconds(15));
      continue;
    }
    guarded("feed", [] { runOnce(); });
    int64_t minutes;
    {
      std::scoped_lock l(st.mu);
      // Read after the run, so an interval changed during it already counts. Settings below 5 are
      // raised: 1 waits 5 minutes, 10 stays 10.
      minutes = std::max<int64_t>(st.cfg.Minutes, 5);
      st.nextRun = Clock::now() + std::chrono::minutes(minutes);
    }
    st.refresh.wait(std::chrono::minutes(minutes));
  }
}

json liveJSON(const shell::Live* live) { return live ? shell::liveToJSON(*live) : json(nullptr); }

std::optional<RadarFrames> radarOf(const shell::Live* live) {
  if (!live || !live->Radar) return std::nullopt;
  return RadarFrames{live->Radar->File, live->Radar->Frames};
}
}  // namespace ov::bridge
