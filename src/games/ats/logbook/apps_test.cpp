/*
 * Tests the logbook apps' settings, convoy sharing and auto-reply with a hand-moved clock, made-up
 * telemetry and replaced send functions. Requests enter through atsAppsReq as they would from the
 * phone, while ticks and chat messages are handed in directly. The sends happen on detached
 * threads, so the tests wait for their results with eventually() and guard what they record with a
 * mutex.
 */
#include "games/ats/logbook/apps.h"
#include <gtest/gtest.h>
#include "base/error.h"
#include "games/ats/logbook/logbook_test_env.h"
#include "games/ats/neighbours.h"
#include "games/ats/logbook/log_app.h"
namespace ov::ats {
namespace {
using nlohmann::json;
using namespace std::chrono_literals;
using testing::eventually;
using testing::LogbookEnv;
using testing::fields;

// The Hub call recorded; fails while `fail` is set.
struct ConvoyHub {
  std::mutex mu;
  std::vector<json> bodies;
  bool fail = false;
  // Taken before the constructor body replaces the hook, and put back by the destructor.
  decltype(atsAppsHubCall) saved = atsAppsHubCall;
  decltype(atsAutoReplySend) savedSend = atsAutoReplySend;
  ConvoyHub() {
    atsAppsResetForTest();
    atsAppsHubCall = [this](const std::string& method, const std::string& path, const json* body, json*) {
      EXPECT_EQ(method + " " + path, "POST /api/ats/convoy");
      std::scoped_lock l(mu);
      // Recorded before the throw, so count() includes the sends that fail.
      bodies.push_back(body ? *body : json());
      if (fail) throw Error("server said 500");
    };
  }
  ~ConvoyHub() {
    atsAppsResetForTest();
    atsAppsHubCall = saved;
    atsAutoReplySend = savedSend;
  }
  size_t count() {
    std::scoped_lock l(mu);
    return bodies.size();
  }
  json last() {
    std::scoped_lock l(mu);
    return bodies.back();
  }
};


TEST(AtsApps, SettingsSwitches) {
  LogbookEnv env;
  ConvoyHub hub;
  // The rows build on each other through the saved file: the third turns sharing on, the fourth
  // changes only the auto-reply and still expects sharing on. "yes" is not taken as on.
  struct Case {
    std::vector<std::pair<std::string, std::string>> in;
    bool share, autoReply;
  } cases[] = {
      {{}, false, false},
      {{{"share", "yes"}}, false, false},
      {{{"share", "On"}}, true, false},
      {{{"autoReply", "TRUE"}}, true, true},
      {{}, true, true},
      {{{"share", "0"}, {"autoReply", "1"}}, false, true},
  };
  for (const auto& c : cases) {
    auto a = atsAppsReq("atsAppsCfg", fields(c.in));
    ASSERT_TRUE(a.handled);
    EXPECT_EQ(json(a.data), (json{{"share", c.share}, {"autoReply", c.autoReply}}));
  }
  EXPECT_TRUE(env.logged("ATS: convoy sharing off, auto-reply on"));
  atsAppsSave([](atsAppsSettings& s) {
    for (int i = 0; i < 310; ++i) s.shared.push_back(i);
  });
  auto s = atsAppsLoad();
  ASSERT_EQ(s.shared.size(), 300u);
  // 0 to 309 were added and the newest 300 are kept, so the list now starts at 10.
  EXPECT_EQ(s.shared.front(), 10);
  EXPECT_TRUE(s.autoReply);
  // The last text is valid JSON with wrong types: "yes" is no boolean and leaves the switch off,
  // and of the three list entries only 1 is an integer.
  for (const char* broken : {"not json", "[]", "{\"share\":\"yes\",\"shared\":[1,\"x\",2.5]}"}) {
    testing::put(env.data() / "apps.json", broken);
    auto b = atsAppsLoad();
    EXPECT_FALSE(b.share) << broken;
    EXPECT_LE(b.shared.size(), 1u) << broken;
  }
}

TEST(AtsApps, ConvoySharingWhileDriving) {
  LogbookEnv env;
  ConvoyHub hub;
  // 26.8224 m/s is 60 mph; the blanks around the first city must be gone from the body sent.
  env.tele(26.8224, 0ms, false, atsJob{"x", 0, " Reno ", "", "Elko", "", 0, 0});
  atsAppsReq("atsAppsCfg", fields({{"share", "On"}}));
  // No tick has been called here: the first share comes from the thread that the settings request
  // starts.
  ASSERT_TRUE(eventually([&] { return hub.count() == 1; }));
  EXPECT_EQ(hub.last(), (json{{"share", true}, {"src", "Reno"}, {"dst", "Elko"}, {"speed", 60}}));
  ASSERT_TRUE(eventually([&] {
    atsAppsTick();  // let the send finish: no second body inside 60 s
    return hub.count() == 1;
  }));
  env.steady += 59s;
  // Fresh telemetry is needed after the jump, since the earlier sample is now older than the 30 s
  // limit and would end the trip.
  env.tele(26.8224);
  atsAppsTick();
  EXPECT_EQ(hub.count(), 1u);
  // Makes it exactly 60 s since the first send, the earliest moment at which another share is
  // allowed.
  env.steady += 1s;
  env.tele(-26.8224);  // a truck backing up shares its speed as positive; no job, no cities
  // The first send's thread may still be closing on a loaded machine (a tick then sends
  // nothing): ticks until the share goes out, which within the 60 s is once.
  ASSERT_TRUE(eventually([&] {
    atsAppsTick();
    return hub.count() == 2;
  }));
  EXPECT_EQ(hub.last(), (json{{"share", true}, {"src", ""}, {"dst", ""}, {"speed", 60}}));
  // Off: one share false, sent again while it fails.
  hub.fail = true;
  atsAppsSave([](atsAppsSettings& s) { s.share = false; });
  ASSERT_TRUE(eventually([&] {
    atsAppsTick();
    // Two shares plus at least two failed stops. The clock stands still here, so the repeats also
    // show that a stop doesn't wait 60 s.
    return hub.count() >= 4;
  }));
  EXPECT_EQ(hub.last(), (json{{"share", false}}));
  hub.fail = false;
  ASSERT_TRUE(eventually([&] {
    // One quiet tick proves little, as a send may still be running. The count has to stay the same
    // over two ticks 20 ms apart.
    size_t n = hub.count();
    atsAppsTick();
    std::this_thread::sleep_for(20ms);
    atsAppsTick();
    return hub.count() == n;  // accepted: nothing more is sent
  }));
  // Telemetry older than 30 s is no live trip.
  atsAppsSave([](atsAppsSettings& s) { s.share = true; });
  env.steady += 120s;
  // The second argument is the sample's age, 31 s and so just past the limit.
  env.tele(30, 31s);
  EXPECT_FALSE(atsLiveTripNow());
}

TEST(AtsApps, ConvoyListNeedsSigningIn) {
  LogbookEnv env;
  // There is no ConvoyHub in this test, so the hook is kept and put back by hand. The first
  // request still uses the default call, which throws for want of a token.
  auto saved = atsAppsHubCall;
  auto a = atsAppsReq("atsConvoy", {});
  EXPECT_TRUE(a.handled);
  EXPECT_EQ(a.error, kSignIn);
  atsAppsHubCall = [](const std::string& method, const std::string& path, const json*, json* out) {
    EXPECT_EQ(method + " " + path, "GET /api/ats/convoy");
    *out = {{"drivers", {{{"name", "Kim"}}, 5}}};
  };
  a = atsAppsReq("atsConvoy", {});
  // The Hub's list also held the number 5, which is dropped because it is not an object.
  EXPECT_EQ(json(a.data), (json{{"drivers", {{{"name", "Kim"}}}}, {"share", false}}));
  atsAppsHubCall = saved;
  EXPECT_FALSE(atsAppsReq("atsSomethingElse", {}).handled);
}

TEST(AtsApps, AutoReplyOnlyWhileDrivingFast) {
  LogbookEnv env;
  // Used here for clearing the reply times before and after the test and for restoring the send
  // hook.
  ConvoyHub reset;
  std::mutex mu;
  std::vector<std::string> sent;
  atsAutoReplySend = [&](const std::string& to) {
    std::scoped_lock l(mu);
    sent.push_back(to);
  };
  atsAppsSave([](atsAppsSettings& s) { s.autoReply = true; });
  // The order matters: the refused rows for kim must not start the 600 s wait, or the first
  // accepted row would fail. That row, reversing at 20 m/s with telemetry 9 s old, starts it, so
  // the next one is refused.
  struct Case {
    const char* from;
    const char* with;
    double speed;
    std::chrono::milliseconds age;
    bool paused, truck;
    bool replies;
  } cases[] = {
      {"", "", 20, 0ms, false, true, false},
      {"kim", "group7", 20, 0ms, false, true, false},
      {"kim", "kim", 20, 0ms, true, true, false},
      {"kim", "kim", 13.4112, 0ms, false, true, false},
      {"kim", "kim", 20, 10s, false, true, false},
      {"kim", "kim", 20, 0ms, false, false, false},
      {"kim", "kim", -20, 9s, false, true, true},
      {"kim", "", 20, 0ms, false, true, false},  // answered within 600 s
      {"lee", "", 20, 0ms, false, true, true},
  };
  for (const auto& c : cases) {
    env.tele(c.speed, c.age, c.paused, std::nullopt, c.truck);
    EXPECT_EQ(atsAutoReply(c.from, c.with), c.replies) << c.from << " " << c.with << " " << c.speed;
  }
  // The wait is over at exactly 600 s.
  env.steady += 600s;
  env.tele(20);
  EXPECT_TRUE(atsAutoReply("kim", "kim"));
  ASSERT_TRUE(eventually([&] {
    std::scoped_lock l(mu);
    // kim, lee and kim again; none of the refused rows may have sent anything.
    return sent.size() == 3;
  }));
  atsAppsSave([](atsAppsSettings& s) { s.autoReply = false; });
  // A sender who was never answered, so only the switch can be what stops the reply.
  EXPECT_FALSE(atsAutoReply("max", ""));
}
}  // namespace
}  // namespace ov::ats
