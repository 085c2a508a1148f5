#include "bridge/game_watch.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "bridge/bridge_test_env.h"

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

}  // namespace
}  // namespace ov::bridge
