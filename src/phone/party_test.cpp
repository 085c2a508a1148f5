// The voice party: state from the Hub, the page's reports, party.xml, and the actions.
#include "phone/party.h"
#include <gtest/gtest.h>
#include <thread>
#include "base/files.h"
#include "base/route_test_util.h"
#include "phone/call_voice_test_util.h"
#include "phone/hub_handlers.h"
#include "phone/phone_test_util.h"
namespace ov::phone {
namespace {
using namespace testing;
using namespace std::chrono_literals;
using http::testing::serveCall;

// The name is derived from the id, so "a" shows up as "Na" in the expected documents.
json mem(const std::string& id, bool creator = false) {
  return {{"id", id}, {"name", "N" + id}, {"avatar", ""}, {"creator", creator}};
}
// An empty id gives party null, and rev and members are then unused. A party has "z" pending.
// Friends with an even number are online, and invitations come without an avatar, so their
// document entries have none.
json partyState(const std::string& id, int64_t rev, std::vector<json> members, int friends = 0, int invites = 0) {
  json f = json::array(), inv = json::array();
  for (int i = 0; i < friends; ++i) f.push_back({{"id", "f" + std::to_string(i)}, {"name", "F"}, {"avatar", ""}, {"online", i % 2 == 0}});
  for (int i = 0; i < invites; ++i) inv.push_back({{"party", "q" + std::to_string(i)}, {"from", "x"}, {"name", "Xa"}, {"count", 2}});
  json p = id.empty() ? json(nullptr)
                      : json{{"id", id}, {"creator", "a"}, {"me", "a"}, {"rev", rev}, {"members", members},
                             {"pending", json::array({mem("z")})}};
  return {{"on", true}, {"max", 6}, {"party", p}, {"invites", inv}, {"friends", f}};
}

// The party record is one static object for the whole test program, so it is reset before and
// after each test. Otherwise a claim or a cached party would leak into the next one.
struct Party : PhoneKindTest {
  VoiceClock clock;
  http::Mux mux;
  Party() {
    resetPartyForTests();
    voiceRoutes(mux);
    partyRoutes(mux);
  }
  ~Party() override { resetPartyForTests(); }
  // Voice is switched on after the base set-up; tests that need it off switch it themselves.
  void SetUp() override {
    PhoneKindTest::SetUp();
    setVoiceCalls(true);
  }
  http::Response call(const std::string& method, const std::string& target, const std::string& body = "",
                      const std::string& origin = "") {
    return serveCall(mux, method, target, body, origin);
  }
  http::Response report(json body) { return call("POST", "/api/party/vstate", body.dump()); }
  std::string doc() const { return readDoc(hostDir() / "party.xml"); }
  size_t count(const std::string& s, const std::string& what) const {
    // Each search starts one character after the last hit. Callers pass the tag with its trailing
    // space, so "<m " doesn't match a longer tag name that begins with m.
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) n++;
    return n;
  }
  // Only rev matters to the hook, which doesn't read the id or inv given here.
  void brief(int64_t rev) { partyPollHook(hostDir(), json{{"id", "p1"}, {"rev", rev}, {"inv", 0}}, c); }
};

TEST_F(Party, BriefFetchesOnAChangedRevOrAfterTwentySeconds) {
  hub.on("GET", "/api/party/state", Reply::json(partyState("p1", 3, {mem("a", true), mem("b")})));
  brief(3);
  EXPECT_EQ(hub.count("GET", "/api/party/state"), 1u) << "the first brief";
  brief(3);
  EXPECT_EQ(hub.count("GET", "/api/party/state"), 1u) << "same rev within 20 s";
  // One second past the 20 s limit, so an unchanged rev is fetched again.
  clock.advance(21s);
  brief(3);
  EXPECT_EQ(hub.count("GET", "/api/party/state"), 2u) << "same rev after 21 s";
  // The Hub still answers with rev 3, so it is the brief's 4 differing from the stored 3 that
  // causes this fetch.
  brief(4);
  EXPECT_EQ(hub.count("GET", "/api/party/state"), 3u) << "a changed rev";
  // Without a brief: every tick while a party is cached.
  partyPollHook(hostDir(), nullptr, c);
  EXPECT_EQ(hub.count("GET", "/api/party/state"), 4u);
  // Of the two polls that follow, the first still sees the cached party and fetches. It stores a
  // state with neither party nor invitation, so the second has no reason to fetch: 4 becomes 5.
  hub.on("GET", "/api/party/state", Reply::json(partyState("", 0, {})));
  partyPollHook(hostDir(), nullptr, c);
  partyPollHook(hostDir(), nullptr, c);
  EXPECT_EQ(hub.count("GET", "/api/party/state"), 5u) << "no party and no invitation: no more fetches";
  EXPECT_EQ(partyMemberIDs(), std::vector<std::string>{});
  // A failed fetch waits 20 s before it tries an unchanged rev again.
  hub.on("GET", "/api/party/state", Reply::error(500, "down"));
  clock.advance(21s);
  // The last good answer had no party and so left the stored rev at 3. This brief matches it, and
  // only the 21 s cause the fetch, which fails.
  brief(3);  // the rev of the state last fetched
  EXPECT_EQ(hub.count("GET", "/api/party/state"), 6u);
  // The failure set the fetch time anew, so the same rev has to wait again and the count stays at
  // 6.
  brief(3);
  EXPECT_EQ(hub.count("GET", "/api/party/state"), 6u);
}

TEST_F(Party, DocumentMembersInvitesFriends) {
  // The members are given as b, then a, so the sorted result of partyMemberIDs further down
  // differs from the Hub's order.
  json st = partyState("p1", 1, {mem("b"), mem("a", true)}, 70, 2);
  st["party"]["members"][0]["avatar"] = "1111111111111111";
  hub.on("GET", "/api/party/state", Reply::json(st));
  servePicture("1111111111111111");
  // Numbers from 100 to 169 give each friend a picture id of his own, all of the same length.
  for (int i = 0; i < 70; ++i) {
    st["friends"][i]["avatar"] = "2222222222222" + std::to_string(100 + i);
    servePicture("2222222222222" + std::to_string(100 + i));
  }
  // The reply is set again because st has changed since it was first handed over.
  hub.on("GET", "/api/party/state", Reply::json(st));
  brief(1);
  const std::string d = doc();
  EXPECT_EQ(count(d, "<m "), 2u);
  EXPECT_EQ(count(d, "<pending "), 1u);
  EXPECT_EQ(count(d, "<inv "), 2u);
  EXPECT_EQ(count(d, "<friend "), 60u) << "at most 60 friends";
  // f29 is the thirtieth friend and the last with a picture; f30 is still listed, but without one.
  EXPECT_EQ(count(d, "<friend id=\"f29\" name=\"F\" avatar="), 1u);
  EXPECT_EQ(count(d, "<friend id=\"f30\" name=\"F\" avatar="), 0u) << "avatar files for the first 30 friends only";
  EXPECT_NE(d.find("<party time="), std::string::npos);
  // The order of attributes counts in this comparison. No page was opened or has reported, so the
  // voice is "closed".
  EXPECT_NE(d.find("on=\"true\" id=\"p1\" creator=\"a\" me=\"a\" voice=\"closed\" max=\"6\""), std::string::npos) << d;
  EXPECT_NE(d.find("<m id=\"a\" name=\"Na\" host=\"true\" self=\"true\">"), std::string::npos) << d;
  EXPECT_EQ(partyMemberIDs(), (std::vector<std::string>{"a", "b"}));
  EXPECT_NE(d.find("<inv party=\"q0\" from=\"x\" name=\"Xa\" count=\"2\">"), std::string::npos);

  // Out of the party: invitations only.
  hub.on("GET", "/api/party/state", Reply::json(partyState("", 0, {}, 5, 2)));
  // Rev 2 differs from the stored 1, so the brief fetches the state without a party. The Hub still
  // lists five friends there, and the document must leave them out.
  brief(2);
  const std::string out = doc();
  EXPECT_EQ(count(out, "<inv "), 2u);
  EXPECT_EQ(count(out, "<m "), 0u);
  EXPECT_EQ(count(out, "<pending "), 0u);
  EXPECT_EQ(count(out, "<friend "), 0u);
  EXPECT_EQ(out.find("voice="), std::string::npos);
}

TEST_F(Party, ReportsMarkTalkingAndConnections) {
  hub.on("GET", "/api/party/state", Reply::json(partyState("p1", 1, {mem("a", true), mem("b"), mem("c")})));
  brief(1);
  json talking = json::array();
  for (int i = 0; i < 1000; ++i) talking.push_back(i < 2 ? std::string(i == 0 ? "a" : "b") : "t" + std::to_string(i));
  // Ten talking ids are sent and the first eight are kept. The state of "c" has 20 letters and is
  // cut to 16.
  auto r = report({{"party", "p1"}, {"tab", "T"}, {"state", "connected"}, {"mic", true}, {"talking", json::array({"a", "b", "x1", "x2", "x3", "x4", "x5", "x6", "x7", "x8"})},
                   {"conn", {{"b", "connected"}, {"c", std::string(20, 'k')}}}});
  ASSERT_EQ(r.status, 200);
  // The first tab to report becomes the owner, and both counters are still 0.
  EXPECT_EQ(json::parse(r.body), json({{"owner", true}, {"mute", false}, {"muteSeq", 0}, {"localMute", json::object()}, {"localSeq", 0}}));
  {
    auto& p = partyCur();
    std::scoped_lock l(p.mu);
    EXPECT_EQ(p.talking.size(), 8u);
    EXPECT_EQ(p.conn["c"], std::string(16, 'k'));
  }
  std::string d = doc();
  EXPECT_NE(d.find("voice=\"connected\""), std::string::npos) << d;
  // The player's own entry shows talking but no conn, which is written for the other members only.
  EXPECT_NE(d.find("<m id=\"a\" name=\"Na\" host=\"true\" talking=\"true\" self=\"true\">"), std::string::npos) << d;
  EXPECT_NE(d.find("<m id=\"b\" name=\"Nb\" talking=\"true\" conn=\"connected\">"), std::string::npos) << d;
  // Muted by himself: the document says so and his own talking mark goes.
  report({{"party", "p1"}, {"tab", "T"}, {"state", "connected"}, {"mic", true}, {"muted", true}, {"talking", json::array({"a"})}});
  d = doc();
  EXPECT_NE(d.find("voice=\"connected\" muted=\"true\""), std::string::npos) << d;
  EXPECT_NE(d.find("<m id=\"a\" name=\"Na\" host=\"true\" self=\"true\">"), std::string::npos) << d;
  // A second tab is passive while the owner is current.
  EXPECT_EQ(json::parse(report({{"party", "p1"}, {"tab", "U"}, {"state", "connecting"}}).body)["owner"], false);
  // Voice off: no talking or connection marks, no muted.
  setVoiceCalls(false);
  // The report again carries mic, muted, talking and conn, so only the switched-off voice can keep
  // them out of the document.
  report({{"party", "p1"}, {"tab", "T"}, {"state", "connected"}, {"mic", true}, {"muted", true}, {"talking", json::array({"b"})}, {"conn", {{"b", "connected"}}}});
  d = doc();
  EXPECT_NE(d.find("voice=\"off\""), std::string::npos);
  EXPECT_EQ(d.find("talking="), std::string::npos);
  EXPECT_EQ(d.find("conn="), std::string::npos);
  EXPECT_EQ(d.find("muted="), std::string::npos);
  // Reports of another party or without a tab: owner false only.
  EXPECT_EQ(json::parse(report({{"party", "p9"}, {"tab", "T"}}).body), json({{"owner", false}}));
  EXPECT_EQ(json::parse(report({{"party", "p1"}}).body), json({{"owner", false}}));
  // In turn: broken JSON, talking that isn't a list, a connection state that is a number, a flag
  // given as text, and a list in place of the object.
  for (const char* bad : {"{", R"({"talking":"a"})", R"({"conn":{"b":1}})", R"({"mic":"yes"})", R"([1])"})
    EXPECT_EQ(call("POST", "/api/party/vstate", bad).status, 400) << bad;
  EXPECT_EQ(call("GET", "/api/party/vstate").status, 403);
  EXPECT_EQ(call("POST", "/api/party/vstate", "{}", "http://evil.example").status, 403);
}

TEST_F(Party, NewPartyOpensThePageOnce) {
  hub.on("GET", "/api/party/state", Reply::json(partyState("p1", 1, {mem("a", true), mem("b")})));
  // More than the 8 s during which a polling page keeps a new one from being opened.
  clock.advance(9s);  // no page polled for 9 s
  brief(1);
  // The page is opened in the background, so the test waits for it instead of looking at once.
  ASSERT_TRUE(waitOpened(env.fake, 1));
  EXPECT_TRUE(logHas("voice party: opening the call window"));
  EXPECT_NE(doc().find("voice=\"opening\""), std::string::npos);
  // 30 s is past both the brief's 20 s and the opening's 25 s, so the state is fetched again and
  // only the remembered party id prevents a second page.
  clock.advance(30s);
  brief(2);
  // Nothing can be waited for when no page should open; the pause gives a wrongly opened one time
  // to show up.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(env.fake.opened().size(), 1u) << "the same party";
  hub.on("GET", "/api/party/state", Reply::json(partyState("p2", 1, {mem("a", true), mem("c")})));
  brief(3);
  ASSERT_TRUE(waitOpened(env.fake, 2)) << "a second party";
  // The /api/party/state route counts as a polling page.
  call("GET", "/api/party/state");
  hub.on("GET", "/api/party/state", Reply::json(partyState("p3", 1, {mem("a", true)})));
  brief(4);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(env.fake.opened().size(), 2u);
}

TEST_F(Party, StateRouteFetchesAtMostEveryThirtySeconds) {
  hub.on("GET", "/api/party/state", Reply::json(partyState("p1", 1, {mem("a", true)})));
  // Nothing has been fetched yet, so the first request goes to the Hub. The next one is answered
  // from the cache.
  auto r = call("GET", "/api/party/state");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(http::testing::header(r, "Cache-Control"), "no-store");
  json j = json::parse(r.body);
  EXPECT_EQ(j["hub"]["party"]["id"], "p1");
  EXPECT_EQ(j["voiceOff"], false);
  EXPECT_FALSE(j["hub"]["party"]["members"][0].contains("avFile"));
  call("GET", "/api/party/state");
  EXPECT_EQ(hub.count("GET", "/api/party/state"), 1u);
  // fresh=1 passes over the 30 s limit each time, so two requests bring the count from 1 to 3.
  call("GET", "/api/party/state?fresh=1");
  call("GET", "/api/party/state?fresh=1");
  EXPECT_EQ(hub.count("GET", "/api/party/state"), 3u);
  EXPECT_EQ(call("GET", "/api/party/state", "", "http://evil.example").status, 403);
  {
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg.HubToken.clear();
  }
  // After 31 s the state is stale and fresh=1 is given as well, so the missing token is the only
  // thing that can stop the fetch.
  clock.advance(31s);
  call("GET", "/api/party/state?fresh=1");
  EXPECT_EQ(hub.count("GET", "/api/party/state"), 3u) << "no token: no fetch";
}

TEST_F(Party, Requests) {
  hub.on("GET", "/api/party/state", Reply::json(partyState("p1", 1, {mem("a", true), mem("b")})));
  brief(1);
  hub.on("POST", "/api/party/leave", Reply::json({{"ok", true}}));
  hub.on("POST", "/api/party/join", Reply::json({{"party", "p7"}, {"name", ""}}));
  // No id is sent, so the party in the Hub's request must have come from the cached state.
  ASSERT_EQ(ask("partyLeave").error, "");
  EXPECT_EQ(onlyBody("POST", "/api/party/leave"), json({{"party", "p1"}})) << "the current party";
  auto jn = ask("partyJoin", {{"id", "p7"}});
  ASSERT_EQ(jn.error, "");
  EXPECT_EQ(onlyBody("POST", "/api/party/join"), json({{"party", "p7"}}));
  // The Hub's empty name isn't passed on, which leaves party as the only field of the reply.
  EXPECT_EQ(jn.names(), std::vector<std::string>{"party"});
  EXPECT_EQ(ask("partyDance").error, "unknown party request");
  EXPECT_EQ(ask("partyRefresh", asGuest({})).error, kGuestParty);

  // Mutes.
  EXPECT_EQ(ask("partyMute", {{"on", "1"}}).field("on"), "true");
  auto lm = ask("partyLocalMute", {{"who", "b"}, {"on", "1"}});
  ASSERT_EQ(lm.error, "");
  EXPECT_NE(doc().find("<m id=\"b\" name=\"Nb\" muted=\"true\">"), std::string::npos) << doc();
  // A missing who is refused with the same words as a missing party.
  EXPECT_EQ(ask("partyLocalMute", {{"on", "1"}}).error, "you're not in a party");
  auto r = call("POST", "/api/party/vstate", json({{"party", "p1"}, {"tab", "T"}, {"state", "connecting"}}).dump());
  // localSeq is 1 and not 2, because the refused request above threw before the counter was
  // raised.
  EXPECT_EQ(json::parse(r.body), json({{"owner", true}, {"mute", true}, {"muteSeq", 1}, {"localMute", {{"b", true}}}, {"localSeq", 1}}));

  // Reopen at most every 5 s.
  EXPECT_EQ(ask("partyReopen").error, "");
  // 3 s is inside the 5 s gap: the second request succeeds, yet just one page is opened.
  clock.advance(3s);
  EXPECT_EQ(ask("partyReopen").error, "");
  ASSERT_TRUE(waitOpened(env.fake, 1));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(env.fake.opened().size(), 1u);

  // Voice off: create fails before the Hub; leave is passed on.
  setVoiceCalls(false);
  // Clears the request log, so the zero below covers the create and the reopen alone.
  hub.clear();
  EXPECT_EQ(ask("partyCreate").error, kVoiceOffParty);
  EXPECT_EQ(ask("partyReopen").error, kVoiceOffParty);
  EXPECT_EQ(hubCalls(), 0u);
  EXPECT_EQ(ask("partyLeave", {{"id", "p1"}}).error, "");

  // From the page.
  hub.clear();
  // The party key is present but empty. partyDo fills in only a missing key, so the current party
  // must not appear in the Hub's request.
  auto a = call("POST", "/api/party/act", R"({"action":"leave","party":""})");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(onlyBody("POST", "/api/party/leave"), json({{"party", ""}})) << "an empty party key stays empty";
  a = call("POST", "/api/party/act", R"({"action":"dance"})");
  EXPECT_EQ(a.status, 400);
  EXPECT_EQ(json::parse(a.body), json({{"error", "unknown action"}}));
  // A number isn't a text, so the body is refused before an action is looked up.
  EXPECT_EQ(call("POST", "/api/party/act", R"({"action":1})").status, 400);
  EXPECT_EQ(call("GET", "/api/party/act").status, 403);
  // The Hub's refusals reach the page in its own words, with the Hub that said them.
  setVoiceCalls(true);
  // The page's status is 400 whatever the Hub's was; the Hub's own number travels in hubStatus.
  struct Refused {
    std::string action, path;
    int hubStatus;
    std::string words;
  } refused[] = {
      {"kick", "/api/party/kick", 403, "only the host can do that"},
      {"leave", "/api/party/leave", 500, "leave failed"},
      {"invite", "/api/party/invite", 500, "invite store down"},
      {"join", "/api/party/join", 503, "party service busy"},
  };
  for (auto& f : refused) {
    hub.on("POST", f.path, Reply::error(f.hubStatus, f.words));
    // One body serves all four actions, with who for kick and to for invite. Keys an action
    // doesn't need are passed on as well.
    a = call("POST", "/api/party/act", json({{"action", f.action}, {"who", "b"}, {"to", "f1"}, {"party", "p1"}}).dump());
    EXPECT_EQ(a.status, 400) << f.action;
    EXPECT_EQ(json::parse(a.body), json({{"error", f.words}, {"hubStatus", f.hubStatus}, {"hub", hub.url()}})) << f.action;
  }
}

TEST_F(Party, SignalRelay) {
  hub.on("POST", "/api/party/signal", Reply::json({}));
  hub.on("GET", "/api/party/signal", Reply::make(200, R"({"signals":[{"seq":1,"from":"b","kind":"offer","data":"{}"}]})", "application/json"));
  auto r = call("POST", "/api/party/signal", R"({"party":"p1","to":"b","kind":"offer","data":"{}"})");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "{}");
  // The nested data stays a text and reaches the Hub unchanged.
  EXPECT_EQ(onlyBody("POST", "/api/party/signal"), json({{"party", "p1"}, {"to", "b"}, {"kind", "offer"}, {"data", "{}"}}));
  r = call("GET", "/api/party/signal?party=p1&after=4");
  // Compared as text and not as parsed JSON, since the Hub's answer is handed on byte for byte.
  EXPECT_EQ(r.body, R"({"signals":[{"seq":1,"from":"b","kind":"offer","data":"{}"}]})");
  EXPECT_EQ(hub.requests("GET", "/api/party/signal")[0].target, "/api/party/signal?party=p1&after=4");
  EXPECT_EQ(call("POST", "/api/party/signal", R"({"party":1})").status, 400);
  EXPECT_EQ(call("POST", "/api/party/signal", "{}", "http://evil.example").status, 403);
  // The Hub's 404 reaches the page as 502, with the Hub's words in error and without the hubStatus
  // that the act route adds.
  hub.on("GET", "/api/party/signal", Reply::error(404, "gone"));
  r = call("GET", "/api/party/signal?party=p1&after=4");
  EXPECT_EQ(r.status, 502);
  EXPECT_EQ(json::parse(r.body), json({{"error", "gone"}}));
}
}  // namespace
}  // namespace ov::phone
