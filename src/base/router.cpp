#include "base/router.h"

namespace ov::http {
namespace {
std::vector<std::string_view> segments(std::string_view p) {
  std::vector<std::string_view> out;
  if (!p.empty() && p[0] == '/') p.remove_prefix(1);
  for (;;) {
    size_t s = p.find('/');
    out.push_back(p.substr(0, s));
    if (s == std::string_view::npos) break;
    p.remove_prefix(s + 1);
  }
  return out;
}
}  // namespace

bool Router::match(std::string_view pattern, std::string_view path, PathParams& out) {
  if (path.empty() || path[0] != '/') return false;
  auto pat = segments(pattern);
  std::string_view rest = path.substr(1);
  out.clear();
  for (size_t i = 0; i < pat.size(); i++) {
    std::string_view seg = pat[i];
    bool wild = seg.size() >= 2 && seg.front() == '{' && seg.back() == '}';
    if (wild && i + 1 == pat.size() && seg.size() > 5 && seg.substr(seg.size() - 4) == "...}") {
      out.emplace(std::string(seg.substr(1, seg.size() - 5)), std::string(rest));
      return true;
    }
    size_t s = rest.find('/');
    std::string_view got = rest.substr(0, s);
    if (wild) {
      if (got.empty()) return false;
      out.emplace(std::string(seg.substr(1, seg.size() - 2)), std::string(got));
    } else if (got != seg) {
      return false;
    }
    bool last = i + 1 == pat.size();
    if (last) return s == std::string_view::npos;
    if (s == std::string_view::npos) return false;
    rest.remove_prefix(s + 1);
  }
  return false;
}

void Router::handle(std::string method, std::string_view pattern, RouteHandler h) {
  routes_.push_back({std::move(method), std::string(pattern), std::move(h)});
}

void Router::serve(const Request& req, Response& res) const {
  std::string allow;
  PathParams params;
  const std::string& m = req.method;
  for (const auto& r : routes_) {
    if (!match(r.pattern, req.path, params)) continue;
    if (r.method == m || (m == "HEAD" && r.method == "GET")) {
      const RouteHandler* h = &r.h;
      runRoute(req, res, [h, params](const Request& q, Response& s) { (*h)(q, s, params); });
      return;
    }
    for (std::string_view add : {std::string_view(r.method), std::string_view(r.method == "GET" ? "HEAD" : "")}) {
      if (add.empty() || (", " + allow + ",").find(", " + std::string(add) + ",") != std::string::npos) continue;
      allow += (allow.empty() ? "" : ", ") + std::string(add);
    }
  }
  if (!allow.empty()) {
    res.setHeader("Allow", allow);
    res.text(405, "Method Not Allowed");
    return;
  }
  res.text(404, "404 page not found");
}
}  // namespace ov::http
