/*
 * Answers one lookup request by fetching the Hub's server directory and narrowing it to a single
 * listing. The request and the Hub address are checked before any network traffic; then the body
 * is fetched under time and size limits and handed to qrPickServer, which decodes, filters and
 * matches. Refusals leave as Error with a fixed text. Reply fields are added after the pick has
 * succeeded, so a refused lookup leaves the reply as it was. Nothing is kept between calls.
 */
#include "pad/server_lookup.h"

#include <chrono>
#include <optional>

#include "base/error.h"
#include "base/http_client.h"
#include "base/json.h"
#include "base/text.h"
#include "pad/bus_handlers.h"

namespace ov::pad {
namespace {

constexpr std::string_view kAsk = "Enter the 12-character server code or choose the current server.";
constexpr std::string_view kUnavailable = "Public server directory unavailable.";
constexpr size_t kMaxBody = 4194304;
constexpr size_t kMaxListings = 4096;

[[noreturn]] void fail(std::string_view text) { throw Error(std::string(text)); }

bool sameFold(std::string_view a, std::string_view b) { return a.size() == b.size() && toLowerASCII(a) == toLowerASCII(b); }

// Upper-case digits are refused. The asked code is lower-cased before it gets here, but a
// listing's id is tested as it came, so a listing with upper-case digits is passed over.
bool hexCode(std::string_view s) {
  if (s.size() != 12) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// The Hub address as the lookup accepts it: http or https (lower case), a host, no user
// information, no query and no fragment.
std::optional<std::string> directoryURL(const std::string& hub) {
  const size_t sep = hub.find("://");
  if (sep == std::string::npos) return std::nullopt;
  const std::string_view scheme = std::string_view(hub).substr(0, sep);
  if (scheme != "http" && scheme != "https") return std::nullopt;
  // The loop variable is unsigned on purpose: where char is signed, bytes from 0x80 up would be
  // negative and fall under the 0x20 test.
  for (unsigned char c : hub)
    if (c <= 0x20 || c == 0x7F || c == '?' || c == '#') return std::nullopt;
  const std::string_view rest = std::string_view(hub).substr(sep + 3);
  const std::string_view authority = rest.substr(0, rest.find('/'));
  if (authority.find('@') != std::string_view::npos) return std::nullopt;
  std::string_view host = authority, port;
  // A bracketed IPv6 host is split here because its own colons would mislead the rfind below.
  // "[::1]:8080" has its bracket at 4, giving host "::1" and port ":8080", which then loses its
  // colon.
  if (!host.empty() && host[0] == '[') {
    const size_t close = host.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    port = host.substr(close + 1);
    host = host.substr(1, close - 1);
    if (!port.empty() && port[0] != ':') return std::nullopt;
    if (!port.empty()) port.remove_prefix(1);
  } else if (const size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    port = host.substr(colon + 1);
    host = host.substr(0, colon);
  }
  if (host.empty()) return std::nullopt;
  for (char c : port)
    if (c < '0' || c > '9') return std::nullopt;
  std::string url = hub;
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url + "/api/world/servers";
}

// A key of the object, matched without regard to case (an exact match first).
const json* field(const json& obj, std::string_view key) {
  // The pointer returned points into obj, so obj must outlive it unchanged. When several keys
  // differ only in case and none is exact, the first in iteration order wins.
  if (auto it = obj.find(key); it != obj.end()) return &*it;
  for (auto it = obj.begin(); it != obj.end(); ++it)
    if (sameFold(it.key(), key)) return &*it;
  return nullptr;
}

// The defaults decide what an absent key means: a listing without "public" counts as public, one
// without "online" as offline.
struct Listing {
  std::string id, name, label, map, game;
  int64_t players = 0, capacity = 0;
  bool online = false, testing = false, expired = false, hidden = false, isPublic = true;
};

// One listing as the directory's types give it; false when it does not decode (an
// absent or null key keeps its default).
bool decode(const json& v, Listing& l) {
  if (!v.is_object()) return false;
  auto text = [&](std::string_view k, std::string& out) {
    const json* f = field(v, k);
    if (!f || f->is_null()) return true;
    if (!f->is_string()) return false;
    out = f->get<std::string>();
    return true;
  };
  auto whole = [&](std::string_view k, int64_t& out) {
    const json* f = field(v, k);
    if (!f || f->is_null()) return true;
    // The unsigned range is tested first because is_number_integer is also true for unsigned
    // values, and 9223372036854775808 would not fit the int64_t read below. A number such as 3.0
    // is a float and is refused.
    if (f->is_number_unsigned() && f->get<uint64_t>() > uint64_t(INT64_MAX)) return false;
    if (!f->is_number_integer()) return false;
    out = f->get<int64_t>();
    return true;
  };
  auto flag = [&](std::string_view k, bool& out) {
    const json* f = field(v, k);
    if (!f || f->is_null()) return true;
    if (!f->is_boolean()) return false;
    out = f->get<bool>();
    return true;
  };
  // The chain stops at the first key of a wrong type, leaving l partly filled, so a caller must
  // discard it on false.
  return text("id", l.id) && text("name", l.name) && text("label", l.label) && text("map", l.map) &&
         text("game", l.game) && whole("players", l.players) && whole("capacity", l.capacity) &&
         flag("online", l.online) && flag("testing", l.testing) && flag("expired", l.expired) &&
         flag("hidden", l.hidden) && flag("public", l.isPublic);
}

bool blank(std::string_view s) { return trimSpace(s).empty(); }

}  // namespace

// Counts characters, not bytes: 128 two-byte letters are 256 bytes and pass. Empty text passes
// too, so callers that need something visible also test blank().
bool qrDisplayText(std::string_view text) {
  size_t count = 0;
  for (size_t i = 0; i < text.size();) {
    uint32_t cp;
    const size_t k = decodeUTF8(text, i, cp);
    if (cp == kBadRune) return false;
    if (cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F)) return false;
    if (++count > 128) return false;
    i += k;
  }
  return true;
}

std::vector<bridge::Field> qrPickServer(std::string_view body, const std::string& code, const std::string& name) {
  const json doc = parseJSON(body);
  if (!doc.is_object()) fail(kUnavailable);
  const json* servers = field(doc, "servers");
  if (!servers || !servers->is_array() || servers->size() > kMaxListings) fail(kUnavailable);

  std::optional<Listing> match;
  for (const json& v : *servers) {
    Listing l;
    // Decoding comes before the filters, so one mistyped listing makes the whole directory
    // unusable, even if it is hidden or not the one asked for.
    if (!decode(v, l)) fail(kUnavailable);
    if (l.testing || l.expired || l.hidden || !l.isPublic) continue;
    if (!l.game.empty() && !sameFold(l.game, "fs25")) continue;
    // 14 is the prefix "s_" plus 12 digits. The length is tested first, since substr(2) would
    // throw on a shorter id such as "s".
    if (l.id.size() != 14 || l.id.compare(0, 2, "s_") != 0 || !hexCode(std::string_view(l.id).substr(2))) continue;
    if (!code.empty()) {
      if (l.id.substr(2) != code) continue;
      // Asked by code, an offline server may be found, and its label stands in for a missing name.
      // An online one without a name fails the check below.
      if (!l.online && l.name.empty()) l.name = l.label;
    } else if (!l.online || l.name != name) {
      continue;
    }
    // Tested on matches alone, so odd text in another server's listing does no harm here. An empty
    // map is accepted.
    if (!qrDisplayText(l.name) || blank(l.name) || !qrDisplayText(l.map) || l.players < 0 || l.capacity < 0)
      fail(kUnavailable);
    // The loop runs on after a match so that a second one is noticed, by code as well as by name.
    if (match) fail("More than one public server matches.");
    match = std::move(l);
  }
  if (!match) fail(code.empty() ? "No matching online public server." : "Server code not found on this Hub.");
  return {{"code", match->id.substr(2)},
          {"name", match->name},
          {"map", match->map},
          {"online", match->online ? "true" : "false"},
          {"players", std::to_string(match->players)},
          {"maxPlayers", std::to_string(match->capacity)}};
}

void qrPublicLookup(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req) {
  const std::string name = req.get("name"), code = toLowerASCII(req.get("code"));
  // Equal means both given or both missing; exactly one must be present.
  if (name.empty() == code.empty()) fail(kAsk);
  if (!name.empty() && (!qrDisplayText(name) || blank(name))) fail(kAsk);
  if (!code.empty() && !hexCode(code)) fail(kAsk);

  // The Hub address as every Hub feature reads it: blanks around it trimmed (the
  // directory address drops trailing slashes itself).
  const auto url = directoryURL(trimSpace(settings.HubURL));
  if (!url) fail(kUnavailable);
  http::FetchOptions opt;
  opt.headers = {{"Accept", "application/json"}, {"Cache-Control", "no-cache"}};
  opt.timeout = std::chrono::seconds(8);
  opt.maxRedirects = 0;  // a redirect is the answer, and not a 200
  opt.maxBody = kMaxBody;
  opt.failOverMax = true;
  http::FetchResult res;
  try {
    res = http::fetch(*url, opt);
  } catch (const std::exception&) {
    fail(kUnavailable);
  }
  if (res.status != 200 || res.truncated || res.body.size() > kMaxBody) fail(kUnavailable);
  // The six fields are complete before the first is added, and the returned vector lives until the
  // loop ends.
  for (auto& f : qrPickServer(res.body, code, name)) reply.add(std::move(f.name), std::move(f.value));
}

}  // namespace ov::pad
