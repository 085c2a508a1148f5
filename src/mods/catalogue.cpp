/*
 * Fetches the Hub's mod list, reduces it to checked fields and serves it, with entry icons, to the
 * Mods page over three routes. The JSON goes through cleanMoreMods before it reaches the cache, so
 * later code works with names that already passed the valid… checks. List and icons share one
 * static Catalogue behind a mutex, which is released while a request runs and taken again to store
 * the result. A failed request throws before the store, and the routes turn that into an offline
 * reply or a 404.
 */
#include "mods/catalogue.h"

#include <map>
#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/http.h"
#include "base/http_client.h"
#include "base/text.h"
#include "hub/hub_request.h"
#include "mods/addons.h"
#include "mods/look.h"
#include "mods/services.h"
#include "shell/guards.h"
#include "shell/open_url.h"
#include "shell/reply.h"
#include "shell/state.h"

namespace ov::mods {
std::function<std::chrono::steady_clock::time_point()> moreModsClock = [] { return std::chrono::steady_clock::now(); };

namespace {
bool lowerAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool alnum(char c) { return lowerAlnum(c) || (c >= 'A' && c <= 'Z'); }
bool hexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Compared with a strict less-than: a list 299 seconds old is reused, one of exactly 300 is
// fetched again.
constexpr auto kListFresh = std::chrono::seconds(300);
constexpr size_t kIconMax = 1048576;
// Tested before an insert with greater-than, and passing it empties the whole icon map instead of
// dropping single entries.
constexpr size_t kIconCacheMax = 120;

// mu guards the other fields. An unset fetched means no list is held, while an empty items with
// fetched set is a valid cached answer. hub records where items came from, so a changed address
// misses the cache; icons is keyed by full address and needs no such check.
struct Catalogue {
  std::mutex mu;
  std::string hub;
  std::optional<std::chrono::steady_clock::time_point> fetched;
  std::vector<moreModsItem> items;
  std::map<std::string, std::string> icons;
};
Catalogue& catalogue() {
  static Catalogue c;
  return c;
}

// A missing key and a value of another type both read as "", so callers test for emptiness alone.
std::string textField(const nlohmann::json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}
// Strict about the type: the string "yes" or the number 1 counts as false.
bool boolField(const nlohmann::json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_boolean() && it->get<bool>();
}
// A missing key or a value that isn't a whole number gives 0. Negative numbers pass through, so
// the caller has to test for Size > 0.
int64_t sizeField(const nlohmann::json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end()) return 0;
  if (it->is_number_integer()) return it->get<int64_t>();
  if (it->is_number_unsigned()) return it->get<uint64_t>() > uint64_t(INT64_MAX) ? 0 : int64_t(it->get<uint64_t>());
  return 0;
}
// The first n characters (code points) of the trimmed text.
std::string trimCut(const std::string& s, size_t n) {
  std::string t = trimSpace(s);
  size_t chars = 0;
  // Steps by whole UTF-8 sequences, so the cut falls between characters. A cut inside one would
  // leave text that JSON's dump refuses with an exception.
  for (size_t i = 0; i < t.size();) {
    if (chars == n) return t.substr(0, i);
    uint32_t cp;
    i += decodeUTF8(t, i, cp);
    chars++;
  }
  return t;
}
}  // namespace

// A leading dash, dots and slashes are refused, which matters because openRoute appends the slug
// to an address.
bool validSlug(std::string_view s) {
  if (s.size() < 2 || s.size() > 48 || !lowerAlnum(s[0])) return false;
  for (char c : s.substr(1))
    if (!lowerAlnum(c) && c != '-') return false;
  return true;
}
// Upper-case digits fail here, unlike in validSHA256: "0123456789AB" is no id.
bool validHexID(std::string_view s) {
  if (s.size() != 12) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}
bool validThemeIcon(std::string_view s) {
  if (s.empty() || s.size() > 48 || !lowerAlnum(s[0])) return false;
  for (char c : s.substr(1))
    if (!lowerAlnum(c) && c != '_' && c != '-') return false;
  return true;
}
bool validZipName(std::string_view s) {
  if (s.size() < 5 || s.size() > 100 || !s.ends_with(".zip") || !alnum(s[0])) return false;
  // Checks what lies between the first character and ".zip". For "FS25_X.zip", 10 long, that is
  // the 5 characters "S25_X"; for "a.zip" it is empty.
  for (char c : s.substr(1, s.size() - 5))
    if (!alnum(c) && std::string_view("_.()+-").find(c) == std::string_view::npos) return false;
  return true;
}
bool validSHA256(std::string_view s) {
  if (s.size() != 64) return false;
  for (char c : s)
    if (!hexDigit(c)) return false;
  return true;
}

// The flags soon, download and icon are written even when false; version, builtin, themeIcon and
// the file fields appear when they hold something.
nlohmann::ordered_json moreModsItem::toJSON() const {
  nlohmann::ordered_json o{{"id", ID},       {"slug", Slug}, {"title", Title}, {"tagline", Tagline},
                           {"category", Category}, {"soon", Soon}};
  if (!Version.empty()) o["version"] = Version;
  o["download"] = Download;
  if (!Builtin.empty()) o["builtin"] = Builtin;
  o["icon"] = Icon;
  if (!ThemeIcon.empty()) o["themeIcon"] = ThemeIcon;
  if (!File.empty()) o["file"] = File;
  if (!FileID.empty()) o["fileId"] = FileID;
  if (!SHA256.empty()) o["sha256"] = SHA256;
  if (Size != 0) o["size"] = Size;
  return o;
}

std::vector<moreModsItem> cleanMoreMods(std::string_view body) {
  nlohmann::json j = nlohmann::json::parse(body, nullptr, false);
  // Text that isn't JSON throws, but JSON of another shape gives an empty list, which moreModsList
  // then caches like a good one.
  if (j.is_discarded()) throw Error("the mod list isn't JSON");
  std::vector<moreModsItem> out;
  if (!j.is_object()) return out;
  auto pages = j.find("pages");
  if (pages == j.end() || !pages->is_array()) return out;
  for (const auto& e : *pages) {
    // Counts kept entries, so dropped ones don't use up the limit.
    if (out.size() == kMaxCatalogue) break;
    if (!e.is_object()) continue;
    moreModsItem m;
    m.Slug = textField(e, "slug");
    m.Title = trimCut(textField(e, "title"), 80);
    if (!validSlug(m.Slug) || m.Title.empty()) continue;
    m.ID = textField(e, "id");
    m.Icon = boolField(e, "icon");
    // The icon flag goes with the id, because the plain icon path is built from the id.
    if (!validHexID(m.ID)) {
      m.ID.clear();
      m.Icon = false;
    }
    m.ThemeIcon = textField(e, "themeIcon");
    if (!validThemeIcon(m.ThemeIcon)) m.ThemeIcon.clear();
    m.Category = textField(e, "category") == "jobs" ? "jobs" : "";
    m.Tagline = trimCut(textField(e, "tagline"), 240);
    m.Version = trimCut(textField(e, "version"), 24);
    m.Builtin = trimCut(textField(e, "builtin"), 120);
    m.Soon = boolField(e, "soon");
    // A mod marked soon loses its download, and through the check below its file fields as well.
    m.Download = boolField(e, "download") && !m.Soon;
    m.File = textField(e, "file");
    m.FileID = textField(e, "fileId");
    m.SHA256 = textField(e, "sha256");
    m.Size = sizeField(e, "size");
    // The four file fields stand or fall together: one bad value clears them all. Download itself
    // stays, so an entry with size 0 still has download true but no file.
    if (!(validZipName(m.File) && validHexID(m.FileID) && validSHA256(m.SHA256) && m.Size > 0 && m.Download)) {
      m.File.clear();
      m.FileID.clear();
      m.SHA256.clear();
      m.Size = 0;
    }
    out.push_back(std::move(m));
  }
  return out;
}

std::vector<moreModsItem> moreModsList(const shell::Config& cfg) {
  const std::string hub = hub::hubURL(cfg);
  if (hub.empty()) throw Error("no server set");
  auto& c = catalogue();
  {
    std::scoped_lock l(c.mu);
    // The address has to match too, so switching to another Hub doesn't show the previous one's
    // list.
    if (c.fetched && c.hub == hub && moreModsClock() - *c.fetched < kListFresh) return c.items;
  }
  // nothing but the address: no token and no player or game headers go with the request
  shell::Config bare = shell::emptyConfig();
  bare.HubURL = hub;
  std::vector<moreModsItem> items = cleanMoreMods(hub::hubDoRaw(bare, "GET", "/api/mods/list"));
  std::scoped_lock l(c.mu);
  c.hub = hub;
  // Freshness counts from the arrival of the reply, not from the start of the request.
  c.fetched = moreModsClock();
  c.items = items;
  return items;
}

// Both names are checked here again since iconRoute passes them straight from the query. The
// themed picture comes first: "tractor" with look "Golden" gives /ov-icons/golden/tractor.jpg.
// With "classic" or "dusk", or a bad icon name, the entry's own picture is used if the id is
// valid.
std::string moreModsIconPath(std::string_view id, std::string_view themeIcon, std::string_view look) {
  if (!themeIcon.empty() && validThemeIcon(themeIcon)) {
    std::string l = normLook(look);
    if (l.empty()) l = "ovblue";
    if (l != "classic" && l != "dusk") return "/ov-icons/" + l + "/" + std::string(themeIcon) + ".jpg";
  }
  if (validHexID(id)) return "/mods/img/" + std::string(id) + "/icon.jpg";
  return "";
}

std::string moreModsIcon(std::string_view id, std::string_view themeIcon, std::string_view look,
                         const shell::Config& cfg) {
  const std::string hub = hub::hubURL(cfg), path = moreModsIconPath(id, themeIcon, look);
  if (hub.empty() || path.empty()) throw Error("no icon");
  // The full address is the cache key, so the same icon under two looks, or from two Hubs, takes
  // two places.
  const std::string url = hub + path;
  auto& c = catalogue();
  {
    std::scoped_lock l(c.mu);
    if (auto it = c.icons.find(url); it != c.icons.end()) return it->second;
  }
  http::FetchOptions opt;
  opt.timeout = std::chrono::seconds(20);
  // One byte above the limit, so a picture of exactly 1048576 bytes fits and a longer one can fail
  // the size check below.
  opt.maxBody = kIconMax + 1;
  opt.maxRedirects = 3;
  http::FetchResult r = http::fetch(url, opt);
  if (r.status != 200) throw Error("no icon");
  const std::string& b = r.body;
  bool jpeg = b.size() >= 2 && uint8_t(b[0]) == 0xFF && uint8_t(b[1]) == 0xD8;
  bool png = b.size() >= 2 && uint8_t(b[0]) == 0x89 && uint8_t(b[1]) == 0x50;
  // The kind is judged by the leading bytes, not by the Content-Type sent. iconRoute relies on
  // this check when it reads bytes[0] and knows just two kinds.
  if (b.size() < 4 || b.size() > kIconMax || (!jpeg && !png)) throw Error("bad icon");
  std::scoped_lock l(c.mu);
  if (c.icons.size() > kIconCacheMax) c.icons.clear();
  c.icons[url] = b;
  return b;
}

shell::Config curCfg() { return shell::c0(); }

// moreModsClock is left alone; whoever replaced it has to put it back.
void moreModsReset() {
  auto& c = catalogue();
  std::scoped_lock l(c.mu);
  c.hub.clear();
  c.fetched.reset();
  c.items.clear();
  c.icons.clear();
}

namespace {
constexpr size_t kSmallBody = 1024;

nlohmann::json catalogueRowsJSON() {
  // Starts as an object so that no rows give {} and not null.
  nlohmann::json rows = nlohmann::json::object();
  for (const auto& [slug, row] : addonRowsBySlug()) rows[slug] = row.toJSON();
  return rows;
}

void catalogueListRoute(const http::Request&, http::Response& res) {
  res.setHeader("Content-Type", "application/json");
  res.setHeader("Cache-Control", "no-store");
  const shell::Config cfg = curCfg();
  std::vector<moreModsItem> items;
  try {
    items = moreModsList(cfg);
  } catch (const AwayErr& e) {
    // Keeps what sgErr reports and adds the offline flag, so the page finds that flag after both
    // kinds of failure.
    nlohmann::json away = shell::sgErr(e);
    away["offline"] = true;
    return shell::writeJSON(res, away);
  } catch (const std::exception&) {
    return shell::writeJSON(res, {{"ok", false}, {"offline", true}});
  }
  addonSeeList(items, cfg);
  nlohmann::json pages = nlohmann::json::array();
  // toJSON gives an ordered_json and pages is a plain json, so the entry is carried over as text.
  for (const auto& m : items) pages.push_back(nlohmann::json::parse(m.toJSON().dump()));
  shell::writeJSON(res, {{"ok", true}, {"pages", pages}, {"site", hub::hubURL(cfg)}, {"addons", catalogueRowsJSON()}});
}

void iconRoute(const http::Request& req, http::Response& res) {
  std::string bytes;
  try {
    bytes = moreModsIcon(req.queryValue("id"), req.queryValue("t"), req.queryValue("a"), curCfg());
  } catch (const std::exception&) {
    return res.text(404, "404 page not found");
  }
  const bool jpeg = uint8_t(bytes[0]) == 0xFF;
  res.setHeader("X-Content-Type-Options", "nosniff");
  res.setHeader("Cache-Control", "max-age=3600");
  res.send(jpeg ? "image/jpeg" : "image/png", std::move(bytes));
}

void openRoute(const http::Request& req, http::Response& res) {
  res.setHeader("Content-Type", "application/json");
  std::string slug;
  nlohmann::json body = nlohmann::json::parse(req.body, nullptr, false);
  if (body.is_object()) {
    auto it = body.find("slug");
    if (it != body.end() && it->is_string()) slug = it->get<std::string>();
  }
  // An empty slug is allowed and means the front page of the mods. A body that isn't JSON, or a
  // slug that isn't a string, ends up there too.
  if (!slug.empty() && !validSlug(slug)) return shell::writeJSON(res, {{"ok", false}, {"error", "bad page"}});
  const std::string hub = hub::hubURL(curCfg());
  if (hub.empty()) return shell::writeJSON(res, {{"ok", false}, {"error", "Connect to the Ostrevane website first"}});
  std::string url = hub + "/mods" + (slug.empty() ? "" : "/" + slug);
  try {
    shell::openBrowser(url);
  } catch (const std::exception& e) {
    // the page still gets the address to show; the opener's failure is only logged
    shell::logf("mods: {}", oneLine(e.what()));
  }
  shell::writeJSON(res, {{"ok", true}, {"url", url}});
}
}  // namespace

// The open route alone gets a post rule, with a body limit of 1024 bytes; the two others are plain
// reads.
void moreModsRoutes(http::Mux& mux) {
  mux.handle("/api/moremods", catalogueListRoute);
  mux.handle("/api/moremods/icon", iconRoute);
  mux.handle("/api/moremods/open", openRoute, shell::postRule(kSmallBody));
  addonRoutes(mux);
  lookRoutes(mux);
}
}  // namespace ov::mods
