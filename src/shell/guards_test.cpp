#include "shell/guards.h"
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include "shell/idle.h"
#include "shell/shell_test_env.h"
#include "shell/state.h"
namespace ov::shell {
namespace {
using nlohmann::json;

TEST(LocalHostOK, DefaultAddress) {
  struct Case { const char* host; bool ok; } cases[] = {
      {"127.0.0.1:47321", true},    {"localhost:47321", true},  {"[::1]:47321", true},
      {"LOCALHOST:47321", true},    {"127.0.0.1:1", false},     {"evil.example:47321", false},
      {"localhost", false},         {"192.168.1.5:47321", false}, {"", false},
      {"127.0.0.1:", false},        {"[::1]", false},           {"127.0.0.2:47321", false},
      {"localhost:047321", false},
  };
  for (auto& c : cases) EXPECT_EQ(localHostOK(c.host, "127.0.0.1:47321"), c.ok) << c.host;
}

TEST(LocalHostOK, ListenAddressThatDoesNotSplitRefusesAll) {
  EXPECT_FALSE(localHostOK("127.0.0.1:47321", "nonsense"));
}

TEST(SameOrigin, Table) {
  struct Case { const char* origin; const char* listen; bool ok; } cases[] = {
      {nullptr, "127.0.0.1:47321", true},
      {"", "127.0.0.1:47321", true},
      {"http://127.0.0.1:47321", "127.0.0.1:47321", true},
      {"http://localhost:47321", "127.0.0.1:5000", true},  // the page's usual address
      {"http://127.0.0.1:5000", "127.0.0.1:5000", true},
      {"http://127.0.0.1:47321", "127.0.0.1:5000", false},
      {"http://[::1]:5000", "127.0.0.1:5000", true},
      {"https://127.0.0.1:47321", "127.0.0.1:47321", false},
      {"null", "127.0.0.1:47321", false},
      {"http://evil.example", "127.0.0.1:47321", false},
      {"http://evil.example:47321", "127.0.0.1:47321", false},
  };
  for (auto& c : cases) {
    http::Request req;
    if (c.origin) req.headers.emplace("Origin", c.origin);
    EXPECT_EQ(sameOrigin(req, c.listen), c.ok) << (c.origin ? c.origin : "(none)") << " on " << c.listen;
  }
}

http::Request request(std::string method, std::string path, std::string body = {}) {
  http::Request r;
  r.method = std::move(method);
  r.path = path;
  r.target = path;
  r.body = std::move(body);
  r.remoteAddr = "127.0.0.1";
  r.headers.emplace("Host", "127.0.0.1:47321");
  return r;
}

TEST(LocalGuard, ForeignHostGets421AndNoHeaders) {
  bool called = false;
  auto h = localGuard([&](const http::Request&, http::Response&) { called = true; }, "127.0.0.1:47321");
  auto req = request("GET", "/api/status");
  req.headers.clear();
  req.headers.emplace("Host", "attacker.example:47321");
  http::Response res;
  h(req, res);
  EXPECT_FALSE(called);
  EXPECT_EQ(res.status, 421);
  EXPECT_EQ(res.body, "Ostrevane Vorn only answers on this PC (http://127.0.0.1:47321)\n");
  EXPECT_EQ(res.headers.count("X-Frame-Options"), 0u);
}

TEST(LocalGuard, LocalHostGetsSecurityHeaders) {
  auto h = localGuard([](const http::Request&, http::Response& res) { res.text(200, "ok"); }, "127.0.0.1:47321");
  http::Response res;
  h(request("GET", "/"), res);
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(res.headers.find("X-Frame-Options")->second, "DENY");
  EXPECT_EQ(res.headers.find("Content-Security-Policy")->second, "frame-ancestors 'none'");
  EXPECT_EQ(res.headers.find("X-Content-Type-Options")->second, "nosniff");
}

TEST(IdleSeenMW, PostAndSeenHeaderCountAsUse) {
  auto h = idleSeenMW([](const http::Request&, http::Response&) {});
  struct Case { const char* method; const char* seen; bool touches; } cases[] = {
      {"GET", nullptr, false}, {"GET", "0", false}, {"GET", "1", true}, {"POST", nullptr, true},
  };
  for (auto& c : cases) {
    auto before = theIdleWatch().lastActivity();
    auto req = request(c.method, "/x");
    if (c.seen) req.headers.emplace("X-OV-Seen", c.seen);
    http::Response res;
    h(req, res);
    EXPECT_EQ(theIdleWatch().lastActivity() != before, c.touches) << c.method << " " << (c.seen ? c.seen : "");
  }
}

TEST(PostOnly, GetOrForeignOriginIs403) {
  bool called = false;
  auto h = postOnly([&](const http::Request&, http::Response& res) {
    called = true;
    res.status = 204;
  });
  struct Case { const char* method; const char* origin; int status; } cases[] = {
      {"GET", nullptr, 403}, {"POST", "https://evil.example", 403}, {"POST", nullptr, 204},
      {"POST", "http://127.0.0.1:47321", 204},
  };
  for (auto& c : cases) {
    called = false;
    auto req = request(c.method, "/api/x");
    if (c.origin) req.headers.emplace("Origin", c.origin);
    http::Response res;
    h(req, res);
    EXPECT_EQ(res.status, c.status) << c.method << " " << (c.origin ? c.origin : "");
    EXPECT_EQ(called, c.status == 204);
  }
}
}  // namespace
}  // namespace ov::shell
