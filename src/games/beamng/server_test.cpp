/*
 * Checks the status JSON against the Hub record and the config, the kept status text against a
 * fresh encoding, and the desktop routes and the request guard against a live server. The desktop
 * handlers are called directly, while the phone API is reached over real loopback connections. The
 * tests change state shared by the whole process, so HubRecord and the closing lines of some tests
 * put parts of it back. A server runs on a thread of its own and has to be stopped before that
 * thread is joined, or the join would not end.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include "games/beamng/api.h"
#include "games/beamng/beam_state.h"
#include "games/beamng/content.h"
#include "games/beamng/updater.h"
#include "games/beamng/beam_test_env.h"
#include "games/beamng/services.h"
#include "base/text.h"
#include "base/http_client.h"
#include "base/route_test_util.h"
#include "hub/hub_request.h"

namespace ov::beamng {
namespace {
using nlohmann::json;
using testing::BeamEnv;

// A POST from loopback without an Origin header, which the desktop routes accept. Tests change its
// method or path to get the other cases.
http::Request desktopPost() {
  http::Request r;
  r.method = "POST";
  r.path = r.target = "/api/beam/test";
  r.remoteAddr = "127.0.0.1";
  return r;
}

// The Hub status record, put back afterwards.
struct HubRecord {
  // A reference to the live record; the fields below it hold the saved copy.
  hub::HubStatus& s = hub::hubStatusRecord();
  json info;
  std::map<std::string, bool> features;
  std::string error;
  std::chrono::system_clock::time_point lastSync;
  int64_t aiLeft;
  HubRecord() {
    std::scoped_lock l(s.mu);
    info = s.info, features = s.features, error = s.error, lastSync = s.lastSync, aiLeft = s.aiLeft;
  }
  // Runs also when a failed ASSERT leaves the test early, so a made-up Hub state does not reach
  // the next test.
  ~HubRecord() {
    std::scoped_lock l(s.mu);
    s.info = info, s.features = features, s.error = error, s.lastSync = lastSync, s.aiLeft = aiLeft;
  }
  // Replaces the whole record, so nothing from an earlier call remains. Without synced the time
  // stays at its default, which hubBlock reads as not yet synced. aiLeft is fixed at 7 so that the
  // expected JSON can name it.
  void set(std::string err, bool synced, std::map<std::string, bool> f = {}, json inf = json::object()) {
    std::scoped_lock l(s.mu);
    s.error = std::move(err);
    s.lastSync = synced ? std::chrono::system_clock::now() : std::chrono::system_clock::time_point{};
    s.features = std::move(f);
    s.info = std::move(inf);
    s.aiLeft = 7;
  }
};

// f runs with the state's lock held, so it should do no more than edit the config it is given.
void setConfig(const std::function<void(shell::Config&)>& f) {
  std::scoped_lock l(shell::state().mu);
  f(shell::state().cfg);
}

TEST(BeamStatusJSON, HubAndAIBlocks) {
  BeamEnv env;
  HubRecord hubRec;
  hubRec.set("", false);
  setConfig([](shell::Config& c) {
    c.AIOn = false;
    c.AIKey = "";
    c.AIProvider = "openai";
    // A token of one blank is trimmed away, so signedIn must come out false.
    c.HubToken = " ";
    c.HubCode = "ABC123";
  });
  json s = beamStatusJSON();
  // No error and no sync: the block holds "on" alone, without an error key.
  EXPECT_EQ(s["hub"], json({{"on", false}}));
  EXPECT_EQ(s["ai"], json({{"on", false}, {"name", "ChatGPT"}}));
  EXPECT_EQ(s["signedIn"], false);
  for (const char* k : {"ok", "msgExtras", "books", "beamLog"}) EXPECT_EQ(s[k], true) << k;
  EXPECT_EQ(s["proto"], 1);
  EXPECT_TRUE(s["time"].is_number_integer());

  // The record is synced, yet the error alone must turn the Hub off. The text is 16 + 300
  // characters long and is cut to 200, and the capitals show that the match ignores case.
  hubRec.set("Account BANNED: " + std::string(300, 'x'), true);
  s = beamStatusJSON();
  EXPECT_EQ(s["hub"]["on"], false);
  EXPECT_EQ(s["hub"]["blocked"], "banned");
  EXPECT_EQ(charCount(s["hub"]["error"].get<std::string>()), 200u);
  hubRec.set("suspended for a week", true);
  EXPECT_EQ(beamStatusJSON()["hub"]["blocked"], "suspended");

  // "other" is not among the features the status passes on, so the expected block has seven keys
  // without it. Those missing from the map must appear as false.
  hubRec.set("", true, {{"ai", true}, {"crof", true}, {"other", true}}, {{"name", "Vorn Hub"}});
  s = beamStatusJSON();
  EXPECT_EQ(s["hub"], json({{"on", true},
                            {"name", "Vorn Hub"},
                            {"code", "ABC123"},
                            {"aiLeft", 7},
                            {"features",
                             {{"crof", true}, {"messages", false}, {"folv", false}, {"stories", false},
                              {"calls", false}, {"ai", true}, {"games", false}}}}));
  EXPECT_EQ(s["hub"]["features"].size(), 7u);
  EXPECT_EQ(s["hub"]["aiLeft"], 7);
  EXPECT_EQ(s["ai"], json({{"on", true}, {"name", "Vorn Hub"}}));
  // The own key wins over the Hub's AI; the provider compares with its letter case.
  setConfig([](shell::Config& c) {
    c.AIOn = true;
    c.AIKey = "k";
    c.AIProvider = "OPENAI";
  });
  EXPECT_EQ(beamStatusJSON()["ai"], json({{"on", true}, {"name", "Claude"}}));
}

// The status reply comes from a kept encoding: after each change of a block it reads, the
// very next reply is byte for byte what a fresh encoding gives, and with nothing changed
// it is not built again (only its clock moves).
TEST(BeamStatusJSON, KeptReplyMatchesAFreshEncoding) {
  BeamEnv env;
  HubRecord hubRec;
  // The reference: the whole object is encoded anew with the same clock value, replacement handler
  // and final newline that the kept reply uses.
  auto fresh = [](int64_t t) {
    json j = beamStatusJSON();
    j["time"] = t;
    return j.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  };
  struct Case {
    const char* name;
    std::function<void()> change;
  };
  // The cases run in order and build on each other, as nothing is put back between them. The \xff
  // in the Hub's name is invalid UTF-8 and checks that both encodings replace it alike.
  const Case cases[] = {
      {"AI settings", [] { setConfig([](shell::Config& c) { c.AIOn = true, c.AIKey = "k", c.AIProvider = "openai"; }); }},
      {"signed in", [] { setConfig([](shell::Config& c) { c.HubToken = "tok"; }); }},
      {"hub record", [&] { hubRec.set("", true, {{"ai", true}}, {{"name", "Kept \xff Hub"}}); }},
      {"hub code", [] { setConfig([](shell::Config& c) { c.HubCode = "XYZ"; }); }},
      {"hub error", [&] { hubRec.set("suspended", false); }},
      {"update state", [] { resetBeamUpdate(); }},
      {"load screens", [] { resetBls(); }},
  };
  int64_t t = 1700000000123;
  for (const auto& c : cases) {
    // Makes sure an up-to-date encoding is kept before the builds are counted. The next reply
    // differs only in its clock and so must leave the count as it was.
    beamStatusBody(t);
    uint64_t builds = beamStatusBuilds();
    EXPECT_EQ(beamStatusBody(t + 1), fresh(t + 1)) << c.name;
    EXPECT_EQ(beamStatusBuilds(), builds) << c.name << ": built again with nothing changed";
    c.change();
    EXPECT_EQ(beamStatusBody(t), fresh(t)) << c.name;
    // Only a higher count is asked for, as one change may lead to more than one build.
    EXPECT_GT(beamStatusBuilds(), builds) << c.name << ": the change did not count";
    t += 1000;
  }
  // The clock is the only field that moves by itself.
  auto a = beamStatusBody(5), b = beamStatusBody(123456789012345);
  // The first time has 1 digit and the second 15, so with all else equal the bodies differ by 14
  // characters.
  EXPECT_EQ(a.size() + 14, b.size());
  // The commas on both sides show that the time sits between other keys, so the head and the tail
  // are joined properly.
  EXPECT_NE(a.find(",\"time\":5,"), std::string::npos) << a;
  EXPECT_NE(b.find(",\"time\":123456789012345,"), std::string::npos) << b;
  EXPECT_TRUE(json::parse(b)["time"] == 123456789012345);
  // Clears the settings that the cases changed; the Hub record is put back by its own destructor.
  setConfig([](shell::Config& c) { c.AIOn = false, c.AIKey = "", c.HubToken = "", c.HubCode = ""; });
}

TEST(BeamDesktop, StatusBlockSelfTestAndNewToken) {
  BeamEnv env;
  auto user = env.userFolder("user", {"current"}) / "current";
  // The config names the parent folder, while the status below is expected to list the "current"
  // folder inside it.
  setConfig([&](shell::Config& c) { c.BeamFolder = user.parent_path().string(); });

  // Not listening: the self-test says so.
  http::Response r;
  beamTestAPI(desktopPost(), r);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(json::parse(r.body),
            json({{"ok", false}, {"error", "the BeamNG connection isn't running (see Settings)"}, {"listening", false}}));
  http::Request get = desktopPost();
  get.method = "GET";
  r = {};
  beamTestAPI(get, r);
  EXPECT_EQ(r.status, 403);

  std::string err;
  // Port 0 lets the system pick a free port, so the test does not depend on a fixed one. The real
  // number comes from srv->port().
  auto srv = beamListen("127.0.0.1:0", &err);
  ASSERT_TRUE(srv) << err;
  std::thread run([&] { srv->run(); });
  std::string addr = "127.0.0.1:" + std::to_string(srv->port());
  // beamListen does not record the address itself, and beamTestAPI would otherwise still answer
  // that nothing is listening.
  setListening(addr, "", srv->port());
  // No sighting, but a known level: the self-test has to bring back both, so its first probe must
  // leave no trace.
  setBeamSeen(std::nullopt, "Utah");

  r = {};
  beamTestAPI(desktopPost(), r);
  EXPECT_EQ(json::parse(r.body),
            json({{"listening", true}, {"phone", 200}, {"webPage", 403}, {"noToken", 401}, {"ok", true}}));
  // The probes do not count as the phone.
  EXPECT_FALSE(beamSeen());
  EXPECT_EQ(beamLevel(), "Utah");

  writeBeamTokens(shell::c0());
  std::string old = beamToken();
  json b = beamStatus(shell::c0());
  EXPECT_EQ(b["listening"], addr);
  EXPECT_EQ(b["dirs"], json::array({user.string()}));
  EXPECT_EQ(b["token"], json({{user.string(), true}}));
  EXPECT_EQ(b["seen"], 0);
  EXPECT_EQ(b["active"], false);
  // The port in the status is the configured one, not the one the system picked for this server,
  // which appears under "listening".
  EXPECT_EQ(b["port"], 47820);

  r = {};
  http::Request nt = desktopPost();
  nt.path = nt.target = "/api/beam/newtoken";
  beamNewTokenAPI(nt, r);
  EXPECT_EQ(r.status, 204);
  EXPECT_EQ(r.body, "");
  std::string fresh = beamToken();
  EXPECT_NE(fresh, old);
  EXPECT_EQ(*readFile(user / "settings" / "ovphone" / "token.txt"), fresh);
  EXPECT_EQ(env.lastLog(1)[0], "BeamNG: new token made (restart BeamNG or reload the phone)");
  http::FetchOptions o;
  o.timeout = std::chrono::seconds(20);
  o.headers = {{"X-OV-Token", old}};
  // The same running server must refuse the old token and take the new one, so a token change
  // needs no new start of the server.
  EXPECT_EQ(http::fetch("http://" + addr + "/v1/status", o).status, 401);
  o.headers = {{"X-OV-Token", fresh}};
  EXPECT_EQ(http::fetch("http://" + addr + "/v1/status", o).status, 200);
  srv->stop();
  run.join();
}
// The status line of the answer to a POST /v1/req whose body comes `lateMs` after its
// head (0: in the same packet; -1: once the server said 100 Continue).
std::string postLate(int port, const std::string& token, int lateMs) {
  // When dialing fails, fd is negative, nothing is sent and the result is an empty string. Callers
  // can tell that from any HTTP answer.
  const int fd = http::testing::dialLoopback(port, 10);
  const std::string body = R"({"kind":"noSuchKind"})";
  // Connection: close has the server end the connection after its answer, so recvAll below has an
  // end to reach.
  const std::string head = "POST /v1/req HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                           "\r\nX-OV-Token: " + token + "\r\nConnection: close\r\nContent-Length: " +
                           std::to_string(body.size()) + (lateMs < 0 ? "\r\nExpect: 100-continue" : "") + "\r\n\r\n";
  std::string got;
  auto put = [&](const std::string& d) { return http::testing::sendAll(fd, d); };
  char buf[4096];
  ssize_t n;
  if (fd >= 0) {
    if (lateMs == 0) {
      put(head + body);
    } else {
      put(head);
      // Reading one byte at a time stops right at the blank line that ends the first head. If that
      // was 100 Continue, it is dropped and the body is sent; otherwise it is already the final
      // answer, which is kept and completed by recvAll.
      if (lateMs < 0) {
        while (got.find("\r\n\r\n") == std::string::npos && (n = ::recv(fd, buf, 1, 0)) > 0) got.append(buf, size_t(n));
        // A request refused from its head is answered at once, without 100 Continue.
        if (got.starts_with("HTTP/1.1 100 ")) got.clear(), put(body);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(lateMs));
        put(body);
      }
    }
    got += http::testing::recvAll(fd);
  }
  ::close(fd);
  // Twelve characters are just the version and the code, as in "HTTP/1.1 429".
  return got.substr(0, 12);
}

// A request whose body is cut short on its way is answered as the server answers one
// everywhere, "bad request body"; one that comes whole but does not decode is the
// phone's "bad request".
TEST(BeamGuard, ABodyCutShortIsABadRequestBody) {
  BeamEnv env;
  std::string err;
  auto srv = beamListen("127.0.0.1:0", &err);
  ASSERT_TRUE(srv) << err;
  std::thread run([&] { srv->run(); });
  const std::string headers = "X-OV-Token: " + beamToken() + "\r\nConnection: close\r\n";
  // sent is what goes out, announced is the length promised for it. The text {"kind": has 8 bytes:
  // against 21 it is cut short, against 8 it is whole but not valid JSON.
  struct Case {
    std::string sent;
    size_t announced;
    std::string error;
  } cases[] = {
      {R"({"kind":)", 21, "bad request body"},
      {"", 21, "bad request body"},
      {R"({"kind":)", 8, "bad request"},
  };
  for (const Case& c : cases) {
    const std::string got = http::testing::postCutShort(srv->port(), "/v1/req", headers, c.sent, c.announced);
    EXPECT_EQ(got.substr(0, 12), "HTTP/1.1 400") << got;
    // The JSON body starts 4 bytes after this position, past the blank line.
    const size_t at = got.find("\r\n\r\n");
    ASSERT_NE(at, std::string::npos) << got;
    EXPECT_EQ(json::parse(got.substr(at + 4))["error"], c.error) << c.sent << " of " << c.announced;
  }
  srv->stop();
  run.join();
}

// The POST limit takes one token per request, however late its body: a burst of 40
// passes whole, the 41st is refused.
TEST(BeamGuard, APostTakesOneTokenWhateverItsBodysTiming) {
  BeamEnv env;
  const auto frozen = std::chrono::steady_clock::now();
  setBeamClock({[frozen] { return frozen; }, {}});  // no token comes back meanwhile
  std::string err;
  auto srv = beamListen("127.0.0.1:0", &err);
  ASSERT_TRUE(srv) << err;
  std::thread run([&] { srv->run(); });
  const std::string token = beamToken();
  // The body in the same packet, 20 ms late, 300 ms late, and held back until 100 Continue. The
  // limit must count the same in each case.
  for (int late : {0, 20, 300, -1}) {
    SCOPED_TRACE(late);
    // With the clock frozen no token returns, so without this reset the second round would start
    // with the limit already used up.
    resetBeamActivity();
    std::atomic<int> slowDown{0}, answered{0};
    std::vector<std::thread> burst;
    for (int i = 0; i < 40; i++)
      burst.emplace_back([&] {
        // The thread reads token, late and the counters by reference, so all threads must be
        // joined before the round ends.
        const std::string st = postLate(srv->port(), token, late);
        answered += st.starts_with("HTTP/1.1 ") ? 1 : 0;
        slowDown += st == "HTTP/1.1 429" ? 1 : 0;
      });
    for (auto& t : burst) t.join();
    // Failed connections would also give no 429, so this makes sure that all 40 requests were
    // really answered before the next check counts.
    EXPECT_EQ(answered.load(), 40);
    EXPECT_EQ(slowDown.load(), 0);
    // The burst has used exactly 40 tokens. If a late body took a second one, some of the 40 would
    // have been refused; if it took none, this request would pass.
    EXPECT_EQ(postLate(srv->port(), token, late), "HTTP/1.1 429");
  }
  srv->stop();
  run.join();
  // Takes the frozen clock away again, so that later tests do not run on it.
  setBeamClock({});
}
}  // namespace
}  // namespace ov::beamng
