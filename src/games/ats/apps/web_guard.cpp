/*
 * Reads web addresses in two ways and decides which hosts count as private. The guarded GET checks
 * the host before asking, again at each redirect, and has the HTTP client test the peers it
 * connects to, because a harmless-looking name can resolve to a local address. The plain GET skips
 * those checks on the address's own origin and hands a redirect that leaves it to the guarded one.
 * Both rest on the same URL parsing.
 */
#include "games/ats/apps/web_guard.h"
#include <arpa/inet.h>
#include <curl/curl.h>
#include <chrono>
#include <cstring>
#include <memory>
#include "base/error.h"
#include "base/http_client.h"
#include "base/text.h"
namespace ov::ats {
namespace {
struct WebGuardURLFree {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
std::string webGuardPart(CURLU* u, CURLUPart p) {
  char* v = nullptr;
  std::string out;
  if (curl_url_get(u, p, &v, 0) == CURLUE_OK && v) out = v;
  curl_free(v);
  return out;
}
bool webGuardEndsWith(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}
}  // namespace

std::optional<atsURLParts> atsURLOf(std::string_view url) {
  std::unique_ptr<CURLU, WebGuardURLFree> u(curl_url());
  if (!u) return std::nullopt;
  const std::string text(url);
  // The flag lets curl parse schemes it does not support; the test below then turns away
  // everything but http and https.
  if (curl_url_set(u.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return std::nullopt;
  atsURLParts p{toLowerASCII(webGuardPart(u.get(), CURLUPART_SCHEME)), webGuardPart(u.get(), CURLUPART_HOST),
                webGuardPart(u.get(), CURLUPART_PORT)};
  if (p.scheme != "http" && p.scheme != "https") return std::nullopt;
  // curl reads "https:///x" as the host "x": an address must name its host itself.
  const size_t authority = text.find("://");
  if (p.host.empty() || authority == std::string::npos || text.compare(authority + 3, 1, "/") == 0) return std::nullopt;
  return p;
}

bool atsPrivateHost(std::string_view hostIn) {
  std::string_view h = hostIn;
  while (!h.empty() && (h.front() == '[' || h.front() == ']')) h.remove_prefix(1);
  while (!h.empty() && (h.back() == '[' || h.back() == ']')) h.remove_suffix(1);
  std::string host = toLowerASCII(h);
  if (host == "localhost" || webGuardEndsWith(host, ".localhost") || webGuardEndsWith(host, ".local") ||
      webGuardEndsWith(host, ".lan"))
    return true;
  if (size_t pct = host.find('%'); pct != std::string::npos) host.resize(pct);  // an IPv6 zone
  in_addr a4{};
  if (inet_pton(AF_INET, host.c_str(), &a4) == 1) return !http::peerAllowed(host, http::Reach::Public);
  in6_addr a6{};
  // Names pass here because they are not resolved at this point; the guarded GET relies on the
  // Public reach to test the peer at connect.
  if (inet_pton(AF_INET6, host.c_str(), &a6) != 1) return false;  // a name
  // An IPv4 address behind the NAT64 prefix 64:ff9b::/96 is judged as that address.
  static const unsigned char nat64[12] = {0, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0};
  if (std::memcmp(a6.s6_addr, nat64, 12) == 0) {
    char v4[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, a6.s6_addr + 12, v4, sizeof v4);
    return !http::peerAllowed(v4, http::Reach::Public);
  }
  return !http::peerAllowed(host, http::Reach::Public);
}

bool atsWebURL(std::string_view text) {
  if (text.size() > kWebURLMax) return false;
  auto p = atsURLOf(trimSpace(text));
  return p && !atsPrivateHost(p->host);
}

std::pair<std::string, std::string> atsWebGetGuarded(const std::string& url, size_t maxBytes) {
  auto p = atsURLOf(url);
  if (!p) return {"", kWebNotAddress};
  if (atsPrivateHost(p->host)) return {"", kWebPrivate};
  http::FetchOptions o;
  o.reach = http::Reach::Public;  // every resolved peer, redirects included, is tested at connect
  o.timeout = std::chrono::seconds(15);
  o.maxRedirects = 10;
  o.maxBody = maxBytes + 1;  // one byte past the cap tells a body that is too big
  bool refused = false;
  // The flag outlives the callback, so the catch below can tell a refused redirect from a site
  // that did not answer.
  o.allowRedirect = [&refused](std::string_view, std::string_view to) {
    auto next = atsURLOf(to);
    refused = !next || atsPrivateHost(next->host);
    return !refused;
  };
  http::FetchResult r;
  try {
    r = http::fetch(url, o);
  } catch (const std::exception& e) {
    std::string_view what = e.what();
    // A peer refused at connect is known only by the client's error text, so these words must stay
    // in step with it; otherwise the phone would say the site didn't answer.
    if (refused || (what.find("connection to ") != std::string_view::npos && what.find(" not allowed") != std::string_view::npos))
      return {"", kWebPrivate};
    if (what.find("unsupported address scheme") != std::string_view::npos) return {"", kWebNotAddress};  // a redirect to file:, ftp:, …
    return {"", kWebNoAnswer};
  }
  if (r.status != 200) return {"", "that site said " + std::to_string(r.status)};
  // A body of exactly maxBytes passes; one byte more is refused whole instead of being cut.
  if (r.truncated || r.body.size() > maxBytes) return {"", kWebTooBig};
  return {std::move(r.body), ""};
}

bool atsSameOrigin(std::string_view a, std::string_view b) {
  auto x = atsURLOf(a), y = atsURLOf(b);
  auto port = [](const atsURLParts& p) { return !p.port.empty() ? p.port : p.scheme == "https" ? "443" : "80"; };
  return x && y && x->scheme == y->scheme && toLowerASCII(x->host) == toLowerASCII(y->host) && port(*x) == port(*y);
}

std::string atsGetPlain(const std::string& url, const std::string& accept, size_t maxBytes) {
  http::FetchOptions o;
  o.timeout = std::chrono::seconds(25);
  o.maxRedirects = 10;
  o.maxBody = maxBytes;
  o.failOverMax = true;
  if (!accept.empty()) o.headers.emplace_back("Accept", accept);
  std::string away;  // a redirect off the address's origin
  o.allowRedirect = [&](std::string_view, std::string_view to) {
    if (atsSameOrigin(url, to)) return true;
    away = std::string(to);
    return false;
  };
  http::FetchResult r;
  try {
    r = http::fetch(url, o);
  } catch (const std::exception&) {
    // An empty "away" means the fetch itself failed, so its error goes on unchanged. Otherwise the
    // refused target is read from the start through the guard, under the same cap but without the
    // Accept header.
    if (away.empty()) throw;
    auto [body, err] = atsWebGet(away, maxBytes);
    if (!err.empty()) throw Error(err);
    return body;
  }
  if (r.status != 200) throw Error(url + ": HTTP " + std::to_string(r.status));
  return std::move(r.body);
}

// Callers go through these variables, so replacing atsWebGet also changes where atsGetPlain sends
// a redirect that leaves its origin.
atsWebGetFn atsWebGet = atsWebGetGuarded;
atsGetFn atsGet = atsGetPlain;
}  // namespace ov::ats
