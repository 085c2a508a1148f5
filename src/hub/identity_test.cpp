/*
 * Tests guest registration, key checks and account switching against a fake Hub that records the
 * requests it gets. The IdentTest fixture puts the same signed-in host into the shared state and
 * into its own Config, so a test can pass a changed copy to identCfg and then read the stored
 * identities back. Many checks count requests, since a needless registration would still return a
 * working token. The SwitchHubAccount test needs neither the Hub nor the shared state.
 */
#include "hub/identity.h"
#include <future>
#include <gtest/gtest.h>
#include "fake_hub.h"
#include "hub/hub_request.h"
#include "hub/services.h"
#include "shell/shell_test_env.h"
#include "shell/state.h"
namespace ov::hub {
namespace {
using fakehub::FakeHub;
using fakehub::Reply;
using nlohmann::json;

TEST(PlayerKey, PatternAndFolders) {
  // The 40 and 41 character keys sit on either side of the length limit. "HOST" is valid because
  // the host key is matched by exact case, so it names an ordinary guest.
  struct Case { std::string key; bool valid; } cases[] = {
      {"anna_2", true}, {"A-b_9", true}, {std::string(40, 'k'), true}, {std::string(41, 'k'), false},
      {"an.na", false}, {"an na", false}, {"../x", false}, {"é", false}, {"HOST", true},
  };
  for (auto& c : cases) EXPECT_EQ(validPlayerKey(c.key), c.valid) << c.key;
  fs::path G = "/games/fs";
  EXPECT_EQ(idFolder(G, "host"), shell::vornFolder(G));
  EXPECT_EQ(idFolder(G, ""), shell::vornFolder(G));
  EXPECT_EQ(idFolder(G, "anna_2"), shell::vornFolder(G) / "p" / "anna_2");
  // A guest folder, unlike the one for "host" above.
  EXPECT_EQ(idFolder(G, "HOST"), shell::vornFolder(G) / "p" / "HOST");
  EXPECT_THROW(idFolder(G, "../../etc"), Error);
}

struct IdentTest : ::testing::Test {
  shell::testing::ShellEnv env;
  FakeHub hub;
  Config host;
  void SetUp() override {
    host = shell::defaultConfig();
    host.HubURL = hub.url();
    host.HubToken = "host-token";
    // Filed for the fake Hub's own address, so the token belongs to the Hub that the requests go
    // to.
    host.HubFor = hub.url();
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg = host;
  }
  // Takes the state lock itself, so call it without holding that lock. An unknown key gives an
  // empty Ident and also adds it to the shared settings.
  Ident stored(const std::string& key) {
    std::scoped_lock l(shell::state().mu);
    return shell::state().cfg.Ids[key];
  }
};

// Both spellings of the host key return before the name and farm are looked at, so nothing reaches
// the Hub.
TEST_F(IdentTest, HostIsTheCopyUnchanged) {
  for (const char* key : {"", "host"}) {
    Config c = identCfg(key, "Someone", "Farm", host);
    EXPECT_EQ(c.HubToken, "host-token");
    EXPECT_EQ(c.PlayerName, host.PlayerName);
  }
  EXPECT_EQ(hub.requests().size(), 0u);
}

// The first two keys fail the pattern even though a name is given; "bob" passes it and fails only
// because an unregistered guest needs a name.
TEST_F(IdentTest, RefusedKeysAndNamelessGuests) {
  struct Case { std::string key, name, err; } cases[] = {
      {std::string(41, 'a'), "A", "bad player key"}, {"a.b", "A", "bad player key"}, {"bob", "", "unknown player"},
  };
  for (auto& c : cases) {
    try {
      identCfg(c.key, c.name, "", host);
      // Reports the case that did not throw and lets the loop go on to the others.
      ADD_FAILURE() << c.key;
    } catch (const Error& e) {
      EXPECT_EQ(e.what(), c.err);
    }
  }
  EXPECT_EQ(hub.requests().size(), 0u);
}

TEST_F(IdentTest, GuestRegistersOnceEvenWhenItsFirstRequestsRace) {
  hub.on("POST", "/api/register", [](const fakehub::Seen&) {
    // Keeps the first registration open long enough for the other callers to arrive and wait on
    // the guest's lock; with an instant reply they might simply run one after another.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The mixed letter case of the keys checks that replies are read without regard to it.
    return Reply::json({{"Token", "anna-token"}, {"id", "u7"}, {"CODE", "AN-1"}, {"name", "Anna"}});
  });
  std::vector<std::future<Config>> runs;
  // The async policy gives each call a thread of its own; the default policy could defer them all
  // to get() and run them in turn.
  for (int i = 0; i < 4; i++)
    runs.push_back(std::async(std::launch::async, [&] { return identCfg("anna_2", "Anna", "Hill", host); }));
  for (auto& r : runs) {
    Config c = r.get();
    EXPECT_EQ(c.HubToken, "anna-token");
    EXPECT_EQ(c.HubID, "u7");
    EXPECT_EQ(c.HubCode, "AN-1");
    EXPECT_EQ(c.HubFor, hub.url());
    EXPECT_EQ(c.HubName, host.HubName);  // names stay the host's
  }
  auto regs = hub.requests("POST", "/api/register");
  ASSERT_EQ(regs.size(), 1u);
  EXPECT_EQ(regs[0].json, json({{"name", "Anna"}, {"farm", "Hill"}, {"auto", true}}));
  // The guest has no token yet, so the registration goes out with the host's.
  EXPECT_EQ(regs[0].header("Authorization"), "Bearer host-token");
  EXPECT_EQ(stored("anna_2"), (Ident{"anna-token", "u7", "AN-1", "Anna", "Hill", hub.url(), ""}));
  // Saved at once.
  EXPECT_EQ(shell::loadConfig().Ids["anna_2"].Token, "anna-token");

  // The same farm again: no Hub call; a new farm: one profile call in the guest's name.
  identCfg("anna_2", "Anna", "Hill", host);
  // Still the single registration from above.
  EXPECT_EQ(hub.requests().size(), 1u);
  hub.on("POST", "/api/me", Reply::json({}));
  identCfg("anna_2", "Anna", "Valley", host);
  auto me = hub.requests("POST", "/api/me");
  ASSERT_EQ(me.size(), 1u);
  EXPECT_EQ(me[0].header("Authorization"), "Bearer anna-token");
  EXPECT_EQ(stored("anna_2").Farm, "Valley");
  // A refused farm change is ignored and the old farm stays.
  hub.on("POST", "/api/me", Reply::error(500, "down"));
  // The failed profile call is swallowed inside identCfg, so the guest's own request can still go
  // ahead.
  EXPECT_EQ(identCfg("anna_2", "Anna", "Lake", host).HubToken, "anna-token");
  EXPECT_EQ(stored("anna_2").Farm, "Valley");
}

// Lines of the in-memory log that contain the text.
size_t logCount(const std::string& text) {
  auto& st = shell::state();
  std::scoped_lock l(st.mu);
  size_t n = 0;
  // Adds one per matching line, however often the text occurs in it.
  for (auto& line : st.log) n += line.find(text) != std::string::npos;
  return n;
}

// The line break in the name would otherwise make the rest look like a log entry of its own. The
// expected text shows the break and the double space each reduced to one space, and the code's
// trailing break dropped.
TEST_F(IdentTest, HubNamesInTheLogStayOnOneLine) {
  hub.on("POST", "/api/register",
         Reply::json({{"token", "t"}, {"id", "1"}, {"code", "C-1\r\n"}, {"name", "Anna\n12:00:00  signed out"}}));
  identCfg("anna_3", "Anna", "", host);
  // Called before the state lock is taken below, because logCount takes it too.
  EXPECT_EQ(logCount("Anna 12:00:00 signed out joined the Hub through this game (C-1)"), 1u);
  auto& st = shell::state();
  std::scoped_lock l(st.mu);
  for (auto& line : st.log) EXPECT_EQ(line.find('\n'), std::string::npos) << line;
}

// The fake Hub is also reached over plain http, but on the loopback address, where the other tests
// can register; this host name is not local.
TEST_F(IdentTest, NoGuestAccountsOverPlainHttp) {
  Config c = host;
  c.HubURL = "http://hub.example";
  try {
    identCfg("anna_2", "Anna", "", c);
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "this Hub address is not encrypted, so signing in is off");
  }
  EXPECT_EQ(identCfg("host", "", "", c).HubURL, "http://hub.example");  // the host goes on signed out
}

TEST_F(IdentTest, ALetterCaseChangeOfTheAddressKeepsTheGuest) {
  {
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg.Ids["bob"] = Ident{"bob-token", "1", "B", "Bob", "", hub.url(), ""};
  }
  Config c = host;
  // Differs from the stored address in the case of the scheme and in two trailing slashes. If the
  // two did not match, identCfg would register Bob again, which the request count would show.
  c.HubURL = "HTTP://127.0.0.1:" + std::to_string(hub.port()) + "//";
  EXPECT_EQ(identCfg("bob", "Bob", "", c).HubToken, "bob-token");
  EXPECT_EQ(hub.count("POST", "/api/register"), 0u);
}

TEST_F(IdentTest, GuestOfAnotherHubRegistersAgainAndHubErrorsPassThrough) {
  {
    std::scoped_lock l(shell::state().mu);
    // The identity has a token but belongs to another Hub, so identCfg has to register and runs
    // into the 403.
    shell::state().cfg.Ids["bob"] = Ident{"old", "1", "B", "Bob", "", "https://old.example", ""};
  }
  hub.on("POST", "/api/register", Reply::error(403, "registrations are closed"));
  try {
    identCfg("bob", "Bob", "", host);
    FAIL();
  } catch (const HubResponseError& e) {
    EXPECT_STREQ(e.what(), "registrations are closed");
  }
  // The entry is replaced only after a good reply, so the refusal leaves the old one in place.
  EXPECT_EQ(stored("bob").Token, "old");
}

TEST(SwitchHubAccount, RemembersOneIdentityPerHub) {
  Config c = shell::emptyConfig();
  c.HubURL = "https://a.example";
  c.HubToken = "ta";
  c.HubID = "ia";
  c.HubCode = "CA";
  c.HubName = "Al";
  c.HubFor = "https://a.example";
  c.HubDiscord = "al#1";
  Config prev = c;

  // Another spelling of the same address is no switch: the token stays and nothing is filed.
  Config same = c;
  same.HubURL = "HTTPS://A.example/";
  switchHubAccount(same, prev);
  EXPECT_EQ(same.HubToken, "ta");
  EXPECT_TRUE(same.HubAccounts.empty());

  // No account is kept for B yet, so the host ends up signed out and A's identity is filed under
  // its address.
  c.HubURL = "https://b.example";
  switchHubAccount(c, prev);
  EXPECT_EQ(c.HubToken, "");
  EXPECT_EQ(c.HubFor, "");
  EXPECT_EQ(c.HubName, "");
  ASSERT_EQ(c.HubAccounts.count("https://a.example"), 1u);
  // Meanwhile an account is made on B.
  c.HubToken = "tb";
  c.HubFor = "https://b.example";
  c.HubName = "Bea";
  c.HubURL = "https://a.example/";
  // Going back files B's account and restores A's in one call.
  switchHubAccount(c, prev);
  EXPECT_EQ(c.HubToken, "ta");
  EXPECT_EQ(c.HubID, "ia");
  EXPECT_EQ(c.HubCode, "CA");
  EXPECT_EQ(c.HubName, "Al");
  EXPECT_EQ(c.HubDiscord, "al#1");
  EXPECT_EQ(c.HubFor, "https://a.example");
  // The restored account leaves the map, so it is not held in two places.
  EXPECT_EQ(c.HubAccounts.count("https://a.example"), 0u);
  EXPECT_EQ(c.HubAccounts.at("https://b.example").Token, "tb");
}

TEST_F(IdentTest, SignInKeepsFarmWhenEmptyAndSetsDiscordAsGiven) {
  {
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg.FarmName = "Old Farm";
    shell::state().cfg.HubDiscord = "was#1";
  }
  {
    auto& r = runFor("host");
    std::scoped_lock l(r.mu);
    r.msgs["m1"] = json::object();
    r.lastMsg = 5;
  }
  signIn("tok", "id9", "C9", "Nina", "", "", hub.url());
  Config c = shell::c0();
  EXPECT_EQ(c.HubToken, "tok");
  EXPECT_EQ(c.HubName, "Nina");
  EXPECT_EQ(c.PlayerName, "Nina");
  // An empty farm keeps the old one, while the empty Discord name below overwrites "was#1".
  EXPECT_EQ(c.FarmName, "Old Farm");
  EXPECT_EQ(c.HubDiscord, "");
  // Read back from the saved settings, not from memory.
  EXPECT_EQ(shell::loadConfig().HubToken, "tok");
  auto& r = runFor("host");
  std::scoped_lock l(r.mu);
  EXPECT_TRUE(r.msgs.empty());
  EXPECT_EQ(r.lastMsg, 0);
}
}  // namespace
}  // namespace ov::hub
