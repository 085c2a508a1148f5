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

// The header's first value, "" when the reply has none.
inline std::string header(const Response& res, const std::string& name) {
  auto it = res.headers.find(name);
  return it == res.headers.end() ? "" : it->second;
}
}  // namespace ov::http::testing
