/*
 * Runs the Hub request against in-process fake Hubs on this machine and checks both ends: what
 * arrived there (headers, bodies, parts, connection counts) and which error type, words or page
 * reply came back. Most tests build a Config with hubCfg, register replies on a FakeHub, call
 * hubDo and then read the recorded requests. The address, token, header and feature rules are also
 * checked directly, as tables of cases. The game watch, the play report, the hooks, the request
 * limit and the Hub status record are shared by the whole process, so tests that change them put
 * them back or leave them in a neutral state.
 */
#include "hub/hub_request.h"
#include <cmath>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include "base/text.h"
#include "bridge/game_watch.h"
#include "fake_hub.h"
#include "test_zip.h"
#include "hub/hub_hooks.h"
#include "hub/services.h"
#include "phone/hub_handlers.h"
#include "phone/play_info.h"
#include "platform/fake_platform.h"
#include "platform/test_env.h"
namespace ov::hub {
namespace {
using fakehub::FakeHub;
using fakehub::Reply;
using nlohmann::json;

// A token given without forHub counts as issued by no Hub and is not sent, so a test that expects
// an Authorization header has to pass all three, with forHub naming the same Hub as url.
Config hubCfg(const std::string& url, const std::string& token = "", const std::string& forHub = "") {
  Config c = shell::emptyConfig();
  c.HubURL = url;
  c.HubToken = token;
  c.HubFor = forHub;
  return c;
}

// Blanks go first and slashes after, so a lone slash between blanks ends as the empty address, the
// same as no Hub set. A path below the host stays, without its last slash.
TEST(HubAddress, HubURLTrimsBlanksAndSlashes) {
  struct Case { const char* in; const char* out; } cases[] = {
      {"https://hub.example", "https://hub.example"}, {"  https://hub.example/ ", "https://hub.example"},
      {"https://hub.example///", "https://hub.example"}, {"", ""}, {" / ", ""},
      {"https://hub.example/base/", "https://hub.example/base"},
  };
  for (auto& c : cases) EXPECT_EQ(hubURL(hubCfg(c.in)), c.out) << c.in;
}

// Compares two normalised addresses with each other instead of with a fixed text, so the normal
// form itself may change as long as the same pairs stay equal. Path case counts: /Path and /path
// are two Hubs.
TEST(HubAddress, NormHubLowersSchemeAndHostOnly) {
  struct Case { const char* a; const char* b; bool same; } cases[] = {
      {"HTTPS://Hub.Example", "https://hub.example/", true},
      {"https://hub.example/Path", "https://HUB.example/Path//", true},
      {"https://hub.example/Path", "https://hub.example/path", false},
      {"hub.example", "HUB.example", false},  // no scheme: compared as typed
      {" https://hub.example ", "https://hub.example", true},
      {"https://a.example", "https://b.example", false},
  };
  for (auto& c : cases) EXPECT_EQ(normHub(c.a) == normHub(c.b), c.same) << c.a << " vs " << c.b;
}

// The token and the Hub it was issued by are stored side by side. An empty forHub matches nothing,
// and a difference in path case alone (/a against /A) holds the token back, while the case of
// scheme and host or a trailing slash does not.
TEST(HubAddress, TokenOnlyForItsOwnHub) {
  struct Case { const char* url; const char* token; const char* forHub; const char* sent; } cases[] = {
      {"https://hub.example", "t1", "https://hub.example", "t1"},
      {"https://hub.example/", "t1", "HTTPS://HUB.EXAMPLE", "t1"},
      {"https://hub.example", "t1", "", ""},
      {"https://hub.example", "t1", "https://other.example", ""},
      {"https://hub.example/a", "t1", "https://hub.example/A", ""},
      {"https://hub.example", "", "https://hub.example", ""},
  };
  for (auto& c : cases) EXPECT_EQ(hubToken(hubCfg(c.url, c.token, c.forHub)), c.sent) << c.url << " " << c.forHub;
}

// The host has to be a loopback address as a whole. Names that merely begin with one, a loopback
// address placed before an @ (there it is user info, and the host comes after it), the short form
// with two numbers and an octet of 256 are all turned down. The whole 127 block, localhost in any
// case and the bracketed IPv6 loopback pass.
TEST(HubAddress, TokenOnlyOverHttpsOrToThisMachine) {
  struct Case { const char* url; bool secure; } cases[] = {
      {"https://hub.example", true},       {"HTTPS://Hub.Example/base", true},
      {"http://127.0.0.1:4000", true},     {"http://127.9.8.7", true},
      {"HTTP://LOCALHOST:8080/", true},    {"http://[::1]:9000", true},
      {"http://hub.example", false},       {"http://10.0.0.2", false},
      {"http://127.0.0.1.evil.example", false}, {"http://127.0.0.1@evil.example", false},
      {"http://128.0.0.1", false},         {"http://127.0.0.256", false},
      {"http://127.1", false},             {"hub.example", false},
      {"ftp://127.0.0.1", false},          {"http://[::1", false},
      {"http://localhost.evil.example", false}, {"", false},
  };
  for (auto& c : cases) {
    EXPECT_EQ(hubSecure(c.url), c.secure) << c.url;
    // The token is marked as issued by this very address, so whether it comes back depends on the
    // encryption rule alone.
    EXPECT_EQ(hubToken(hubCfg(c.url, "t1", c.url)), c.secure ? "t1" : "") << c.url;
    // An empty address is not secure either, but it gets no note: with no Hub named there is
    // nothing to warn about.
    EXPECT_EQ(plainHubNote(hubCfg(c.url)), c.secure || !*c.url ? "" : "this Hub address is not encrypted, so signing in is off")
        << c.url;
  }
}

// An address of blanks trims down to nothing and counts as not set. The error is thrown before a
// URL is built, and its exact words are compared.
TEST(HubDo, NoServerSetMakesNoTraffic) {
  try {
    hubDo(hubCfg("  "), "GET", "/api/info");
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "no server set");
  }
}

// Gives the request tests a Hub of their own and a process list they control, because the game
// headers of a request depend on what this PC runs and on the last play report.
struct HubDoTest : ::testing::Test {
  // A fixed process list: other tests on this machine may run a fake game.
  platform::FakeBackend fake;
  // Built from fake, so it has to stay declared after it: members are destroyed in reverse order,
  // and the backend must outlive its use.
  platform::ScopedBackend use{fake};
  FakeHub hub;
  // No play report is fresh before or after a test.
  ~HubDoTest() override { phone::playInfo().set("", "", phone::SteadyClock::now() - std::chrono::hours(1)); }
};

// The address carries a leading blank and two trailing slashes, and still exactly one slash stands
// between it and the path. The query goes out with the path unchanged, although the fake Hub finds
// its reply by the path without it.
TEST_F(HubDoTest, JoinsPathAndSendsFixedHeaders) {
  hub.on("GET", "/api/info", Reply::json({{"name", "Test Hub"}}));
  json out;
  Config c = hubCfg(" " + hub.url() + "// ", "secret-token", hub.url());
  c.comparePosts = true;
  hubDo(c, "GET", "/api/info?x=1", NoBody{}, &out);
  EXPECT_EQ(out["name"], "Test Hub");
  auto r = hub.requests("GET", "/api/info").at(0);
  EXPECT_EQ(r.target, "/api/info?x=1");
  EXPECT_EQ(r.header("Authorization"), "Bearer secret-token");
  EXPECT_EQ(r.header("User-Agent"), "DaderururAriz/3.0 (FS25 OV Ostrevane mod companion)");
  EXPECT_EQ(r.header("X-Ostrevane-Compare"), "1");
  EXPECT_FALSE(r.hasHeader("Content-Type"));
  // With no game known the header is left out altogether, not sent empty.
  EXPECT_FALSE(r.hasHeader("X-OV-Game"));
}

// Three requests one after the other have to reuse the kept connection. A client that opened a new
// one per call would be counted as three here.
TEST_F(HubDoTest, CallsShareOneConnection) {
  hub.on("GET", "/api/poll", Reply::json({}));
  for (int i = 0; i < 3; i++) hubDo(hubCfg(hub.url()), "GET", "/api/poll");
  EXPECT_EQ(hub.count("GET", "/api/poll"), 3u);
  EXPECT_EQ(hub.connections(), 1u);
}

// The request itself still goes out and succeeds; merely the Authorization header is missing,
// since the token names another Hub as its issuer.
TEST_F(HubDoTest, TokenOfAnotherHubStaysHome) {
  hub.on("GET", "/api/poll", Reply::json({}));
  hubDo(hubCfg(hub.url(), "secret-token", "https://elsewhere.example"), "GET", "/api/poll");
  EXPECT_FALSE(hub.requests().at(0).hasHeader("Authorization"));
}

// The second fake Hub listens on another port, which makes it another server although the host is
// the same. The token may go out on the first hop but has to be dropped before the redirect is
// followed.
TEST_F(HubDoTest, RedirectToAnotherHubCarriesNoToken) {
  FakeHub other;
  other.on("GET", "/api/poll", Reply::json({{"rev", 7}}));
  hub.on("GET", "/api/poll", Reply::redirect(other.url() + "/api/poll"));
  json out;
  hubDo(hubCfg(hub.url(), "secret-token", hub.url()), "GET", "/api/poll", NoBody{}, &out);
  // The result is decoded from the answer at the end of the redirect, not from the redirect
  // itself.
  EXPECT_EQ(out["rev"], 7);
  ASSERT_EQ(other.count("GET", "/api/poll"), 1u);
  EXPECT_FALSE(other.requests().at(0).hasHeader("Authorization"));
  EXPECT_EQ(hub.requests().at(0).header("Authorization"), "Bearer secret-token");
}

// Sends one body of each of three kinds to the same path and compares what arrived. Encoded JSON
// keeps even its odd spacing, which a decode and a second encode would lose.
TEST_F(HubDoTest, BodiesKeepTheirBytesAndTypes) {
  hub.on("POST", "/api/x", Reply::make(204, "", "text/plain"));
  Config c = hubCfg(hub.url());
  hubDo(c, "POST", "/api/x", JsonBody{"{\"a\": 1 }"});
  // The length is given because the first byte is zero: without it the string would end there and
  // the body would be empty.
  hubDo(c, "POST", "/api/x", RawBody{std::string("\x00\x01raw", 5)});
  hubDo(c, "POST", "/api/x", json{{"n", std::nan("")}, {"inf", HUGE_VAL}, {"list", {1.5, -HUGE_VAL}}});
  auto rs = hub.requests("POST", "/api/x");
  ASSERT_EQ(rs.size(), 3u);
  EXPECT_EQ(rs[0].body, "{\"a\": 1 }");
  EXPECT_EQ(rs[0].header("Content-Type"), "application/json");
  EXPECT_EQ(rs[1].body, std::string("\x00\x01raw", 5));
  EXPECT_FALSE(rs[1].hasHeader("Content-Type"));
  // Numbers JSON cannot carry go out as 0, never as null.
  EXPECT_EQ(rs[2].json, json::parse(R"({"n":0,"inf":0,"list":[1.5,0]})"));
}

// The message is the "error" text of a JSON object when there is one that is not empty; otherwise
// it is made from the status, as in "server said 409" for an empty text. A 502 with the Hub's own
// words stays a HubResponseError. A HubServerError is not caught here and would fail the test.
TEST_F(HubDoTest, RefusedRepliesCarryTheHubsWords) {
  struct Case { int status; std::string body, ct; std::string msg; } cases[] = {
      {404, R"({"error":"no such post"})", "application/json", "no such post"},
      {502, R"({"error":"the Hub is being updated"})", "application/json", "the Hub is being updated"},
      {404, "<html>not found</html>", "text/html", "server said 404"},
      {409, R"({"error":""})", "application/json", "server said 409"},
      {400, R"(["error"])", "application/json", "server said 400"},
      {301, "", "text/plain", "server said 301"},  // a redirect without a Location
  };
  for (auto& c : cases) {
    hub.on("GET", "/api/r", Reply::make(c.status, c.body, c.ct));
    try {
      hubDo(hubCfg(hub.url(), "tok-xyz", hub.url()), "GET", "/api/r");
      // Does not leave the test as FAIL would, so the remaining rows still run.
      ADD_FAILURE() << c.status;
    } catch (const HubResponseError& e) {
      EXPECT_EQ(e.status, c.status);
      EXPECT_EQ(e.what(), c.msg);
    }
  }
}

// A result the caller passes in is written on a successful decode alone: an empty 204 and a broken
// body both leave the earlier value as it was.
TEST_F(HubDoTest, EmptySuccessLeavesResultAndBadJSONFails) {
  hub.on("GET", "/api/empty", Reply::make(204, "", "text/plain"));
  hub.on("GET", "/api/bad", Reply::make(200, "{not json", "application/json"));
  json out = {{"kept", true}};
  hubDo(hubCfg(hub.url()), "GET", "/api/empty", NoBody{}, &out);
  EXPECT_EQ(out, json({{"kept", true}}));
  // The status is 200, so this is no refusal. The error comes from the decoding and is thrown
  // because a result was asked for.
  EXPECT_THROW(hubDo(hubCfg(hub.url()), "GET", "/api/bad", NoBody{}, &out), Error);
  EXPECT_EQ(out, json({{"kept", true}}));
  hubDo(hubCfg(hub.url()), "GET", "/api/bad");  // no result wanted: not decoded
}

// The token is issued by the address it is used with, and that address is this machine, so the
// request really carries it. The error text names the URL, and must not name any of the headers.
TEST_F(HubDoTest, TransportFailuresNeverShowTheToken) {
  Reply drop;
  drop.drop = true;
  hub.on("GET", "/api/drop", drop);
  struct Case { std::string url; const char* words; } cases[] = {
      {hub.url(), ""},                            // the reply is cut off
      {"http://127.0.0.1:1", "connection refused"},  // nothing listens
  };
  for (auto& c : cases) {
    try {
      hubDo(hubCfg(c.url, "tok-very-secret", c.url), "GET", "/api/drop");
      ADD_FAILURE() << c.url;
    } catch (const HubResponseError& e) {
      ADD_FAILURE() << "not a transport error: " << e.what();
    } catch (const Error& e) {
      std::string w = e.what();
      // For the cut-off reply the expected words are empty, which find meets at position 0, so
      // that row checks just the error type and the absent token.
      EXPECT_NE(w.find(c.words), std::string::npos) << w;
      EXPECT_EQ(w.find("tok-very-secret"), std::string::npos) << w;
    }
  }
}

// Only a request that got no reply is "unreachable" (the pages say "The Hub at ... can't be
// reached"); a refusal and a missing address are not, and the client's words stay unchanged.
TEST_F(HubDoTest, UnreachableOnlyWithoutAReply) {
  hub.on("GET", "/api/no", Reply::error(404, "not here"));
  // Turns the outcome into a text that starts with its type. HubUnreachable has to be caught
  // before Error, its base; a HubNoReply of another kind would show up as "other".
  auto kind = [](const Config& c, const char* path) -> std::string {
    try {
      hubDo(c, "GET", path);
    } catch (const HubUnreachable& e) {
      return std::string("unreachable: ") + e.what();
    } catch (const HubResponseError& e) {
      return std::string("refused: ") + e.what();
    } catch (const Error& e) {
      return std::string("other: ") + e.what();
    }
    return "ok";
  };
  EXPECT_EQ(kind(hubCfg(hub.url()), "/api/no"), "refused: not here");
  EXPECT_EQ(kind(hubCfg(""), "/api/no"), "other: no server set");
  const std::string down = kind(hubCfg("http://127.0.0.1:1"), "/api/info");
  // The client's words begin with the method and the full URL, and the reason of the connection
  // follows.
  EXPECT_TRUE(down.starts_with("unreachable: Get \"http://127.0.0.1:1/api/info\": ")) << down;
  EXPECT_NE(down.find("connection refused"), std::string::npos) << down;
  // The text is built from the Config alone, without a request, and the trailing slash of the
  // address is gone from it.
  EXPECT_EQ(hubUnreachableText(hubCfg("http://127.0.0.1:1/")), "The Hub at http://127.0.0.1:1 can't be reached");
}

// What each way of getting no usable reply is called on the pages: only a failure to
// connect, to resolve or to get an answer in time is "can't be reached"; a Hub that
// answered wrongly is told as what it did. The pages get what the connection said in
// plain words; the client's own words stay the error's, for the log.
TEST_F(HubDoTest, EachFailureWithoutAReplyIsSaidAsWhatHappened) {
  // Holds the certificate files of the secure fake Hub, so it is declared before that Hub and
  // outlives it.
  platform::testing::TempDir dir;
  fakehub::TLS cert = fakehub::makeTestCertificate(dir.path().string());
  FakeHub secure(cert);
  platform::testing::EnvGuard env;
  env.unset("SSL_CERT_FILE");  // this PC trusts its usual certificates only
  hub.on("GET", "/api/away", Reply::redirect("ftp://127.0.0.1/x"));
  hub.on("GET", "/api/loop", Reply::redirect("/api/loop"));
  Reply cut = Reply::json({{"ok", true}});
  cut.drop = true;
  hub.on("GET", "/api/cut", cut);
  secure.on("GET", "/api/info", Reply::json({{"name", "Secure Hub"}}));
  hub.on("GET", "/api/down", Reply::make(502, "<html>bad gateway</html>", "text/html"));
  hub.on("GET", "/api/page", Reply::make(200, "<html>a router's page</html>", "text/html"));
  // 32 MiB of small numbers, sent as 34 KB of gzip: cut at the cap, never read as whole.
  std::string ones = "[1";
  while (ones.size() < kHubReplyMax + 2) ones += ",1";
  // With its closing bracket the text has 33,554,435 bytes, three more than the cap of 33,554,432.
  // It is valid JSON and small on the wire, so the refusal shows that the cap counts decoded
  // bytes.
  Reply huge = Reply::make(200, testzip::gzipOf(ones + "]"), "application/json");
  huge.headers.emplace_back("Content-Encoding", "gzip");
  // clear alone would keep the 32 MiB reserved; shrink_to_fit asks for them back before the table
  // runs.
  ones.clear();
  ones.shrink_to_fit();
  hub.on("GET", "/api/huge", huge);
  hub.on("GET", "/api/moved", Reply::redirect("http://127.0.0.1:1/api/moved"));  // to where nothing listens
  hub.on("GET", "/api/gone", Reply::make(404, "", "text/plain"));
  // A Hub that takes the connection and never answers, and one that answers no HTTP.
  fakehub::RawPeer silent, notHTTP("SSH-2.0-OpenSSH_9.2\r\n");
  const std::string silentURL = silent.url();
  // Speaks https to the port of the plain Hub, so the handshake fails before any HTTP is
  // exchanged.
  const std::string plainAsSecure = "https://127.0.0.1:" + std::to_string(hub.port());

  // One way a request can end. kind names the error type that has to be thrown, headline is
  // compared whole, and words has to occur somewhere in what(), since the client's text around it
  // varies.
  struct Case {
    std::string url, path, kind, headline, words;
    // What the pages show under the headline: what the connection said, in plain words;
    // "" where it said nothing (an answer that came and could not be read: its reason
    // is for the log, the connection's own words too).
    std::string plain;
    // A limit of the request only where the Hub never answers: the others must come to
    // their own end, however busy the machine (a short one cut TLS handshakes).
    std::chrono::milliseconds limit{0};
  } cases[] = {
      {"http://127.0.0.1:1", "/api/info", "unreachable", "The Hub at http://127.0.0.1:1 can't be reached",
       "connection refused", "nothing answers at that address"},
      {"http://no-such-hub.invalid", "/api/info", "unreachable",
       "The Hub at http://no-such-hub.invalid can't be reached", "lookup no-such-hub.invalid: no such host",
       "no server by that name"},
      {silentURL, "/api/info", "unreachable", "The Hub at " + silentURL + " didn't answer in time", "timed out",
       "nothing came back in 0.3 s", std::chrono::milliseconds(300)},
      {notHTTP.url(), "/api/info", "no reply", "The Hub at " + notHTTP.url() + " gave an answer this PC can't read",
       "received HTTP/0.9 when not allowed", "what came back isn't a web answer"},
      {hub.url(), "/api/down", "server error 502", "The Hub at " + hub.url() + " answered with an error (502)",
       "server said 502", "server said 502"},
      {hub.url(), "/api/page", "no reply", "The Hub at " + hub.url() + " gave an answer this PC can't read",
       "decode reply of /api/page: [json.exception.parse_error.101]", ""},
      {hub.url(), "/api/huge", "no reply", "The Hub at " + hub.url() + " sent an answer too large to read",
       "reply of /api/huge is larger than 32 MiB", ""},
      // Sent on to an address that refuses: the Hub's service is out of reach all the same.
      {hub.url(), "/api/moved", "unreachable", "The Hub at " + hub.url() + " can't be reached", "connection refused",
       "nothing answers at that address"},
      // A 404 without words is a refusal like any other: no headline, the status in its words.
      {hub.url(), "/api/gone", "refused 404", "", "server said 404", ""},
      {secure.url(), "/api/info", "no reply",
       "The Hub at " + secure.url() + " answered with a certificate this PC doesn't trust", "SSL certificate problem",
       "the server's certificate isn't signed by anyone this PC trusts"},
      {plainAsSecure, "/api/info", "no reply",
       "The Hub at " + plainAsSecure + " couldn't set up a secure connection with this PC", "Get \"https://",
       "the server there doesn't speak https"},
      {hub.url(), "/api/away", "no reply",
       "The Hub at " + hub.url() + " sent the request on to an address Ostrevane Vorn doesn't follow",
       "unsupported address scheme \"ftp\"", "the request was sent on to an address that isn't followed"},
      {hub.url(), "/api/loop", "no reply",
       "The Hub at " + hub.url() + " kept sending the request on to other addresses (too many redirects)",
       "too many redirects", "the request was sent on too many times"},
      {hub.url(), "/api/cut", "no reply", "The Hub at " + hub.url() + " closed the connection before it answered",
       "Get \"" + hub.url() + "/api/cut\"", "the answer was cut off before it was whole"},
      {"hub.example", "/api/info", "no reply", "The Hub address hub.example isn't a web address (it starts with https://)",
       "hub.example", "that isn't a web address"},
  };
  for (const auto& c : cases) {
    std::string kind = "ok", headline, words;
    // Set for every row, so the 300 ms of the silent Hub do not carry over to the next one; a row
    // without a limit passes 0 and gets the usual 45 s back.
    testing::requestLimit(c.limit);
    try {
      json out;
      hubDo(hubCfg(c.url), "GET", c.path, NoBody{}, &out);
    } catch (const HubNoReply& e) {
      // HubUnreachable and HubServerError are separate branches below HubNoReply, so at most one
      // of the two casts succeeds. What matches neither stays "no reply".
      kind = dynamic_cast<const HubUnreachable*>(&e) ? "unreachable" : "no reply";
      if (auto* server = dynamic_cast<const HubServerError*>(&e)) kind = "server error " + std::to_string(server->status);
      headline = e.headline();
      words = e.what();
      // how a page answers it: the plain words, never the client's own; the log keeps those
      json want{{"ok", false}, {"error", e.headline()}, {"hubAway", true}};
      // The key is absent, not empty, when the connection said nothing. An unreadable page is such
      // a case; a 502 without the Hub's words is not, and gives "server said 502".
      if (!c.plain.empty()) want["detail"] = c.plain;
      EXPECT_EQ(hubErrReply(e), want) << c.url << c.path;
      EXPECT_EQ(hubAwayDetail(e), c.plain) << c.url << c.path;
      // Checks both forms of the log line: with plain words, the headline, ". What the connection
      // said: " and the client's text; without them, the headline and the reason in brackets, as
      // for the reply over the cap.
      EXPECT_EQ(hubLogText(e), e.headline() + (!c.plain.empty() ? ". What the connection said: " + words : " (" + words + ")"))
          << c.url << c.path;
    } catch (const HubResponseError& e) {
      kind = "refused " + std::to_string(e.status);
      // Has to come back empty, because a refusal has no headline, and is then compared with the
      // empty headline of the row.
      headline = hubAwayText(e);
      words = e.what();
      // A refusal is answered with its words alone, the first letter raised ("server said 404"
      // becomes "Server said 404"), and with neither "hubAway" nor "detail".
      EXPECT_EQ(hubErrReply(e), (json{{"ok", false}, {"error", upperFirst(words)}})) << c.url << c.path;
    } catch (const std::exception& e) {
      kind = std::string("other: ") + e.what();
    }
    EXPECT_EQ(kind, c.kind) << c.url << c.path;
    EXPECT_EQ(headline, c.headline) << c.url << c.path;
    EXPECT_NE(words.find(c.words), std::string::npos) << c.url << c.path << ": " << words;
  }
  // The limit holds for the whole process, so the requests below and later tests get the usual one
  // whatever the last row set.
  testing::requestLimit(std::chrono::milliseconds(0));

  // Trusted, the same Hub answers; a refusal keeps the Hub's own words.
  env.set("SSL_CERT_FILE", cert.certFile);
  json out;
  // This process was refused by the same Hub's certificate a moment ago, so the changed variable
  // has to take effect on the next request without a restart.
  hubDo(hubCfg(secure.url()), "GET", "/api/info", NoBody{}, &out);
  EXPECT_EQ(out["name"], "Secure Hub");
  hub.on("GET", "/api/no", Reply::error(404, "not here"));
  try {
    hubDo(hubCfg(hub.url()), "GET", "/api/no");
    ADD_FAILURE();
  } catch (const HubResponseError& e) {
    EXPECT_EQ(hubErrReply(e), (json{{"ok", false}, {"error", "Not here"}}));
  }
}

// Only the Hub says it has no such thing: its refusal with status 404, or its words
// holding 404 or a caller's word. A request that got no usable answer says nothing of
// the kind, whatever its words (they name the address: here a Hub below /404).
TEST(HubDo, OnlyTheHubSaysAThingIsMissing) {
  FakeHub hub;
  Reply cut = Reply::json({{"a", 1}});
  cut.drop = true;
  hub.on("GET", "/404/api/cut", cut);
  hub.on("GET", "/api/gone", Reply::make(404, "", "text/plain"));
  hub.on("GET", "/api/page", Reply::error(400, "page 404 is past the end"));
  hub.on("GET", "/api/post", Reply::error(405, "POST only"));
  hub.on("GET", "/api/no", Reply::error(403, "not yours"));
  struct Case {
    std::string url, path;
    // Does not own its words. The braces written directly in the table below keep them alive as
    // long as the table; a Case filled from a list that ends earlier would point at nothing.
    std::initializer_list<std::string_view> words;
    bool missing;
  };
  // The Hub's words count whatever the status: a 400 that mentions 404 means missing, and a 405
  // does when the caller passes its text. The cut-off reply has both "404" and "cut" in its URL,
  // and so in the client's words, yet is not missing, because its type is looked at before its
  // text.
  const Case cases[] = {
      {hub.url(), "/api/gone", {}, true},
      {hub.url(), "/api/page", {}, true},
      {hub.url(), "/api/post", {"POST only"}, true},
      {hub.url(), "/api/post", {}, false},
      {hub.url(), "/api/no", {"405"}, false},
      {hub.url() + "/404", "/api/cut", {}, false},
      {hub.url() + "/404", "/api/cut", {"cut"}, false},
      {"http://127.0.0.1:1/404", "/api/info", {}, false},
  };
  for (const Case& c : cases) {
    try {
      hubDo(hubCfg(c.url), "GET", c.path);
      ADD_FAILURE() << c.url << c.path;
    } catch (const std::exception& e) {
      EXPECT_EQ(hubSaidMissing(e, c.words), c.missing) << c.url << c.path << ": " << e.what();
    }
  }
  // A plain Error, neither a refusal nor a missing reply, is judged by its words alone.
  EXPECT_TRUE(hubSaidMissing(Error("404 page not found")));
}

// Game and level are taken from the Config. No server is known for this game, so that header is
// absent.
TEST_F(HubDoTest, GameHeadersFromTheClientGame) {
  hub.on("GET", "/api/poll", Reply::json({}));
  Config c = hubCfg(hub.url());
  c.ClientGame = "beamng";
  c.ClientLevel = "west_coast";
  hubDo(c, "GET", "/api/poll");
  auto r = hub.requests().at(0);
  EXPECT_EQ(r.header("X-OV-Game"), "beamng");
  EXPECT_EQ(r.header("X-OV-Level"), "west_coast");
  EXPECT_FALSE(r.hasHeader("X-OV-Server"));
}

TEST_F(HubDoTest, FarmGameHeadersFollowTheGameAndTheFreshPlayReport) {
  using namespace std::chrono_literals;
  // The phone's play report reaches the Hub request through its hook, as the program wires it.
  hubHooks().farmPlay = [] {
    auto p = phone::fsPlayNow();
    return FarmPlay{p.map, p.server, p.fresh};
  };
  hub.fallback(Reply::json({}));
  // Every report age counts back from this one instant. The rows close in on the age limit from
  // both sides: 599 s still counts, 660 s no longer does.
  auto now = phone::SteadyClock::now();
  // Map and server come from a fresh report alone, while the game is known from either the running
  // process or the report. A game named in the Config wins over both and keeps the farm's map and
  // server out of its request. A null pointer means that the header must be missing.
  struct Case {
    const char* name;
    bool running;
    std::chrono::seconds reportAge;  // 0: no fresh report
    const char* server;
    const char* clientGame;
    const char* game;
    const char* level;
    const char* serverHeader;
  } cases[] = {
      {"nothing known", false, 0s, "", "", nullptr, nullptr, nullptr},
      {"game runs, no report", true, 0s, "", "", "fs25", nullptr, nullptr},
      {"report 5 min old", true, 300s, "Farm Friends", "", "fs25", "Riverbend", "Farm Friends"},
      {"report 599 s old", true, 599s, "Farm Friends", "", "fs25", "Riverbend", "Farm Friends"},
      {"report 11 min old", true, 660s, "Farm Friends", "", "fs25", nullptr, nullptr},
      {"fresh report, game not seen", false, 300s, "Farm Friends", "", "fs25", "Riverbend", "Farm Friends"},
      {"fresh report, no server", true, 300s, "", "", "fs25", "Riverbend", nullptr},
      {"another game's request", true, 300s, "Farm Friends", "beamng", "beamng", nullptr, nullptr},
  };
  for (auto& c : cases) {
    // Drops the requests of earlier rows, so that at(0) below is the one this row made.
    hub.clear();
    fake.setProcesses({});
    if (c.running) fake.setProcesses({{42, "C:\\Games\\FarmingSimulator2025game.exe", ""}});
    // The watch is stepped by hand, so the new process list counts from here on. This has to
    // happen after the list is set and before the request.
    bridge::gameWatcher().step(std::chrono::system_clock::now(), std::chrono::steady_clock::now());
    // An age of 0 stands for no fresh report and is stored as one an hour old, far past the limit.
    phone::playInfo().set("Riverbend", c.server, c.reportAge == 0s ? now - 1h : now - c.reportAge);
    Config cfg = hubCfg(hub.url());
    cfg.ClientGame = c.clientGame;
    hubDo(cfg, "GET", "/api/poll");
    auto r = hub.requests().at(0);
    auto check = [&](const char* header, const char* want) {
      if (want) EXPECT_EQ(r.header(header), want) << c.name << " " << header;
      else EXPECT_FALSE(r.hasHeader(header)) << c.name << " " << header << "=" << r.header(header);
    };
    check("X-OV-Game", c.game);
    check("X-OV-Level", c.level);
    check("X-OV-Server", c.serverHeader);
  }
  fake.setProcesses({});
  // The watch is shared, so it is stepped once more with an empty list; otherwise later tests
  // would still find the game running.
  bridge::gameWatcher().step(std::chrono::system_clock::now(), std::chrono::steady_clock::now());
  hubHooks().farmPlay = nullptr;
}

// The other games' facts come through the hooks, asked in order after the settings and
// the game watch: the first that names a game counts.
TEST(GameHeaders, OtherGamesThroughTheHooksInOrder) {
  // A copy of the hooks shared by the process, written back at the end. The functions set below
  // refer to local variables of this test and must not stay behind when it returns.
  HubHooks saved = hubHooks();
  std::vector<std::string> asked;
  bool firstPlays = false;
  hubHooks().playingNow = {
      [&]() -> std::pair<std::string, std::string> {
        asked.push_back("first");
        // An empty pair means that this hook knows of no game, and the next one is asked. Setting
        // firstPlays later makes the first hook answer instead.
        if (firstPlays) return {"beamng", "west_coast"};
        return {};
      },
      [&]() -> std::pair<std::string, std::string> {
        asked.push_back("second");
        return {"ats", ""};
      },
  };
  hubHooks().farmPlay = nullptr;
  Config c;
  using H = std::vector<std::pair<std::string, std::string>>;
  // The second hook names a game without a level, so the level header is left out.
  EXPECT_EQ(gameHeaders(c), (H{{"X-OV-Game", "ats"}}));
  EXPECT_EQ(asked, (std::vector<std::string>{"first", "second"}));
  asked.clear();
  firstPlays = true;
  EXPECT_EQ(gameHeaders(c), (H{{"X-OV-Game", "beamng"}, {"X-OV-Level", "west_coast"}}));
  // The second hook is not asked at all once the first has named a game.
  EXPECT_EQ(asked, (std::vector<std::string>{"first"}));
  asked.clear();
  c.ClientGame = "fs25";  // the settings' game comes first
  EXPECT_EQ(gameHeaders(c), (H{{"X-OV-Game", "fs25"}}));
  EXPECT_TRUE(asked.empty());
  hubHooks() = saved;
}

// hubFeature wants a completed sync, no error and the feature switched on; hubFeatureRaw reads the
// switch alone, so "ai" stays true there in all three rows. A feature the Hub never named counts
// as off in it.
TEST(HubFeature, NeedsASyncAndNoError) {
  auto& s = hubStatusRecord();
  // The lock ends with the lambda, so the record is free again when the checks read it. A default
  // time point stands for never synced.
  auto set = [&](std::string err, bool synced) {
    std::scoped_lock l(s.mu);
    s.features = {{"ai", true}, {"weather", false}};
    s.error = err;
    s.lastSync = synced ? std::chrono::system_clock::now() : std::chrono::system_clock::time_point{};
  };
  struct Case { const char* err; bool synced; bool ai; } cases[] = {
      {"", false, false}, {"", true, true}, {"server said 500", true, false},
  };
  for (auto& c : cases) {
    set(c.err, c.synced);
    EXPECT_EQ(hubFeature("ai"), c.ai) << c.err << c.synced;
    EXPECT_TRUE(hubFeatureRaw("ai"));
    EXPECT_FALSE(hubFeature("weather"));
    EXPECT_FALSE(hubFeatureRaw("weather"));
    EXPECT_FALSE(hubFeatureRaw("missing"));
  }
  // Empties the shared record, so later tests start without features, error or sync.
  std::scoped_lock l(s.mu);
  s.features.clear();
  s.error.clear();
  s.lastSync = {};
}

// Builds a form from real files, sends it and checks the parts as the fake Hub splits them, so the
// boundary in the content type has to fit the one in the body.
TEST(UploadForm, PartsNamesAndFailures) {
  platform::testing::TempDir dir;
  // Has two dots to show that just the last ending is replaced: a.b.c is sent as a.b.png. The jpg
  // below is renamed the same way, while its bytes stay as they are.
  auto pic = dir.path() / "a.b.c";
  // The unnamed stream closes at the end of the statement, so the bytes are in the file before the
  // form reads it.
  std::ofstream(pic, std::ios::binary) << "PNGDATA";
  auto shot = dir.path() / "shot_12.jpg";
  std::ofstream(shot, std::ios::binary) << "JPG";
  auto form = uploadForm({{"text", "hello \"x\""}}, {{"photo", {{pic.string(), ""}, {shot.string(), ""}}}});
  ASSERT_EQ(form.ct.rfind("multipart/form-data; boundary=", 0), 0u);

  FakeHub hub;
  hub.on("POST", "/api/posts", Reply::json({}));
  hubDo(hubCfg(hub.url()), "POST", "/api/posts", form);
  auto r = hub.requests().at(0);
  EXPECT_EQ(r.header("Content-Type"), form.ct);
  ASSERT_EQ(r.parts.size(), 3u);
  // Keyed by file name, which makes the order of the parts irrelevant. The text field has none and
  // lands under the empty key; the three keys differ, so no part replaces another.
  std::map<std::string, fakehub::Part> byFile;
  for (auto& p : r.parts) byFile[p.filename] = p;
  EXPECT_EQ(byFile[""].content, "hello \"x\"");
  EXPECT_EQ(byFile["a.b.png"].content, "PNGDATA");
  EXPECT_EQ(byFile["a.b.png"].name, "photo");
  EXPECT_EQ(byFile["a.b.png"].contentType, "application/octet-stream");
  EXPECT_EQ(byFile["shot_12.png"].content, "JPG");

  auto textOnly = uploadForm({{"k", "v"}}, {});
  EXPECT_EQ(textOnly.buf.find("filename="), std::string::npos);
  try {
    // One missing picture fails the whole form before anything is sent, and the message gives the
    // file name without its folder.
    uploadForm({}, {{"photo", {{(dir.path() / "gone.png").string(), ""}}}});
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "picture not found: gone.png");
  }
}
}  // namespace
}  // namespace ov::hub
