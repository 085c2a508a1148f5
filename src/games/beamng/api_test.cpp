/*
 * Pins who the phone server admits and what a refused caller gets back. The small checks run on
 * tables of inputs, the guard runs in memory in front of a counting route, and one test goes
 * through a real socket. The guard cases expect a bad Host to win over everything else and a bad
 * Origin to win over OPTIONS, which itself needs no token. The POST bucket, last-seen time and
 * labels are read through free functions, not the handler, so tests that touch them hold a
 * BeamEnv. Time is passed in or replaced, never slept through.
 */
#include "games/beamng/api.h"
#include "base/sync.h"

#include <gtest/gtest.h>
#include <thread>
#include "base/http_client.h"
#include "base/route_test_util.h"
#include "games/beamng/beam_test_env.h"
#include "games/beamng/services.h"

namespace ov::beamng {
namespace {
using testing::BeamEnv;
using Mono = std::chrono::steady_clock;

TEST(BeamHostOK, Table) {
  struct Case {
    const char* host;
    bool ok;
  } cases[] = {
      {"localhost:47820", true},  {"LOCALHOST:47820", true}, {"127.0.0.1:47820", true},
      {"[::1]:47820", true},      {"127.0.0.1", false},      {"127.0.0.1:047820", false},
      {"127.0.0.1:+47820", false}, {"192.168.1.5:47820", false}, {"localhost:47821", false},
      {"", false},                {"example.com:47820", false}, {"127.0.0.2:47820", false},
  };
  for (const auto& c : cases) EXPECT_EQ(beamHostOK(c.host, 47820), c.ok) << c.host;
}

// The empty string stands for a request without an Origin header and passes. The local scheme
// matches in either case, but null has to be lower case. An http origin is refused even when it is
// on 127.0.0.1.
TEST(BeamOriginOK, Table) {
  struct Case {
    const char* origin;
    bool ok;
  } cases[] = {
      {"", true},
      {"null", true},
      {"file://", true},
      {"LOCAL://local", true},
      {"local://local", true},
      {"http://127.0.0.1:47321", false},
      {"https://example.com", false},
      {"NULL", false},
      {"localx://", false},
  };
  for (const auto& c : cases) EXPECT_EQ(beamOriginOK(c.origin), c.ok) << c.origin;
}

// Control and non-ASCII characters are dropped without a replacement, so the snowman between two
// spaces leaves both spaces. The limit counts characters, not bytes: 61 letters become 59 plus an
// ellipsis, which is 60 characters but 62 bytes in UTF-8.
TEST(BeamLabel, Table) {
  std::string sixty(60, 'a'), sixtyOne(61, 'b');
  struct Case {
    std::string in, want;
  } cases[] = {
      {"West Coast, USA", "West Coast, USA"},
      {"  Utah (fast) & 'fun'-_. ", "Utah (fast) & 'fun'-_."},
      {"Ca\xC3\xB1on <x>", "Caon <x>"},
      {"<b>Utah</b>", "<b>Utah</b>"},
      {" Utah\r\n\x01\x7F", "Utah"},
      {"a;b:c/d\\e\"f", "a;b:c/d\\e\"f"},
      {"a \xE2\x98\x83 b", "a  b"},
      {"\xE2\x98\x83", ""},
      {sixty, sixty},
      {sixtyOne, std::string(59, 'b') + "…"},
  };
  for (const auto& c : cases) EXPECT_EQ(beamLabel(c.in), c.want) << c.in;
}

TEST(TakeBucket, FortyAtOnceThenTenASecond) {
  BeamEnv env;
  Mono::time_point t0{std::chrono::seconds(1000)};
  for (int i = 0; i < 40; i++) ASSERT_TRUE(takeBucket(t0)) << i;
  // At 10 tokens a second, 50 ms brings half a token, which buys nothing. At 150 ms there are one
  // and a half: one take passes, and the half left over is too little for the next.
  EXPECT_FALSE(takeBucket(t0));
  EXPECT_FALSE(takeBucket(t0 + std::chrono::milliseconds(50)));
  EXPECT_TRUE(takeBucket(t0 + std::chrono::milliseconds(150)));
  EXPECT_FALSE(takeBucket(t0 + std::chrono::milliseconds(150)));
  // A long pause refills to 40, never more.
  auto later = t0 + std::chrono::hours(1);
  // An hour would bring 36,000 tokens without the cap.
  for (int i = 0; i < 40; i++) ASSERT_TRUE(takeBucket(later)) << i;
  EXPECT_FALSE(takeBucket(later));
}

// The guard around a route that answers 200 "ok".
struct Guarded {
  BeamEnv env;
  Mono::time_point now{std::chrono::seconds(5000)};
  http::Handler h;
  int routeCalls = 0;
  Guarded() {
    // The lambda reads the now field through this, so a test moves the guard's time by changing
    // g.now, and a Guarded must stay where it was built. The empty second function leaves the wall
    // clock real.
    setBeamClock({[this] { return now; }, {}});
    // Counting the calls lets a test prove that a refusal came from the guard and the route never
    // ran.
    h = beamGuard(47820, [this](const http::Request&, http::Response& res) {
      routeCalls++;
      res.text(200, "ok");
    });
  }
  http::Response call(const std::string& method, const std::string& target, http::Headers headers = {},
                      const std::string& host = "127.0.0.1:47820") {
    http::Request req;
    req.method = method;
    req.target = target;
    req.path = target.substr(0, target.find('?'));
    // Finds the token only when t is the first query parameter, and takes everything after it
    // without decoding. A target with a second parameter would need more than this.
    if (auto q = target.find("?t="); q != std::string::npos) req.query.emplace("t", target.substr(q + 3));
    req.headers = std::move(headers);
    req.headers.emplace("Host", host);
    req.remoteAddr = "127.0.0.1";
    http::Response res;
    h(req, res);
    return res;
  }
  http::Headers phone(const std::string& origin = "local://local") {
    return {{"Origin", origin}, {"X-OV-Token", beamToken()}};
  }
};

using http::testing::header;
// The headers an allowed OPTIONS reply must carry. The loop checks only that each is present; two
// of them have their exact value checked separately.
const char* const kCors[] = {"Access-Control-Allow-Origin", "Vary", "Access-Control-Allow-Headers",
                             "Access-Control-Allow-Methods", "Access-Control-Expose-Headers",
                             "Access-Control-Max-Age"};

TEST(BeamGuard, HostOriginTokenAndOrder) {
  Guarded g;
  // Origin and token are both good here, so the 421 can come only from the Host. This refusal is
  // plain text, while the later ones are JSON.
  auto r = g.call("GET", "/v1/status", g.phone(), "192.168.1.9:47820");
  EXPECT_EQ(r.status, 421);
  EXPECT_EQ(r.body, "Ostrevane Vorn only answers on this PC\n");
  EXPECT_EQ(header(r, "Content-Type"), "text/plain; charset=utf-8");

  // A good token doesn't help a foreign origin. The reply also carries no allow-origin header, so
  // a browser keeps its body from that page.
  r = g.call("GET", "/v1/status", g.phone("https://example.com"));
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(r.body, "{\"error\":\"web pages can't use Ostrevane Vorn\",\"ok\":false}\n");
  EXPECT_EQ(header(r, "Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(header(r, "Cache-Control"), "no-store");
  EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), "");
  EXPECT_EQ(g.call("OPTIONS", "/v1/req", {{"Origin", "http://127.0.0.1:47321"}}).status, 403);

  // OPTIONS from BeamNG: 204 with the cross-origin headers, no token needed.
  r = g.call("OPTIONS", "/v1/req", {{"Origin", "LOCAL://local"}});
  EXPECT_EQ(r.status, 204);
  EXPECT_EQ(r.body, "");
  for (auto name : kCors) EXPECT_NE(header(r, name), "") << name;
  EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), "LOCAL://local");
  EXPECT_EQ(header(r, "Access-Control-Max-Age"), "600");
  EXPECT_EQ(header(r, "X-Content-Type-Options"), "nosniff");

  // The token: header, or the query t for GET only; 401 keeps the cross-origin headers.
  r = g.call("GET", "/v1/status", {{"Origin", "local://local"}});
  EXPECT_EQ(r.status, 401);
  EXPECT_EQ(r.body, "{\"error\":\"missing or wrong token\",\"ok\":false}\n");
  EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), "local://local");
  EXPECT_EQ(g.call("GET", "/v1/status", {{"X-OV-Token", std::string(64, 'f')}}).status, 401);
  r = g.call("GET", "/v1/status?t=" + beamToken(), {{"Origin", "null"}});
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), "null");
  EXPECT_EQ(g.call("POST", "/v1/req?t=" + beamToken()).status, 401);
  // No Origin: admitted, no cross-origin headers.
  r = g.call("GET", "/v1/status", {{"X-OV-Token", beamToken()}});
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(header(r, "Vary"), "");
  // Of all the calls above, only the GET with the token in the query and the GET with the token
  // header and no Origin reached the route.
  EXPECT_EQ(g.routeCalls, 2);
}

TEST(BeamGuard, PostRateLimitWithRetryAfterAndGetNeverLimited) {
  Guarded g;
  // The clock stands still during the loop, so nothing refills and the 41st POST is the first to
  // fail.
  for (int i = 0; i < 40; i++) ASSERT_EQ(g.call("POST", "/v1/req", g.phone()).status, 200) << i;
  auto r = g.call("POST", "/v1/req", g.phone());
  EXPECT_EQ(r.status, 429);
  EXPECT_EQ(header(r, "Retry-After"), "1");
  EXPECT_EQ(r.body, "{\"error\":\"slow down\",\"ok\":false}\n");
  // The phone's page needs this header on the 429 as well, or the browser would hide the reply
  // from it.
  EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), "local://local");
  EXPECT_EQ(g.call("GET", "/v1/status", g.phone()).status, 200);
  EXPECT_EQ(g.call("OPTIONS", "/v1/req", {{"Origin", "file://"}}).status, 204);
  // 100 ms at 10 a second is exactly one token, so one POST passes and the next is refused again.
  g.now += std::chrono::milliseconds(100);
  EXPECT_EQ(g.call("POST", "/v1/req", g.phone()).status, 200);
  EXPECT_EQ(g.call("POST", "/v1/req", g.phone()).status, 429);
}

TEST(BeamGuard, AdmittedRequestsMarkActivityAndLabels) {
  Guarded g;
  EXPECT_FALSE(beamActive());
  // Refused requests leave no trace.
  g.call("GET", "/v1/status", {{"X-OV-Level", "refused"}});
  EXPECT_FALSE(beamActive());
  EXPECT_EQ(beamLevel(), "");
  auto h = g.phone();
  h.emplace("X-OV-Level", std::string(61, 'x'));
  h.emplace("X-OV-Vehicle", "Pickup (D15)");
  // An admitted request moves the status change stamp, so the status shows it at once.
  const uint64_t before = changeStamp();
  g.call("GET", "/v1/status", h);
  EXPECT_GT(changeStamp(), before);
  EXPECT_TRUE(beamActive());
  EXPECT_EQ(beamLevel(), std::string(59, 'x') + "…");
  EXPECT_EQ(beamVehicle(), "Pickup (D15)");
  g.call("GET", "/v1/status", g.phone());  // an empty header keeps the label
  EXPECT_EQ(beamLevel(), std::string(59, 'x') + "…");
  // A header that is present but reduces to nothing clears the label, unlike the call above, which
  // left the header out.
  auto h2 = g.phone();
  h2.emplace("X-OV-Vehicle", "\xE2\x98\x83");
  g.call("GET", "/v1/status", h2);
  EXPECT_EQ(beamVehicle(), "");
  // Active for 30 s.
  auto seen = *beamSeen();
  // Only the wall clock is fixed here, relative to the last admitted request. 29 s later still
  // counts as active and exactly 30 s doesn't, so the end of the window is exclusive.
  setBeamClock({{}, [seen] { return seen + std::chrono::seconds(29); }});
  EXPECT_TRUE(beamActive());
  setBeamClock({{}, [seen] { return seen + std::chrono::seconds(30); }});
  EXPECT_FALSE(beamActive());
}

// Whole file names count, after either kind of slash: a name that merely begins with beamng is no
// match, and neither is BeamNG.tech.exe.
TEST(BeamInList, ProcessNames) {
  EXPECT_TRUE(beamInList({"/usr/bin/bash", "C:\\Games\\BeamNG\\Bin64\\BeamNG.drive.x64.exe"}));
  EXPECT_TRUE(beamInList({"/games/beamng/BinLinux/BeamNG.drive.x64"}));
  EXPECT_TRUE(beamInList({"beamng.x64.exe"}));
  EXPECT_TRUE(beamInList({"BeamNG.drive.exe"}));
  EXPECT_FALSE(beamInList({"/usr/bin/beamng-helper", "BeamNG.tech.exe"}));
  EXPECT_FALSE(beamInList({}));
}

TEST(BeamListenAddress, PortRangeAndEnvironment) {
  BeamEnv env;
  // Unset first, because a value set on the machine running the test would win over the port
  // argument. When set, as below, it replaces address and port together.
  env.shell.env.unset("DADERURURARIZ_BEAM_ADDR");
  EXPECT_EQ(beamListenAddress(0), "127.0.0.1:47820");
  EXPECT_EQ(beamListenAddress(65536), "127.0.0.1:47820");
  EXPECT_EQ(beamListenAddress(-1), "127.0.0.1:47820");
  EXPECT_EQ(beamListenAddress(5000), "127.0.0.1:5000");
  env.shell.env.set("DADERURURARIZ_BEAM_ADDR", "0.0.0.0:6000");
  EXPECT_EQ(beamListenAddress(5000), "0.0.0.0:6000");
}

// Through a real socket: the guard expects the port actually listened on.
TEST(BeamGuard, RealServerOnAFreePort) {
  BeamEnv env;
  std::string err;
  // Port 0 lets the system pick a free port, so the test doesn't collide with a server already on
  // the default one.
  auto srv = beamListen("127.0.0.1:0", &err);
  ASSERT_TRUE(srv) << err;
  // From here on the checks are EXPECT, not ASSERT: an early return would destroy a thread that is
  // still joinable, which terminates the process. The server has to be stopped before the join,
  // since run() occupies the thread.
  std::thread run([&] { srv->run(); });
  std::string base = "http://127.0.0.1:" + std::to_string(srv->port());
  auto get = [&](http::FetchOptions o) {
    o.timeout = std::chrono::seconds(20);
    return http::fetch(base + "/v1/status", o);
  };
  http::FetchOptions o;
  o.headers = {{"Origin", "local://local"}, {"X-OV-Token", beamToken()}};
  auto r = get(o);
  EXPECT_EQ(r.status, 200);
  auto st = nlohmann::json::parse(r.body);
  EXPECT_EQ(st["app"], "Ostrevane Vorn");
  EXPECT_EQ(st["ok"], true);
  o.headers.emplace_back("Host", "127.0.0.1:47820");  // the default port is not the one listened on
  EXPECT_EQ(get(o).status, 421);
  http::FetchOptions web;
  web.headers = {{"Origin", "https://example.com"}, {"X-OV-Token", beamToken()}};
  EXPECT_EQ(get(web).status, 403);
  EXPECT_EQ(get({}).status, 401);
  srv->stop();
  run.join();
}
}  // namespace
}  // namespace ov::beamng
