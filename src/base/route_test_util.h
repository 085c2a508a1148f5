// Route tests without a server: one request through a mux, and a reply's header.
#pragma once
#include <map>
#include <string>
#include "base/http.h"
namespace ov::http::testing {

// A GET from the loopback with the program's own Host and these decoded query values.
inline Response serveGet(const Mux& mux, const std::string& path, const std::multimap<std::string, std::string>& query = {}) {
  Request r;
  r.method = "GET";
  r.path = r.target = path;
  r.query = query;
  r.remoteAddr = "127.0.0.1";
  r.headers.emplace("Host", "127.0.0.1:47321");
  Response res;
  mux.serve(r, res);
  return res;
}

// One request through the mux: the target's query is split into its pairs as written (not decoded),
// and an Origin header is sent when one is named.
inline Response serveCall(const Mux& mux, std::string method, const std::string& target, std::string body = "",
                          const std::string& origin = "") {
  Request req;
  req.method = std::move(method);
  req.target = target;
  req.path = target.substr(0, target.find('?'));
  if (auto q = target.find('?'); q != std::string::npos) {
    std::string rest = target.substr(q + 1);
    while (!rest.empty()) {
      std::string kv = rest.substr(0, rest.find('&'));
      rest = rest.find('&') == std::string::npos ? "" : rest.substr(rest.find('&') + 1);
      req.query.emplace(kv.substr(0, kv.find('=')), kv.substr(kv.find('=') + 1));
    }
  }
  req.body = std::move(body);
  if (!origin.empty()) req.headers.emplace("Origin", origin);
  Response res;
  mux.serve(req, res);
  return res;
}

// The header's first value, "" when the reply has none.
inline std::string header(const Response& res, const std::string& name) {
  auto it = res.headers.find(name);
  return it == res.headers.end() ? "" : it->second;
}
}  // namespace ov::http::testing
