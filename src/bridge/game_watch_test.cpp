#include "bridge/game_watch.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/error.h"
#include "bridge/bridge_test_env.h"
#include "bridge/feature_hooks.h"
#include "platform/linux_backend.h"
#include "platform/test_env.h"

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

// A check that can do with the game watch's list takes the last one while it is young
// enough, and lists again once it is older (or from a clock before it).
TEST(RecentProcesses, TheLastListingServesWithinItsAge) {
  platform::FakeBackend fake;
  platform::ScopedBackend use(fake);
  fake.setProcesses({{1, "first.exe", ""}});
  const auto t = Steady::now() + 1h;  // after any listing made so far
  EXPECT_EQ(recentProcesses(5s, t), std::vector<std::string>{"first.exe"});
  fake.setProcesses({{2, "second.exe", ""}});
  struct Case {
    Steady::duration at;
    const char* want;
  } cases[] = {{0s, "first.exe"}, {5s, "first.exe"}, {-1s, "second.exe"}};
  for (const auto& c : cases) EXPECT_EQ(recentProcesses(5s, t + c.at), std::vector<std::string>{c.want});
  fake.setProcesses({{3, "third.exe", ""}});
  EXPECT_EQ(recentProcesses(5s, t + 4s), std::vector<std::string>{"second.exe"});  // kept from t - 1s
  EXPECT_EQ(SysProcs().Processes(), std::vector<std::string>{"third.exe"});
  EXPECT_EQ(recentProcesses(5s, Steady::now()), std::vector<std::string>{"third.exe"});  // the game watch's list
}

// What the watch finds in a process list read from /proc, scan after scan, as each
// process changes between two scans the way programs do: Wine's loader renaming itself
// to the game, a game naming its main thread, a shell replaced by the game, a pid
// handed out again, the game ending or left a zombie. Every scan must give the verdict
// that reading every command line gives.
TEST(GameWatchProc, FindsTheGameScanAfterScan) {
  namespace fs = std::filesystem;
  using namespace std::string_literals;
  struct Step {
    const char* comm;  // nullptr: the process is gone
    const char* exe;   // nullptr: no executable (a zombie)
    std::string cmdline;
    bool game;
  };
  struct Row {
    const char* what;
    std::vector<Step> steps;
  };
  const char* wine = "/opt/wine/bin/wine64-preloader";
  const std::string game = "C:\\Program Files (x86)\\Farming Simulator 2025\\x64\\FarmingSimulator2025Game.exe\0"
                           "-autoStartSavegame\0"s;
  const std::string launcher = "C:\\Program Files (x86)\\Farming Simulator 2025\\FarmingSimulator2025.exe\0"s;
  const std::string loader = "/opt/wine/bin/wine64-preloader\0/opt/wine/bin/wine64\0C:\\x\\FarmingSimulator2025Game.exe\0"s;
  const Row rows[] = {
      {"the game under Wine", {{"FarmingSimulato", wine, game, true}, {"FarmingSimulato", wine, game, true},
                               {"FarmingSimulato", wine, game, true}}},
      {"its launcher", {{"FarmingSimulato", wine, launcher, true}, {"FarmingSimulato", wine, launcher, true}}},
      {"a build run natively",
       {{"FarmingSimulato", "/opt/fs25/FarmingSimulator2025.exe", "/opt/fs25/FarmingSimulator2025.exe\0"s, true},
        {"FarmingSimulato", "/opt/fs25/FarmingSimulator2025.exe", "/opt/fs25/FarmingSimulator2025.exe\0"s, true}}},
      {"odd case and spaces", {{"FarmingSimulato", wine, " C:\\x\\FARMINGSIMULATOR2025GAME.EXE \0"s, true}}},
      {"Wine's loader renames itself as it starts",
       {{"wine64-preloade", wine, loader, false}, {"FarmingSimulato", wine, game, true}}},
      {"the loader's command line changes before its name",
       {{"wine64-preloade", wine, loader, false}, {"wine64-preloade", wine, game, true},
        {"FarmingSimulato", wine, game, true}}},
      {"caught starting, before it has a command line",
       {{"wine-preloader", "/usr/bin/wine-preloader", "", false}, {"wine-preloader", "/usr/bin/wine-preloader", game, true}}},
      {"the game names its main thread",
       {{"FarmingSimulato", wine, game, true}, {"GameMainThread", wine, game, true},
        {"GameMainThread", wine, game, true}}},
      {"a shell replaced by the game",
       {{"bash", "/usr/bin/bash", "-bash\0"s, false}, {"bash", "/usr/bin/bash", "-bash\0"s, false},
        {"wine64", "/opt/wine/bin/wine64", game, true}}},
      {"its pid handed out again",
       {{"sleep", "/usr/bin/sleep", "sleep\0" "300\0"s, false}, {"sleep", "/usr/bin/sleep", "sleep\0" "300\0"s, false},
        {"FarmingSimulato", wine, game, true}}},
      {"the game ends", {{"FarmingSimulato", wine, game, true}, {nullptr, nullptr, "", false}}},
      {"the game left a zombie",
       {{"FarmingSimulato", wine, game, true}, {"FarmingSimulato", wine, game, true},
        {"FarmingSimulato", nullptr, "", false}}},
      {"a backup of the game", {{"FarmingSimulato", wine, "C:\\x\\farmingsimulator2025.exe.bak\0"s, false}}},
      {"another program of that name",
       {{"FarmingSimulato", "/usr/bin/FarmingSimulatorTool", "/usr/bin/FarmingSimulatorTool\0"s, false}}},
      {"the game's name as an argument",
       {{"vim", "/usr/bin/vim", "vim\0FarmingSimulator2025Game.exe\0"s, false},
        {"vim", "/usr/bin/vim", "vim\0FarmingSimulator2025Game.exe\0"s, false}}},
      {"a kernel thread", {{"kworker/0:1", nullptr, "", false}, {"kworker/0:1", nullptr, "", false},
                           {"kworker/0:1", nullptr, "", false}}},
  };
  auto write = [](const fs::path& p, const std::string& s) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << s;
  };
  for (const Row& row : rows) {
    platform::testing::TempDir tmp;
    const fs::path proc = tmp.path();
    // Beside it, a process that never changes and a kernel thread.
    write(proc / "1/cmdline", "/sbin/init\0splash\0"s);
    write(proc / "1/comm", "systemd\n");
    fs::create_symlink("/usr/lib/systemd/systemd", proc / "1/exe");
    write(proc / "2/cmdline", "");
    write(proc / "2/comm", "kthreadd\n");
    platform::LinuxBackend b(proc);
    for (size_t i = 0; i < row.steps.size(); ++i) {
      const Step& st = row.steps[i];
      const fs::path dir = proc / "40";
      if (!st.comm) {
        fs::remove_all(dir);
      } else {
        write(dir / "cmdline", st.cmdline);
        write(dir / "comm", std::string(st.comm) + "\n");
        fs::remove(dir / "exe");
        if (st.exe) fs::create_symlink(st.exe, dir / "exe");
      }
      std::vector<std::string> names;
      for (auto& p : b.processImages()) names.push_back(p.image);
      EXPECT_EQ(gameInList(names), st.game) << row.what << ", scan " << i + 1;
    }
  }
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
