/*
 * Runs the friends routes in-process against a fake Hub and checks the JSON the page gets. A test
 * first sets the Hub's answers with hub.on, then calls a route through the mux; the list route
 * joins three Hub answers: the friends with their requests, who is online, and the player's own
 * record. Setting a Hub route again replaces its earlier answer, so one test can go from success
 * to failure step by step. Tests that sign out or drop the Hub's address change the shared shell
 * state under its mutex.
 */
#include "phone/friends_page.h"
#include <gtest/gtest.h>
#include "base/route_test_util.h"
#include "phone/call_voice_test_util.h"
#include "phone/phone_test_util.h"
#include "phone/services.h"
namespace ov::phone {
namespace {
using namespace testing;
using http::testing::serveCall;
using ojson = nlohmann::ordered_json;

struct FriendsPage : PhoneKindTest {
  http::Mux mux;
  FriendsPage() { friendsPageRoutes(mux); }
  // Parses the body alone; a test that cares for headers or for the order of members calls
  // serveCall itself.
  json list() { return json::parse(serveCall(mux, "GET", "/api/b3friends").body); }
  void friends(json list, json incoming = json::array()) {
    hub.on("GET", "/api/friends", Reply::json({{"friends", list}, {"incoming", incoming}}));
  }
};

TEST_F(FriendsPage, RowsSortedByStatusAndName) {
  // The rows mix the cases: keys in other letter case (f2), an id with a space that is dropped, an
  // empty name (f5), and a staff text too long to show whole.
  friends(json::array({
      {{"id", "f1"}, {"name", "zed"}, {"farm", "Hill"}},
      {{"ID", "f2"}, {"Name", "anna"}, {"AI", true}},
      {{"id", "f3"}, {"name", "Bert"}, {"staff", "Moderator of the whole place"}},
      {{"id", "f4"}, {"name", "carl"}},
      {{"id", "bad id"}, {"name", "Skipped"}},
      {{"id", "f5"}, {"name", ""}},
      {{"id", "f6"}, {"name", "Anna"}},
      {{"id", "f7"}, {"name", "web"}},
  }), json::array({{{"id", "r1"}}, {{"id", "r2"}}}));
  // Playing takes a game that is not empty and an entry not marked web: f3 and f4 play, f2, f7 and
  // f1 are just online, and f5 and f6, absent here, are offline.
  hub.on("GET", "/api/friends/online", Reply::json({{"friends", json::array({
      {{"id", "f3"}, {"game", "fs25"}, {"gameName", "Farming"}, {"level", "Riverbend"}, {"server", "Srv"}},
      {{"id", "f4"}, {"game", "a-very-long-game-code-over-twenty"}, {"gameName", ""}},
      {{"id", "f2"}, {"game", ""}},
      {{"id", "f7"}, {"game", "fs25"}, {"web", true}},
      {{"id", "f1"}, {"game", "fs25"}}, {{"id", "f1"}, {"game", ""}},  // the later entry counts
  })}}));
  hub.on("GET", "/api/me", Reply::json({{"hideOnline", true}}));
  auto res = serveCall(mux, "GET", "/api/b3friends");
  EXPECT_EQ(http::testing::header(res, "Cache-Control"), "no-store");
  json j = json::parse(res.body);
  ASSERT_EQ(j["ok"], true) << j;
  std::vector<std::string> order;
  for (auto& f : j["friends"]) order.push_back(f["id"]);
  // Those playing come first, then online, then offline, each group by name: Bert, carl; anna,
  // web, zed; the empty name, Anna.
  EXPECT_EQ(order, (std::vector<std::string>{"f3", "f4", "f2", "f7", "f1", "f5", "f6"})) << j;
  EXPECT_EQ(j["playing"], 2);
  // Those playing count as online too: 2 + 3 = 5.
  EXPECT_EQ(j["online"], 5);
  EXPECT_EQ(j["requests"], 2);
  EXPECT_EQ(j["hideOnline"], true);
  EXPECT_FALSE(j.contains("statusError"));
  // The cut keeps 19 characters and adds the ellipsis. As f4's gameName is empty, the row falls
  // back to the game code.
  EXPECT_EQ(j["friends"][1]["game"], "a-very-long-game-co…") << "the game code cut to 20";
  EXPECT_EQ(j["friends"][3]["status"], "online") << "on the website only";
  EXPECT_FALSE(j["friends"][3].contains("game"));
  EXPECT_EQ(j["friends"][5]["initial"], "?");
  EXPECT_EQ(j["friends"][2]["initial"], "A");
  EXPECT_EQ(j["friends"][0]["staff"], "Moderator of the wh…");
  // Member order of a row as the page reads it.
  std::vector<std::string> keys;
  // Plain json sorts its members by key, so their order can be checked only on an ordered_json
  // parse of the raw body.
  const ojson ordered = ojson::parse(res.body);
  for (auto& [k, v] : ordered["friends"][0].items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "status", "game", "level", "server", "staff", "initial"}));
}

// The requests are listed by name, and the count is of those listed: a request the page
// can't show is not counted either.
TEST_F(FriendsPage, RequestsAreListedAndCounted) {
  // Three of the five entries count: the bad id and the plain text are dropped, while r3 stays
  // with an empty name and "?" as its initial. The 45-letter name becomes 39 letters and an
  // ellipsis.
  friends(json::array(), json::array({{{"id", "r1"}, {"name", "Kim"}}, {{"ID", "r2"}, {"Name", std::string(45, 'x')}},
                                      {{"id", "r3"}}, {{"id", "bad id"}, {"name", "Skipped"}}, "not a record"}));
  hub.on("GET", "/api/friends/online", Reply::json({{"friends", json::array()}}));
  hub.on("GET", "/api/me", Reply::json(json::object()));
  json j = list();
  ASSERT_EQ(j["ok"], true) << j;
  EXPECT_EQ(j["requests"], 3);
  EXPECT_EQ(j["incoming"], json::array({{{"id", "r1"}, {"name", "Kim"}, {"initial", "K"}},
                                        {{"id", "r2"}, {"name", std::string(39, 'x') + "…"}, {"initial", "X"}},
                                        {{"id", "r3"}, {"name", ""}, {"initial", "?"}}}));
}

TEST_F(FriendsPage, FailuresAndSignedOut) {
  // Just the friends list is vital. Without the online list the rows still come, all offline and
  // with a statusError; without the list itself the whole reply is an error.
  friends(json::array({{{"id", "f1"}, {"name", "A"}}}));
  hub.on("GET", "/api/friends/online", Reply::error(500, "down"));
  hub.on("GET", "/api/me", Reply::json({{"hideOnline", false}}));
  json j = list();
  EXPECT_EQ(j["friends"][0]["status"], "offline");
  EXPECT_EQ(j["playing"], 0);
  EXPECT_EQ(j["online"], 0);
  EXPECT_EQ(j["statusError"], "Couldn't get who's online right now; everyone shows as offline.");
  EXPECT_EQ(j["hideOnline"], false);
  // A setting that can't be read is left out, not sent as false, so the page can tell the two
  // apart.
  hub.on("GET", "/api/me", Reply::error(500, "down"));
  EXPECT_FALSE(list().contains("hideOnline"));
  hub.on("GET", "/api/friends", Reply::error(500, "broken"));
  EXPECT_EQ(list(), json({{"ok", false}, {"error", "Couldn't get your friends from the Ostrevane Hub: broken"}}));
  {
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg.HubToken.clear();
  }
  EXPECT_EQ(list()["signedOut"], true);
}

// The page's requests go side by side: a Hub that answers the friends list and hangs the
// others costs one request's wait. Here each of the two later requests answers only once
// the other one has been asked too; asked one after the other, the first waits in vain.
TEST_F(FriendsPage, ItsRequestsGoSideBySide) {
  friends(json::array({{{"id", "f1"}, {"name", "A"}}}));
  // Makes a reply function that holds its answer until the Hub has seen the other route. It copies
  // other and r, as it runs after answersBeside has returned. A call left alone gets a 500, which
  // the checks below see as a statusError or a missing hideOnline.
  auto answersBeside = [this](const char* other, Reply r) {
    return [this, other, r](const fakehub::Seen&) {
      // a limit only for requests that never come: it doesn't judge how fast they come
      return hub.waitCount("GET", other, 1, std::chrono::seconds(30)) ? r : Reply::error(500, "asked alone");
    };
  };
  hub.on("GET", "/api/friends/online",
         answersBeside("/api/me", Reply::json({{"friends", json::array({{{"id", "f1"}, {"game", ""}}})}})));
  hub.on("GET", "/api/me", answersBeside("/api/friends/online", Reply::json({{"hideOnline", true}})));
  json j = list();
  EXPECT_FALSE(j.contains("statusError")) << j;
  EXPECT_EQ(j["friends"][0]["status"], "online") << j;
  EXPECT_EQ(j["hideOnline"], true) << j;
}

TEST_F(FriendsPage, HideAndChat) {
  hub.on("POST", "/api/me/online", Reply::json({{"hide", true}}));
  auto r = serveCall(mux, "POST", "/api/b3friends/hide", R"({"hide":true})");
  EXPECT_EQ(json::parse(r.body), json({{"ok", true}, {"hide", true}}));
  EXPECT_EQ(onlyBody("POST", "/api/me/online"), json({{"hide", true}}));
  // The Hub's error text reaches the page with its first letter raised.
  hub.on("POST", "/api/me/online", Reply::error(403, "not now"));
  EXPECT_EQ(json::parse(serveCall(mux, "POST", "/api/b3friends/hide", R"({"hide":true})").body),
            json({{"ok", false}, {"error", "Not now"}}));
  EXPECT_EQ(serveCall(mux, "GET", "/api/b3friends/hide").status, 403);
  EXPECT_EQ(serveCall(mux, "POST", "/api/b3friends/chat", R"({"id":"f1"})", "http://evil.example").status, 403);

  // A slash is not allowed in a friend id, so such an id never becomes part of an opened address.
  EXPECT_EQ(json::parse(serveCall(mux, "POST", "/api/b3friends/chat", R"({"id":"a/b"})").body),
            json({{"ok", false}, {"error", "Who?"}}));
  {
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg.HubToken.clear();  // the chat needs no token
  }
  r = serveCall(mux, "POST", "/api/b3friends/chat", R"({"ID":"f_1"})");
  EXPECT_EQ(json::parse(r.body), json({{"ok", true}, {"url", hub.url() + "/app#/messages/f_1"}}));
  // Asserted before opened()[0] is read, which would be out of range on an empty list.
  ASSERT_TRUE(waitOpened(env.fake, 1));
  EXPECT_EQ(env.fake.opened()[0], hub.url() + "/app#/messages/f_1");
  EXPECT_EQ(json::parse(serveCall(mux, "POST", "/api/b3friends/hide", R"({"hide":true})").body)["error"],
            "Sign in to the Ostrevane Hub first (Ostrevane Hub page)");
  {
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg.HubURL.clear();
  }
  // The chat address is built on HubURL, so without one the chat stops even though it needs no
  // token.
  EXPECT_EQ(json::parse(serveCall(mux, "POST", "/api/b3friends/chat", R"({"id":"f1"})").body)["error"],
            "Set the Ostrevane Hub first (Ostrevane Hub page)");
}
}  // namespace
}  // namespace ov::phone
