/*
 * Drives polled call lists through the real call writer into calls.xml, and page reports through
 * the state route, then checks the voice attributes, the route's replies and the blocks kept for
 * the status reply. The call records are process-wide and the fixture resets them around each
 * test, so no test may count on what another left. A poll has to come before a report, because a
 * report only counts for the call being tracked. Time moves only through advance(), and after it
 * calls2Rewrite() or another poll is needed before the file can show the new state.
 */
#include "phone/call_voice.h"
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <nlohmann/json.hpp>
#include "base/files.h"
#include "base/http.h"
#include "base/route_test_util.h"
#include "hub/hub_test_util.h"
#include "hub/identity.h"
#include "hub/sync.h"
#include "phone/call_voice_test_util.h"
#include "phone/services.h"
#include "shell/tables.h"
namespace ov::phone {
namespace {
using nlohmann::json;
using namespace std::chrono_literals;
using http::testing::serveCall;
using testing::VoiceTest;
using namespace testing;

struct CallVoice : VoiceTest {
  hub::IdRun run;
  CallVoice() {
    run.key = "host";
    c.HubURL = hub::testing::kDeadHub;
  }
  // One poll's calls through the Hub client's real call writer.
  void poll(json calls, const std::string& key = "host") {
    // The key decides whether the list is treated as the host's own or a guest's. The default
    // argument puts "host" back on the next plain poll.
    run.key = key;
    hub::writeCalls(D, calls, run, false, c);
  }
  // A missing file gives a text of its own, so voiceOf() then answers "(no call)" and not the
  // empty string that stands for a call without voice attributes.
  std::string calls() const {
    auto f = readFile(D / "calls.xml");
    return f ? *f : "(missing)";
  }
  // The attributes "voice" and "muted" of the call with this id, as the file has them.
  std::string voiceOf(const std::string& id) const {
    // Cuts from the id to the next '>' so that a neighbouring call's attributes can't be picked
    // up. This relies on voice and muted being written after id in the element, and on no raw '>'
    // standing in a value between them.
    const std::string f = calls();
    auto at = f.find("id=\"" + id + "\"");
    if (at == std::string::npos) return "(no call)";
    auto end = f.find('>', at);
    std::string el = f.substr(at, end - at);
    std::string out;
    for (const char* a : {"voice=\"", "muted=\""}) {
      auto p = el.find(a);
      if (p == std::string::npos) continue;
      // strlen(a) counts the opening quote, so the search starts behind it and finds the closing
      // one. The piece added keeps its name and both quotes, as in voice="nomic", and voice comes
      // first whatever the order in the file.
      auto q = el.find('"', p + strlen(a));
      if (!out.empty()) out += " ";
      out += el.substr(p, q - p + 1);
    }
    return out;
  }
};

TEST_F(CallVoice, VoiceStateFollowsTheCallAndThePage) {
  poll(json::array({call("c1", "active")}));
  EXPECT_EQ(voiceOf("c1"), "voice=\"opening\"") << "a new call is being opened";
  // 24 s is inside the 25 s opening time and the 2 s below make it 26. Moving the clock writes
  // nothing by itself, hence the rewrite before each look at the file.
  advance(24s);
  calls2Rewrite();
  EXPECT_EQ(voiceOf("c1"), "voice=\"opening\"");
  advance(2s);
  calls2Rewrite();
  EXPECT_EQ(voiceOf("c1"), "voice=\"closed\"") << "25 s with no page";

  // The steps run in order against one call and one tab, so each also shows that the state before
  // it is replaced. The failed report names no microphone and must still read "failed", not
  // "nomic".
  struct Step {
    const char* what;
    json report;
    std::chrono::seconds after;
    std::string voice;
  } steps[] = {
      {"the page starts", {{"state", "starting"}, {"mic", true}}, 0s, "voice=\"connecting\""},
      {"unknown states count as connecting", {{"state", "disconnected"}, {"mic", true}}, 0s, "voice=\"connecting\""},
      {"connected with a microphone", {{"state", "connected"}, {"mic", true}}, 0s, "voice=\"connected\""},
      {"muted on the page", {{"state", "connected"}, {"mic", true}, {"muted", true}}, 0s,
       "voice=\"connected\" muted=\"true\""},
      {"no microphone", {{"state", "connected"}, {"mic", false}}, 0s, "voice=\"nomic\""},
      {"failed", {{"state", "failed"}}, 0s, "voice=\"failed\""},
  };
  for (auto& s : steps) {
    json r = s.report;
    // Epoch 1 is the default of call(), and the same tab throughout keeps the page the owner from
    // step to step.
    r["id"] = "c1", r["epoch"] = 1, r["tab"] = "tabA";
    auto res = report(r);
    ASSERT_EQ(res.status, 200) << s.what;
    EXPECT_EQ(voiceOf("c1"), s.voice) << s.what;
  }
  // A new report after the failed one, so that the silence is counted from here: exactly 8 s still
  // counts as current, 9 s does not.
  report({{"id", "c1"}, {"epoch", 1}, {"tab", "tabA"}, {"state", "connected"}, {"mic", true}});
  advance(8s);
  calls2Rewrite();
  EXPECT_EQ(voiceOf("c1"), "voice=\"connected\"") << "8 s after the last report the owner is still current";
  advance(1s);
  calls2Rewrite();
  EXPECT_EQ(voiceOf("c1"), "voice=\"closed\"") << "the reports stopped";
  // The clock stands 9 s after the last report, so this opening is the later of the two and
  // "closed" gives way to "opening".
  call2Opened();
  calls2Rewrite();
  EXPECT_EQ(voiceOf("c1"), "voice=\"opening\"") << "the page was opened again after the last report";

  setVoiceCalls(false);
  calls2Rewrite();
  EXPECT_EQ(voiceOf("c1"), "voice=\"off\"");
}

TEST_F(CallVoice, GuestsAndSeveralActiveCalls) {
  poll(json::array({call("g1", "active")}), "anna_2");
  EXPECT_EQ(voiceOf("g1"), "voice=\"novorn\"");
  {
    // The block lets go of the lock before the next poll, which tracks calls under this same
    // non-recursive mutex and would hang if it were still held here.
    auto& r = call2State();
    std::scoped_lock l(r.mu);
    EXPECT_EQ(r.id, "") << "guests are not tracked";
  }
  // With two active calls the last one in the list is tracked. The first is in the file without
  // any voice attribute, which voiceOf() gives as an empty string.
  poll(json::array({call("c1", "active"), call("c2", "ringing"), call("c3", "active", 4)}));
  EXPECT_EQ(voiceOf("c1"), "");
  EXPECT_EQ(voiceOf("c2"), "");
  EXPECT_EQ(voiceOf("c3"), "voice=\"opening\"");
  auto& r = call2State();
  std::scoped_lock l(r.mu);
  EXPECT_EQ(r.id, "c3");
  EXPECT_EQ(r.epoch, 4);
}

// The takeover limit is "more than 6 s" since the owner's last report. B asks at exactly 6 s and
// is refused, A's report then starts the count again, and 7 s later B gets the call.
TEST_F(CallVoice, SecondTabStaysPassiveUntilTheOwnerIsQuiet) {
  poll(json::array({call("c1", "active")}));
  auto ask = [&](const char* tab, const char* state = "connecting") {
    auto res = report({{"id", "c1"}, {"epoch", 1}, {"tab", tab}, {"state", state}, {"mic", true}});
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(http::testing::header(res, "Content-Type"), "application/json");
    return json::parse(res.body);
  };
  EXPECT_EQ(ask("A"), json({{"owner", true}, {"mute", false}, {"muteSeq", 0}}));
  advance(6s);
  EXPECT_EQ(ask("B")["owner"], false) << "the owner reported 6 s ago";
  EXPECT_EQ(ask("A")["owner"], true);
  advance(7s);
  EXPECT_EQ(ask("B")["owner"], true) << "7 s of silence: the other tab takes over";
  EXPECT_EQ(ask("A")["owner"], false);
  EXPECT_EQ(ask("A", "closed")["owner"], false) << "a closed from another tab changes nothing";
  EXPECT_EQ(voiceOf("c1"), "voice=\"connecting\"");
  // A closing tab is answered owner=false even when the claim it releases was its own. The record
  // stays with state "closed", which makes it free for the next tab without any wait.
  EXPECT_EQ(ask("B", "closed")["owner"], false);
  EXPECT_EQ(voiceOf("c1"), "voice=\"closed\"") << "the owner released the call";
  EXPECT_EQ(ask("A")["owner"], true) << "a released call is free at once";

  // Reports that do not fit the tracked call change nothing.
  for (json bad : {json{{"id", "c9"}, {"epoch", 1}, {"tab", "C"}, {"state", "connected"}},
                   json{{"id", "c1"}, {"epoch", 0}, {"tab", "C"}, {"state", "connected"}},
                   json{{"id", "c1"}, {"epoch", 1}, {"state", "connected"}}}) {
    // The three differ from a fitting report by another id, another epoch and a missing tab. Each
    // gets the passive page's reply, not an error text.
    auto res = report(bad);
    EXPECT_EQ(json::parse(res.body), json({{"owner", false}, {"mute", false}, {"muteSeq", 0}})) << bad;
  }
}

// The clock never moves in this test, so the 6 s takeover can't be the cause of a change of owner;
// only the microphone rule can.
TEST_F(CallVoice, AWindowWithAMicrophoneTakesTheCallFromOneWithout) {
  poll(json::array({call("c1", "active")}));
  auto ask = [&](const char* tab, const char* state, bool mic) {
    return json::parse(report({{"id", "c1"}, {"epoch", 1}, {"tab", tab}, {"state", state}, {"mic", mic}}).body)["owner"];
  };
  EXPECT_EQ(ask("A", "starting", false), true);
  EXPECT_EQ(ask("B", "starting", true), false) << "the owner is still opening its microphone";
  EXPECT_EQ(ask("A", "connected", true), true);
  EXPECT_EQ(ask("B", "starting", true), false) << "the owner has a microphone";
  // From here the owner is connected without a microphone, the one condition under which another
  // window may take the call. It needs both the state "starting" and a microphone, so C fails for
  // the second and B's first try for the first.
  EXPECT_EQ(ask("A", "connected", false), true) << "its microphone went";
  EXPECT_EQ(ask("C", "starting", false), false) << "a window without one changes nothing";
  EXPECT_EQ(ask("B", "connecting", true), false) << "only a claim takes it";
  EXPECT_EQ(ask("B", "starting", true), true) << "a claim with a microphone takes it";
  EXPECT_EQ(ask("A", "connected", false), false) << "the owner before is told";
  EXPECT_EQ(ask("B", "connecting", false), true);
}

// End pressed in any window reaches the window that owns the call with its next report,
// until it says it took it; a passive window and another call learn nothing.
TEST_F(CallVoice, AnEndPressedAnywhereReachesTheOwner) {
  // The number took is the last End the page says it has carried out. Ends are counted per call:
  // the first press is 1, the second 2, and the reply carries endSeq only to the owner and only
  // while a press is not yet taken.
  poll(json::array({call("c1", "active")}));
  auto ask = [&](const char* tab, int64_t took) {
    return json::parse(report({{"id", "c1"}, {"epoch", 1}, {"tab", tab}, {"state", "connected"}, {"mic", true}, {"endSeq", took}}).body);
  };
  EXPECT_FALSE(ask("A", 0).contains("endSeq")) << "no End yet";
  EXPECT_FALSE(call2EndPressed("c9", 1));
  EXPECT_FALSE(call2EndPressed("c1", 2));
  EXPECT_FALSE(ask("A", 0).contains("endSeq")) << "an End of another call";
  EXPECT_TRUE(call2EndPressed("c1", 1));
  EXPECT_FALSE(ask("B", 0).contains("endSeq")) << "a passive window";
  EXPECT_EQ(ask("A", 0)["endSeq"], 1);
  EXPECT_EQ(ask("A", 0)["endSeq"], 1) << "given again until taken";
  EXPECT_FALSE(ask("A", 1).contains("endSeq")) << "taken";
  // The page reports 0 again after having taken 1. The record remembers the 1, so the old press
  // isn't handed out a second time.
  EXPECT_FALSE(ask("A", 0).contains("endSeq")) << "a page reloaded since has the user's mute to go by";
  EXPECT_TRUE(call2EndPressed("c1", 1));
  EXPECT_EQ(ask("A", 1)["endSeq"], 2) << "End pressed again";
  // A number sent as text is refused as a malformed body, not read as 1.
  EXPECT_EQ(report({{"id", "c1"}, {"epoch", 1}, {"tab", "A"}, {"endSeq", "1"}}).status, 400);
}

TEST_F(CallVoice, StateRouteRefusals) {
  http::Mux mux;
  voiceRoutes(mux);
  poll(json::array({call("c1", "active")}));
  const std::string ok = R"({"id":"c1","epoch":1,"tab":"A","state":"starting"})";
  // The same body is accepted here first, so the refusal in the foreign origin case below comes
  // from the origin alone.
  EXPECT_EQ(serveCall(mux, "POST", "/api/voice/state", ok).status, 200);
  struct Case {
    const char* what;
    std::string method, body, origin;
    int status;
    std::string text;
  } cases[] = {
      {"foreign origin", "POST", ok, "http://evil.example", 403, "no\n"},
      {"not a POST", "GET", "", "", 403, "no\n"},
      {"not JSON", "POST", "{", "", 400, "bad request\n"},
      {"a list", "POST", "[]", "", 400, "bad request\n"},
      {"epoch as text", "POST", R"({"id":"c1","epoch":"1"})", "", 400, "bad request\n"},
      {"mic as number", "POST", R"({"id":"c1","mic":1})", "", 400, "bad request\n"},
      {"over 4 KiB", "POST", R"({"id":")" + std::string(5000, 'x') + R"("})", "", 400, "bad request\n"},
  };
  // A refusal by origin or method gives 403 and one by the body 400. The long body has 5009 bytes
  // against a limit of 4096 and gets the same text as broken JSON.
  for (auto& k : cases) {
    auto res = serveCall(mux, k.method, "/api/voice/state", k.body, k.origin);
    EXPECT_EQ(res.status, k.status) << k.what;
    EXPECT_EQ(res.body, k.text) << k.what;
  }
}

TEST_F(CallVoice, RewriteWritesOnlyOnAChangedSignature) {
  poll(json::array({call("c1", "active")}));
  report({{"id", "c1"}, {"epoch", 1}, {"tab", "A"}, {"state", "connected"}, {"mic", true}});
  ASSERT_EQ(voiceOf("c1"), "voice=\"connected\"");
  // A changed mtime would be too coarse; replace the file and see whether it comes back.
  fs::remove(D / "calls.xml");
  // The file is gone but the signature still matches the last one written, so the rewrite does
  // nothing. The signature decides, not the presence of the file.
  calls2Rewrite();
  EXPECT_FALSE(fs::exists(D / "calls.xml")) << "nothing changed";
  // No rewrite is called after this report: the route itself brings the file up to date, which is
  // why voiceOf() finds it again.
  report({{"id", "c1"}, {"epoch", 1}, {"tab", "A"}, {"state", "connected"}, {"mic", true}, {"muted", true}});
  EXPECT_EQ(voiceOf("c1"), "voice=\"connected\" muted=\"true\"") << "muted alone changes the signature";
  struct stat st {};
  ASSERT_EQ(::stat((D / "calls.xml").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  // Searching backwards from position 0 can only match at the very start, so this checks that the
  // file begins with the declaration.
  EXPECT_EQ(calls().rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 0), 0u);

  // An empty list or no folder: nothing to rewrite.
  poll(json::array());
  // Removing a file that isn't there is no error for fs::remove, so the check below holds whether
  // or not the empty poll wrote one.
  fs::remove(D / "calls.xml");
  calls2Rewrite();
  EXPECT_FALSE(fs::exists(D / "calls.xml"));
  EXPECT_EQ(hub::calls2Sig({}), "");
}

TEST_F(CallVoice, NewCallOpensThePageOnceUnlessAPagePolls) {
  // A page that asked 5 s ago counts as present and keeps the browser from being opened; after 9 s
  // of silence a new call does open it.
  voicePolled();
  advance(5s);
  poll(json::array({call("c1", "active")}));
  EXPECT_EQ(voiceNow() - voiceLastPolled(), 5s);
  EXPECT_TRUE(env.fake.opened().empty()) << "a page polled 5 s ago";

  voicePolled();
  advance(9s);
  poll(json::array({call("c2", "active", 1, "Bért\nX")}));
  // The opening runs in a task of its own, so the test has to wait for it. The line break in the
  // name must come out as a space, keeping the log entry on one line.
  ASSERT_TRUE(waitOpened(1));
  EXPECT_EQ(env.fake.opened()[0], "http://" + shell::listenAddr() + "/#call");
  EXPECT_TRUE(logHas("voice call with Bért X: opening the call page"));
  poll(json::array({call("c2", "active", 2, "Bért\nX")}));
  EXPECT_EQ(json(voiceState())["speaker"], false);
  // After 30 more seconds no page counts as present, so only the rule of one opening per call id
  // can hold the page back.
  advance(30s);
  poll(json::array({call("c2", "active", 3, "Bért\nX")}));
  // Gives a wrongly started opening time to arrive before the count is checked.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(env.fake.opened().size(), 1u) << "a new epoch of the same call is not opened again";

  // c3 is a new call and the last page poll is 39 s old, so the switch is the only thing left that
  // stops an opening.
  setVoiceCalls(false);
  poll(json::array({call("c3", "active")}));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(env.fake.opened().size(), 1u) << "voice off";
}

TEST_F(CallVoice, StatusCarriesTheRingingCall) {
  voicePolled();  // keep the page from opening
  struct Case {
    const char* what;
    json calls;
    json want;
  };
  // A copy is changed because call() makes incoming calls only.
  json out = call("r2", "ringing", 1, "Cleo");
  out["incoming"] = false;
  const Case cases[] = {
      {"nothing", json::array(), nullptr},
      {"a call coming in", json::array({call("r1", "ringing")}), {{"id", "r1"}, {"name", "Bert"}, {"incoming", true}}},
      {"a call going out, the last ringing one", json::array({call("r1", "ringing"), out}),
       {{"id", "r2"}, {"name", "Cleo"}, {"incoming", false}}},
      {"answered: no longer ringing", json::array({call("r1", "active")}), nullptr},
      {"an active call and another ringing", json::array({call("r1", "active"), call("r3", "ringing", 1, "Dora")}),
       {{"id", "r3"}, {"name", "Dora"}, {"incoming", true}}},
      {"over", json::array({call("r1", "ended")}), nullptr},
  };
  // The polls share one record, so each row also checks that the ringing call of the row before is
  // replaced or cleared. A wanted nullptr means the block is JSON null.
  for (const auto& k : cases) {
    poll(k.calls);
    EXPECT_EQ(ringState(), k.want) << k.what;
  }
}

TEST_F(CallVoice, StatusCarriesTheActiveCall) {
  EXPECT_TRUE(voiceState().is_null());
  EXPECT_FALSE(voiceCallActive());
  voicePolled();  // keep the page from opening
  json c = call("c1", "active", 7);
  // The status block turns this round: a call that isn't incoming has caller = true.
  c["incoming"] = false;
  poll(json::array({c}));
  json v = voiceState();
  EXPECT_EQ(v["id"], "c1");
  EXPECT_EQ(v["epoch"], 7);
  EXPECT_EQ(v["caller"], true);
  EXPECT_EQ(v["name"], "Bert");
  EXPECT_EQ(v["phoneAudio"], false);
  // The bound is in Unix milliseconds. The hand-moved clock starts at 1000 hours, only 3.6 billion
  // milliseconds, so the value must come from the wall clock and not from voiceNow().
  EXPECT_GT(v["since"].get<int64_t>(), 1600000000000);
  EXPECT_TRUE(voiceCallActive());
  // The call is still in the list with the same id and epoch; its state alone ends the active
  // call.
  poll(json::array({call("c1", "ended", 7)}));
  EXPECT_TRUE(voiceState().is_null());
}
}  // namespace
}  // namespace ov::phone
