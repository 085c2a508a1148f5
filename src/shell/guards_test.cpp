/*
 * Feeds hand-built requests to the host, origin and page checks and compares each verdict with a
 * table row, then runs the two wrappers and the POST rule on top of them. The checks build on each
 * other: ownPage asks sameOrigin, which asks ownOrigin, so a change low down shows in several
 * tables. Most tables pass the listen address in; the idle wrapper and the POST rule take none and
 * fall back on listenAddr(), so their rows with an own Origin need that address to be on port
 * 47321.
 */
#include "shell/guards.h"
#include <chrono>
#include <thread>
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

// The host and port asked for are good ones, so the refusal can come from the listen address
// alone.
TEST(LocalHostOK, ListenAddressThatDoesNotSplitRefusesAll) {
  EXPECT_FALSE(localHostOK("127.0.0.1:47321", "nonsense"));
}

// Every origin against every way of listening: only the page's own addresses on the port
// in use pass, and a loopback address only where the server listens on it.
TEST(OwnOrigin, OriginsTimesListenAddresses) {
  // The order matters: position i here is letter i of each row's ok string below.
  const char* listens[] = {"127.0.0.1:47321", "127.0.0.1:47999", "[::1]:47999", "localhost:47999",
                           "0.0.0.0:47999", "[::]:47999"};
  struct Case {
    const char* origin;
    const char* ok;  // one letter per listen address above: y passes, n is refused
  } cases[] = {
      {"http://127.0.0.1:47321", "ynnnnn"},
      {"http://localhost:47321", "ynnnnn"},  // the usual port, but not the one in use
      {"http://[::1]:47321", "nnnnnn"},
      {"http://127.0.0.1:47999", "nynnyy"},
      {"http://LOCALHOST:47999", "nyyyyy"},
      {"http://localhost:47999", "nyyyyy"},
      {"http://[::1]:47999", "nnynny"},
      {"http://0.0.0.0:47999", "nnnnyn"},
      {"http://127.0.0.2:47999", "nnnnnn"},
      {"http://localhost:047999", "nnnnnn"},
      {"http://localhost", "nnnnnn"},
      {"http://localhost:47999/", "nnnnnn"},
      {"http://evil@127.0.0.1:47999", "nnnnnn"},
      {"http://:47999", "nnnnnn"},
      {"https://127.0.0.1:47999", "nnnnnn"},
      {"http://evil.example:47999", "nnnnnn"},
      {"null", "nnnnnn"},
  };
  for (const auto& c : cases)
    for (size_t i = 0; i < std::size(listens); i++)
      EXPECT_EQ(ownOrigin(c.origin, listens[i]), c.ok[i] == 'y') << c.origin << " on " << listens[i];
}

// A null pointer leaves the header out, while "" sends it empty. For Origin both mean the same and
// pass; for Sec-Fetch-Site an empty value is refused, because that check looks at whether the
// header is there and not at its text. The value must match exactly, so other case or a leading
// space fails too.
TEST(SameOrigin, Table) {
  struct Case { const char* origin; const char* site; const char* listen; bool ok; } cases[] = {
      {nullptr, nullptr, "127.0.0.1:47321", true},
      {"", nullptr, "127.0.0.1:47321", true},
      {"http://127.0.0.1:47321", nullptr, "127.0.0.1:47321", true},
      {"http://localhost:5000", nullptr, "127.0.0.1:5000", true},  // the page's usual address
      {"http://localhost:47321", nullptr, "127.0.0.1:5000", false},  // another program's port
      {"http://127.0.0.1:5000", nullptr, "127.0.0.1:5000", true},
      {"http://127.0.0.1:47321", nullptr, "127.0.0.1:5000", false},
      {"http://[::1]:5000", nullptr, "127.0.0.1:5000", false},  // not listening there
      {"https://127.0.0.1:47321", nullptr, "127.0.0.1:47321", false},
      {"null", nullptr, "127.0.0.1:47321", false},
      {"http://evil.example", nullptr, "127.0.0.1:47321", false},
      {"http://evil.example:47321", nullptr, "127.0.0.1:47321", false},
      // What the browser says of the sender counts with or without an Origin.
      {nullptr, "same-origin", "127.0.0.1:47321", true},
      {nullptr, "none", "127.0.0.1:47321", true},  // typed in, or a bookmark
      {nullptr, "cross-site", "127.0.0.1:47321", false},
      {nullptr, "same-site", "127.0.0.1:47321", false},  // another port of this PC
      {nullptr, "something-new", "127.0.0.1:47321", false},
      {"", "cross-site", "127.0.0.1:47321", false},
      {"http://127.0.0.1:47321", "same-origin", "127.0.0.1:47321", true},
      {"http://127.0.0.1:47321", "cross-site", "127.0.0.1:47321", false},
      // Only one header with one value a browser sends is a browser's word.
      {nullptr, "", "127.0.0.1:47321", false},
      {"http://127.0.0.1:47321", "", "127.0.0.1:47321", false},
      {nullptr, "same-origin|cross-site", "127.0.0.1:47321", false},
      {nullptr, "same-origin|same-origin", "127.0.0.1:47321", false},
      {nullptr, "cross-site|same-origin", "127.0.0.1:47321", false},
      {nullptr, "same-origin, cross-site", "127.0.0.1:47321", false},
      {nullptr, "Same-Origin", "127.0.0.1:47321", false},
      {nullptr, " same-origin", "127.0.0.1:47321", false},
  };
  for (auto& c : cases) {
    http::Request req;
    if (c.origin) req.headers.emplace("Origin", c.origin);
    // "a|b" is the header twice, with a and then b
    if (c.site)
      for (std::string_view rest = c.site;;) {
        // For "same-origin|cross-site" bar is 11: the first turn adds "same-origin" and drops 12
        // characters, the second finds no bar and adds the rest. An empty site still adds one
        // empty header.
        const size_t bar = rest.find('|');
        req.headers.emplace("Sec-Fetch-Site", std::string(rest.substr(0, bar)));
        // Must come before remove_prefix: npos + 1 wraps to 0, so nothing would be dropped and the
        // loop would add the same value for ever.
        if (bar == std::string_view::npos) break;
        rest.remove_prefix(bar + 1);
      }
    EXPECT_EQ(sameOrigin(req, c.listen), c.ok)
        << (c.origin ? c.origin : "(none)") << ", " << (c.site ? c.site : "(none)") << " on " << c.listen;
  }
}

// Carries no Origin, Referer or Sec-Fetch-Site, so as it stands it passes ownPage like a local
// tool's request. A test adds what it wants to vary.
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
  // The helper has already put a local Host in; without the clear, the foreign one would be added
  // beside it.
  req.headers.clear();
  req.headers.emplace("Host", "attacker.example:47321");
  http::Response res;
  h(req, res);
  EXPECT_FALSE(called);
  EXPECT_EQ(res.status, 421);
  // The guard's text has no line end; res.text() adds it.
  EXPECT_EQ(res.body, "Ostrevane Vorn only answers on this PC (http://127.0.0.1:47321)\n");
  // One header stands for the three: the guard sets them together, after the Host check has
  // passed.
  EXPECT_EQ(res.headers.count("X-Frame-Options"), 0u);
}

TEST(LocalGuard, LocalHostGetsSecurityHeaders) {
  // The guard sets its headers before it calls the handler, so this also shows that a handler's
  // res.text() leaves them in place.
  auto h = localGuard([](const http::Request&, http::Response& res) { res.text(200, "ok"); }, "127.0.0.1:47321");
  http::Response res;
  h(request("GET", "/"), res);
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(res.headers.find("X-Frame-Options")->second, "DENY");
  EXPECT_EQ(res.headers.find("Content-Security-Policy")->second, "frame-ancestors 'none'");
  EXPECT_EQ(res.headers.find("X-Content-Type-Options")->second, "nosniff");
}

// Two conditions must both hold: the request is a POST or says exactly "1" in X-OV-Seen, and it
// passes ownPage. The last three rows meet the first and fail the second.
TEST(IdleSeenMW, OwnPagePostsAndSeenHeaderCountAsUse) {
  auto h = idleSeenMW([](const http::Request&, http::Response&) {});
  struct Case { const char* method; const char* seen; const char* origin; const char* site; bool touches; } cases[] = {
      {"GET", nullptr, nullptr, nullptr, false},
      {"GET", "0", nullptr, nullptr, false},
      {"GET", "1", nullptr, nullptr, true},
      {"POST", nullptr, nullptr, nullptr, true},
      {"POST", nullptr, "http://127.0.0.1:47321", "same-origin", true},
      // A foreign page's request keeps nothing alive, refused or not.
      {"POST", nullptr, "https://evil.example", nullptr, false},
      {"POST", nullptr, nullptr, "cross-site", false},
      {"GET", "1", "http://evil.example", nullptr, false},
  };
  for (auto& c : cases) {
    // The watch is shared by the whole process and may hold a time from an earlier test, so the
    // row compares before and after instead of expecting a fixed value.
    auto before = theIdleWatch().lastActivity();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // a touch must move the clock
    auto req = request(c.method, "/x");
    if (c.seen) req.headers.emplace("X-OV-Seen", c.seen);
    if (c.origin) req.headers.emplace("Origin", c.origin);
    if (c.site) req.headers.emplace("Sec-Fetch-Site", c.site);
    http::Response res;
    h(req, res);
    EXPECT_EQ(theIdleWatch().lastActivity() != before, c.touches)
        << c.method << " " << (c.seen ? c.seen : "") << " " << (c.origin ? c.origin : "") << " " << (c.site ? c.site : "");
  }
}

TEST(OwnPage, Table) {
  struct Case { const char* origin; const char* site; const char* referer; bool own; } cases[] = {
      {nullptr, nullptr, nullptr, true},
      {nullptr, "same-origin", "http://127.0.0.1:47321/", true},
      {nullptr, "none", nullptr, true},
      {nullptr, nullptr, "http://localhost:47321/page", true},
      {nullptr, "cross-site", nullptr, false},
      {nullptr, "same-site", nullptr, false},
      {nullptr, nullptr, "https://evil.example/", false},
      {nullptr, nullptr, "http://evil.example:47321/", false},
      {"http://evil.example", nullptr, nullptr, false},
  };
  for (auto& c : cases) {
    auto req = request("GET", "/api/status");
    if (c.origin) req.headers.emplace("Origin", c.origin);
    if (c.site) req.headers.emplace("Sec-Fetch-Site", c.site);
    if (c.referer) req.headers.emplace("Referer", c.referer);
    EXPECT_EQ(ownPage(req, "127.0.0.1:47321"), c.own) << (c.site ? c.site : "") << " " << (c.referer ? c.referer : "");
  }
}

// The head check needs both POST and sameOrigin, so a GET without any Origin is refused for its
// method alone. It does not look at the Referer. The cap is just carried in maxBody, not applied
// by the rule itself.
TEST(PostRule, GetOrForeignOriginIs403FromTheHead) {
  auto rule = postRule(10);
  EXPECT_EQ(rule.maxBody, 10u);
  struct Case { const char* method; const char* origin; bool pass; } cases[] = {
      {"GET", nullptr, false}, {"POST", "https://evil.example", false}, {"POST", nullptr, true},
      {"POST", "http://127.0.0.1:47321", true},
  };
  for (auto& c : cases) {
    auto req = request(c.method, "/api/x");
    if (c.origin) req.headers.emplace("Origin", c.origin);
    http::Response res;
    EXPECT_EQ(rule.head(req, res), c.pass) << c.method << " " << (c.origin ? c.origin : "");
    // On a pass the head check writes nothing, so there is a reply to compare for refused rows
    // only.
    if (!c.pass) {
      EXPECT_EQ(res.status, 403);
      EXPECT_EQ(res.body, "no\n");
    }
  }
}
}  // namespace
}  // namespace ov::shell
