#include "bridge/game_watch.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "bridge/bridge_test_env.h"
#include "bridge/feature_hooks.h"

namespace ov::bridge {
namespace {
using namespace std::chrono_literals;

struct FakeLister : ProcLister {
  std::vector<std::string> names;
  bool fail = false;
  std::vector<std::string> Processes() override {
    if (fail) throw Error("no list");
    return names;
  }
};

TEST(BaseName, Table) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"FarmingSimulator2025.exe", "farmingsimulator2025.exe"},
      {"C:\\Games\\FS\\FarmingSimulator2025Game.exe", "farmingsimulator2025game.exe"},
      {"/opt/wine/x/FARMINGSIMULATOR2025.EXE  ", "farmingsimulator2025.exe"},
      {"dir/", ""},
  };
  for (auto& c : cases) EXPECT_EQ(baseName(c.in), c.out) << c.in;
  EXPECT_TRUE(gameInList({"bash", " C:\\x\\FarmingSimulator2025Game.EXE"}));
  EXPECT_FALSE(gameInList({"farmingsimulator2025.exe.bak", "steam"}));
}

TEST(GameWatcher, StartsStopsAndCloses) {
  auto l = std::make_shared<FakeLister>();
  GameWatcher w(l);
  Clock::time_point t0 = Clock::now();
  Steady::time_point m0 = Steady::now();
  EXPECT_EQ(w.step(t0, m0), "");
  EXPECT_FALSE(w.shouldClose(true, m0 + 1h));  // never seen running
  EXPECT_TRUE(w.idle(true));
  EXPECT_FALSE(w.idle(false));

  l->names = {"FarmingSimulator2025.exe"};
  EXPECT_EQ(w.step(t0 + 4s, m0 + 4s), "started");
  EXPECT_EQ(w.step(t0 + 8s, m0 + 8s), "");
  EXPECT_FALSE(w.idle(true));
  l->names = {};
  // The wall clock is set back an hour as the game stops: the session shows wall
  // times, the 30 s delay still runs on real time.
  EXPECT_EQ(w.step(t0 - 1h + 12s, m0 + 12s), "stopped");
  EXPECT_EQ(w.session(), std::make_pair(t0 + 4s, t0 - 1h + 12s));
  EXPECT_FALSE(w.shouldClose(true, m0 + 41s));
  EXPECT_TRUE(w.shouldClose(true, m0 + 42s));
  EXPECT_FALSE(w.shouldClose(false, m0 + 42s));

  l->fail = true;  // the list breaks: no event, keeps running state, never idle or closing
  EXPECT_EQ(w.step(t0 + 50s, m0 + 50s), "");
  EXPECT_EQ(w.state(), std::make_pair(false, false));
  EXPECT_FALSE(w.shouldClose(true, m0 + 1h));
  EXPECT_FALSE(w.idle(true));
}

TEST(VornIdle, UISeenEndsIdleness) {
  testing::BridgeEnv env;
  {
    auto& st = shell::state();
    std::scoped_lock l(st.mu);
    st.cfg.OpenWithGame = true;
  }
  auto l = std::make_shared<FakeLister>();
  gameWatcher().setLister(l);
  gameWatcher().step(Clock::now(), Steady::now());
  Steady::time_point now = Steady::now();
  setUISeen({});
  EXPECT_TRUE(vornIdleAt(now));
  setUISeen(now - 119s);
  EXPECT_FALSE(vornIdleAt(now));
  setUISeen(now - 120s);
  EXPECT_TRUE(vornIdleAt(now));
  {
    auto& st = shell::state();
    std::scoped_lock lk(st.mu);
    st.cfg.OpenWithGame = false;
  }
  EXPECT_FALSE(vornIdleAt(now));
  gameWatcher().setLister(std::make_shared<SysProcs>());
}

// The features' reactions reach them through the hook lists, in the order they were
// given; another game's activity keeps the program from idling.
TEST(GameWatchPass, ReactionsThroughTheHooksInOrder) {
  testing::BridgeEnv env;
  FeatureHooks saved = featureHooks();
  std::vector<std::string> seen;
  bool otherActive = false;
  auto& h = featureHooks();
  h.gameStarted = {[&] { seen.push_back("started 1"); }, [&] { seen.push_back("started 2"); }};
  h.gameStopped = {[&](Clock::time_point a, Clock::time_point b) { seen.push_back(a < b ? "stopped 1" : "?"); },
                   [&](Clock::time_point, Clock::time_point) { seen.push_back("stopped 2"); }};
  h.otherGameActive = {[&] {
                         seen.push_back("asked 1");
                         return otherActive;
                       },
                       [&] {
                         seen.push_back("asked 2");
                         return true;
                       }};
  {
    auto& st = shell::state();
    std::scoped_lock l(st.mu);
    st.cfg.OpenWithGame = true;
    st.cfg.CloseWithGame = false;
  }
  auto l = std::make_shared<FakeLister>();
  gameWatcher().setLister(l);
  Clock::time_point t0 = Clock::now();
  Steady::time_point m0 = Steady::now();
  gameWatchPass(t0, m0);  // the list works: not running, nothing happened
  l->names = {"FarmingSimulator2025game.exe"};
  EXPECT_EQ(gameWatchPass(t0 + 4s, m0 + 4s), "started");
  EXPECT_EQ(seen, (std::vector<std::string>{"started 1", "started 2"}));
  seen.clear();
  l->names = {};
  EXPECT_EQ(gameWatchPass(t0 + 8s, m0 + 8s), "stopped");
  EXPECT_EQ(seen, (std::vector<std::string>{"stopped 1", "stopped 2"}));

  // Idleness asks the hooks in order and stops at the first that says yes.
  setUISeen({});
  seen.clear();
  otherActive = true;
  EXPECT_FALSE(vornIdleAt(Steady::now()));
  EXPECT_EQ(seen, (std::vector<std::string>{"asked 1"}));
  seen.clear();
  otherActive = false;
  EXPECT_FALSE(vornIdleAt(Steady::now()));
  EXPECT_EQ(seen, (std::vector<std::string>{"asked 1", "asked 2"}));
  h.otherGameActive.clear();
  EXPECT_TRUE(vornIdleAt(Steady::now()));
  gameWatcher().setLister(std::make_shared<SysProcs>());
  featureHooks() = saved;
}

}  // namespace
}  // namespace ov::bridge
