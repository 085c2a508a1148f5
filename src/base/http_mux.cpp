// The path router: exact and prefix patterns, the longest match wins; a path that is
// not in its clean form is sent there first, and each route's head rule and body cap
// are applied before its handler runs.
#include <algorithm>

#include "base/error.h"
#include "base/http.h"
#include "base/http_path.h"

namespace ov::http {

void Mux::handle(std::string pattern, Handler h, RouteRule rule) {
  if (pattern.empty() || pattern[0] != '/') throw Error("http: invalid pattern \"" + pattern + "\"");
  if (!h) throw Error("http: nil handler for \"" + pattern + "\"");
  if (has(pattern)) throw Error("http: multiple registrations for " + pattern);
  Route r{std::move(h), std::move(rule)};
  if (pattern.back() == '/') {
    auto it = std::find_if(prefixes_.begin(), prefixes_.end(),
                           [&](const auto& p) { return p.first.size() < pattern.size(); });
    prefixes_.insert(it, {std::move(pattern), std::move(r)});
  } else {
    exact_.emplace(std::move(pattern), std::move(r));
  }
}

const Mux::Route* Mux::route(std::string_view path) const {
  if (auto it = exact_.find(path); it != exact_.end()) return &it->second;
  for (const auto& [p, r] : prefixes_)
    if (path.starts_with(p)) return &r;
  return nullptr;
}

const Handler* Mux::match(std::string_view path) const {
  const Route* r = route(path);
  return r ? &r->h : nullptr;
}

bool Mux::has(std::string_view pattern) const {
  if (exact_.find(pattern) != exact_.end()) return true;
  return std::any_of(prefixes_.begin(), prefixes_.end(), [&](const auto& p) { return p.first == pattern; });
}

std::vector<std::string> Mux::patterns() const {
  std::vector<std::string> out;
  out.reserve(exact_.size() + prefixes_.size());
  for (const auto& [pattern, route] : exact_) out.push_back(pattern);
  for (const auto& [pattern, route] : prefixes_) out.push_back(pattern);
  return out;
}

void Mux::serve(const Request& req, Response& res) const {
  // A path with "." or ".." segments or doubled slashes is sent to its clean form, so that
  // no route ever sees one (file routes join the path below their folder).
  if (req.method != "CONNECT") {
    std::string clean = wire::cleanPath(req.path);
    if (clean != req.path) {
      std::string loc = wire::escapePathKeepSlash(clean);
      if (auto q = req.target.find('?'); q != std::string::npos) loc += req.target.substr(q);
      res.status = 301;
      res.setHeader("Location", loc);
      return;
    }
  }
  const Route* r = route(req.path);
  if (!r) return res.text(404, "404 page not found");
  if (r->rule.head && !r->rule.head(req, res)) return;
  runRoute(req, res, [r](const Request& q, Response& s) {
    if (!r->rule.streamBody && !readWholeBody(q, r->rule.maxBody, s, r->rule.tooLarge)) return;
    r->h(q, s);
  });
}

Handler Mux::handler() const {
  return [this](const Request& req, Response& res) { serve(req, res); };
}

}  // namespace ov::http
