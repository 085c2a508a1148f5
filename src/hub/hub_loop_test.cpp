#include "hub/hub_loop.h"
#include <gtest/gtest.h>
#include "fake_hub.h"
#include "test_zip.h"
#include "hub/bus_handlers.h"
#include "hub/hub_hooks.h"
#include "hub/hub_request.h"
#include "hub/identity.h"
#include "hub/services.h"
#include "platform/test_env.h"
#include "shell/shell_test_env.h"
#include "shell/state.h"
namespace ov::hub {
namespace {
using namespace std::chrono_literals;
using fakehub::FakeHub;
using fakehub::Reply;
using nlohmann::json;

// Runs are kept for the life of the process, so every test starts later than the
// last one's clock.
Clock::time_point freshBase() {
  static Clock::time_point base = Clock::now() + 24h;
  base += 24h;
  return base;
}

struct LoopTest : ::testing::Test {
  shell::testing::ShellEnv env;
  FakeHub hub;
  HubLoop loop;
  Clock::time_point t0 = freshBase();

  void SetUp() override {
    loop.idle = [] { return false; };
    Config c = shell::defaultConfig();
    c.HubURL = hub.url();
    {
      auto& st = shell::state();
      std::scoped_lock l(st.mu);
      st.cfg = c;
      st.game = (env.dir.path() / "game").string();
      st.gameOK = true;
    }
    {
      auto& s = hubStatusRecord();
      std::scoped_lock l(s.mu);
      s.info = json::object();
      s.features.clear();
      s.error.clear();
      s.nameError.clear();
      s.aiLeft = 0;
    }
    hub.on("GET", "/api/info", Reply::json({{"name", "Test Hub"}, {"features", {{"dealer", true}, {"ai", "yes"}}}}));
    hub.on("POST", "/api/register", Reply::json({{"token", "new-token"}, {"ID", "u1"}, {"code", "F-1"}, {"name", "Farmer"}}));
    hub.on("POST", "/api/me", Reply::json({{"me", {{"code", "F-1"}, {"name", "Farmer"}}}, {"aiLeft", 4}}));
    hub.on("GET", "/api/poll", Reply::json({{"rev", 1}}));
    hub.fallback(Reply::json(json::object()));  // the sync's own routes answer empty
  }
  void signedIn(const std::string& name = "Farmer") {
    std::scoped_lock l(shell::state().mu);
    auto& c = shell::state().cfg;
    c.HubToken = "host-token";
    c.HubFor = hub.url();
    c.HubCode = "F-1";
    c.HubName = c.PlayerName = name;
  }
  std::string statusError() {
    auto& s = hubStatusRecord();
    std::scoped_lock l(s.mu);
    return s.error;
  }
};

TEST_F(LoopTest, NothingWithoutGameFolderOrWhileIdle) {
  {
    std::scoped_lock l(shell::state().mu);
    shell::state().gameOK = false;
  }
  EXPECT_EQ(loop.tick(t0), kHubParked);
  EXPECT_FALSE(loop.connected());
  {
    std::scoped_lock l(shell::state().mu);
    shell::state().gameOK = true;
  }
  loop.idle = [] { return true; };
  EXPECT_EQ(loop.tick(t0 + 1s), 10s);
  EXPECT_EQ(hub.requests().size(), 0u);
}

// A loop with nothing to do waits for its wake alone; the watch sends it once the
// settings name a Hub and the game folder is known, and never to a loop that ticks.
TEST_F(LoopTest, TheWatchWakesAWaitingLoopOnceThereIsWork) {
  const std::string url = hub.url();
  struct Row {
    bool hub, folder;
    bool tickFirst;  // a tick in this state before the watch looks
    bool woken;
  };
  const Row rows[] = {
      {false, true, true, false},  // no Hub: the loop waits, the watch leaves it
      {true, true, false, true},   // a Hub set meanwhile, no wake sent: the watch wakes it
      {true, false, true, false},  // no game folder: it waits again
      {true, true, false, true},   // the folder found: woken
      {true, true, true, false},   // the tick the wake starts connects; a ticking loop is left alone
  };
  for (const Row& r : rows) {
    {
      auto& st = shell::state();
      std::scoped_lock l(st.mu);
      st.cfg.HubURL = r.hub ? url : "";
      st.gameOK = r.folder;
    }
    if (r.tickFirst) loop.tick(t0);
    EXPECT_EQ(hubWatchPass(), r.woken) << "hub " << r.hub << ", folder " << r.folder;
  }
  EXPECT_TRUE(loop.connected());
}

TEST_F(LoopTest, FirstConnectRegistersFarmerAndRetriesATakenName) {
  hub.once("POST", "/api/register", Reply::error(409, "that name is taken"));
  loop.tick(t0);
  ASSERT_TRUE(loop.connected()) << statusError();
  auto regs = hub.requests("POST", "/api/register");
  ASSERT_EQ(regs.size(), 2u);
  EXPECT_EQ(regs[0].json, json({{"name", "Farmer"}, {"farm", ""}}));
  EXPECT_EQ(regs[1].json, json({{"name", "Farmer"}, {"farm", ""}, {"auto", true}}));
  EXPECT_FALSE(regs[0].hasHeader("Authorization"));
  Config c = shell::c0();
  EXPECT_EQ(c.HubToken, "new-token");
  EXPECT_EQ(c.HubID, "u1");
  EXPECT_EQ(c.HubFor, hub.url());
  EXPECT_EQ(shell::loadConfig().HubToken, "new-token");
  auto poll = hub.requests("GET", "/api/poll");
  ASSERT_EQ(poll.size(), 1u);
  EXPECT_EQ(poll[0].header("Authorization"), "Bearer new-token");
  EXPECT_TRUE(hubFeatureRaw("dealer"));
  EXPECT_FALSE(hubFeatureRaw("ai"));  // not a JSON boolean
  auto st = hubStatus();
  EXPECT_EQ(st["info"]["name"], "Test Hub");
  EXPECT_EQ(st["error"], "");
  // No secret in the status block.
  EXPECT_EQ(st.dump().find("new-token"), std::string::npos);
}

TEST_F(LoopTest, SignInDuringTheConnectWins) {
  // The user signs in while the connect registers and refreshes an account.
  hub.on("POST", "/api/register", [this](const fakehub::Seen&) {
    signedIn("Nika");
    return Reply::json({{"token", "new-token"}, {"id", "u1"}, {"code", "F-1"}, {"name", "Farmer"}});
  });
  hub.on("POST", "/api/me", [](const fakehub::Seen& s) {
    bool nika = s.header("Authorization") == "Bearer host-token";
    return Reply::json({{"me", {{"code", "F-1"}, {"name", nika ? "Nika" : "Farmer"}}}});
  });
  loop.tick(t0);
  EXPECT_TRUE(loop.connected());
  Config c = shell::c0();
  EXPECT_EQ(c.HubToken, "host-token");
  EXPECT_EQ(c.HubName, "Nika");
  EXPECT_EQ(hub.requests("POST", "/api/me").at(0).header("Authorization"), "Bearer host-token");
}

TEST_F(LoopTest, AHostPollHandsTheCharacterRevisionOn) {
  signedIn();
  hub.on("GET", "/api/poll", Reply::json({{"rev", 1}, {"char", 5}}));
  std::vector<std::pair<std::string, int64_t>> seen;
  auto& hooks = hubHooks();
  auto kept = hooks.charPoll;
  hooks.charPoll = [&](const fs::path& G, int64_t rev, const Config&) { seen.emplace_back(G.string(), rev); };
  loop.tick(t0);
  hooks.charPoll = kept;
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first, (env.dir.path() / "game").string());
  EXPECT_EQ(seen[0].second, 5);
}

TEST_F(LoopTest, PollsEveryFourSecondsAndAtOnceWhenPoked) {
  signedIn();
  loop.tick(t0);
  ASSERT_EQ(hub.count("GET", "/api/poll"), 1u);
  loop.tick(t0 + 1s);
  loop.tick(t0 + 3s);
  EXPECT_EQ(hub.count("GET", "/api/poll"), 1u);
  loop.tick(t0 + 4s);
  EXPECT_EQ(hub.count("GET", "/api/poll"), 2u);
  pokeRun("host");
  loop.tick(t0 + 5s);
  EXPECT_EQ(hub.count("GET", "/api/poll"), 3u);
  EXPECT_EQ(hub.count("GET", "/api/info"), 1u);
  EXPECT_EQ(hub.count("POST", "/api/register"), 0u);
}

TEST_F(LoopTest, RefusedNameFallsBackToTheHubsName) {
  signedIn("Old");
  {
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg.PlayerName = "Wish";
  }
  hub.once("POST", "/api/me", Reply::error(409, "that name is taken"));
  hub.on("POST", "/api/me", Reply::json({{"me", {{"code", "F-1"}, {"name", "Old"}}}, {"aiLeft", 2}}));
  loop.tick(t0);
  auto me = hub.requests("POST", "/api/me");
  ASSERT_EQ(me.size(), 2u);
  EXPECT_EQ(me[0].json["name"], "Wish");
  EXPECT_FALSE(me[1].json.contains("name"));
  EXPECT_EQ(hubStatus()["nameError"], "that name is taken");
  EXPECT_EQ(shell::c0().PlayerName, "Old");
}

TEST_F(LoopTest, HostTickFailures) {
  signedIn();
  loop.tick(t0);
  ASSERT_TRUE(loop.connected());
  // A server error keeps the loop connected and shows the error.
  hub.on("GET", "/api/poll", Reply::error(500, ""));
  loop.tick(t0 + 4s);
  EXPECT_TRUE(loop.connected());
  EXPECT_EQ(statusError(), "server said 500");
  // The Hub forgot the player: the identity is filed away and a new one registered.
  hub.on("GET", "/api/poll", Reply::error(404, "unknown player"));
  loop.tick(t0 + 8s);
  EXPECT_FALSE(loop.connected());
  Config c = shell::c0();
  EXPECT_EQ(c.HubToken, "");
  ASSERT_EQ(c.HubAccounts.count(normHub(hub.url())), 1u);
  EXPECT_EQ(c.HubAccounts[normHub(hub.url())].Token, "host-token");
  hub.on("GET", "/api/poll", Reply::json({{"rev", 2}}));
  loop.tick(t0 + 19s);
  EXPECT_TRUE(loop.connected());
  EXPECT_EQ(hub.count("POST", "/api/register"), 1u);
  EXPECT_EQ(statusError(), "");
}

TEST_F(LoopTest, RefusedConnectionConnectsAgainAndFailedConnectWaitsTenSeconds) {
  auto gone = std::make_unique<FakeHub>();
  gone->on("GET", "/api/info", Reply::json({{"name", "Gone Hub"}}));
  gone->on("POST", "/api/me", Reply::json({{"me", {{"code", "F-1"}, {"name", "Farmer"}}}}));
  gone->on("GET", "/api/poll", Reply::json({{"rev", 1}}));
  gone->fallback(Reply::json(json::object()));
  std::string goneURL = gone->url();
  signedIn();
  {
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg.HubURL = shell::state().cfg.HubFor = goneURL;
  }
  loop.tick(t0);
  ASSERT_TRUE(loop.connected()) << statusError();
  gone.reset();  // nothing listens there any more
  loop.tick(t0 + 4s);
  EXPECT_FALSE(loop.connected());
  EXPECT_NE(statusError().find("connection refused"), std::string::npos) << statusError();
  {
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg.HubURL = shell::state().cfg.HubFor = hub.url();
  }
  loop.tick(t0 + 5s);  // the last attempt was less than 10 s ago
  EXPECT_FALSE(loop.connected());
  EXPECT_EQ(hub.requests().size(), 0u);
  loop.tick(t0 + 11s);
  EXPECT_TRUE(loop.connected());
  EXPECT_EQ(hub.count("GET", "/api/info"), 1u);
}

TEST_F(LoopTest, AnErrorStaysUntilTheNextSuccessfulPoll) {
  signedIn();
  hub.on("GET", "/api/poll", Reply::error(503, "down for a moment"));
  loop.tick(t0);
  ASSERT_TRUE(loop.connected());
  // Ticks between polls make no request and so cannot clear the error.
  for (auto t : {t0, t0 + 1s, t0 + 2s, t0 + 3s}) {
    if (t != t0) loop.tick(t);
    EXPECT_EQ(statusError(), "down for a moment") << (t - t0).count();
    EXPECT_FALSE(hubFeature("dealer"));
  }
  EXPECT_EQ(hub.count("GET", "/api/poll"), 1u);
  hub.on("GET", "/api/poll", Reply::json({{"rev", 1}}));
  loop.tick(t0 + 4s);
  EXPECT_EQ(hub.count("GET", "/api/poll"), 2u);
  EXPECT_EQ(statusError(), "");
  EXPECT_TRUE(hubFeature("dealer"));  // synced, no error: the mod sees the Hub again
  loop.tick(t0 + 5s);
  EXPECT_EQ(statusError(), "");
}

// What the Home page's Hub line says (the status block's "reach" as the headline, its
// "detail" below it) for each way a Hub can fail the connect: each its own plain
// headline, then what the connection said in plain words (the client's own words are the
// "error", for the log), and none where the connection said nothing (an answer that came
// and could not be read: its reason is the "error").
TEST_F(LoopTest, EachHubFaultHasItsOwnHeadlineOnTheHubLine) {
  platform::testing::TempDir dir;
  const fakehub::TLS cert = fakehub::makeTestCertificate(dir.path().string());
  platform::testing::EnvGuard envs;
  envs.unset("SSL_CERT_FILE");  // this PC trusts its usual certificates only
  FakeHub failing, refusing, secure(cert);
  failing.on("GET", "/api/info", Reply::make(503, "<html><body>Service Unavailable</body></html>", "text/html"));
  refusing.on("GET", "/api/info", Reply::error(403, "this Hub is closed for the night"));
  FakeHub html;
  html.on("GET", "/api/info", Reply::make(200, "<!doctype html><p>Welcome to the router</p>", "text/html"));
  fakehub::RawPeer notHTTP("SSH-2.0-OpenSSH_9.2\r\n"), silent;
  // The Hub's info as a list of small numbers: plain, or as 34 KB of gzip that is 32 MiB.
  FakeHub list, ones;
  list.on("GET", "/api/info", Reply::json({1, 1, 1}));
  std::string many = "[1";
  while (many.size() < kHubReplyMax) many += ",1";
  Reply huge = Reply::make(200, testzip::gzipOf(many + "]"), "application/json");
  huge.headers.emplace_back("Content-Encoding", "gzip");
  many.clear();
  many.shrink_to_fit();
  ones.on("GET", "/api/info", huge);
  FakeHub moved;
  moved.on("GET", "/api/info", Reply::redirect("http://127.0.0.1:1/api/info"));
  struct Case {
    std::string url, reach, words;
    std::string plain;                   // shown under the headline: what the connection said
    std::chrono::milliseconds limit{0};  // the request's limit, where the Hub never answers
  } cases[] = {
      {"http://127.0.0.1:1", "The Hub at http://127.0.0.1:1 can't be reached", "connection refused",
       "nothing answers at that address"},
      {silent.url(), "The Hub at " + silent.url() + " didn't answer in time", "timed out", "nothing came back in 0.3 s",
       300ms},
      {notHTTP.url(), "The Hub at " + notHTTP.url() + " gave an answer this PC can't read",
       "received HTTP/0.9 when not allowed", "what came back isn't a web answer"},
      {failing.url(), "The Hub at " + failing.url() + " answered with an error (503)", "server said 503",
       "server said 503"},
      {html.url(), "The Hub at " + html.url() + " gave an answer this PC can't read",
       "decode reply of /api/info: [json.exception.parse_error.101]", ""},
      {list.url(), "The Hub at " + list.url() + " gave an answer this PC can't read",
       "reply of /api/info is not an object", ""},
      {ones.url(), "The Hub at " + ones.url() + " sent an answer too large to read",
       "reply of /api/info is larger than 256 KiB", ""},
      {moved.url(), "The Hub at " + moved.url() + " can't be reached", "connection refused",
       "nothing answers at that address"},
      {secure.url(), "The Hub at " + secure.url() + " answered with a certificate this PC doesn't trust",
       "SSL certificate problem", "the server's certificate isn't signed by anyone this PC trusts"},
      {refusing.url(), "", "this Hub is closed for the night", ""},  // a refusal is said in the Hub's words alone
  };
  for (const auto& c : cases) {
    {
      std::scoped_lock l(shell::state().mu);
      shell::state().cfg.HubURL = c.url;
    }
    {
      auto& s = hubStatusRecord();
      std::scoped_lock l(s.mu);
      s.error.clear();
      s.headline.clear();
    }
    testing::requestLimit(c.limit);
    HubLoop fresh;
    fresh.idle = [] { return false; };
    fresh.tick(t0);
    testing::requestLimit(0ms);
    EXPECT_FALSE(fresh.connected()) << c.url;
    const json line = hubStatus();
    EXPECT_EQ(line.value("reach", ""), c.reach) << c.url;
    const std::string words = line.value("error", "");
    EXPECT_NE(words.find(c.words), std::string::npos) << c.url << ": " << words;
    EXPECT_EQ(line.value("detail", ""), c.plain) << c.url;
  }
}

// A Hub whose answers cannot be read (or are too large) is asked less and less often,
// as one that does not answer: the connect waits 10 s, then 20 s, 40 s … up to 160 s
// while it stays so, a host poll of that kind connects again only after the pause,
// and a poll that reads starts the count again.
TEST_F(LoopTest, AHubWhoseAnswersCannotBeReadIsAskedLessAndLessOften) {
  signedIn();
  const Reply junk = Reply::make(200, "<html>a router's page</html>", "text/html");
  struct Step {
    std::chrono::seconds at;
    const char* info;  // what /api/info and /api/poll answer from this step on: "junk" or "ok"
    const char* poll;
    size_t infos;      // the requests of the Hub's info so far
    bool connected;
    bool signIn = false;  // the user signs in (another account) just before this step
  } steps[] = {
      {0s, "junk", "ok", 1, false},   {9s, "junk", "ok", 1, false},    {11s, "junk", "ok", 2, false},
      {30s, "junk", "ok", 2, false},  {32s, "junk", "ok", 3, false},   {72s, "junk", "ok", 3, false},
      {73s, "junk", "ok", 4, false},  {153s, "junk", "ok", 4, false},  {154s, "junk", "ok", 5, false},
      {199s, "junk", "ok", 5, false},  // 160 s to go
      // A sign-in is tried with its new identity at once, and the pause starts over.
      {200s, "junk", "ok", 6, false, true}, {201s, "junk", "ok", 6, false},
      {210s, "junk", "ok", 6, false},  {211s, "junk", "ok", 7, false},  {231s, "junk", "ok", 7, false},
      {232s, "junk", "ok", 8, false},  {272s, "junk", "ok", 8, false},  {273s, "junk", "ok", 9, false},
      {353s, "junk", "ok", 9, false},  {354s, "junk", "ok", 10, false}, {514s, "junk", "ok", 10, false},
      {515s, "junk", "ok", 11, false}, {675s, "junk", "ok", 11, false},
      {676s, "junk", "ok", 12, false},  // 160 s at most
      {837s, "ok", "junk", 13, false},  // connected, and its first poll could not be read: off again
      {997s, "ok", "ok", 13, false},    // the pause counts on
      {998s, "ok", "ok", 14, true},     // a poll that reads
      {1002s, "ok", "junk", 14, false},  // ends the count: the next pause is 10 s again
      {1012s, "ok", "ok", 14, false},   {1013s, "ok", "ok", 15, true},
  };
  for (const Step& st : steps) {
    hub.on("GET", "/api/info", std::string(st.info) == "ok" ? Reply::json({{"name", "Test Hub"}}) : junk);
    hub.on("GET", "/api/poll", std::string(st.poll) == "ok" ? Reply::json({{"rev", 1}}) : junk);
    if (st.signIn) signIn("other-token", "u2", "F-2", "Farmer", "", "", hub.url());
    loop.tick(t0 + st.at);
    EXPECT_EQ(hub.count("GET", "/api/info"), st.infos) << st.at.count() << " s";
    EXPECT_EQ(loop.connected(), st.connected) << st.at.count() << " s: " << statusError();
  }
  // The new identity is the one asked with.
  EXPECT_EQ(hub.requests("GET", "/api/poll").back().header("Authorization"), "Bearer other-token");
}

TEST_F(LoopTest, ARefusedTokenConnectsAgain) {
  signedIn();
  loop.tick(t0);
  ASSERT_TRUE(loop.connected());
  hub.on("GET", "/api/poll", Reply::error(401, "token expired"));
  loop.tick(t0 + 4s);
  EXPECT_FALSE(loop.connected());
  EXPECT_EQ(statusError(), "token expired");
  EXPECT_EQ(shell::c0().HubToken, "host-token");  // kept: only a forgotten player registers anew
  hub.on("GET", "/api/poll", Reply::json({{"rev", 2}}));
  loop.tick(t0 + 11s);
  EXPECT_TRUE(loop.connected());
  EXPECT_EQ(hub.count("GET", "/api/info"), 2u);
  EXPECT_EQ(hub.count("POST", "/api/register"), 0u);
  EXPECT_EQ(statusError(), "");
}

TEST_F(LoopTest, LetterCaseOfTheAddressNamesTheSameHub) {
  signedIn();
  std::string upper = "HTTP://127.0.0.1:" + std::to_string(hub.port()) + "/";
  {
    std::scoped_lock l(shell::state().mu);
    auto& c = shell::state().cfg;
    c.HubDiscord = "nika#1";
    c.Ids["gina"] = Ident{"gina-token", "g", "G-1", "Gina", "", hub.url(), ""};
    c.HubURL = upper;
    switchHubAccount(c, c);
  }
  loop.tick(t0);
  ASSERT_TRUE(loop.connected()) << statusError();
  EXPECT_EQ(hub.count("POST", "/api/register"), 0u);
  Config c = shell::c0();
  EXPECT_EQ(c.HubToken, "host-token");
  EXPECT_EQ(c.HubDiscord, "nika#1");
  EXPECT_TRUE(c.HubAccounts.empty());
  EXPECT_EQ(hub.requests("GET", "/api/poll").at(0).header("Authorization"), "Bearer host-token");
  // The guest's identity of this Hub is used as it is.
  Config g = identCfg("gina", "Gina", "", c);
  EXPECT_EQ(g.HubToken, "gina-token");
  EXPECT_EQ(hub.count("POST", "/api/register"), 0u);
}

TEST_F(LoopTest, ASwitchOfHubConnectsToTheNewOne) {
  FakeHub other;
  other.on("GET", "/api/info", Reply::json({{"name", "Other Hub"}, {"features", {{"ai", true}}}}));
  other.on("POST", "/api/register",
           Reply::json({{"token", "other-token"}, {"id", "o1"}, {"code", "O-1"}, {"name", "Farmer"}}));
  other.on("POST", "/api/me", Reply::json({{"me", {{"code", "O-1"}, {"name", "Farmer"}}}}));
  other.on("GET", "/api/poll", Reply::json({{"rev", 7}}));
  other.fallback(Reply::json(json::object()));
  signedIn();
  {
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg.HubDiscord = "nika#1";
  }
  loop.tick(t0);
  ASSERT_TRUE(loop.connected());
  auto save = [](const std::string& url) {  // what the settings route does with a new address
    std::scoped_lock l(shell::state().mu);
    auto& c = shell::state().cfg;
    c.HubURL = url;
    switchHubAccount(c, c);
  };
  save(other.url());
  loop.tick(t0 + 20s);
  EXPECT_TRUE(loop.connected()) << statusError();
  EXPECT_EQ(other.count("GET", "/api/info"), 1u);
  ASSERT_EQ(other.count("POST", "/api/register"), 1u);
  EXPECT_FALSE(other.requests("POST", "/api/register")[0].hasHeader("Authorization"));
  auto polls = other.requests("GET", "/api/poll");
  ASSERT_EQ(polls.size(), 1u);
  EXPECT_EQ(polls[0].header("Authorization"), "Bearer other-token");
  EXPECT_EQ(hubStatus()["info"]["name"], "Other Hub");
  EXPECT_FALSE(hubFeatureRaw("dealer"));  // the old Hub's switches are gone
  EXPECT_TRUE(hubFeatureRaw("ai"));
  Config c = shell::c0();
  EXPECT_EQ(c.HubToken, "other-token");
  EXPECT_EQ(c.HubDiscord, "");  // the new account has no Discord name of the old one
  // Back to the first Hub: its identity comes back and is used without registering.
  save(hub.url());
  loop.tick(t0 + 40s);
  EXPECT_TRUE(loop.connected());
  EXPECT_EQ(hub.count("GET", "/api/info"), 2u);
  EXPECT_EQ(hub.count("POST", "/api/register"), 0u);
  EXPECT_EQ(hub.requests("GET", "/api/poll").back().header("Authorization"), "Bearer host-token");
  c = shell::c0();
  EXPECT_EQ(c.HubDiscord, "nika#1");
  EXPECT_EQ(c.HubAccounts.count(normHub(other.url())), 1u);
  EXPECT_EQ(hubStatus()["info"]["name"], "Test Hub");
}

TEST_F(LoopTest, PlainHttpToAnotherMachineStaysSignedOut) {
  signedIn();
  {
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg.HubURL = shell::state().cfg.HubFor = "http://hub.example";
  }
  loop.tick(t0);
  EXPECT_FALSE(loop.connected());
  EXPECT_EQ(statusError(), "this Hub address is not encrypted, so signing in is off");
  EXPECT_EQ(hubStatus()["error"], "this Hub address is not encrypted, so signing in is off");
  EXPECT_EQ(shell::c0().HubToken, "host-token");  // kept for when the address is mended
  EXPECT_EQ(hub.requests().size(), 0u);
}

TEST(LoopTiming, WhenAPollSyncsAndRefreshes) {
  struct Case {
    const char* name;
    RunAges a;
    bool sync, feeds, boards;
  } cases[] = {
      // Revision changes sync from 5 s after the last sync; without one every 30 s.
      {"rev change, 4.9 s", {false, true, 4900ms, 100s, 100s, true, true}, false, true, true},
      {"rev change, 5 s", {false, true, 5s, 100s, 100s, true, true}, true, true, true},
      {"same rev, 29.9 s", {false, false, 29900ms, 1s, 1s, true, true}, false, false, false},
      {"same rev, 30 s", {false, false, 30s, 1s, 1s, true, true}, true, false, false},
      {"poked at once", {true, false, 0s, 0s, 0s, true, true}, true, true, false},
      // Feeds: 10 s after a revision change, else 30 s; always when none are cached.
      {"feeds 9.9 s after a change", {false, true, 6s, 9900ms, 1s, true, true}, true, false, false},
      {"feeds 10 s after a change", {false, true, 6s, 10s, 1s, true, true}, true, true, false},
      {"feeds 29.9 s", {false, false, 30s, 29900ms, 1s, true, true}, true, false, false},
      {"feeds 30 s", {false, false, 30s, 30s, 1s, true, true}, true, true, false},
      {"no feeds cached", {false, false, 30s, 0s, 1s, false, true}, true, true, false},
      // Boards: every 60 s, and when none were fetched.
      {"boards 59.9 s", {false, false, 30s, 1s, 59900ms, true, true}, true, false, false},
      {"boards 60 s", {false, false, 30s, 1s, 60s, true, true}, true, false, true},
      {"no boards yet", {false, false, 30s, 1s, 0s, true, false}, true, false, true},
      {"a poke does not force the boards", {true, false, 1s, 1s, 1s, true, true}, true, true, false},
  };
  for (auto& c : cases) {
    auto p = planSync(c.a);
    EXPECT_EQ(p.sync, c.sync) << c.name;
    EXPECT_EQ(p.feeds, c.feeds) << c.name;
    EXPECT_EQ(p.boards, c.boards) << c.name;
  }
  struct Dealer { bool poked; Clock::duration since; bool due; } dealer[] = {
      {false, 29900ms, false}, {false, 30s, true}, {true, 0s, true}, {true, 29s, true},
  };
  for (auto& d : dealer) EXPECT_EQ(dealerDue(d.poked, d.since), d.due) << d.since.count() << d.poked;
}

TEST_F(LoopTest, GuestsArePolledForFifteenMinutesAfterTheirLastRequest) {
  signedIn();
  {
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg.Ids["gina"] = Ident{"gina-token", "g", "G-1", "Gina", "", hub.url(), ""};
  }
  auto& r = runFor("gina");
  {
    std::scoped_lock l(r.mu);
    r.lastUse = t0 - 16min;
  }
  loop.tick(t0);
  auto bearer = [&](const std::string& tok) {
    int n = 0;
    for (auto& p : hub.requests("GET", "/api/poll")) n += p.header("Authorization") == "Bearer " + tok;
    return n;
  };
  EXPECT_EQ(bearer("gina-token"), 0);
  {
    std::scoped_lock l(r.mu);
    r.lastUse = t0 + 1s;
  }
  loop.tick(t0 + 4s);
  EXPECT_EQ(bearer("gina-token"), 1);
  EXPECT_EQ(bearer("host-token"), 2);
  // A guest's failure stays in its run, not in the Hub status.
  hub.on("GET", "/api/poll", [](const fakehub::Seen& s) {
    return s.header("Authorization") == "Bearer gina-token" ? Reply::error(500, "guest broke") : Reply::json({});
  });
  loop.tick(t0 + 8s);
  EXPECT_EQ(statusError(), "");
  {
    std::scoped_lock l(r.mu);
    EXPECT_EQ(r.err, "guest broke");
  }
  auto players = hubStatus()["players"];
  ASSERT_EQ(players.size(), 1u);
  EXPECT_EQ(players[0]["name"], "Gina");
  EXPECT_EQ(players[0]["code"], "G-1");
  EXPECT_EQ(players[0].dump().find("gina-token"), std::string::npos);
}
}  // namespace
}  // namespace ov::hub
