/*
 * Drives the three sign-in routes, by password, through the website and through Discord, against a
 * fake Hub running inside the test. A request goes from post() or call() straight into the mux,
 * the route's handler talks to the fake Hub, and the test then looks at three places: the JSON
 * answer, the requests the Hub saw and the config in the shell's state. The website and Discord
 * routes work in steps that depend on one another: a start hands out a poll id, later polls use
 * it, and a completed sign-in makes the next poll answer "start again". The last test repeats the
 * ways in while the settings folder refuses writes, and expects memory and file to keep the old
 * identity.
 */
#include <gtest/gtest.h>
#include <functional>
#include "base/files.h"
#include "base/http.h"
#include "base/text.h"
#include "fake_hub.h"
#include "hub/services.h"
#include "shell/shell_test_env.h"
#include "shell/state.h"
#include "unwritable.h"
namespace ov::hub {
namespace {
using fakehub::FakeHub;
using fakehub::Reply;
using nlohmann::json;

// Members are built in this order and destroyed in reverse, so the shell environment exists before
// the fake Hub and the mux and outlasts both.
struct SignInTest : ::testing::Test {
  shell::testing::ShellEnv env;
  FakeHub hub;
  http::Mux mux;
  void SetUp() override {
    hubSignInAPI(mux);
    hubWebVornAPI(mux);
    hubDiscordAPI(mux);
    setHub(hub.url());
  }
  // Replaces the whole config with the defaults, so a token or name set earlier in a test is gone
  // afterwards. The change is made in memory under the state's mutex; nothing here writes the
  // settings file. "Home Farm" is there to show later that an empty farm in a reply does not
  // overwrite it.
  void setHub(const std::string& url) {
    Config c = shell::defaultConfig();
    c.HubURL = url;
    c.FarmName = "Home Farm";
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg = c;
  }
  // Builds the request by hand and serves it in the same thread, without a socket in front of the
  // mux. An empty origin means no Origin header at all, which differs from sending an empty one.
  http::Response call(const std::string& path, const std::string& body, const std::string& method = "POST",
                      const std::string& origin = "") {
    http::Request req;
    req.method = method;
    req.path = req.target = path;
    req.body = body;
    req.remoteAddr = "127.0.0.1";
    if (!origin.empty()) req.headers.emplace("Origin", origin);
    http::Response res;
    mux.serve(req, res);
    return res;
  }
  // Refused sign-ins also come back with status 200 and carry their reason in "error", so this
  // helper expects 200 throughout. The check does not stop the test: a body that is no JSON then
  // makes json::parse throw, which fails it as well.
  json post(const std::string& path, const json& body) {
    auto res = call(path, body.dump());
    EXPECT_EQ(res.status, 200) << res.body;
    return json::parse(res.body);
  }
};

TEST_F(SignInTest, GuardsOfEveryRoute) {
  for (const char* path : {"/api/hub/signin", "/api/hub/webvorn", "/api/hub/discord"}) {
    auto get = call(path, "", "GET");
    EXPECT_EQ(get.status, 403) << path;
    EXPECT_EQ(trimSpace(get.body), "no");
    EXPECT_EQ(call(path, "{}", "POST", "http://evil.example").status, 403) << path;
    auto bad = call(path, "{not json");
    EXPECT_EQ(bad.status, 400) << path;
    EXPECT_EQ(trimSpace(bad.body), "bad request");
    EXPECT_EQ(call(path, std::string(17 * 1024, ' ')).status, 400) << path;
  }
  // The password route takes no "step", so it is left out of this loop.
  for (const char* path : {"/api/hub/webvorn", "/api/hub/discord"}) {
    auto res = call(path, R"({"step":"dance"})");
    EXPECT_EQ(res.status, 400);
    EXPECT_EQ(trimSpace(res.body), "bad step");
  }
  // With no request counted, the refusals above are shown to happen before the Hub is contacted.
  EXPECT_EQ(hub.requests().size(), 0u);
}

TEST_F(SignInTest, NoHubAddressAsksForItFirst) {
  // An address of one blank has to count as no address, just as an empty one would.
  setHub(" ");
  EXPECT_EQ(post("/api/hub/signin", {{"login", "a"}, {"password", "b"}}),
            json({{"ok", false}, {"error", "type the server address first"}}));
  for (const char* step : {"start", "poll"})
    EXPECT_EQ(post("/api/hub/webvorn", {{"step", step}})["error"], "type the server address first");
  // Discord has a third step, "finish", which sends the chosen name; it needs the address as much
  // as the others.
  for (const char* step : {"start", "poll", "finish"})
    EXPECT_EQ(post("/api/hub/discord", {{"step", step}})["error"], "type the server address first");
  EXPECT_EQ(hub.requests().size(), 0u);
}

TEST_F(SignInTest, PasswordSignIn) {
  // The answer depends on the password, so one handler serves both the refused and the accepted
  // attempt.
  hub.on("POST", "/api/login", [](const fakehub::Seen& s) {
    if (s.json.value("password", "") != "right") return Reply::error(401, "wrong login or password");
    // "TOKEN" here and "Login" and "PASSWORD" below are in odd case on purpose of the check: keys
    // must be matched without regard to case, while the request to the Hub carries them in lower
    // case.
    return Reply::json({{"TOKEN", "t-1"}, {"id", "7"}, {"code", "NK"}, {"name", "Nika"}, {"farm", ""}});
  });
  {
    // An earlier sign-in at this same Hub. The failed attempt must leave its token alone, and the
    // next login must not send it along as an Authorization header.
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg.HubToken = "older";
    shell::state().cfg.HubFor = hub.url();
  }
  EXPECT_EQ(post("/api/hub/signin", {{"Login", "nika"}, {"password", "wrong"}}),
            json({{"ok", false}, {"error", "wrong login or password"}}));
  EXPECT_EQ(shell::c0().HubToken, "older");
  EXPECT_EQ(post("/api/hub/signin", {{"login", "nika"}, {"PASSWORD", "right"}}), json({{"ok", true}, {"name", "Nika"}}));
  Config c = shell::c0();
  EXPECT_EQ(c.HubToken, "t-1");
  EXPECT_EQ(c.HubFor, hub.url());
  // The reply's farm was empty, so the name from setHub() stays.
  EXPECT_EQ(c.FarmName, "Home Farm");
  auto logins = hub.requests("POST", "/api/login");
  ASSERT_EQ(logins.size(), 2u);
  EXPECT_FALSE(logins[1].hasHeader("Authorization"));
  EXPECT_EQ(logins[1].json, json({{"login", "nika"}, {"password", "right"}}));
  // The password is never written to the log.
  for (auto& line : shell::state().log) EXPECT_EQ(line.find("right"), std::string::npos) << line;

  // A reply with status 200 but no token is not a sign-in.
  hub.on("POST", "/api/login", Reply::json({{"name", "x"}}));
  EXPECT_EQ(post("/api/hub/signin", {{"login", "a"}, {"password", "b"}})["error"], "the server didn't answer right");
}

// A login or password left empty is refused here; the Hub never sees it, and whatever it
// might have answered cannot sign anybody in.
TEST_F(SignInTest, EmptyLoginOrPasswordIsNotSent) {
  hub.on("POST", "/api/login", Reply::json({{"token", "t-any"}, {"id", "1"}, {"code", "AA"}, {"name", "Anyone"}}));
  // Both fields empty, a login of blanks, an empty password, a login that is missing and an object
  // with no keys: a missing key is treated like an empty one.
  const json cases[] = {
      {{"login", ""}, {"password", ""}},
      {{"login", "   "}, {"password", "secret"}},
      {{"login", "nika"}, {"password", ""}},
      {{"password", "secret"}},
      json::object(),
  };
  for (const auto& body : cases)
    EXPECT_EQ(post("/api/hub/signin", body), json({{"ok", false}, {"error", "type your login and your password"}})) << body;
  EXPECT_TRUE(hub.requests("POST", "/api/login").empty());
  EXPECT_EQ(shell::c0().HubToken, "");
}

TEST_F(SignInTest, WebsiteFlow) {
  // The Hub's reply names an address on another host. The page must be built from the configured
  // Hub address and the code instead, with the blank escaped: "AB 12" becomes "AB%2012".
  hub.on("POST", "/api/vorn/start",
         Reply::json({{"code", "AB 12"}, {"poll", "p/1"}, {"url", "https://evil.example/phish"}}));
  auto start = post("/api/hub/webvorn", {{"step", "start"}});
  EXPECT_EQ(start["state"], "waiting");
  EXPECT_EQ(start["url"], hub.url() + "/app#/vorn/AB%2012");
  EXPECT_EQ(env.fake.opened(), std::vector<std::string>{hub.url() + "/app#/vorn/AB%2012"});

  // The single reply is used up before the standing one, so the first poll sees "pending" and the
  // second "ready".
  hub.once("GET", "/api/vorn/poll", Reply::json({{"state", "pending"}}));
  hub.on("GET", "/api/vorn/poll", Reply::json({{"state", "ready"}, {"token", "w-1"}, {"name", "Web"}, {"code", "W"}}));
  EXPECT_EQ(post("/api/hub/webvorn", {{"step", "poll"}}), json({{"state", "waiting"}}));
  EXPECT_EQ(post("/api/hub/webvorn", {{"step", "poll"}}), json({{"state", "done"}, {"name", "Web"}}));
  // The poll id holds a slash and must reach the Hub unchanged as the query value.
  EXPECT_EQ(hub.requests("GET", "/api/vorn/poll").at(0).query("id"), "p/1");
  EXPECT_EQ(shell::c0().HubToken, "w-1");
  // The poll that answered "done" used up the flow, so another needs a new start.
  EXPECT_EQ(post("/api/hub/webvorn", {{"step", "poll"}})["error"], "start again");

  // An address below the Hub's own is opened as the Hub gave it.
  hub.on("POST", "/api/vorn/start", Reply::json({{"code", "C"}, {"poll", "p2"}, {"url", hub.url() + "/go"}}));
  EXPECT_EQ(post("/api/hub/webvorn", {{"step", "start"}})["url"], hub.url() + "/go");
  hub.on("GET", "/api/vorn/poll", Reply::json({{"state", "expired"}}));
  EXPECT_EQ(post("/api/hub/webvorn", {{"step", "poll"}}),
            json({{"state", "failed"}, {"error", "that took too long - press Sign in again"}}));
}

// A Hub that gave no usable answer: its headline, and below it the connection's own words
// only when the connection said some (a reply that couldn't be read has none).
TEST_F(SignInTest, TheHubAwayWithTheConnectionsWordsOnly) {
  fakehub::RawPeer notHTTP("SSH-2.0-not-a-web-server\r\n");
  struct Case {
    const char* what;
    std::string at;
    bool detail;
  };
  // Status 200 with a broken body: the connection worked, so there are no words of its own to show
  // as "detail".
  hub.on("POST", "/api/vorn/start", Reply::make(200, "{\"code\": not json", "application/json"));
  const Case cases[] = {
      {"a reply that is not JSON", hub.url(), false},
      {"a peer that speaks no HTTP", notHTTP.url(), true},
  };
  for (const auto& k : cases) {
    setHub(k.at);
    const json r = post("/api/hub/webvorn", {{"step", "start"}});
    EXPECT_EQ(r["state"], "failed") << k.what;
    EXPECT_EQ(r["hubAway"], true) << k.what;
    EXPECT_TRUE(r["error"].get<std::string>().starts_with("The Hub at " + k.at)) << k.what << ": " << r;
    EXPECT_EQ(r.contains("detail"), k.detail) << k.what << ": " << r;
    if (k.detail) EXPECT_FALSE(r["detail"].get<std::string>().empty()) << k.what;
  }
}

TEST_F(SignInTest, DiscordFlows) {
  {
    std::scoped_lock l(shell::state().mu);
    auto& c = shell::state().cfg;
    c.HubToken = "host-token";
    c.HubFor = "https://other.example";  // signed in elsewhere: the token stays there
    c.HubName = c.PlayerName = "Host";
  }
  // An address that is not a web address is refused before it can be opened.
  hub.on("POST", "/api/discord/start", Reply::json({{"url", "javascript:alert(1)"}, {"poll", "d1"}}));
  EXPECT_EQ(post("/api/hub/discord", {{"step", "start"}, {"connect", true}})["error"],
            "the server sent a strange address");
  hub.on("POST", "/api/discord/start", Reply::json({{"url", "https://discord.example/o"}, {"poll", "d1"}, {"code", "Z"}}));
  EXPECT_EQ(post("/api/hub/discord", {{"step", "start"}, {"connect", true}}),
            json({{"state", "waiting"}, {"url", "https://discord.example/o"}, {"code", "Z"}}));
  // Covers both starts above. The stored token belongs to another address (HubFor), so it must not
  // be sent to this Hub even when connecting an account.
  for (auto& r : hub.requests("POST", "/api/discord/start")) EXPECT_FALSE(r.hasHeader("Authorization"));

  // Connected to the account already signed in: only the Discord name changes.
  hub.once("GET", "/api/discord/poll", Reply::json({{"state", "ready"}, {"connected", true}, {"discord", "dx#1"}}));
  EXPECT_EQ(post("/api/hub/discord", {{"step", "poll"}}), json({{"state", "done"}, {"discord", "dx#1"}}));
  Config c = shell::c0();
  EXPECT_EQ(c.HubDiscord, "dx#1");
  EXPECT_EQ(c.HubToken, "host-token");
  EXPECT_EQ(c.HubName, "Host");

  // A Discord account without a Hub account chooses a name; an empty farm keeps ours.
  hub.once("GET", "/api/discord/poll", Reply::json({{"state", "waiting"}, {"error", ""}}));
  // No new start was made: after the "connected" answer the poll id d1 is still in use, and finish
  // below sends that same id.
  EXPECT_EQ(post("/api/hub/discord", {{"step", "poll"}}), json({{"state", "waiting"}, {"error", ""}}));
  hub.once("GET", "/api/discord/poll",
           Reply::json({{"state", "ready"}, {"account", false}, {"discord", "new#2"}, {"suggest", "Newbie"}}));
  // Ready without an account gives no token yet, so the page is asked for a name first.
  EXPECT_EQ(post("/api/hub/discord", {{"step", "poll"}}),
            json({{"state", "choose"}, {"discord", "new#2"}, {"suggest", "Newbie"}}));
  hub.on("POST", "/api/discord/finish", Reply::json({{"id", "9"}, {"token", "d-tok"}, {"code", "N"}, {"name", "Newbie"}}));
  EXPECT_EQ(post("/api/hub/discord", {{"step", "finish"}, {"name", "Newbie"}, {"farm", ""}}),
            json({{"state", "done"}, {"name", "Newbie"}}));
  EXPECT_EQ(hub.requests("POST", "/api/discord/finish").at(0).json,
            json({{"id", "d1"}, {"name", "Newbie"}, {"farm", ""}}));
  c = shell::c0();
  EXPECT_EQ(c.HubToken, "d-tok");
  // The finish reply holds no Discord name; this one was remembered from the poll that answered
  // "choose".
  EXPECT_EQ(c.HubDiscord, "new#2");
  EXPECT_EQ(c.FarmName, "Home Farm");
  EXPECT_EQ(post("/api/hub/discord", {{"step", "poll"}})["error"], "start again");
}

// A sign-in the settings folder cannot take signs nobody in, whichever way it came: the
// page hears it was not saved, and the identity in force stays the file's.
TEST_F(SignInTest, ASignInThatCannotBeSavedSignsNobodyIn) {
  hub.on("POST", "/api/login", Reply::json({{"token", "t-1"}, {"id", "7"}, {"code", "NK"}, {"name", "Nika"}}));
  hub.on("POST", "/api/vorn/start", Reply::json({{"code", "C"}, {"poll", "p1"}, {"url", hub.url() + "/go"}}));
  hub.on("GET", "/api/vorn/poll", Reply::json({{"state", "ready"}, {"token", "w-1"}, {"name", "Web"}, {"code", "W"}}));
  hub.on("POST", "/api/discord/start", Reply::json({{"url", "https://discord.example/o"}, {"poll", "d1"}}));
  hub.on("POST", "/api/discord/finish", Reply::json({{"id", "9"}, {"token", "d-tok"}, {"code", "N"}, {"name", "Newbie"}}));
  // The lambdas capture the test's locals by reference and may be run more than once, one time per
  // write fault.
  struct Way {
    const char* what;
    std::function<json()> signIn;  // the last answer of the way
  } ways[] = {
      {"by password", [&] { return post("/api/hub/signin", {{"login", "nika"}, {"password", "right"}}); }},
      {"through the website",
       [&] {
         post("/api/hub/webvorn", {{"step", "start"}});
         return post("/api/hub/webvorn", {{"step", "poll"}});
       }},
      {"with a Discord account",
       [&] {
         post("/api/hub/discord", {{"step", "start"}});
         // A single-use reply is consumed by the poll, so it is queued inside the lambda, anew for
         // each run.
         hub.once("GET", "/api/discord/poll",
                  Reply::json({{"state", "ready"}, {"account", true}, {"token", "dd-tok"}, {"name", "Dee"}}));
         return post("/api/hub/discord", {{"step", "poll"}});
       }},
      {"by a new name for a Discord account",
       [&] {
         post("/api/hub/discord", {{"step", "start"}});
         hub.once("GET", "/api/discord/poll", Reply::json({{"state", "ready"}, {"account", false}, {"discord", "n#2"}}));
         post("/api/hub/discord", {{"step", "poll"}});
         return post("/api/hub/discord", {{"step", "finish"}, {"name", "Newbie"}});
       }},
      {"connecting Discord to the account in force",
       [&] {
         post("/api/hub/discord", {{"step", "start"}, {"connect", true}});
         hub.once("GET", "/api/discord/poll", Reply::json({{"state", "ready"}, {"connected", true}, {"discord", "dx#1"}}));
         return post("/api/hub/discord", {{"step", "poll"}});
       }},
  };
  const fs::path file = env.cfgDir() / "config.json";
  for (const auto& w : ways) {
    SCOPED_TRACE(w.what);
    setHub(hub.url());
    {
      std::scoped_lock l(shell::state().mu);
      shell::state().cfg.HubToken = "host-token";
      shell::state().cfg.HubFor = hub.url();
      shell::state().cfg.HubName = "Host";
    }
    // Puts the starting identity into the file before a fault is set up, so memory and file agree
    // and both can be compared afterwards.
    shell::saveCurrentConfig();
    const Config before = shell::c0();
    const std::string saved = readFile(file).value_or("");
    for (const auto& f : ::testtools::writeFaults()) {
      SCOPED_TRACE(f.what);
      {
        bool ok = false;
        // The fault lives until the end of this inner block; the file is read again after it.
        auto fault = f.make(env.cfgDir(), ok);
        if (!ok) {
          ADD_FAILURE() << "cannot be made here";
          continue;
        }
        const json got = w.signIn();
        // The password route answers with "ok" and the others with "state". Reading both with a
        // default lets one set of checks serve all the ways.
        EXPECT_NE(got.value("state", ""), "done") << got;
        EXPECT_NE(got.value("ok", false), true) << got;
        EXPECT_NE(got.value("error", "").find("couldn't be saved"), std::string::npos) << got;
        const Config now = shell::c0();
        EXPECT_EQ(now.HubToken, before.HubToken);
        EXPECT_EQ(now.HubName, before.HubName);
        EXPECT_EQ(now.HubDiscord, before.HubDiscord);
      }
      // Compared byte for byte, so a partly written or rewritten file would show up too.
      EXPECT_EQ(readFile(file).value_or(""), saved);
    }
  }
}
}  // namespace
}  // namespace ov::hub
