#include "shell/guards.h"
#include <iterator>
#include "shell/idle.h"
#include "shell/tables.h"
namespace ov::shell {
namespace {
std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return out;
}
}  // namespace

bool localHostOK(std::string_view hostPort, std::string_view listen) {
  std::string host, port, lhost, lport;
  if (!http::splitHostPort(hostPort, host, port) || port.empty()) return false;
  if (!http::splitHostPort(listen, lhost, lport)) return false;
  if (port != lport) return false;
  host = lower(host);
  return host == "127.0.0.1" || host == "localhost" || host == "::1";
}
bool localHostOK(std::string_view hostPort) { return localHostOK(hostPort, listenAddr()); }

namespace {
constexpr std::string_view kHttp = "http://";
}  // namespace

// The page is opened under "localhost" or the listen address itself; the loopback address
// of each family is ours only where the server really listens on it, since another
// program may hold the same port on the other one. Any other port, the default one
// included, is someone else's.
bool ownOrigin(std::string_view origin, std::string_view listen) {
  if (!origin.starts_with(kHttp)) return false;
  std::string host, port, lhost, lport;
  if (!http::splitHostPort(origin.substr(kHttp.size()), host, port) || port.empty()) return false;
  if (!http::splitHostPort(listen, lhost, lport) || port != lport) return false;
  host = lower(host);
  lhost = lower(lhost);
  if (host.empty()) return false;
  if (host == lhost || host == "localhost") return true;
  const bool any6 = lhost == "::";  // dual-stack: both families
  if (host == "127.0.0.1") return lhost.empty() || lhost == "0.0.0.0" || any6;
  if (host == "::1") return any6;
  return false;
}

bool ownOrigin(std::string_view origin) { return ownOrigin(origin, listenAddr()); }

// What a browser says of the page that sent a request: one header with one of the four
// values a browser sends. A header that is there but empty, repeated or of another
// value was not written by a browser's rules, so it vouches for nothing and is refused.
bool sameOrigin(const http::Request& req, std::string_view listen) {
  const auto [from, to] = req.headers.equal_range("Sec-Fetch-Site");
  if (from != to) {
    if (std::next(from) != to) return false;
    const std::string& site = from->second;
    if (site != "same-origin" && site != "none") return false;  // "same-site", "cross-site" and the rest
  }
  const std::string origin = req.header("Origin");
  return origin.empty() || ownOrigin(origin, listen);
}
bool sameOrigin(const http::Request& req) { return sameOrigin(req, listenAddr()); }

http::Handler localGuard(http::Handler next, std::string listen) {
  return [next = std::move(next), listen = std::move(listen)](const http::Request& req, http::Response& res) {
    if (!localHostOK(req.header("Host"), listen))
      return res.text(421, "Ostrevane Vorn only answers on this PC (http://" + listen + ")");
    res.setHeader("X-Frame-Options", "DENY");
    res.setHeader("Content-Security-Policy", "frame-ancestors 'none'");
    res.setHeader("X-Content-Type-Options", "nosniff");
    next(req, res);
  };
}

bool ownPage(const http::Request& req, std::string_view listen) {
  if (!sameOrigin(req, listen)) return false;
  std::string ref = req.header("Referer");
  if (ref.empty()) return true;
  if (!ref.starts_with(kHttp)) return false;
  return ownOrigin(std::string_view(ref).substr(0, ref.find('/', kHttp.size())), listen);
}
bool ownPage(const http::Request& req) { return ownPage(req, listenAddr()); }

http::Handler idleSeenMW(http::Handler next) {
  return [next = std::move(next)](const http::Request& req, http::Response& res) {
    if ((req.method == "POST" || req.header("X-OV-Seen") == "1") && ownPage(req)) idleTouch();
    next(req, res);
  };
}

http::RouteRule postRule(size_t cap, std::string tooLarge) {
  http::RouteRule r;
  r.head = [](const http::Request& req, http::Response& res) {
    if (req.method == "POST" && sameOrigin(req)) return true;
    res.text(403, "no");
    return false;
  };
  r.maxBody = cap;
  r.tooLarge = std::move(tooLarge);
  return r;
}
}  // namespace ov::shell
