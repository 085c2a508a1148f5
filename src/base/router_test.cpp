#include "base/router.h"

#include <gtest/gtest.h>

namespace ov::http {
namespace {

TEST(Router, PatternTable) {
  struct Case {
    const char* pattern;
    const char* path;
    bool ok;
    PathParams want;
  } cases[] = {
      {"/v1/status", "/v1/status", true, {}},
      {"/v1/status", "/v1/status/", false, {}},
      {"/v1/status", "/v1/statusx", false, {}},
      {"/v1/ans/{id}", "/v1/ans/bn_1", true, {{"id", "bn_1"}}},
      {"/v1/ans/{id}", "/v1/ans/", false, {}},
      {"/v1/ans/{id}", "/v1/ans/a/b", false, {}},
      {"/v1/file/{rel...}", "/v1/file/a/b/c.png", true, {{"rel", "a/b/c.png"}}},
      {"/v1/file/{rel...}", "/v1/file/", true, {{"rel", ""}}},
      {"/v1/file/{rel...}", "/v1/file", false, {}},
      {"/v1/file/{rel...}", "/v1/file//x", true, {{"rel", "/x"}}},
      {"/a/{x}/b", "/a/1/b", true, {{"x", "1"}}},
      {"/a/{x}/b", "relative", false, {}},
  };
  for (const auto& c : cases) {
    PathParams got;
    EXPECT_EQ(Router::match(c.pattern, c.path, got), c.ok) << c.pattern << " " << c.path;
    if (c.ok) EXPECT_EQ(got, c.want) << c.pattern << " " << c.path;
  }
}

TEST(Router, MethodsHeadAnd405) {
  Router r;
  std::string seen;
  r.handle("GET", "/v1/status", [&](const Request& q, Response& s, const PathParams&) {
    seen = q.method;
    s.text(200, "st");
  });
  r.handle("POST", "/v1/req", [&](const Request&, Response& s, const PathParams&) { s.text(202, "req"); });
  r.handle("GET", "/v1/ans/{id}", [&](const Request&, Response& s, const PathParams& p) { s.text(200, p.at("id")); });
  auto call = [&](const char* method, const char* path) {
    Request q;
    q.method = method;
    q.path = path;
    Response s;
    r.serve(q, s);
    return s;
  };
  EXPECT_EQ(call("HEAD", "/v1/status").status, 200);
  EXPECT_EQ(seen, "HEAD");
  EXPECT_EQ(call("GET", "/v1/ans/bn_7").body, "bn_7\n");
  auto s = call("POST", "/v1/status");
  EXPECT_EQ(s.status, 405);
  EXPECT_EQ(s.headers.find("Allow")->second, "GET, HEAD");
  s = call("GET", "/v1/req");
  EXPECT_EQ(s.status, 405);
  EXPECT_EQ(s.headers.find("Allow")->second, "POST");
  s = call("GET", "/v1/nothing");
  EXPECT_EQ(s.status, 404);
  EXPECT_EQ(s.body, "404 page not found\n");
}
}  // namespace
}  // namespace ov::http
