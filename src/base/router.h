// A router with methods and path patterns: "{name}" takes one path segment and a last
// "{name...}" the rest of the path, slashes included. GET routes answer HEAD too; a known
// path with another method answers 405 with Allow, an unknown path 404.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>
#include "base/http.h"
namespace ov::http {

using PathParams = std::map<std::string, std::string, std::less<>>;
using RouteHandler = std::function<void(const Request&, Response&, const PathParams&)>;

class Router {
 public:
  void handle(std::string method, std::string_view pattern, RouteHandler h);
  void serve(const Request& req, Response& res) const;
  // Whether a path matches the pattern, and its values (exposed for tests).
  static bool match(std::string_view pattern, std::string_view path, PathParams& out);

 private:
  struct Route {
    std::string method, pattern;
    RouteHandler h;
  };
  std::vector<Route> routes_;
};
}  // namespace ov::http
