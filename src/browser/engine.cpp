/*
 * Makes the engine for a browser view and turns text from pages and bus requests into small
 * checked values. makeEngine uses the maker set by setEngineMaker, or a window engine when there
 * is none; a mutex guards that shared maker. The parsers keep nothing between calls: fwTVEvent
 * takes an event address apart through curl and the query helpers, and fwTVHomeOptsFrom reads the
 * request field by field. Input that breaks a rule leaves a default or an empty value instead of
 * an error.
 */
#include "browser/engine.h"

#include <curl/curl.h>

#include "base/text.h"
#include "bridge/bus.h"
#include "browser/sites.h"
namespace ov::browser {
namespace {
std::mutex& makerMu() {
  static std::mutex m;
  return m;
}
EngineMaker& maker() {
  static EngineMaker m;
  return m;
}

int hexVal(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Query unescaping as forms do it: "+" is a blank, %XX a byte; false on a bad escape.
bool queryUnescape(std::string_view s, std::string& out) {
  out.clear();
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '+') out += ' ';
    else if (c == '%') {
      // Both digits must lie inside the text: "%4" has size 2, so 0 + 2 >= 2 refuses it, while
      // "%41" passes and gives 4 * 16 + 1 = 65, an "A".
      if (i + 2 >= s.size()) return false;
      int a = hexVal(s[i + 1]), b = hexVal(s[i + 2]);
      if (a < 0 || b < 0) return false;
      out += char(a * 16 + b);
      i += 2;
    } else out += c;
  }
  return true;
}

// The first value of each key of a query; items with a bad escape or a ";" are skipped.
std::string queryGet(std::string_view q, std::string_view key) {
  size_t start = 0;
  // The equals sign admits one empty item at the very end: for "k=1&" the last start is 4, the
  // size, where substr still returns an empty view.
  while (start <= q.size()) {
    size_t amp = q.find('&', start);
    std::string_view item = q.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
    if (!item.empty() && item.find(';') == std::string_view::npos) {
      size_t eq = item.find('=');
      std::string k, v;
      if (queryUnescape(item.substr(0, eq), k) &&
          queryUnescape(eq == std::string_view::npos ? std::string_view() : item.substr(eq + 1), v) && k == key)
        return v;
    }
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
  return "";
}

bool tvValueWord(std::string_view v, size_t maxChars) {
  if (v.empty() || v.size() > maxChars) return false;
  for (char c : v)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ',' ||
          c == '-'))
      return false;
  return true;
}

bool appIDChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Drops bad items one by one and keeps the rest in order. max counts kept items only, so "a,,b"
// with max 2 gives both a and b.
std::vector<std::string> idList(std::string_view s, size_t max) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= s.size() && out.size() < max) {
    size_t comma = s.find(',', start);
    std::string_view item = s.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    bool ok = !item.empty();
    for (char c : item) ok = ok && appIDChar(c);
    if (ok) out.emplace_back(item);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

std::string noControls(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    uint32_t cp;
    size_t n = decodeUTF8(s, i, cp);
    if (cp != kBadRune && !(cp < 0x20 || (cp >= 0x7F && cp < 0xA0))) out.append(s.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace

void setEngineMaker(EngineMaker m) {
  std::scoped_lock l(makerMu());
  maker() = std::move(m);
}

std::shared_ptr<fwEngine> makeEngine(fwSrc* src, bool tv) {
  EngineMaker m;
  {
    std::scoped_lock l(makerMu());
    // The maker is copied under the lock and called after its release, so a maker may itself call
    // setEngineMaker without a deadlock.
    m = maker();
  }
  if (m) return m(src, tv);
  return std::make_shared<fwWinEngine>(src, tv);
}

fwTVEv fwTVEvent(std::string_view address) {
  fwTVEv ev;
  std::string u = trimSpace(address);
  // c_str() would end at an embedded NUL, and curl would then judge a shorter address than the
  // caller holds.
  if (u.find('\0') != std::string::npos) return ev;
  CURLU* h = curl_url();
  if (!h) return ev;
  std::string host, query;
  if (curl_url_set(h, CURLUPART_URL, u.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
    char* p = nullptr;
    if (curl_url_get(h, CURLUPART_HOST, &p, 0) == CURLUE_OK && p) host = p;
    curl_free(p);
    p = nullptr;
    if (curl_url_get(h, CURLUPART_QUERY, &p, 0) == CURLUE_OK && p) query = p;
    curl_free(p);
  } else {
    curl_url_cleanup(h);
    return ev;
  }
  curl_url_cleanup(h);
  if (toLowerASCII(host) != kTVEventHost) return ev;
  // From here on ok is true even when kind stays empty: the address belongs to the TV page, and
  // requestPaused must not load it, whatever its query says.
  ev.ok = true;
  std::string kind = queryGet(query, "k"), value = queryGet(query, "v");
  if (kind == "open" || kind == "set") {
    if (tvValueWord(value, 24)) {
      ev.kind = kind;
      ev.value = value;
    }
  } else if (kind == "search") {
    ev.kind = kind;
    ev.value = trimSpace(cutBytes(value, 300));
  }
  return ev;
}

fwTVHomeOpts fwTVHomeOptsFrom(const bridge::Request& req) {
  fwTVHomeOpts o;
  std::string accent = req.get("accent");
  if (accent.size() == 7 && accent[0] == '#') {
    bool ok = true;
    for (char c : accent.substr(1)) ok = ok && hexVal(c) >= 0;
    if (ok) o.Accent = accent;
  }
  o.Name = cutBytes(noControls(req.get("name")), 32);
  o.Player = cutBytes(noControls(req.get("player")), 32);
  o.Recent = idList(req.get("recent"), 8);
  o.SC = idList(req.get("sc"), 4);
  static const char* pages[] = {"apps", "home", "live", "inputs", "search", "devices", "parental", "settings"};
  std::string page = req.get("page");
  for (const char* p : pages)
    if (page == p) o.Page = page;
  int64_t n;
  // Out of range is ignored, not clamped: 241 leaves Sleep at 0, and further down a vol of 101
  // leaves Vol at -1.
  if (parseInt(req.get("sleep"), n) && n >= 0 && n <= 240) o.Sleep = int(n);
  o.Big = req.get("big") == "1";
  o.Parental = req.get("parental") == "1";
  o.Muted = req.get("muted") == "1";
  if (parseInt(req.get("vol"), n) && n >= 0 && n <= 100) o.Vol = int(n);
  std::string focus = req.get("focus");
  bool ok = !focus.empty() && focus.size() <= 24;
  for (char c : focus) ok = ok && appIDChar(c);
  if (ok) o.Focus = focus;
  return o;
}

std::array<uint8_t, 16> fwGUID(std::string_view text) {
  std::array<uint8_t, 16> zero{}, raw{};
  std::string hex;
  std::string_view t = text;
  if (t.size() >= 2 && t.front() == '{' && t.back() == '}') t = t.substr(1, t.size() - 2);
  for (char c : t) {
    if (c == '-') continue;
    if (hexVal(c) < 0) return zero;
    hex += c;
  }
  // Dashes were skipped wherever they stood, so only the count of 32 hex digits decides here.
  if (hex.size() != 32) return zero;
  for (size_t i = 0; i < 16; ++i) raw[i] = uint8_t(hexVal(hex[2 * i]) * 16 + hexVal(hex[2 * i + 1]));
  // Data1, Data2 and Data3 are stored little-endian; Data4 in text order.
  std::array<uint8_t, 16> g = raw;
  // "2fde08a8" reads as 2f de 08 a8 and is stored as a8 08 de 2f.
  g[0] = raw[3], g[1] = raw[2], g[2] = raw[1], g[3] = raw[0];
  g[4] = raw[5], g[5] = raw[4];
  g[6] = raw[7], g[7] = raw[6];
  return g;
}

}  // namespace ov::browser
