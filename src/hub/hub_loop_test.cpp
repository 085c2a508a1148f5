#include "hub/hub_loop.h"
#include <gtest/gtest.h>
#include "fake_hub.h"
#include "hub/bus_handlers.h"
#include "hub/hub_request.h"
#include "hub/identity.h"
#include "hub/services.h"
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
  EXPECT_EQ(loop.tick(t0), 1s);
  EXPECT_FALSE(loop.connected());
  {
    std::scoped_lock l(shell::state().mu);
    shell::state().gameOK = true;
  }
  loop.idle = [] { return true; };
  EXPECT_EQ(loop.tick(t0 + 1s), 10s);
  EXPECT_EQ(hub.requests().size(), 0u);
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
  signedIn();
  loop.tick(t0);
  ASSERT_TRUE(loop.connected());
  {
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg.HubURL = shell::state().cfg.HubFor = "http://127.0.0.1:1";
  }
  loop.tick(t0 + 4s);
  EXPECT_FALSE(loop.connected());
  EXPECT_NE(statusError().find("connection refused"), std::string::npos);
  {
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg.HubURL = shell::state().cfg.HubFor = hub.url();
  }
  loop.tick(t0 + 5s);  // the failed attempt was less than 10 s ago
  EXPECT_FALSE(loop.connected());
  loop.tick(t0 + 15s);
  EXPECT_TRUE(loop.connected());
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
