// What the in-game browser asks of Live TV: the test for the program's own Live TV
// pages, the app records behind the Live TV app ids, the marking of a page for a TV,
// and the two ways a page tells a TV what it shows.
#include "livetv/hooks.h"

#include <curl/curl.h>

#include <map>

#include "base/http.h"
#include "base/text.h"
#include "browser/live_tv.h"
#include "browser/tvs.h"
#include "livetv/loader.h"
#include "livetv/pages.h"
#include "livetv/prefs.h"
#include "livetv/services.h"
#include "shell/tables.h"
namespace ov::livetv {
namespace {
// A missing part and a failed read both give "". The text belongs to curl, so it is copied before
// curl_free.
std::string ltvHookPart(CURLU* h, CURLUPart part) {
  char* p = nullptr;
  if (curl_url_get(h, part, &p, 0) != CURLUE_OK || !p) return "";
  std::string s(p);
  curl_free(p);
  return s;
}

// Every byte of the root is compared, so the time taken tells nothing of the token.
bool ltvSameRoot(std::string_view path, std::string_view root) {
  // Keeps the loop below within `path`. A longer path passes when it begins with the root.
  if (path.size() < root.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < root.size(); ++i) diff |= static_cast<unsigned char>(path[i] ^ root[i]);
  return diff == 0;
}

int ltvHexVal(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Query decoding as forms do ("+" is a blank); false for a bad escape.
bool ltvQueryUnescape(std::string_view s, std::string& out) {
  out.clear();
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%') {
      // Both digits must be there: "%4" at the end is refused, while "%41" gives 4 * 16 + 1 = 65,
      // the letter A.
      if (i + 2 >= s.size()) return false;
      const int a = ltvHexVal(s[i + 1]), b = ltvHexVal(s[i + 2]);
      if (a < 0 || b < 0) return false;
      out += char(a * 16 + b);
      i += 2;
    } else {
      out += s[i];
    }
  }
  return true;
}

// The name as a TV shows it in its event: no control characters, no "|", 40 characters.
std::string ltvEventName(std::string_view name) {
  // Bytes of 128 and above are kept, so letters outside ASCII stay whole. "|" must go because
  // ltvWatching puts it between the key and the name.
  std::string s;
  for (char c : name)
    if (static_cast<unsigned char>(c) >= 32 && c != '|') s += c;
  return clip(s, 40);
}
}  // namespace

// The length limits leave 1 to 24 characters after the "tv|" prefix.
bool ltvTVKeyOK(std::string_view key) {
  if (key.size() < 4 || key.size() > 27 || key.substr(0, 3) != "tv|") return false;
  for (char c : key.substr(3))
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
      return false;
  return true;
}

std::string ltvPageURL(std::string_view sub) {
  return "http://" + shell::listenAddr() + ltvRoot() + std::string(sub);
}

bool ltvLocalURL(std::string_view address) {
  const std::string u = trimSpace(address);
  // The address is passed to curl as a C string, which would end at a zero byte and hide the rest
  // from the tests below.
  if (u.empty() || u.find('\0') != std::string::npos) return false;
  std::unique_ptr<CURLU, void (*)(CURLU*)> h(curl_url(), curl_url_cleanup);
  // CURLU_PATH_AS_IS stops curl from resolving dot segments, so the ".." test at the end sees the
  // path as it was written.
  if (!h || curl_url_set(h.get(), CURLUPART_URL, u.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS) != CURLUE_OK)
    return false;
  if (toLowerASCII(ltvHookPart(h.get(), CURLUPART_SCHEME)) != "http") return false;
  if (!ltvHookPart(h.get(), CURLUPART_USER).empty() || !ltvHookPart(h.get(), CURLUPART_PASSWORD).empty()) return false;
  std::string hostPort = ltvHookPart(h.get(), CURLUPART_HOST);
  const std::string port = ltvHookPart(h.get(), CURLUPART_PORT);
  // Curl gives a port only when the address names one, so an address without a port can't equal a
  // listening address that has one.
  if (!port.empty()) hostPort += ":" + port;
  if (toLowerASCII(hostPort) != toLowerASCII(shell::listenAddr())) return false;
  const std::string path = ltvHookPart(h.get(), CURLUPART_PATH);
  const bool rootOK = ltvSameRoot(path, ltvRoot());
  // Refuses two dots anywhere in the path, even inside a name such as "a..b".
  return rootOK && path.find("..") == std::string::npos;
}

// Handles three forms: "ovtv" opens the guide, "ovtv_setup" the setup page, and "ovtv_" with a
// channel key that channel's player. Setup is matched before keys, so a channel keyed "setup"
// couldn't be opened this way.
std::optional<browser::fwSite> ltvAppSite(std::string_view id) {
  if (id != "ovtv" && id.substr(0, 5) != "ovtv_") return std::nullopt;
  browser::fwSite s;
  s.ID = std::string(id);
  s.Name = "Live TV";
  s.Folder = "watch";
  s.Icon = "uiL_liveTV";
  s.Color = "#2D8CFF";
  s.NeedsDrm = "none";
  if (id == "ovtv") {
    s.Open = ltvPageURL("guide");
  } else if (id == "ovtv_setup") {
    s.Open = ltvPageURL("setup");
    s.Name = "My channels";
  } else {
    const std::string_view key = id.substr(5);
    // The key goes into the address unescaped, so it has to pass this test first.
    if (!ltvKeyOK(key)) return std::nullopt;
    s.Open = ltvPageURL("play?ch=" + std::string(key));
  }
  ltvEnsure();
  return s;
}

// Adds the TV's key and the "s=tv" mark, replacing values already there. For the key "k1",
// "play?ch=ab&s=x" becomes "play?ch=ab&s=tv&tv=k1", as the map puts the names in order. Addresses
// outside Live TV come back unchanged.
std::string ltvForTV(std::string_view address, std::string_view tvKey) {
  if (tvKey.empty() || !ltvLocalURL(address)) return std::string(address);
  const std::string u = trimSpace(address);
  // The fragment is cut off first, since a "?" after "#" belongs to it and doesn't start a query.
  const size_t hash = u.find('#');
  const std::string beforeHash = u.substr(0, hash);
  const std::string fragment = hash == std::string::npos ? "" : u.substr(hash);
  const size_t q = beforeHash.find('?');
  const std::string base = beforeHash.substr(0, q);
  std::map<std::string, std::vector<std::string>> params;
  if (q != std::string::npos) {
    std::string_view rest = std::string_view(beforeHash).substr(q + 1);
    while (!rest.empty()) {
      const size_t amp = rest.find('&');
      std::string_view pair = rest.substr(0, amp);
      rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
      if (pair.empty()) continue;
      const size_t eq = pair.find('=');
      std::string k, v;
      // A pair that can't be decoded is left out and the rest of the query is kept.
      if (!ltvQueryUnescape(pair.substr(0, eq), k)) continue;
      if (eq != std::string_view::npos && !ltvQueryUnescape(pair.substr(eq + 1), v)) continue;
      // A repeated name keeps all its values in their order.
      params[k].push_back(v);
    }
  }
  params["tv"] = {std::string(tvKey)};
  params["s"] = {"tv"};
  std::string query;
  for (const auto& [k, vs] : params)
    for (const auto& v : vs) {
      if (!query.empty()) query += '&';
      query += http::queryEscape(k) + "=" + http::queryEscape(v);
    }
  return base + "?" + query + fragment;
}

void ltvWatching(std::string_view key, std::string_view tvKey) {
  auto ch = ltvChan(key);
  if (!ch) return;
  // Comes before the TV tests, so a channel watched without a TV, or with an unknown TV key, still
  // enters the recent list.
  ltvPushRecent(ch->Key);
  if (tvKey.empty() || !ltvTVKeyOK(tvKey)) return;
  const std::string name = ltvEventName(ch->Name);
  auto& tvs = browser::fwTVs();
  // Held until after the signal, so the slot's event, wanted app and title change together for
  // anyone who reads them under this lock.
  std::scoped_lock l(tvs.mu);
  auto it = tvs.slots.find(std::string(tvKey));
  if (it == tvs.slots.end() || !it->second) return;
  auto& tv = *it->second;
  // The counter rises even when the event text stays the same, so choosing the same channel twice
  // can be told from no change.
  ++tv.evSeq;
  tv.ev = "live:" + ch->Key + "|" + name;
  // The same form of id that ltvAppSite turns back into the player's address.
  tv.want.app = "ovtv_" + ch->Key;
  tv.title = "Live TV: " + name;
  tvs.signal();
}

// Sends only the event; the slot's wanted app and title stay as they were. An empty key fails the
// test below, and a TV without a slot is ignored.
void ltvTVHome(std::string_view tvKey) {
  if (!ltvTVKeyOK(tvKey)) return;
  auto& tvs = browser::fwTVs();
  std::scoped_lock l(tvs.mu);
  auto it = tvs.slots.find(std::string(tvKey));
  if (it == tvs.slots.end() || !it->second) return;
  ++it->second->evSeq;
  it->second->ev = "set:ovtvhome";
  tvs.signal();
}

void ltvFillBrowserHooks() {
  auto& h = browser::fwLiveTV();
  h.localURL = ltvLocalURL;
  h.appSite = ltvAppSite;
  h.forTV = ltvForTV;
  h.liveRow = fwTVLiveRow;
  h.livePage = fwTVLivePage;
}
}  // namespace ov::livetv
