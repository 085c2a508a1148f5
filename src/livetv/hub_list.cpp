/*
 * Keeps the Hub's block list available to the loader and sends users' reports about free channels
 * back to the Hub. A fetch goes through a replaceable function, is parsed into the list and
 * written to the cache folder; when asking fails, the saved copy takes its place, so the caller
 * gets a list either way. Parsing and writing mirror each other, which lets one format serve both
 * the answer and the file. A report passes an hourly count and a daily mark, each behind its own
 * lock, before it is posted.
 */
#include "livetv/hub_list.h"

#include <sys/stat.h>

#include "base/error.h"
#include "base/files.h"
#include "base/json.h"
#include "hub/hub_request.h"
#include "browser/policy.h"
#include "livetv/loader.h"
#include "livetv/prefs.h"
#include "shell/state.h"
namespace ov::livetv {
namespace {
// A missing or null key adds nothing, while a wrong type throws, so one malformed entry rejects
// the whole answer and ltvHubFetch falls back to the saved copy.
void ltvHubTexts(const json& doc, const char* key, std::vector<std::string>& out) {
  auto it = doc.find(key);
  if (it == doc.end() || it->is_null()) return;
  if (!it->is_array()) throw Error(std::string("block list: ") + key + " is not a list");
  for (const auto& x : *it) {
    if (!x.is_string()) throw Error(std::string("block list: ") + key + " holds something that is not a text");
    out.push_back(x.get<std::string>());
  }
}

void ltvHubAsk(ltvHubList& out) {
  const shell::Config c = shell::c0();
  if (hub::hubURL(c).empty()) throw Error("no hub");
  // The list is public: it goes out with the Hub address alone, never with the user's token.
  shell::Config bare = shell::emptyConfig();
  bare.HubURL = c.HubURL;
  out = ltvHubListParse(hub::hubDoRaw(bare, "GET", "/api/livetv/blocklist"));
}
void ltvHubPost(const json& report, const shell::Config& c) {
  hub::hubDoRaw(c, "POST", "/api/livetv/report", report);
}

struct LtvReports {
  std::mutex mu;  // the report lock
  std::vector<std::chrono::system_clock::time_point> recent;
  std::function<std::chrono::system_clock::time_point()> now;
};
LtvReports& ltvReports() {
  static LtvReports r;
  return r;
}
}  // namespace

// ltvHubFetch goes through this variable, not ltvHubAsk, so a test can put its own answer in
// place.
std::function<void(ltvHubList& out)> ltvHubListGet = ltvHubAsk;
std::function<void(const json& report, const shell::Config& c)> ltvHubReportPost = ltvHubPost;

void ltvReportResetForTest(std::function<std::chrono::system_clock::time_point()> now) {
  auto& r = ltvReports();
  std::scoped_lock l(r.mu);
  r.recent.clear();
  r.now = std::move(now);
}

void ltvReport(const ltvChannel& ch, std::string_view reason, const shell::Config& c) {
  if (ch.Mine) throw Error("your own channels aren't reported: they never leave this PC");
  if (reason != "notworking" && reason != "notallowed" && reason != "inappropriate") throw Error("pick a reason");
  if (hub::hubURL(c).empty() || hub::hubToken(c).empty())
    throw Error("sign in to the Ostrevane Hub in Ostrevane Vorn to report a channel");
  auto& r = ltvReports();
  std::chrono::system_clock::time_point now;
  {
    std::scoped_lock l(r.mu);
    now = r.now ? r.now() : std::chrono::system_clock::now();
    // The window slides: times an hour old or older leave first, so after ten reports at 12:00 the
    // eleventh throws at 12:59 and passes at 13:00.
    std::erase_if(r.recent, [&](auto t) { return now - t >= std::chrono::hours(1); });
    if (r.recent.size() >= 10) throw Error("that's a lot of reports: try again in a while");
    r.recent.push_back(now);
  }
  const int64_t unixNow = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  {
    std::scoped_lock l(ltvPrefsMu());
    auto& marks = ltvPrefsLocked().Reported;
    const std::string mark = ch.Key + "|" + std::string(reason);
    // A repeat within the day ends quietly, without an error: a mark set at 1,800,000,000 stops
    // one at 1,800,086,399 and lets one at 1,800,086,400 through.
    if (auto it = marks.find(mark); it != marks.end() && unixNow - it->second < 24 * 3600) return;
    marks[mark] = unixNow;
    // A mark matters for a day only; clearing those over 30 days old keeps the saved preferences
    // from growing without end.
    std::erase_if(marks, [&](const auto& m) { return unixNow - m.second > 30 * 24 * 3600; });
    ltvPrefsSaveLocked();
  }
  json report{{"channel", ch.ID},
              {"name", ch.Name},
              {"reason", std::string(reason)},
              {"host", ch.Streams.empty() ? std::string() : browser::fwHost(ch.Streams.front().URL)},
              {"country", ch.Country}};
  // Both locks are released by now, so a slow Hub doesn't hold up other users of the preferences.
  ltvHubReportPost(report, c);
}

ltvHubList ltvHubListParse(std::string_view text) {
  std::string err;
  json doc = parseJSON(text, &err);
  if (doc.is_discarded()) throw Error(err);
  ltvHubList l;
  if (doc.is_null()) return l;
  if (!doc.is_object()) throw Error("block list: not a JSON object");
  ltvHubTexts(doc, "channels", l.Channels);
  ltvHubTexts(doc, "patterns", l.Patterns);
  ltvHubTexts(doc, "hidden", l.Hidden);
  // Kept as JSON text, quotes included, so the value keeps its JSON type on the trip through the
  // file; ltvHubListJSON parses it back.
  if (auto it = doc.find("updated"); it != doc.end() && !it->is_null()) l.Updated = it->dump();
  return l;
}

std::string ltvHubListJSON(const ltvHubList& l) {
  ojson o;
  o["channels"] = l.Channels;
  o["patterns"] = l.Patterns;
  o["hidden"] = l.Hidden;
  json updated = l.Updated.empty() ? json() : parseJSON(l.Updated);
  // Text that isn't JSON becomes null, which ltvHubListParse reads as no value.
  o["updated"] = updated.is_discarded() ? ojson() : ojson::parse(updated.dump());
  return o.dump();
}

ltvHubList ltvHubFetch() {
  const fs::path file = ltvDir() / "hubblock.json";
  ltvHubList l;
  try {
    ltvHubListGet(l);
  } catch (const std::exception&) {
    // Not shown to the user: the saved copy, or an empty list, serves meanwhile.
    ltvHubList saved;
    if (auto r = readRegularFile(file, 16 << 20); r.outcome == ReadOutcome::ok) {
      try {
        saved = ltvHubListParse(r.data);
      } catch (const std::exception&) {
        saved = {};  // a broken copy counts as none
      }
    }
    return saved;
  }
  std::error_code ec;
  fs::create_directories(ltvDir(), ec);
  ::chmod(ltvDir().c_str(), 0755);
  try {
    writeFileAtomicLTV(file, ltvHubListJSON(l));
  } catch (const std::exception&) {
    // ignored: the list in use is the fresh one; only a restart during an outage misses it
  }
  return l;
}

ltvHubList ltvHubNow() {
  auto& s = ltvS();
  std::scoped_lock l(s.mu);
  return s.hub;
}
}  // namespace ov::livetv
