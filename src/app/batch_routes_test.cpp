/*
 * Sends requests to a Mux inside the test process and checks status, headers and JSON. The
 * controller tests need no fixture, and two of them inject their own reader. The page tests use
 * Pages, which registers the second and third route groups and points the configuration at a fake
 * hub. That configuration is shared state, so a test that needs another one calls setConfig before
 * it asks.
 */
#include "app/batch_routes.h"
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include "base/http.h"
#include "base/route_test_util.h"
#include "bridge/game_folder.h"
#include "fake_hub.h"
#include "shell/config.h"
#include "shell/shell_test_env.h"
#include "shell/state.h"
namespace ov::app {
namespace {
using nlohmann::json;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

http::Response get(const http::Mux& mux, const std::string& path) { return http::testing::serveGet(mux, path); }
using http::testing::header;

// Uses the default tester, which reads the machine's real controllers, so it passes only where
// none is connected.
TEST(CtrlTest, NoControllerIsAnEmptyList) {
  http::Mux mux;
  ctrlTestRoutes(mux, std::make_shared<CtrlTester>());
  auto res = get(mux, "/api/ctrltest");
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(header(res, "Content-Type"), "application/json");
  EXPECT_EQ(header(res, "Cache-Control"), "no-store");
  // nlohmann::json sorts object keys, so the exact text is stable although the route names "ok"
  // first.
  EXPECT_EQ(res.body, R"({"devices":[],"native":true,"ok":true})");
  EXPECT_EQ(json::parse(res.body), json({{"ok", true}, {"native", true}, {"devices", json::array()}}));
}

TEST(CtrlTest, ReadsWithin30msAreShared) {
  // A clock moved by hand, so the test never sleeps. The lambdas hold now and reads by reference,
  // and the id in each list tells which read it came from.
  Clock::time_point now{};
  int reads = 0;
  auto tester = std::make_shared<CtrlTester>(
      [&] {
        reads++;
        return json::array({{{"id", reads}, {"name", "Pad"}}});
      },
      [&] { return now; });
  http::Mux mux;
  ctrlTestRoutes(mux, tester);
  get(mux, "/api/ctrltest");
  // 10 ms after the first read is inside the 30 ms window, so the list with id 1 is answered
  // again.
  now += std::chrono::milliseconds(10);
  auto second = json::parse(get(mux, "/api/ctrltest").body);
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(second["devices"][0]["id"], 1);
  // Now 110 ms after the stored read. The answer at 10 ms didn't renew the time, because a reused
  // list leaves at_ alone.
  now += std::chrono::milliseconds(100);
  auto third = json::parse(get(mux, "/api/ctrltest").body);
  EXPECT_EQ(reads, 2);
  EXPECT_EQ(third["devices"][0]["id"], 2);
}

TEST(CtrlTest, ANullReadIsSentAsAnEmptyList) {
  // json() is null, not an empty array, which is the case devices() has to replace.
  CtrlTester t([] { return json(); }, Clock::now);
  EXPECT_EQ(t.devices(), json::array());
}

// Members are destroyed in reverse order, so the routes and the fake hub go before the shell
// environment does.
struct Pages : ::testing::Test {
  shell::testing::ShellEnv env;
  fakehub::FakeHub hub;
  http::Mux mux;
  void SetUp() override {
    // Brings /api/badges and /b2ui.js; the next call brings /api/mystats and /b3ui.js.
    batch2Routes(mux);
    batch3Routes(mux);
    bridge::resetFolderCaches();
    setConfig([this](shell::Config& c) {
      // This folder is never created, so tests start without a game unless they set one.
      c.GameFolder = (env.dir.path() / "no-game").string();
      c.HubURL = hub.url();
      c.HubFor = hub.url();
      c.HubToken = "tok";
    });
  }
  void TearDown() override { bridge::resetFolderCaches(); }
  void setConfig(const std::function<void(shell::Config&)>& f) {
    std::scoped_lock l(shell::state().mu);
    // Starts again from the defaults, so nothing SetUp chose survives: a test that still wants the
    // hub has to set its three fields again.
    shell::state().cfg = shell::defaultConfig();
    f(shell::state().cfg);
  }
  // For the JSON routes only: the scripts carry other headers. A failed check names the path, and
  // the parsed body is returned for the caller's own checks.
  json ask(const std::string& path) {
    auto res = get(mux, path);
    EXPECT_EQ(res.status, 200) << path;
    EXPECT_EQ(header(res, "Content-Type"), "application/json") << path;
    EXPECT_EQ(header(res, "Cache-Control"), "no-store") << path;
    return json::parse(res.body);
  }
};

TEST_F(Pages, Scripts) {
  for (const char* p : {"/b2ui.js", "/b3ui.js"}) {
    auto res = get(mux, p);
    EXPECT_EQ(res.status, 200) << p;
    EXPECT_EQ(header(res, "Content-Type"), "application/javascript; charset=utf-8") << p;
    EXPECT_EQ(header(res, "Cache-Control"), "no-cache") << p;
    // Both scripts contain this sentence, so finding it shows that the script text itself was
    // served.
    EXPECT_NE(res.body.find("isn't answering. Is it still running?"), std::string::npos) << p;
  }
}

TEST_F(Pages, BadgesSignedOut) {
  setConfig([](shell::Config& c) { c.HubToken.clear(); });
  EXPECT_EQ(ask("/api/badges"), json({{"ok", false},
                                      {"signedOut", true},
                                      {"error", "Sign in to the Ostrevane Hub to see your badges (Ostrevane Hub page)."}}));
  // The sign-in answer must come from the local configuration, without asking the hub.
  EXPECT_EQ(hub.requests().size(), 0u);
}

// Covers texts over, just over and exactly at their limits, fields of the wrong type, and a list
// entry that isn't an object.
TEST_F(Pages, BadgesAreCut) {
  json badges = json::array({{{"key", std::string(45, 'k')},
                              {"label", std::string(61, 'l')},
                              {"about", std::string(250, 'a')},
                              {"how", std::string(300, 'h')},
                              {"have", true},
                              {"on", false},
                              {"at", 1700000000123},
                              {"season", "s1"},
                              {"seasonal", true},
                              {"group", "g"}},
                             // wrong types: the texts fall back to "", the rest pass
                             {{"key", 5}, {"label", nullptr}, {"have", "yes"}},
                             "not a badge"});
  hub.on("GET", "/api/me/badges", fakehub::Reply::json({{"badges", badges}, {"name", std::string(50, 'n')}}));
  json j = ask("/api/badges");
  ASSERT_EQ(j["ok"], true);
  // Three entries went in; the plain string is dropped.
  ASSERT_EQ(j["badges"].size(), 2u);
  const json& b = j["badges"][0];
  // The ellipsis counts toward the limit: 45 characters cut to 40 leave 39 and the mark.
  EXPECT_EQ(b["key"], std::string(39, 'k') + "\u2026");
  EXPECT_EQ(b["label"], std::string(59, 'l') + "\u2026");
  EXPECT_EQ(b["about"], std::string(199, 'a') + "\u2026");
  // Exactly 300 characters is within the limit, so nothing is cut.
  EXPECT_EQ(b["how"], std::string(300, 'h'));
  EXPECT_EQ(b["at"], 1700000000123);
  EXPECT_EQ(b["group"], "g");
  EXPECT_EQ(j["badges"][1]["key"], "");
  EXPECT_EQ(j["badges"][1]["label"], "");
  // Just the four text fields are checked for type; other fields pass through as the hub sent
  // them.
  EXPECT_EQ(j["badges"][1]["have"], "yes");
  EXPECT_EQ(j["name"], std::string(39, 'n') + "\u2026");

  // No "badges" key and a numeric name: still a success, with empty values.
  hub.on("GET", "/api/me/badges", fakehub::Reply::json({{"name", 3}}));
  EXPECT_EQ(ask("/api/badges"), json({{"ok", true}, {"badges", json::array()}, {"name", ""}}));
}

TEST_F(Pages, BadgesHubFailure) {
  // The hub's own message has to reach the page, after the fixed opening words.
  hub.on("GET", "/api/me/badges", fakehub::Reply::error(500, "the badge shelf fell over"));
  EXPECT_EQ(ask("/api/badges"),
            json({{"ok", false}, {"error", "Couldn't get your badges from the Ostrevane Hub: the badge shelf fell over"}}));
}

TEST_F(Pages, MyStatsNoGame) {
  setConfig([&](shell::Config& c) { c.GameFolder = (env.dir.path() / "missing").string(); });
  json j = ask("/api/mystats");
  // The hub part is filled in even without a game. It says signed out because setConfig dropped
  // the token.
  EXPECT_EQ(j, json({{"ok", true}, {"noGame", true}, {"hub", {{"signedIn", false}}}}));
}

TEST_F(Pages, MyStatsWithGameAndHub) {
  fs::path game = env.dir.path() / "game";
  fs::create_directories(game);
  setConfig([&](shell::Config& c) {
    c.GameFolder = game.string();
    c.HubURL = hub.url();
    c.HubFor = hub.url();
    c.HubToken = "tok";
  });
  hub.on("GET", "/api/me", fakehub::Reply::json({{"me", {{"name", "Ana"}, {"posts", 2}}}, {"friends", 1}}));
  json j = ask("/api/mystats");
  EXPECT_EQ(j["ok"], true);
  EXPECT_FALSE(j.contains("noGame"));
  EXPECT_EQ(j["saves"], json({{"count", 0}, {"minutes", 0}, {"list", json::array()}, {"unreadable", 0}}));
  // The game folder exists but has no odometer file yet, so the key is absent rather than zero.
  EXPECT_FALSE(j.contains("odometer"));
  EXPECT_EQ(j["hub"]["name"], "Ana");
  EXPECT_EQ(j["hub"]["friends"], 1);

  fs::path data = shell::modDataFolder(game);
  fs::create_directories(data);
  fs::copy_file(fs::path(OV_SOURCE_DIR) / "tests/fixtures/saves/odometer.xml", data / "odometer.xml");
  // Same Mux and no cache reset: the file must be picked up by the next request alone.
  j = ask("/api/mystats");
  EXPECT_EQ(j["odometer"], json({{"meters", 4200.5}, {"vehicles", 2}}));
}
}  // namespace
}  // namespace ov::app
