/*
 * Runs the sharing tick against a fake Hub and a clock moved by hand, and checks which posts go
 * out and when. Each tick waits for its detached sends to end and returns just the posts it
 * caused, so the interval limits can be tested to the second without sleeping. The sharing state
 * belongs to the whole process, so the environment resets it around each test that ticks. Within a
 * test the steps build on one another: what the Hub accepted earlier decides what a later tick
 * sends.
 */
#include "games/ats/apps/sharing.h"
#include <gtest/gtest.h>
#include "base/error.h"
#include "games/ats/apps/apps_test_env.h"
namespace ov::ats {
namespace {
using nlohmann::json;
using namespace std::chrono_literals;
using fakehub::Reply;
using testing::fields;
using testing::KindsEnv;

struct ShareEnv : KindsEnv {
  ShareEnv() { atsShareResetForTest(); }
  // Runs before the base part is destroyed, and the reset waits for a running send, so that send
  // doesn't outlive the fake Hub it posts to.
  ~ShareEnv() { atsShareResetForTest(); }
  // One tick, then waits for its sends; the bodies it posted.
  std::vector<std::string> tick() {
    // The Hub's record keeps growing, so the posts of this tick are those past the earlier count.
    // Each comes back as path, a space and the body, which the tests split at the first space.
    size_t before = hub.requests().size();
    atsXShareTick();
    EXPECT_TRUE(testing::eventually([] { return !atsShareBusyForTest(); }));
    std::vector<std::string> out;
    auto seen = hub.requests();
    for (size_t i = before; i < seen.size(); ++i) out.push_back(seen[i].path + " " + seen[i].json.dump());
    return out;
  }
  void after(std::chrono::seconds s) { steady += s; }
};

// The cases share one file and run in order: the third still has shareStats on from the second,
// and the fourth turns just that one off with "yes".
TEST(AtsSharing, Switches) {
  KindsEnv env;
  struct Case {
    testing::KV in;
    json want;
    const char* file;  // nullptr: not written
  } cases[] = {
      {{}, {{"shareStats", false}, {"shareMap", false}, {"prefsSync", false}}, nullptr},
      {{{"shareStats", "On"}}, {{"shareStats", true}, {"shareMap", false}, {"prefsSync", false}}, "{\"shareStats\":true}"},
      {{{"shareMap", "1"}, {"prefsSync", "TRUE"}},
       {{"shareStats", true}, {"shareMap", true}, {"prefsSync", true}},
       "{\"shareStats\":true,\"shareMap\":true,\"prefsSync\":true}"},
      {{{"shareStats", "yes"}}, {{"shareStats", false}, {"shareMap", true}, {"prefsSync", true}},
       "{\"shareMap\":true,\"prefsSync\":true}"},
  };
  for (const auto& c : cases) {
    auto a = env.ask("atsMoreCfg", c.in);
    EXPECT_EQ(a.data, c.want) << json(c.in).dump();
    // For the first case the file must be absent, not merely empty, which shows that asking alone
    // writes nothing.
    auto text = readFile(atsMoreCfgFile());
    if (c.file) EXPECT_EQ(text.value_or(""), c.file);
    else
      EXPECT_FALSE(text);
  }
  EXPECT_TRUE(env.logged("ATS: leaderboard sharing on, co-driver map off, settings sync off"));
  // Three ways to be unusable: no JSON at all, JSON that isn't an object, and a switch of the
  // wrong type. Each must read as off.
  for (const char* broken : {"not json", "[true]", "{\"shareStats\":\"yes\"}"}) {
    testing::put(atsMoreCfgFile(), broken);
    EXPECT_FALSE(atsMoreCfgLoad().shareStats) << broken;
  }
  // The data folder taken by a file: the switch cannot be saved.
  fs::remove_all(env.data());
  testing::put(env.data(), "x");
  EXPECT_EQ(env.ask("atsMoreCfg", {{"shareMap", "on"}}).error, "couldn't save that");
}

TEST(AtsSharing, StatisticsTick) {
  ShareEnv env;
  // 160.9344 km is exactly 100 miles, the figure expected in the body below.
  env.log({{1000, "jobStarted", {{"cargo", "Steel"}}}, {2000, "delivered", {{"srcCity", "Reno"}, {"dstCity", "Elko"}, {"distanceKm", 160.9344}}}});
  env.tele(0);
  EXPECT_TRUE(env.tick().empty());  // nothing on
  env.ask("atsMoreCfg", {{"shareStats", "on"}});
  auto sent = env.tick();
  ASSERT_EQ(sent.size(), 1u);
  json body = json::parse(sent[0].substr(sent[0].find(' ') + 1));
  EXPECT_EQ(sent[0].substr(0, sent[0].find(' ')), "/api/ats/stats");
  EXPECT_EQ(body["share"], true);
  EXPECT_EQ(body["jobs"], 1);
  EXPECT_EQ(body["miles"], 100);
  for (const char* k : {"states", "cities", "clean"}) EXPECT_TRUE(body.contains(k)) << k;
  // 599 s is one second short of the 600 s interval. Fresh telemetry comes before each tick, since
  // with the game closed the tick would be empty for another reason.
  env.after(599s);
  env.tele(0);
  EXPECT_TRUE(env.tick().empty());
  env.after(1s);
  env.tele(0);
  EXPECT_EQ(env.tick().size(), 1u);
  // Off once a send succeeded: told even with the game closed, after 5 s.
  env.ask("atsMoreCfg", {{"shareStats", "off"}});
  // No telemetry follows the 60 s, so the game counts as closed, yet the Hub must still be told.
  env.after(60s);
  EXPECT_EQ(env.tick(), (std::vector<std::string>{"/api/ats/stats {\"share\":false}"}));
  env.after(60s);
  EXPECT_TRUE(env.tick().empty());

  // Never accepted: turning it off sends nothing.
  atsShareResetForTest();
  env.hub.on("POST", "/api/ats/stats", Reply::make(500, "", "text/plain"));
  env.ask("atsMoreCfg", {{"shareStats", "on"}});
  env.tele(0);
  // The post is tried but answered with 500, so statsOn stays false and the later switch-off has
  // nothing to take back.
  EXPECT_EQ(env.tick().size(), 1u);
  env.ask("atsMoreCfg", {{"shareStats", "off"}});
  env.after(60s);
  EXPECT_TRUE(env.tick().empty());
}

TEST(AtsSharing, PositionTick) {
  ShareEnv env;
  env.ask("atsMoreCfg", {{"shareMap", "on"}});
  // A negative speed stands for reversing; the Hub must get it without the sign.
  env.tele(-10);
  auto sent = env.tick();
  ASSERT_EQ(sent.size(), 1u);
  json body = json::parse(sent[0].substr(sent[0].find(' ') + 1));
  EXPECT_EQ(sent[0].substr(0, sent[0].find(' ')), "/api/ats/follow");
  EXPECT_DOUBLE_EQ(body["speed"].get<double>(), 22.36936);
  EXPECT_EQ(body["x"], 0.0);
  env.after(14s);
  env.tele(20);
  EXPECT_TRUE(env.tick().empty());
  env.after(1s);
  env.tele(20);
  EXPECT_EQ(env.tick().size(), 1u);
  // Paused: no update and no off-send.
  env.after(20s);
  // 20 s is past the 15 s interval, so the pause alone holds the post back.
  env.tele(0, {}, true);
  EXPECT_TRUE(env.tick().empty());
  // Telemetry 10 s old: the same.
  env.after(20s);
  // The sample's age must be under 10 s, so exactly 10 s tests the limit itself.
  env.tele(20, 10s);
  EXPECT_TRUE(env.tick().empty());
  // The game goes quiet: the off-send once the plugin has been silent long enough.
  env.after(31s);
  EXPECT_EQ(env.tick(), (std::vector<std::string>{"/api/ats/follow {\"share\":false}"}));
  env.after(10s);
  // The accepted off-send cleared followOn, so it isn't repeated.
  EXPECT_TRUE(env.tick().empty());
}

// The tick reads the switches only when a send could follow: the game connected, or
// something shared that is to be taken back.
TEST(AtsSharing, TheClosedGameWithNothingSharedReadsNoSwitches) {
  ShareEnv env;
  env.ask("atsMoreCfg", {{"shareStats", "on"}});
  struct Step {
    std::function<void()> before;
    bool reads;
    size_t sends;
    const char* why;
  };
  // Each step goes on from the state the one before it left. The third reads the file but sends
  // nothing, as the switch is still on and the game is closed.
  const Step steps[] = {
      {nullptr, false, 0, "the game closed and nothing shared"},
      {[&] { env.tele(0); }, true, 1, "the game connected: the statistics go"},
      {[&] { env.after(60s); }, true, 0, "closed, the statistics shared: the switch is looked at"},
      {[&] { env.ask("atsMoreCfg", {{"shareStats", "off"}}); }, true, 1, "switched off: taken back"},
      {[&] { env.after(60s); }, false, 0, "closed and nothing shared again"},
  };
  for (const Step& s : steps) {
    if (s.before) s.before();
    // Counted after the step's own action, because atsMoreCfg reads the file as well and would
    // hide whether the tick did.
    const int reads = atsMoreCfgReadsForTest();
    EXPECT_EQ(env.tick().size(), s.sends) << s.why;
    EXPECT_EQ(atsMoreCfgReadsForTest() > reads, s.reads) << s.why;
  }
}

TEST(AtsSharing, FailedOffIsRepeated) {
  ShareEnv env;
  env.ask("atsMoreCfg", {{"shareMap", "on"}});
  env.tele(5);
  EXPECT_EQ(env.tick().size(), 1u);
  // From here the Hub refuses, so followOn stays true and the off-send remains owed.
  env.hub.on("POST", "/api/ats/follow", Reply::make(503, "", "text/plain"));
  env.ask("atsMoreCfg", {{"shareMap", "off"}});
  EXPECT_EQ(env.tick().size(), 1u);  // the switch change resets the times
  // Exactly 5 s isn't enough for a repeat, as the limit is strict; the extra second below makes it
  // due.
  env.after(5s);
  EXPECT_TRUE(env.tick().empty());
  env.after(1s);
  EXPECT_EQ(env.tick().size(), 1u);
  // Once the Hub accepts again, one more off-send goes out and the ticks after it stay silent.
  env.hub.on("POST", "/api/ats/follow", Reply::json(json::object()));
  env.after(6s);
  EXPECT_EQ(env.tick().size(), 1u);
  env.after(6s);
  EXPECT_TRUE(env.tick().empty());
}
}  // namespace
}  // namespace ov::ats
