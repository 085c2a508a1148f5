/*
 * Gathers videos from the Hub and the archive into one item type and lays each list out as a
 * looping schedule. Hub items are asked for on each listing, while archive items pass through a
 * mutex-guarded cache keyed by channel and search text. atsXTv and atsXTvSearch both reach the
 * archive through atsTvChanItems, which calls the replaceable atsArchiveSearch when the cache has
 * nothing fresh. A failing source leaves the rest of a listing intact, whereas a failing search
 * throws.
 */
#include "games/ats/apps/tv.h"
#include <time.h>
#include <map>
#include <mutex>
#include <regex>
#include "base/error.h"
#include "base/http.h"
#include "base/json.h"
#include "base/text.h"
#include "bridge/videos.h"
#include "games/ats/hub_call.h"
#include "games/ats/apps/tv_links.h"
#include "games/ats/phone_req.h"
#include "games/ats/session.h"
#include "shell/reply.h"
#include "shell/tables.h"
namespace ov::ats {
using nlohmann::json;
namespace {
constexpr int64_t kTvCacheS = 6 * 3600;
// Compared with a greater-than before an insert, so the map can reach 101 entries before the next
// insert empties it.
constexpr size_t kTvCacheMax = 100;
constexpr int kTvRows = 40, kTvGuideLen = 6;

struct TvCached {
  int64_t at = 0;
  std::vector<atsTvItem> items;
};
std::mutex tvCacheMu;
std::map<std::string, TvCached> tvCache;

std::string tvSource() {
  std::string base = shell::archiveBase();
  size_t at = base.find("://");
  std::string host = at == std::string::npos ? base : base.substr(at + 3);
  host = host.substr(0, host.find('/'));
  if (host.rfind("www.", 0) == 0) host.erase(0, 4);
  return host;
}

std::vector<atsTvItem> tvHubItems(const json& reply) {
  std::vector<atsTvItem> out;
  auto v = reply.find("videos");
  if (v == reply.end() || !v->is_array()) return out;
  static const std::regex stem("^[0-9a-f]{16}$");
  const std::string hub = atsXHubURL();
  for (const json& e : *v) {
    if (!e.is_object()) continue;
    std::string s = bridge::str(e.value("stem", json()));
    // The stem becomes part of the video address, so just 16 lowercase hex digits pass; 15 digits
    // or capitals drop the entry.
    if (!std::regex_match(s, stem)) continue;
    double dur = 0;
    if (auto d = e.find("dur"); d != e.end() && d->is_number()) dur = d->get<double>();
    double m = dur / 60 + 0.5;
    atsTvItem it;
    it.id = s;
    it.title = clip(bridge::str(e.value("title", json())), 100);
    // Rounds seconds to the nearest minute, at least 1: 89 s makes m 1.98 and gives 1, 90 s makes
    // it 2.0 and gives 2. The bounds come before the cast because converting a double outside
    // int64_t's range is undefined.
    it.min = m >= 1 && m < 1e9 ? int64_t(m) : 1;
    it.url = hub + "/vid/" + s + ".mp4";
    it.by = clip(bridge::str(e.value("byName", json())), 40);
    out.push_back(std::move(it));
  }
  return out;
}

// Local midnight of the day that holds `now`.
int64_t tvMidnight(int64_t now) {
  time_t t = time_t(now);
  struct tm lt {};
  localtime_r(&t, &lt);
  lt.tm_hour = lt.tm_min = lt.tm_sec = 0;
  // -1 has mktime work out daylight saving for midnight itself; the flag taken from `now` can
  // differ on a day when the clocks change.
  lt.tm_isdst = -1;
  return int64_t(mktime(&lt));
}
}  // namespace

json atsTvItemJSON(const atsTvItem& it) {
  json e = {{"id", it.id}, {"title", it.title}};
  if (!it.year.empty()) e["year"] = it.year;
  if (it.min) e["min"] = it.min;
  if (!it.embed.empty()) e["embed"] = it.embed;
  if (!it.url.empty()) e["url"] = it.url;
  if (!it.thumb.empty()) e["thumb"] = it.thumb;
  if (!it.by.empty()) e["by"] = it.by;
  return e;
}

const std::vector<atsTvChannel>& atsTvChannels() {
  static const std::vector<atsTvChannel> c = {{"cartoons", "Classic Cartoons", "collection:classic_cartoons"},
                                              {"classictv", "Classic TV", "collection:classic_tv"},
                                              {"space", "Space", "collection:nasa AND mediatype:movies"}};
  return c;
}

std::pair<std::vector<atsTvItem>, std::string> atsArchiveSearchAt(const std::string& base, const std::string& query,
                                                                  int rows) {
  std::string url = base + "/advancedsearch.php?";
  for (const char* f : {"identifier", "title", "year", "runtime"}) url += http::queryEscape("fl[]") + "=" + f + "&";
  url += "output=json&q=" + http::queryEscape(query) + "&rows=" + std::to_string(rows) + "&" + http::queryEscape("sort[]") + "=" +
         http::queryEscape("downloads desc");
  std::string body;
  try {
    body = shell::get(url, "application/json");
  } catch (const std::exception&) {
    return {{}, "the Internet Archive didn't answer - try again later"};
  }
  // With exceptions off, a broken body becomes a discarded value, which fails is_object() and ends
  // as the "unexpected" error.
  json j = json::parse(body, nullptr, false);
  const json* docs = nullptr;
  if (j.is_object())
    if (auto r = j.find("response"); r != j.end() && r->is_object())
      if (auto d = r->find("docs"); d != r->end() && d->is_array()) docs = &*d;
  if (!docs) return {{}, "the Internet Archive sent something unexpected"};
  static const std::regex ident("^[A-Za-z0-9._-]{1,100}$");
  std::vector<atsTvItem> out;
  for (const json& d : *docs) {
    if (!d.is_object()) continue;
    std::string id = bridge::str(d.value("identifier", json())), title = bridge::str(d.value("title", json()));
    // The identifier becomes a path segment, so an empty one, one with a slash or blank, or one
    // over 100 characters is skipped.
    if (!std::regex_match(id, ident) || bridge::blockedVideo(id + " " + title)) continue;
    atsTvItem it;
    it.id = id;
    it.title = clip(title, 100);
    it.year = bridge::str(d.value("year", json()));
    it.min = bridge::runtimeMinutes(bridge::str(d.value("runtime", json())));
    it.embed = base + "/embed/" + http::pathEscape(id);
    it.thumb = base + "/services/img/" + http::pathEscape(id);
    out.push_back(std::move(it));
  }
  return {out, ""};
}

atsArchiveSearchFn atsArchiveSearch = [](const std::string& query, int rows) {
  return atsArchiveSearchAt(shell::archiveBase(), query, rows);
};

std::pair<std::vector<atsTvItem>, std::string> atsTvChanItems(const std::string& id, const std::string& query,
                                                              const std::string& text) {
  // The brackets keep the user's words one group; without them an OR in the text could reach
  // outside the channel's collection.
  const std::string q = text.empty() ? query : "(" + text + ") AND " + query;
  // Lower-casing lets "Moon" and "moon" share an entry. Empty text gives a key such as
  // "classictv|", the plain listing.
  const std::string key = id + "|" + lowerText(text);
  const int64_t now = atsUnixNow();
  {
    std::scoped_lock l(tvCacheMu);
    if (auto it = tvCache.find(key); it != tvCache.end() && now - it->second.at < kTvCacheS) return {it->second.items, ""};
  }
  // No lock is held during the search, so two callers missing the same key may both ask; the later
  // answer replaces the earlier.
  auto [items, err] = atsArchiveSearch(q, kTvRows);
  std::scoped_lock l(tvCacheMu);
  if (err.empty()) {
    if (tvCache.size() > kTvCacheMax) tvCache.clear();
    tvCache[key] = {now, items};
    return {items, ""};
  }
  // A failed search falls back on the old list whatever its age. Its time isn't renewed, so the
  // next call tries the archive again.
  if (auto it = tvCache.find(key); it != tvCache.end()) return {it->second.items, ""};
  return {{}, err};
}

json atsTvGuide(const std::vector<atsTvItem>& items, int64_t now, int count) {
  json out = json::array();
  if (items.empty()) return out;
  // A runtime outside 1 to 300 minutes takes half an hour. Every slot is thus positive, which
  // keeps `% total` from dividing by zero.
  auto slot = [](const atsTvItem& it) { return it.min >= 1 && it.min <= 300 ? it.min * 60 : int64_t(1800); };
  int64_t total = 0;
  for (const auto& it : items) total += slot(it);
  // Seconds into the current lap: two 30-minute items make a lap of 3600, so 12:30, 45000 s after
  // midnight, leaves 1800.
  int64_t offset = (now - tvMidnight(now)) % total;
  if (offset < 0) offset += total;
  int64_t start = now - offset;
  size_t i = 0;
  // Ends within one lap because offset is less than total. A slot ending exactly at `now` is over,
  // so at 12:30 above the second item is on.
  while (start + slot(items[i]) <= now) {
    start += slot(items[i]);
    i = (i + 1) % items.size();
  }
  for (int n = 0; n < count; n++) {
    const auto& it = items[i];
    out.push_back({{"id", it.id}, {"title", it.title}, {"start", start}, {"end", start + slot(it)}});
    start += slot(it);
    i = (i + 1) % items.size();
  }
  return out;
}

// The cut counts raw bytes and comes before the repair, so the result can exceed 60: 59 letters
// and half a character give 62 bytes, as U+FFFD takes three.
std::string atsTvSearchText(const std::string& q) {
  std::string t = trimSpace(q);
  // A cut through a character, or bytes that were never UTF-8, become U+FFFD.
  t = fixUTF8(t.size() > 60 ? t.substr(0, 60) : t);
  // These marks would alter the query that atsTvChanItems builds around the text. Each becomes a
  // blank, so words stay apart, and the last trim clears blanks made at the ends.
  for (char& c : t)
    if (c == '"' || c == '(' || c == ')' || c == ':' || c == '*' || c == '\\') c = ' ';
  return trimSpace(t);
}

json atsXTv() {
  const int64_t now = atsUnixNow();
  json channels = json::array();
  json out = json::object();
  // Adding the channel is the last step, so a throw before it leaves the channel out and sets
  // ovtvErr. A reply that isn't JSON doesn't throw; it gives a channel with no items.
  try {
    std::string raw = atsXHubDo("GET", "/api/tv/channel", hub::NoBody{});
    json reply = json::parse(raw, nullptr, false);
    auto items = reply.is_object() ? tvHubItems(reply) : std::vector<atsTvItem>{};
    json list = json::array();
    for (const auto& it : items) list.push_back(atsTvItemJSON(it));
    channels.push_back({{"id", "ovtv"},
                        {"name", "OV TV"},
                        {"about", "Videos from Ostrevane players, picked by the team"},
                        {"items", list},
                        {"guide", atsTvGuide(items, now, kTvGuideLen)}});
  } catch (const std::exception& e) {
    out["ovtvErr"] = atsXHubErr(e);
  }
  for (const auto& c : atsTvChannels()) {
    json ch = {{"id", c.id}, {"name", c.name}, {"about", "Public-domain shows from the Internet Archive"}, {"source", tvSource()}};
    auto [items, err] = atsTvChanItems(c.id, c.query, "");
    json list = json::array();
    for (const auto& it : items) list.push_back(atsTvItemJSON(it));
    if (!err.empty()) ch["err"] = err;
    ch["items"] = list;
    ch["guide"] = err.empty() ? atsTvGuide(items, now, kTvGuideLen) : json::array();
    channels.push_back(std::move(ch));
  }
  out["channels"] = std::move(channels);
  out["shortcuts"] = atsTvLinksJSON(atsTvLinksList());
  out["note"] =
      "Classic shows play in the Internet Archive's own player. Shortcuts open the site in the phone's browser with your "
      "own access.";
  return out;
}

// The Hub's channel isn't in atsTvChannels, so "ovtv" is refused like an unknown id. Blank search
// text shares the cache entry of the channel's plain listing.
json atsXTvSearch(const std::vector<bridge::Field>& f) {
  std::string id = atsArg(f, "channel");
  if (id.empty()) id = "classictv";
  const atsTvChannel* ch = nullptr;
  for (const auto& c : atsTvChannels())
    if (id == c.id) ch = &c;
  if (!ch) throw Error("which channel?");
  auto [items, err] = atsTvChanItems(ch->id, ch->query, atsTvSearchText(atsArg(f, "q")));
  if (!err.empty()) throw Error(err);
  json list = json::array();
  for (const auto& it : items) list.push_back(atsTvItemJSON(it));
  return {{"channel", id}, {"items", list}};
}

void atsTvCacheClearForTest() {
  std::scoped_lock l(tvCacheMu);
  tvCache.clear();
}
}  // namespace ov::ats
