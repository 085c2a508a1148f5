/*
 * Keeps the user's favourites, recent channels, notice flag and report times in one record backed
 * by a JSON file, and answers channel queries and page fields from that record and the shared Live
 * TV state. A change takes the prefs lock, fetches the record with ltvPrefsLocked, edits it in
 * place and writes the whole file. Readers copy the record, then take shared pointers from ltvS()
 * under its own lock and work with both locks released. ltvCountryName and ltvCatName take the
 * state lock themselves, so code here calls them only after letting go of it.
 */
#include "livetv/prefs.h"

#include <algorithm>
#include <cstdlib>

#include "base/files.h"
#include "base/text.h"
#include "livetv/loader.h"
#include "livetv/mine.h"
#include "shell/config.h"
namespace ov::livetv {
namespace {
struct LtvPrefsHold {
  std::mutex mu;
  // True once a read was tried, even if it found nothing, which keeps a missing file from being
  // tried at each call.
  bool loaded = false;
  ltvPrefs p;
};
LtvPrefsHold& ltvPrefsHold() {
  static LtvPrefsHold h;
  return h;
}

// Appends the strings of an array to out and passes over other elements, so ["a", 5, "b"] adds a
// and b. A missing key or a value of another type leaves out as it was.
void ltvReadKeys(const json& doc, const char* key, std::vector<std::string>& out) {
  auto it = doc.find(key);
  if (it == doc.end() || !it->is_array()) return;
  for (const auto& x : *it)
    if (x.is_string()) out.push_back(x.get<std::string>());
}

std::string ltvUpperASCII(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return out;
}
}  // namespace

std::mutex& ltvPrefsMu() { return ltvPrefsHold().mu; }

fs::path ltvPrefsPath() { return shell::configDir() / "livetv_prefs.json"; }

// The caller holds ltvPrefsMu() for as long as it uses the reference, since the record is edited
// in place.
ltvPrefs& ltvPrefsLocked() {
  auto& h = ltvPrefsHold();
  if (h.loaded) return h.p;
  // Set before the read, so each early return below leaves the empty record as the loaded one.
  h.loaded = true;
  h.p = {};
  auto r = readRegularFile(ltvPrefsPath(), 16 << 20);
  if (r.outcome != ReadOutcome::ok) return h.p;
  json doc = parseJSON(r.data);
  if (!doc.is_object()) return h.p;
  ltvReadKeys(doc, "favs", h.p.Favs);
  ltvReadKeys(doc, "recent", h.p.Recent);
  readJSON(doc, "noticeSeen", h.p.NoticeSeen);
  if (auto it = doc.find("reported"); it != doc.end() && it->is_object())
    for (auto m = it->begin(); m != it->end(); ++m)
      if (m->is_number_integer()) h.p.Reported[m.key()] = m->get<int64_t>();
  return h.p;
}

// Needs the lock and a record already loaded: it reads the holder directly, so a save before
// ltvPrefsLocked would write the empty defaults over the file.
void ltvPrefsSaveLocked() {
  const auto& p = ltvPrefsHold().p;
  ojson o;
  o["favs"] = p.Favs;
  o["recent"] = p.Recent;
  o["noticeSeen"] = p.NoticeSeen;
  if (!p.Reported.empty()) o["reported"] = p.Reported;
  std::error_code ec;
  fs::create_directories(shell::configDir(), ec);
  try {
    writeFileAtomicLTV(ltvPrefsPath(), o.dump(1));
  } catch (const std::exception&) {
    // ignored: the record in memory stays right and the next change writes it again
  }
}

ltvPrefs ltvPrefsGet() {
  std::scoped_lock l(ltvPrefsMu());
  return ltvPrefsLocked();
}

void ltvSetFav(std::string_view key, bool on) {
  if (!ltvKeyOK(key)) return;
  std::scoped_lock l(ltvPrefsMu());
  auto& f = ltvPrefsLocked().Favs;
  // Removing first prevents duplicates and frees the key's own place: setting a favourite again
  // moves it to the end, even with 200 stored. A new key at 200 is dropped.
  f.erase(std::remove(f.begin(), f.end(), key), f.end());
  if (on && f.size() < kLtvMaxFavs) f.emplace_back(key);
  ltvPrefsSaveLocked();
}

void ltvPushRecent(std::string_view key) {
  if (!ltvKeyOK(key)) return;
  std::scoped_lock l(ltvPrefsMu());
  auto& r = ltvPrefsLocked().Recent;
  if (!r.empty() && r.front() == key) return;
  std::vector<std::string> next{std::string(key)};
  // With a, b, c stored, pushing c gives c, a, b. In a full list of 20 a new key pushes out the
  // oldest.
  for (const auto& k : r) {
    if (next.size() == kLtvMaxRecent) break;
    if (k != key) next.push_back(k);
  }
  r = std::move(next);
  ltvPrefsSaveLocked();
}

void ltvSetNoticeSeen() {
  std::scoped_lock l(ltvPrefsMu());
  auto& p = ltvPrefsLocked();
  if (p.NoticeSeen) return;
  p.NoticeSeen = true;
  ltvPrefsSaveLocked();
}

void ltvPrefsResetForTest() {
  std::scoped_lock l(ltvPrefsMu());
  ltvPrefsHold().loaded = false;
  ltvPrefsHold().p = {};
}

std::string ltvCountryFromLocale(std::string_view loc) {
  loc = loc.substr(0, loc.find('.'));
  loc = loc.substr(0, loc.find('@'));
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t sep = loc.find_first_of("-_", start);
    parts.push_back(loc.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start));
    if (sep == std::string_view::npos) break;
    start = sep + 1;
  }
  // Runs from the last part down to the second; the first is the language and never counts.
  // "de_AT.UTF-8" gives AT, "zh-Hant-TW" gives TW, and "de" or "C" gives nothing.
  for (size_t i = parts.size(); i-- > 1;)
    if (parts[i].size() == 2) return ltvUpperASCII(parts[i]);
  return "";
}

std::string ltvLocaleCountry() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    // The first variable that is set and not empty decides, even without a country: LC_ALL=C gives
    // "" whatever LANG holds.
    if (v && *v) return ltvCountryFromLocale(v);
  }
  return "";
}

std::string ltvCountry() {
  // Worked out once per process, so later changes to the environment have no effect. The override
  // variable wins over the locale.
  static const std::string cc = [] {
    const char* v = std::getenv("DADERURURARIZ_COUNTRY");
    std::string s = v ? v : "";
    if (s.empty()) s = ltvLocaleCountry();
    return ltvUpperASCII(s);
  }();
  return cc;
}

std::string ltvCountryName(std::string_view code) {
  if (code.empty()) return "Other";
  {
    auto& s = ltvS();
    std::scoped_lock l(s.mu);
    if (s.countries)
      if (auto it = s.countries->find(std::string(code)); it != s.countries->end() && !it->second.empty())
        return it->second;
  }
  if (code == "UK") return "United Kingdom";
  return std::string(code);
}

std::string ltvCatName(std::string_view id) {
  {
    auto& s = ltvS();
    std::scoped_lock l(s.mu);
    if (s.cats)
      for (const auto& c : *s.cats)
        if (c.ID == id) return c.Name;
  }
  return id.empty() ? std::string() : upperFirst(id);
}

// Input with any other character, or over 24 bytes after trimming, becomes "", which ltvQuery
// takes as no category filter. " News " gives news, "top10" gives "".
std::string ltvCleanID(std::string_view in) {
  std::string s = toLowerASCII(trimSpace(in));
  if (s.size() > 24) return "";
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || c == '_' || c == '-')) return "";
  return s;
}

std::string ltvCleanCC(std::string_view in) {
  std::string s = ltvUpperASCII(trimSpace(in));
  if (s.size() != 2 || !(s[0] >= 'A' && s[0] <= 'Z') || !(s[1] >= 'A' && s[1] <= 'Z')) return "";
  return s;
}

std::string ltvSub(const ltvChannel& c) {
  static constexpr std::string_view kDot = " \xC2\xB7 ";
  if (c.Mine) {
    std::string s = ltvMineName(c.Source);
    if (!c.Group.empty()) s += std::string(kDot) + c.Group;
    return s;
  }
  std::string s = ltvCountryName(c.Country);
  if (!c.Cats.empty()) s += std::string(kDot) + ltvCatName(c.Cats.front());
  return s;
}

ltvQueryArgs ltvQueryFilter(std::string_view cat, std::string_view cc, std::string_view q, std::string_view view) {
  ltvQueryArgs a;
  a.cat = ltvCleanID(cat);
  a.cc = ltvCleanCC(cc);
  a.q = clip(q, 60);
  a.fav = view == "fav";
  a.recent = view == "recent";
  a.mine = view == "mine";
  return a;
}

ltvRows ltvQuery(const ltvQueryArgs& a) {
  const ltvPrefs prefs = ltvPrefsGet();
  std::shared_ptr<const std::vector<ltvChannelPtr>> channels;
  std::shared_ptr<const ltvIndexMap> index;
  {
    auto& s = ltvS();
    std::scoped_lock l(s.mu);
    // Only the pointers are copied; the lists behind them are const, so the filtering runs without
    // the lock.
    channels = s.channels;
    index = s.index;
  }
  const std::vector<ltvChannelPtr> mine = ltvMineChannels();
  const std::string q = ltvLower(trimSpace(a.q));
  const std::string cc = ltvLower(a.cc);
  auto matches = [&](const ltvChannel& c) {
    if (!q.empty() && ltvLower(c.Name).find(q) == std::string::npos && ltvLower(c.Group).find(q) == std::string::npos)
      return false;
    if (!cc.empty() && ltvLower(c.Country) != cc) return false;
    // Own channels fail any category filter, whatever they hold in Cats.
    if (!a.cat.empty() && (c.Mine || std::find(c.Cats.begin(), c.Cats.end(), a.cat) == c.Cats.end())) return false;
    return true;
  };
  std::vector<ltvChannelPtr> found;
  auto take = [&](const ltvChannelPtr& c) {
    if (c && matches(*c)) found.push_back(c);
  };
  if (a.fav || a.recent) {
    // Rows follow the stored order. A key the index lacks is passed over here but stays in the
    // preferences.
    for (const auto& k : a.recent ? prefs.Recent : prefs.Favs) {
      if (!index) break;
      if (auto it = index->find(k); it != index->end()) take(it->second);
    }
  } else if (a.mine) {
    for (const auto& c : mine) take(c);
  } else {
    if (a.cat.empty())
      for (const auto& c : mine) take(c);
    if (channels) {
      // Channels of the home country come first in list order; the rest follow by country name, in
      // list order within one name.
      const std::string home = ltvCountry();
      std::vector<std::pair<std::string, ltvChannelPtr>> others;
      for (const auto& c : *channels) {
        if (!matches(*c)) continue;
        if (!home.empty() && c->Country == home) found.push_back(c);
        else others.emplace_back(std::string(), c);
      }
      // The country names once per country, not per channel.
      std::map<std::string, std::string> names;
      for (auto& [name, c] : others) {
        auto it = names.find(c->Country);
        if (it == names.end()) it = names.emplace(c->Country, ltvCountryName(c->Country)).first;
        name = it->second;
      }
      std::stable_sort(others.begin(), others.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
      for (auto& [name, c] : others) found.push_back(std::move(c));
    }
  }
  ltvRows page;
  page.total = int(found.size());
  // With 120 matches, off 100 and limit 50 give the last 20 rows; off 120 gives none, while total
  // stays 120.
  const int64_t limit = a.limit < 1 ? 50 : a.limit;
  const int64_t off = a.off < 0 ? 0 : a.off;
  if (off < page.total) {
    const int64_t end = std::min<int64_t>(page.total, off + limit);
    page.rows.assign(found.begin() + off, found.begin() + end);
  }
  return page;
}

void ltvStatusFields(const ltvAddFn& add) {
  auto& s = ltvS();
  std::string status, err;
  size_t free = 0;
  ltvClockTime at{};
  {
    std::scoped_lock l(s.mu);
    status = s.status;
    err = s.err;
    free = s.channels ? s.channels->size() : 0;
    at = s.fetchedAt;
  }
  // The fields are handed out after the lock is released, so add runs without it.
  add("on", "true");
  add("status", status);
  if (!err.empty()) add("err", err);
  add("free", std::to_string(free));
  if (at != ltvClockTime{})
    add("updated", std::to_string(std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count()));
}

void ltvHomeFields(const ltvAddFn& add) {
  ltvStatusFields(add);
  const ltvPrefs p = ltvPrefsGet();
  add("notice", p.NoticeSeen ? "1" : "0");
  add("favs", std::to_string(p.Favs.size()));
  add("recent", std::to_string(p.Recent.size()));
  add("mine", std::to_string(ltvMineChannels().size()));
  add("sources", std::to_string(ltvMineCount()));
  const std::string cc = ltvCountry();
  add("country", cc);
  add("countryName", ltvCountryName(cc));
  std::shared_ptr<const std::vector<ltvCat>> cats;
  {
    auto& s = ltvS();
    std::scoped_lock l(s.mu);
    cats = s.cats;
  }
  int n = 0;
  if (cats)
    for (const auto& c : *cats) {
      // Empty categories take no number: counts 5, 0, 2 give cat0_ and cat1_, and cats is 2.
      // Numbering stops at 30.
      if (c.Count < 1) continue;
      if (n == 30) break;
      const std::string pre = "cat" + std::to_string(n) + "_";
      add(pre + "id", c.ID);
      add(pre + "name", c.Name);
      add(pre + "n", std::to_string(c.Count));
      ++n;
    }
  add("cats", std::to_string(n));
}

}  // namespace ov::livetv
