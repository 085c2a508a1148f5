/*
 * Drives the truck-game access and notify routes through a mux against a fake Hub, and checks what
 * the cache answers, what a failed ask leaves behind and how joining or leaving the list changes
 * the state. The tests count the requests the fake Hub saw, which is how a cached answer is told
 * from a fetched one. The Hub's address and token sit in the shared shell settings, which are
 * changed under their mutex.
 */
#include "games/ats/access.h"
#include <gtest/gtest.h>
#include <optional>
#include <vector>
#include "base/route_test_util.h"
#include "fake_hub.h"
#include "games/ats/ats_test_env.h"
#include "games/ats/services.h"
namespace ov::ats {
namespace {
using fakehub::FakeHub;
using fakehub::Reply;
using http::testing::serveCall;
using nlohmann::json;
using testing::AtsEnv;

// The cached access state outlives a test, so it is forgotten both before and after one; otherwise
// a test could be answered from its neighbour's state.
struct AtsAccess : ::testing::Test {
  AtsEnv env;
  FakeHub hub;
  http::Mux mux;
  void SetUp() override {
    atsForgetAccess();
    signIn("tok-1");
    atsAPI(mux);
  }
  void TearDown() override { atsForgetAccess(); }
  // Sets the address and the token together under one lock, which ends with this function, before
  // a route is served. An empty token means signed out.
  void signIn(const std::string& token) {
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg.HubURL = hub.url();
    shell::state().cfg.HubFor = hub.url();
    shell::state().cfg.HubToken = token;
  }
  json access(const std::string& q = "") { return json::parse(serveCall(mux, "GET", "/api/ats/access" + q).body); }
};

TEST_F(AtsAccess, CacheFreshAndKey) {
  // The reply leaves out "public", and the page still gets it, as false.
  hub.on("GET", "/api/ats/waitlist", Reply::json({{"canSee", false}, {"joined", false}, {"count", 3}, {"signedIn", true}}));
  EXPECT_EQ(access(), json::parse(R"({"known":true,"canSee":false,"public":false,"signedIn":true,"joined":false,"count":3})"));
  access();
  access("?fresh=true");  // only "1" forces a fetch
  EXPECT_EQ(hub.count("GET", "/api/ats/waitlist"), 1u);
  access("?fresh=1");
  EXPECT_EQ(hub.count("GET", "/api/ats/waitlist"), 2u);
  // The count rises without fresh=1, because the state cached for tok-1 doesn't answer for tok-2.
  signIn("tok-2");  // a new token is a new key
  access();
  EXPECT_EQ(hub.count("GET", "/api/ats/waitlist"), 3u);
  EXPECT_EQ(hub.requests("GET", "/api/ats/waitlist").back().header("authorization"), "Bearer tok-2");
}

TEST_F(AtsAccess, FallbackAndErrors) {
  // The waitlist route has no script here, so the state comes from /api/ats/me. That reply names
  // neither joined nor count, which stay false and 0, and signedIn is true from the held token.
  hub.on("GET", "/api/ats/me", Reply::json({{"public", false}, {"canSee", true}}));
  EXPECT_EQ(access(), json::parse(R"({"known":true,"canSee":true,"public":false,"signedIn":true,"joined":false,"count":0})"));
  hub.on("GET", "/api/ats/me", Reply::error(404, "nope"));
  // A known state of the same key is kept, with the error added.
  json kept = access("?fresh=1");
  EXPECT_EQ(kept["canSee"], true);
  EXPECT_EQ(kept["error"], "not found");
  // With the known state forgotten there is nothing to keep, so the next failure shows as known
  // false.
  atsForgetAccess();
  hub.on("GET", "/api/ats/waitlist", Reply::make(404, "", "text/plain"));
  // The token is held: the failure leaves the user signed in.
  EXPECT_EQ(access(), json::parse(R"({"known":false,"canSee":false,"public":false,"signedIn":true,"joined":false,
    "count":0,"error":"the server said 404","hubStatus":404})"));
  // A count that is text spoils the whole answer; it isn't read as 0.
  hub.on("GET", "/api/ats/waitlist", Reply::json({{"count", "many"}}));
  EXPECT_EQ(access("?fresh=1")["error"], "the server's answer didn't make sense");
  {
    // The inner block releases the settings lock before access() runs the route.
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg.HubURL = "";
  }
  // Asked without fresh=1, yet the error is the new one: an emptied address isn't answered from
  // the cache.
  EXPECT_EQ(access()["error"], "no server set");
}

// The access state says whether the Hub answered: a refusal carries the reply's status,
// a Hub that couldn't be reached none.
TEST_F(AtsAccess, ErrorSaysWhetherTheHubAnswered) {
  // An empty error means only that some error must be there, and status 0 that hubStatus must be
  // missing.
  struct Case {
    const char* name;
    std::optional<Reply> waitlist;  // none: the Hub's address has nothing listening
    std::string error;
    long status;
  };
  // The third row carries status 200: the Hub did answer, though not with a usable state.
  const std::vector<Case> cases = {
      {"refused with its own words", Reply::error(403, "not here"), "not here", 403},
      {"refused without words", Reply::make(502, "<html>", "text/html"), "the server said 502", 502},
      {"an answer that isn't a state", Reply::json({{"count", "many"}}), "the server's answer didn't make sense", 200},
      {"nobody listening", std::nullopt, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The refusals share one address and token, so without this the state left by one case could
    // answer the next.
    atsForgetAccess();
    if (c.waitlist) {
      hub.on("GET", "/api/ats/waitlist", *c.waitlist);
    } else {
      std::scoped_lock l(shell::state().mu);
      // This has to stay the last case, as nothing in the loop points the settings back at the
      // fake Hub.
      shell::state().cfg.HubURL = "http://127.0.0.1:9";
      shell::state().cfg.HubFor = "http://127.0.0.1:9";
    }
    json j = access();
    ASSERT_TRUE(j.contains("error"));
    if (!c.error.empty()) EXPECT_EQ(j["error"], c.error);
    if (c.status)
      EXPECT_EQ(j.value("hubStatus", 0L), c.status);
    else
      EXPECT_FALSE(j.contains("hubStatus")) << j.dump();
    EXPECT_EQ(j["signedIn"], true) << "a failed ask signs nobody out";
  }
  // signIn also restores the fake Hub's address, so this failure differs from the earlier ones by
  // its missing token.
  signIn("");
  atsForgetAccess();
  json out = access();
  ASSERT_TRUE(out.contains("error"));
  EXPECT_EQ(out["signedIn"], false) << "no token, not signed in";
}

TEST_F(AtsAccess, JoinAndLeave) {
  // join must be a JSON boolean: a text, an empty body and a missing key are refused alike.
  struct Bad { std::string body; } bad[] = {{R"({"join":"yes"})"}, {""}, {"{}"}};
  for (auto& b : bad) {
    auto r = serveCall(mux, "POST", "/api/ats/notify", b.body);
    EXPECT_EQ(r.status, 400) << b.body;
    EXPECT_EQ(json::parse(r.body), json({{"ok", false}, {"error", "bad request"}}));
  }
  EXPECT_EQ(serveCall(mux, "GET", "/api/ats/notify").status, 403);
  // The fake Hub echoes the join it was sent, so "joined" in the answer proves the value travelled
  // there and back.
  hub.on("POST", "/api/ats/waitlist", [](const fakehub::Seen& s) {
    return Reply::json({{"canSee", false}, {"joined", s.json.value("join", false)}, {"count", 7}, {"signedIn", true}});
  });
  auto r = serveCall(mux, "POST", "/api/ats/notify", R"({"join":true})");
  json j = json::parse(r.body);
  EXPECT_EQ(j["ok"], true);
  EXPECT_EQ(j["access"]["joined"], true);
  EXPECT_TRUE(env.logged("ATS: on the Get notified list"));
  EXPECT_EQ(access()["joined"], true);  // from the cache
  // No GET was made at all: the reply to the POST itself became the cached state.
  EXPECT_EQ(hub.count("GET", "/api/ats/waitlist"), 0u);
  serveCall(mux, "POST", "/api/ats/notify", R"({"join":false})");
  EXPECT_TRUE(env.logged("ATS: left the Get notified list"));
  hub.on("POST", "/api/ats/waitlist", Reply::error(500, "list is down"));
  EXPECT_EQ(json::parse(serveCall(mux, "POST", "/api/ats/notify", R"({"join":true})").body),
            json({{"ok", false}, {"error", "list is down"}}));
  signIn("");
  // Signed out, the request is refused before the Hub is asked, so the count must not move.
  size_t before = hub.count("POST", "/api/ats/waitlist");
  EXPECT_EQ(json::parse(serveCall(mux, "POST", "/api/ats/notify", R"({"join":false})").body)["error"],
            "Sign in on the Hub page first, then press Get notified.");
  EXPECT_EQ(hub.count("POST", "/api/ats/waitlist"), before);
  // The Hub token must stay out of the log, also after a failed join.
  for (auto& l : env.log(60)) EXPECT_EQ(l.find("tok-1"), std::string::npos) << l;
}
}  // namespace
}  // namespace ov::ats
