// The call requests of the phone and the page's relay routes against a fake Hub.
#include <gtest/gtest.h>
#include <thread>
#include "base/route_test_util.h"
#include "hub/identity.h"
#include "hub/sync.h"
#include "phone/call_voice.h"
#include "phone/call_voice_test_util.h"
#include "phone/hub_handlers.h"
#include "phone/phone_test_util.h"
#include "shell/tables.h"
namespace ov::phone {
namespace {
using namespace testing;
using namespace std::chrono_literals;
using http::testing::serveCall;

// The page's routes and the phone's requests run here against one voice state: poll brings the
// host's calls, call sends a route request as the page would, ask speaks for the phone and report
// for a window of the page. What got through is then read from the fake Hub's list of requests.
struct CallKinds : PhoneKindTest {
  // The tests cross the deadlines of the voice code with clock.advance, so 91 s cost no real
  // waiting.
  VoiceClock clock;
  hub::IdRun run;
  http::Mux mux;
  CallKinds() {
    run.key = "host";
    voiceRoutes(mux);
    // The ICE servers' route comes from here; voiceRoutes registers just the state, signal and
    // hang-up routes.
    partyRoutes(mux);
    // With voice calls off the tracked call's voice would read "off" whatever its page reports,
    // and the reopen test looks for "opening".
    setVoiceCalls(true);
  }
  // The host's poll brings these calls.
  void poll(json calls) {
    // Changed on a copy: c itself is what the phone's requests are handled with, and those must
    // still reach the fake Hub.
    Config pc = c;
    pc.HubURL = hub::testing::kDeadHub;  // no avatar fetches
    hub::writeCalls(hostDir(), calls, run, false, pc);
  }
  http::Response call(const std::string& method, const std::string& target, const std::string& body = "",
                      const std::string& origin = "") {
    // An empty origin passes as the page's own. A test of the origin rule names a foreign one and
    // expects 403.
    return serveCall(mux, method, target, body, origin);
  }
};

TEST_F(CallKinds, SignalsReachTheHubOnlyForTheCurrentCall) {
  // testing::call is qualified because the fixture's own call, which sends a route request, would
  // be found first.
  poll(json::array({testing::call("c1", "active", 2)}));
  hub.on("POST", "/api/calls/signal", Reply::json({}));
  hub.on("GET", "/api/calls/signal", Reply::make(200, R"({"signals":[{"seq":3,"kind":"offer","data":"x"}],"state":"active"})", "application/json"));

  // This route takes the epoch as text, the hang-up route as a number, and each refuses the
  // other's type: 400 here, 409 there.
  auto r = call("POST", "/api/voice/signal", R"({"id":"c1","epoch":"2","kind":"offer","data":"{\"sdp\":1}"})");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "{}");
  // The body goes on as the page sent it, with the epoch still the text "2"; the relay changes
  // nothing but nulls, which become "".
  EXPECT_EQ(onlyBody("POST", "/api/calls/signal"), json({{"id", "c1"}, {"epoch", "2"}, {"kind", "offer"}, {"data", "{\"sdp\":1}"}}));

  r = call("GET", "/api/voice/signal?id=c1&epoch=2&after=7");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, R"({"signals":[{"seq":3,"kind":"offer","data":"x"}],"state":"active"})") << "passed on as it came";
  EXPECT_EQ(http::testing::header(r, "Content-Type"), "application/json");
  auto seen = hub.requests("GET", "/api/calls/signal");
  ASSERT_EQ(seen.size(), 1u);
  // The target is built anew from three named parameters, so their order is the relay's and not
  // the page's, and any further parameter of the page would be left out.
  EXPECT_EQ(seen[0].target, "/api/calls/signal?id=c1&after=7&epoch=2");

  // Forgets the two relayed requests, so the zero after the loop counts the refused ones alone.
  hub.clear();
  // Two kinds of refusal besides the foreign origin. A readable request that doesn't name the
  // current call gets 409, also with no id or with "2x" as epoch. A body that isn't an object of
  // texts, or is larger than 32768 bytes, gets 400. The empty epoch is read as 0 and fails because
  // c1 is at epoch 2.
  struct Case {
    const char* what;
    std::string method, target, body, origin;
    int status;
    std::string text;
  } cases[] = {
      {"old epoch", "POST", "/api/voice/signal", R"({"id":"c1","epoch":"1"})", "", 409, "call changed\n"},
      {"empty epoch is 0", "POST", "/api/voice/signal", R"({"id":"c1","epoch":""})", "", 409, "call changed\n"},
      {"another call", "GET", "/api/voice/signal?id=c2&epoch=2&after=0", "", "", 409, "call changed\n"},
      {"no id", "GET", "/api/voice/signal?epoch=2", "", "", 409, "call changed\n"},
      {"epoch not a number", "GET", "/api/voice/signal?id=c1&epoch=2x", "", "", 409, "call changed\n"},
      {"foreign page", "POST", "/api/voice/signal", R"({"id":"c1","epoch":"2"})", "http://evil.example", 403, "no\n"},
      {"not texts", "POST", "/api/voice/signal", R"({"id":"c1","epoch":2})", "", 400, "bad request\n"},
      {"not JSON", "POST", "/api/voice/signal", "id=c1", "", 400, "bad request\n"},
      {"over 32 KiB", "POST", "/api/voice/signal", R"({"id":"c1","data":")" + std::string(33000, 'x') + "\"}", "", 400,
       "bad request\n"},
  };
  for (auto& k : cases) {
    auto res = call(k.method, k.target, k.body, k.origin);
    EXPECT_EQ(res.status, k.status) << k.what;
    EXPECT_EQ(res.body, k.text) << k.what;
  }
  EXPECT_EQ(hubCalls(), 0u) << "none of them reached the Hub";

  // The Hub's own refusals: the call is over there (409), or the Hub is broken (502);
  // the page is told which Hub said what.
  for (auto [hubStatus, want] : {std::pair{404, 409}, {409, 409}, {500, 502}}) {
    // The Hub's 404 and 409 both become 409 for the page, and 500 becomes 502. hubStatus in the
    // body keeps the Hub's own number, so the page can still tell 404 from 409.
    hub.on("GET", "/api/calls/signal", Reply::error(hubStatus, "no such call"));
    auto res = call("GET", "/api/voice/signal?id=c1&epoch=2&after=0");
    EXPECT_EQ(res.status, want) << hubStatus;
    EXPECT_EQ(json::parse(res.body), json({{"error", "no such call"}, {"hubStatus", hubStatus}, {"hub", hub.url()}}))
        << hubStatus;
  }
  // A refused POST goes through the same hubFailure as a refused GET, so the page reads one shape
  // of error for both.
  hub.on("POST", "/api/calls/signal", Reply::error(500, "signal store down"));
  auto refused = call("POST", "/api/voice/signal", R"({"id":"c1","epoch":"2","kind":"offer","data":"{}"})");
  EXPECT_EQ(refused.status, 502);
  EXPECT_EQ(json::parse(refused.body), json({{"error", "signal store down"}, {"hubStatus", 500}, {"hub", hub.url()}}));
  // An epoch "" matches a call of epoch 0.
  poll(json::array({testing::call("c5", "active", 0)}));
  hub.on("POST", "/api/calls/signal", Reply::json({}));
  // The same empty epoch that failed against epoch 2 passes here: voiceMatches leaves its number
  // at 0 when the text is empty.
  EXPECT_EQ(call("POST", "/api/voice/signal", R"({"id":"c5","epoch":""})").status, 200);
}

TEST_F(CallKinds, HangUpEndsTheCurrentCall) {
  poll(json::array({testing::call("c1", "active", 3)}));
  hub.on("POST", "/api/calls/end", Reply::json({}));
  // The 403 rows are stopped by the route's rule, the others by voiceHangupAPI. It answers 409 to
  // an unreadable body as well as to an old epoch, where the signal route would say 400 to the
  // first.
  struct Case {
    const char* what;
    std::string method, body, origin;
    int status;
  } cases[] = {
      {"not a POST", "GET", "", "", 403},
      {"foreign page", "POST", R"({"id":"c1","epoch":3})", "http://evil.example", 403},
      {"bad body", "POST", "{", "", 409},
      {"epoch as text", "POST", R"({"id":"c1","epoch":"3"})", "", 409},
      {"old epoch", "POST", R"({"id":"c1","epoch":2})", "", 409},
  };
  for (auto& k : cases) EXPECT_EQ(call(k.method, "/api/voice/hangup", k.body, k.origin).status, k.status) << k.what;
  // These requests didn't get as far as call2EndPressed either; the endSeq of 5 further down
  // relies on that.
  EXPECT_EQ(hubCalls(), 0u);
  auto r = call("POST", "/api/voice/hangup", R"({"id":"c1","epoch":3})");
  EXPECT_EQ(r.status, 204);
  EXPECT_EQ(r.body, "");
  // The epoch goes out as a number, and checkEpoch is added by the route, not by the page.
  EXPECT_EQ(onlyBody("POST", "/api/calls/end"), json({{"id", "c1"}, {"epoch", 3}, {"checkEpoch", true}}));

  // The route says what the Hub did with the end: only a call the Hub no longer has is
  // "changed"; a Hub that failed or gave no answer is named, so the page asks to try again.
  Reply cut = Reply::json({});
  // The connection is cut instead of answered, so there is no Hub status to pass on and the error
  // takes the hubAway form.
  cut.drop = true;
  struct Failed {
    const char* what;
    Reply reply;
    int status;
    json body;
  } failed[] = {
      {"the Hub failed", Reply::error(500, "end failed"), 502,
       {{"error", "end failed"}, {"hubStatus", 500}, {"hub", hub.url()}}},
      {"the Hub refused", Reply::error(403, "not your call"), 502,
       {{"error", "not your call"}, {"hubStatus", 403}, {"hub", hub.url()}}},
      {"over on the Hub", Reply::error(404, "no such call"), 409,
       {{"error", "no such call"}, {"hubStatus", 404}, {"hub", hub.url()}}},
      {"a newer leg there", Reply::error(409, "epoch changed"), 409,
       {{"error", "epoch changed"}, {"hubStatus", 409}, {"hub", hub.url()}}},
  };
  // Each round presses End once more. The press is counted before the Hub is asked, so refused
  // ends count too: the accepted one above and these four make the endSeq of 5. The window's
  // report names no endSeq, which is read as 0 taken, so as the owner it is handed the 5.
  for (auto& f : failed) {
    hub.on("POST", "/api/calls/end", f.reply);
    r = call("POST", "/api/voice/hangup", R"({"id":"c1","epoch":3})");
    EXPECT_EQ(r.status, f.status) << f.what;
    EXPECT_EQ(http::testing::header(r, "Content-Type"), "application/json") << f.what;
    // Parsed without exceptions: a body that isn't JSON becomes a discarded value and fails the
    // comparison with its case named, instead of ending the test with a throw.
    EXPECT_EQ(json::parse(r.body, nullptr, false), f.body) << f.what;
  }
  // each End pressed reached the window that owns the call, whatever the Hub did with it
  EXPECT_EQ(json::parse(report({{"id", "c1"}, {"epoch", 3}, {"tab", "A"}, {"state", "connected"}}).body)["endSeq"], 5);
  hub.on("POST", "/api/calls/end", cut);
  r = call("POST", "/api/voice/hangup", R"({"id":"c1","epoch":3})");
  // The same status as for a Hub that failed, since without an answer nobody knows whether the
  // call is over.
  EXPECT_EQ(r.status, 502) << "no answer";
  const json away = json::parse(r.body, nullptr, false);
  EXPECT_EQ(away.value("hubAway", false), true) << r.body;
  EXPECT_EQ(away.value("error", ""), "The Hub at " + hub.url() + " closed the connection before it answered") << r.body;
  EXPECT_EQ(away.value("hub", ""), hub.url()) << r.body;
}

TEST_F(CallKinds, IceServersFromTheHubOrTheFallback) {
  hub.on("GET", "/api/voice/ice", Reply::json({{"iceServers", json::array({{{"urls", "turn:relay.example"}}})}, {"relay", true}}));
  // The space in "c 1" shows that the value is encoded again for the Hub, where it arrives as
  // "c+1".
  auto r = call("GET", "/api/voice/ice?call=c 1&party=p1");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(http::testing::header(r, "Cache-Control"), "no-store");
  EXPECT_EQ(json::parse(r.body)["relay"], true);
  ASSERT_EQ(hub.requests().size(), 1u);
  EXPECT_EQ(hub.requests()[0].target, "/api/voice/ice?call=c+1") << "the call wins over the party";
  // The remaining choices: a party, the world, and none. Any world that isn't empty is sent on as
  // 1, so the page's "yes" doesn't reach the Hub.
  call("GET", "/api/voice/ice?party=p1");
  call("GET", "/api/voice/ice?world=yes");
  call("GET", "/api/voice/ice");
  auto seen = hub.requests();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[1].target, "/api/voice/ice?party=p1");
  EXPECT_EQ(seen[2].target, "/api/voice/ice?world=1");
  EXPECT_EQ(seen[3].target, "/api/voice/ice");

  // Compares the shape and not the addresses: two entries, the first with a list of two, the
  // second with a single text. A key that is missing reads as null in the non-const j and makes
  // the result false.
  auto fallback = [](const http::Response& res) {
    json j = json::parse(res.body);
    return j["fallback"] == true && j["relay"] == false && j["iceServers"].size() == 2 &&
           j["iceServers"][0]["urls"].size() == 2 && j["iceServers"][1]["urls"].is_string();
  };
  // An object whose iceServers is null counts as no answer, just like the list in the next reply.
  hub.on("GET", "/api/voice/ice", Reply::json({{"iceServers", nullptr}}));
  EXPECT_TRUE(fallback(call("GET", "/api/voice/ice?call=c1"))) << "no servers named";
  hub.on("GET", "/api/voice/ice", Reply::make(200, "[1]", "application/json"));
  EXPECT_TRUE(fallback(call("GET", "/api/voice/ice?call=c1"))) << "a reply of the wrong shape";
  {
    // The route asks shell::c0() for its settings at each request, so changing the address in the
    // shared state is enough. The lock is the one under which voiceCallsOn reads those settings.
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg.HubURL = hub::testing::kDeadHub;
  }
  EXPECT_TRUE(fallback(call("GET", "/api/voice/ice?call=c1"))) << "the Hub is out of reach";
  EXPECT_EQ(call("GET", "/api/voice/ice", "", "http://evil.example").status, 403);
}

TEST_F(CallKinds, MuteReachesThePagesNextReport) {
  // Accepted without id and epoch while no call is tracked (epoch 0).
  EXPECT_EQ(ask("callMute", {{"on", "1"}}).error, "");
  // The mute accepted above must not carry over to this call: call2Track clears muteWanted and
  // muteSeq when the id or epoch of the active call changes.
  poll(json::array({testing::call("c1", "active", 2)}));
  auto r = report({{"id", "c1"}, {"epoch", 2}, {"tab", "A"}, {"state", "connecting"}});
  EXPECT_EQ(json::parse(r.body), json({{"owner", true}, {"mute", false}, {"muteSeq", 0}})) << "reset with the new call";

  // The rows run in order on one state. "1" and "true" switch the mute on and "yes" switches it
  // off. A missing id is let through, but a missing epoch is read as 0 and misses epoch 2.
  struct Case {
    std::vector<bridge::Field> f;
    std::string error, on;
  } cases[] = {
      {{{"on", "1"}, {"id", "c1"}, {"epoch", "2"}}, "", "true"},
      {{{"on", "yes"}, {"epoch", "2"}}, "", "false"},
      {{{"on", "true"}, {"id", "c9"}, {"epoch", "2"}}, "that call isn't on right now", ""},
      {{{"on", "true"}, {"id", "c1"}}, "that call isn't on right now", ""},
      {{{"on", "true"}, {"id", "c1"}, {"epoch", "2"}}, "", "true"},
  };
  for (auto& k : cases) {
    auto o = ask("callMute", k.f);
    EXPECT_EQ(o.error, k.error);
    EXPECT_EQ(o.field("on"), k.on);
  }
  r = report({{"id", "c1"}, {"epoch", 2}, {"tab", "A"}, {"state", "connecting"}});
  // Three of the five rows were accepted, on, off and on again, which gives mute true and muteSeq
  // 3. The two refused rows left the count alone.
  EXPECT_EQ(json::parse(r.body), json({{"owner", true}, {"mute", true}, {"muteSeq", 3}}));
  EXPECT_EQ(ask("callMute", asGuest({{"on", "1"}})).error, kGuestVoice);
  EXPECT_EQ(hubCalls(), 0u);
}

TEST_F(CallKinds, SpeakerAndFeatures) {
  poll(json::array({testing::call("c1", "active", 2)}));
  // The speaker takes "true" but refuses "1", which callMute reads as on. A wrong id and a missing
  // epoch both give "call changed".
  struct Case {
    std::vector<bridge::Field> f;
    std::string error;
  } cases[] = {
      {{{"id", "c1"}, {"epoch", "2"}, {"on", "1"}}, "invalid speaker setting"},
      {{{"id", "c0"}, {"epoch", "2"}, {"on", "true"}}, "call changed"},
      {{{"id", "c1"}, {"on", "true"}}, "call changed"},
      {{{"id", "c1"}, {"epoch", "2"}, {"on", "true"}}, ""},
  };
  for (auto& k : cases) EXPECT_EQ(ask("callSpeaker", k.f).error, k.error);
  EXPECT_EQ(voiceState()["speaker"], true);
  EXPECT_EQ(ask("callSpeaker", asGuest({{"id", "c1"}, {"epoch", "2"}, {"on", "true"}})).error, kGuestVoice);

  hub.on("POST", "/api/calls/features", Reply::json({{"waiting", true}, {"voicemail", false}}));
  // The host's speaker is on at this point, yet the guest is told "false".
  auto g = ask("callFeatures", asGuest({}));
  EXPECT_EQ(g.field("speaker"), "false");
  EXPECT_EQ(voiceState()["phoneAudio"], false) << "a guest leaves the deadline alone";
  // The host's request does what the guest's didn't: it starts the time during which voiceState
  // reports phoneAudio. Two of its fields come from the Hub, while speaker comes from the state
  // kept here.
  auto h = ask("callFeatures");
  ASSERT_EQ(h.error, "");
  EXPECT_EQ(h.names(), (std::vector<std::string>{"waiting", "voicemail", "speaker"}));
  EXPECT_EQ(h.field("waiting"), "true");
  EXPECT_EQ(h.field("voicemail"), "false");
  EXPECT_EQ(h.field("speaker"), "true");
  EXPECT_EQ(voiceState()["phoneAudio"], true);
  // One second past the deadline. voiceState compares the clock with phoneAudioUntil at each read,
  // so no timer has to run for the flag to fall.
  clock.advance(91s);
  EXPECT_EQ(voiceState()["phoneAudio"], false) << "90 s after the phone showed the call";

  // The call ended: the speaker switch finds no call.
  poll(json::array({testing::call("c1", "ended", 2)}));
  // With no active call left, voiceUpdate empties the stored id, so even the right id and epoch no
  // longer match.
  EXPECT_EQ(ask("callSpeaker", {{"id", "c1"}, {"epoch", "2"}, {"on", "true"}}).error, "call changed");
}

TEST_F(CallKinds, ReopenOpensThePageAtMostEveryFiveSeconds) {
  // callMute is accepted while no call is tracked, but a reopen is not.
  EXPECT_EQ(ask("callReopen").error, "that call isn't on right now") << "no call tracked";
  poll(json::array({testing::call("c1", "active", 2)}));
  EXPECT_EQ(ask("callReopen", {{"id", "c1"}, {"epoch", "1"}}).error, "that call isn't on right now");
  EXPECT_EQ(ask("callReopen", asGuest({})).error, kGuestVoice);
  EXPECT_EQ(ask("callReopen", {{"id", "c1"}, {"epoch", "2"}}).error, "");
  clock.advance(4s);
  // 4 s after the first reopen this one is answered without an error but opens nothing, as the
  // list of opened pages below shows.
  EXPECT_EQ(ask("callReopen", {{"epoch", "2"}}).error, "");
  ASSERT_TRUE(waitOpened(env.fake, 1));
  // Pages are opened on a detached thread, so an unwanted second opening could come late. The
  // pause gives it time to show up before the list is compared.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(env.fake.opened(), (std::vector<std::string>{callPageURL()}));
  EXPECT_TRUE(logHas("voice call: opening the call page again (asked from the phone)"));

  // A page that reported "closed" is forgotten at the next reopen, so a new one may claim the call.
  report({{"id", "c1"}, {"epoch", 2}, {"tab", "A"}, {"state", "connected"}, {"mic", true}});
  report({{"id", "c1"}, {"epoch", 2}, {"tab", "A"}, {"state", "closed"}});
  // Makes 6 s since the page was opened. The request at 4 s opened nothing and didn't put the next
  // opening off.
  clock.advance(2s);
  EXPECT_EQ(ask("callReopen", {{"epoch", "2"}}).error, "");
  ASSERT_TRUE(waitOpened(env.fake, 2));
  // The new opening is younger than 25 s, so the voice reads "opening" again although the last
  // report said "closed".
  EXPECT_NE(readDoc(hostDir() / "calls.xml").find("voice=\"opening\""), std::string::npos);
  auto& r = call2State();
  // The 2-s rewrite, started by the first report, reads this record on its own thread, so the test
  // takes the lock as well.
  std::scoped_lock l(r.mu);
  EXPECT_EQ(r.tab, "");
}

TEST_F(CallKinds, LegMailboxVoicemailStart) {
  // A negative number, a word, a fraction, and twenty digits, which is more than an int64 holds.
  // Both epoch fields are held to the same rule.
  for (const char* bad : {"-1", "x", "1.5", "99999999999999999999"}) {
    EXPECT_EQ(ask("callLeg", {{"id", "c1"}, {"epoch", bad}}).error, "invalid call revision") << bad;
    EXPECT_EQ(ask("callLeg", {{"id", "c1"}, {"foregroundEpoch", bad}}).error, "invalid call revision") << bad;
  }
  EXPECT_EQ(hubCalls(), 0u) << "refused before any Hub request";
  hub.on("POST", "/api/calls/leg", Reply::json({}));
  ASSERT_EQ(ask("callLeg", {{"id", "c1"}, {"op", "swap"}, {"epoch", "4"}}).error, "");
  // What the phone left out goes to the Hub as "" for a text and 0 for foregroundEpoch, and the
  // epoch turns from the text "4" into a number.
  EXPECT_EQ(onlyBody("POST", "/api/calls/leg"),
            json({{"id", "c1"}, {"foreground", ""}, {"op", "swap"}, {"action", ""}, {"epoch", 4}, {"foregroundEpoch", 0}}));
  hub.on("POST", "/api/calls/leg", Reply::error(409, "that leg is gone"));
  EXPECT_EQ(ask("callLeg", {{"id", "c1"}}).error, "that leg is gone");

  auto items = [](int n) {
    json a = json::array();
    for (int i = 1; i <= n; ++i) a.push_back({{"id", "m" + std::to_string(i)}, {"with", "p"}, {"name", "N"}, {"text", "hi"}});
    return json{{"items", a}};
  };
  // One message over the limit refuses the whole mailbox; the call history is cut to 30 instead.
  hub.on("POST", "/api/calls/mailbox", Reply::json(items(31)));
  EXPECT_EQ(ask("callMailbox").error, "invalid mailbox size");
  hub.on("POST", "/api/calls/mailbox", Reply::json(items(30)));
  auto m = ask("callMailbox");
  ASSERT_EQ(m.error, "");
  // One count and four fields for each of 30 messages: 1 + 4 * 30 = 121. The id of message i
  // stands at 1 + 4 * (i - 1), which puts id30 at 117.
  EXPECT_EQ(m.reply.Fields.size(), 121u);
  EXPECT_EQ(m.names()[0], "n");
  EXPECT_EQ(m.field("n"), "30");
  EXPECT_EQ(m.names()[117], "id30");
  EXPECT_EQ(m.field("text30"), "hi");
  hub.on("POST", "/api/calls/mailbox", Reply::json({{"items", "nope"}}));
  EXPECT_NE(ask("callMailbox").error.find("bad reply"), std::string::npos);

  hub.on("POST", "/api/calls/voicemail", Reply::json({}));
  ASSERT_EQ(ask("callVoicemail", {{"id", "c1"}}).error, "");
  EXPECT_EQ(onlyBody("POST", "/api/calls/voicemail"), json({{"id", "c1"}, {"text", ""}}));

  hub.on("POST", "/api/calls/start", Reply::json({{"id", "c7"}, {"name", "Cy"}}));
  auto s = ask("callStart", {{"code", "ABC"}});
  ASSERT_EQ(s.error, "");
  // The Hub's reply has no "with", yet the field is there, so the phone finds the same three names
  // in the same order.
  EXPECT_EQ(s.names(), (std::vector<std::string>{"id", "with", "name"}));
  EXPECT_EQ(s.field("id"), "c7");
  EXPECT_EQ(onlyBody("POST", "/api/calls/start"), json({{"code", "ABC"}}));
  // With a friend named, or no code, the dispatcher's own call start takes it.
  Response reply;
  Request req;
  req.Kind = "callStart";
  // False means that handleCalls2 didn't take the request. It must then leave the reply untouched,
  // because another handler fills it.
  req.Fields = {{"code", "ABC"}, {"to", "p2"}};
  EXPECT_FALSE(handleCalls2(true, reply, c, req));
  req.Fields = {{"code", ""}};
  EXPECT_FALSE(handleCalls2(true, reply, c, req));
  EXPECT_TRUE(reply.Fields.empty());
}

TEST_F(CallKinds, HistoryRows) {
  json calls = json::array();
  // Ten calls more than are shown. The first has both characters a row can't hold in its name, and
  // out is true for even numbers, so rows 1 and 30 cover both of its values.
  for (int i = 1; i <= 40; ++i)
    calls.push_back({{"id", "h" + std::to_string(i)}, {"with", "p|2"}, {"name", i == 1 ? "a|b\nc" : "N"},
                     {"state", "missed"}, {"out", i % 2 == 0}, {"start", 1000 + i}, {"dur", 5}, {"friend", true}});
  hub.on("GET", "/api/calls/history", Reply::json({{"calls", calls}}));
  auto o = ask("callHistory");
  ASSERT_EQ(o.error, "");
  ASSERT_EQ(o.reply.Fields.size(), 31u);
  EXPECT_EQ(o.names()[0], "c1");
  EXPECT_EQ(o.names()[30], "n");
  EXPECT_EQ(o.field("n"), "30");
  // "|" parts the eight columns: id, with, name, state, out, start, dur, friend. Inside a value it
  // becomes "/" and a newline becomes a space, or the later columns would shift. Flags are written
  // as 0 or 1.
  EXPECT_EQ(o.field("c1"), "h1|p/2|a/b c|missed|0|1001|5|1");
  EXPECT_EQ(o.field("c30"), "h30|p/2|N|missed|1|1030|5|1");
  // calls is no list, an entry is no object, start is no number. One bad entry refuses the whole
  // reply, and no rows read before it are left in the fields.
  for (const char* bad : {R"({"calls":{}})", R"({"calls":[1]})", R"({"calls":[{"start":"x"}]})"}) {
    hub.on("GET", "/api/calls/history", Reply::make(200, bad, "application/json"));
    auto b = ask("callHistory");
    EXPECT_NE(b.error.find("bad reply"), std::string::npos) << bad;
    EXPECT_TRUE(b.reply.Fields.empty()) << bad;
  }
}
}  // namespace
}  // namespace ov::phone
