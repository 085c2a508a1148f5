#include "shell/guards.h"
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

bool sameOrigin(const http::Request& req, std::string_view listen) {
  std::string origin = req.header("Origin");
  if (origin.empty()) return true;
  if (origin == "http://" + std::string(listen) || origin == "http://localhost:47321") return true;
  static constexpr std::string_view kHttp = "http://";
  if (origin.starts_with(kHttp)) return localHostOK(std::string_view(origin).substr(kHttp.size()), listen);
  return false;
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

http::Handler idleSeenMW(http::Handler next) {
  return [next = std::move(next)](const http::Request& req, http::Response& res) {
    if (req.method == "POST" || req.header("X-OV-Seen") == "1") idleTouch();
    next(req, res);
  };
}

http::Handler postOnly(http::Handler next) {
  return [next = std::move(next)](const http::Request& req, http::Response& res) {
    if (req.method != "POST" || !sameOrigin(req)) return res.text(403, "no");
    next(req, res);
  };
}

http::Handler limitBody(size_t limit, http::Handler next) {
  return [limit, next = std::move(next)](const http::Request& req, http::Response& res) {
    if (req.body.size() > limit) return res.text(400, "request body too large");
    next(req, res);
  };
}
}  // namespace ov::shell
