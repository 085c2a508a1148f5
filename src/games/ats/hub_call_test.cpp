/*
 * Drives the Hub call against a fake Hub and checks what comes back to the caller and what reaches
 * the server. A small helper turns a thrown error into a value, so replies and failures fit in one
 * table. The last two tests look at the recorded requests: the game, level and token sent for a
 * signed-in player, and that nothing is sent for one who is signed out.
 */
#include "games/ats/hub_call.h"
#include <gtest/gtest.h>
#include "base/error.h"
#include "games/ats/apps/apps_test_env.h"
namespace ov::ats {
namespace {
using nlohmann::json;
using fakehub::Reply;
using testing::AppsEnv;

// (json, "") or (null, error text) of one call.
std::pair<json, std::string> callJSON(const std::string& method, const std::string& path,
                                      const hub::Body& body = hub::NoBody{}) {
  // Catches only Error, so an exception of another type fails the test instead of passing as a
  // refusal.
  try {
    return {atsXHubJSON(method, path, body), ""};
  } catch (const Error& e) {
    return {nullptr, e.what()};
  }
}

TEST(AtsHubCall, Replies) {
  AppsEnv env;
  // A row that expects an error wants null as its value. A successful call can't give null,
  // because even an empty or null reply becomes {}.
  struct Case {
    Reply reply;
    json want;
    std::string err;
  } cases[] = {
      {Reply::json(json::object()), json::object(), ""},
      {Reply::make(204, "", "text/plain"), json::object(), ""},
      {Reply::make(200, "null", "application/json"), json::object(), ""},
      {Reply::json(json::array({1, 2})), {{"list", {1, 2}}}, ""},
      {Reply::json(json::array()), {{"list", json::array()}}, ""},
      {Reply::json({{"won", true}, {"cash", 5}}), {{"won", true}, {"cash", 5}}, ""},
      {Reply::json("x"), nullptr, "the server sent something unexpected"},
      {Reply::make(200, "5", "application/json"), nullptr, "the server sent something unexpected"},
      {Reply::make(200, "true", "application/json"), nullptr, "the server sent something unexpected"},
      {Reply::error(404, "no such board"), nullptr, "no such board"},
      {Reply::make(404, "", "text/plain"), nullptr, "your Ostrevane Hub doesn't have this yet"},
      {Reply::make(405, "<html>nope</html>", "text/html"), nullptr, "your Ostrevane Hub doesn't have this yet"},
      {Reply::make(429, "", "text/plain"), nullptr, "server said 429"},
      {Reply::make(500, "{}", "application/json"), nullptr, "server said 500"},
  };
  for (const auto& c : cases) {
    // Registers the same path again in each round; the expectations hold only if the newest reply
    // is the one served.
    env.hub.on("GET", "/api/x", c.reply);
    auto [got, err] = callJSON("GET", "/api/x");
    EXPECT_EQ(err, c.err) << c.reply.body;
    EXPECT_EQ(got, c.want) << c.reply.body;
  }
  // Not JSON at all: the reader's own text, not the "unexpected" one.
  env.hub.on("GET", "/api/x", Reply::make(200, "{oops", "application/json"));
  auto [got, err] = callJSON("GET", "/api/x");
  EXPECT_FALSE(err.empty());
  EXPECT_NE(err, "the server sent something unexpected");
  // Invalid UTF-8 in a reply comes back replaced, so the reply can be encoded.
  env.hub.on("GET", "/api/x", Reply::make(200, "{\"t\":\"a\xff" "b\"}", "application/json"));
  // The byte FF can't occur in UTF-8 and is replaced by U+FFFD, the three bytes EF BF BD. The
  // literals are split before the b because it is a hex digit and would be read as part of the
  // escape.
  EXPECT_EQ(callJSON("GET", "/api/x").first["t"], "a\xEF\xBF\xBD" "b");
}

TEST(AtsHubCall, NamesTheTruckGameAndActsForThePlayer) {
  AppsEnv env;
  // Sets another game and a level first, so the header checks below would notice either of them
  // leaking into the request.
  env.setGame("beamng", "west_coast");
  env.hub.on("POST", "/api/beam/scratch", Reply::json({{"won", false}}));
  // The parentheses around the expected value keep the macro from splitting it at the comma.
  EXPECT_EQ(callJSON("POST", "/api/beam/scratch", json::object()).first, (json{{"won", false}}));
  auto seen = env.hub.requests("POST", "/api/beam/scratch");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].header("x-ov-game"), "ats");
  EXPECT_FALSE(seen[0].hasHeader("x-ov-level"));
  EXPECT_EQ(seen[0].header("authorization"), "Bearer tok-ats");
  EXPECT_EQ(seen[0].json, json::object());
  // The shared settings still name the game that runs.
  EXPECT_EQ(shell::c0().ClientGame, "beamng");
  EXPECT_EQ(atsXHubURL(), env.hub.url());
}

TEST(AtsHubCall, SignedOutSendsNothing) {
  AppsEnv env(false);
  // The route exists and would answer, so the empty request list shows that the call stopped
  // before the network.
  env.hub.on("GET", "/api/x", Reply::json(json::object()));
  EXPECT_EQ(callJSON("GET", "/api/x").second, "sign in to a Ostrevane Hub in Ostrevane Vorn first");
  EXPECT_EQ(env.hub.requests().size(), 0u);
}
}  // namespace
}  // namespace ov::ats
