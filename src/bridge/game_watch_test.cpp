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
    std::string cmdline;
    char state;
    bool game;
  };
  struct Row {
    const char* what;
    std::vector<Step> steps;
    bool reused = false;  // a new process takes the pid at each change of name (else an exec)
  };
  const std::string game = "C:\\Program Files (x86)\\Farming Simulator 2025\\x64\\FarmingSimulator2025Game.exe\0"
                           "-autoStartSavegame\0"s;
  const std::string launcher = "C:\\Program Files (x86)\\Farming Simulator 2025\\FarmingSimulator2025.exe\0"s;
  const std::string loader = "/usr/bin/wine64-preloader\0/usr/bin/wine64\0C:\\x\\FarmingSimulator2025Game.exe\0"s;
  const Row rows[] = {
      {"the game under Wine", {{"FarmingSimulato", game, 'S', true}, {"FarmingSimulato", game, 'S', true},
                               {"FarmingSimulato", game, 'R', true}}},
      {"its launcher", {{"FarmingSimulato", launcher, 'S', true}, {"FarmingSimulato", launcher, 'S', true}}},
      {"a build run natively", {{"FarmingSimulato", "/opt/fs25/FarmingSimulator2025.exe\0"s, 'S', true}}},
      {"odd case and spaces", {{"FarmingSimulato", " C:\\x\\FARMINGSIMULATOR2025GAME.EXE \0"s, 'S', true}}},
      {"Wine's loader renames itself as it starts",
       {{"wine64-preloade", loader, 'S', false}, {"FarmingSimulato", game, 'S', true}}},
      {"the loader's command line changes before its name",
       {{"wine64-preloade", loader, 'S', false}, {"wine64-preloade", game, 'S', true},
        {"FarmingSimulato", game, 'S', true}}},
      {"caught starting, before it has a command line",
       {{"wine-preloader", "", 'R', false}, {"wine-preloader", game, 'S', true}}},
      {"the game names its main thread",
       {{"FarmingSimulato", game, 'S', true}, {"GameMainThread", game, 'S', true},
        {"GameMainThread", game, 'S', true}}},
      {"its main thread named before the first scan", {{"Main", game, 'S', true}, {"Main", game, 'S', true}}},
      {"a shell replaced by the game",
       {{"bash", "-bash\0"s, 'S', false}, {"bash", "-bash\0"s, 'S', false}, {"wine64", game, 'S', true}}},
      {"its pid handed out again",
       {{"sleep", "sleep\0300\0"s, 'S', false}, {"sleep", "sleep\0300\0"s, 'S', false},
        {"FarmingSimulato", game, 'S', true}},
       true},
      {"the game ends", {{"FarmingSimulato", game, 'S', true}, {nullptr, "", 'S', false}}},
      {"the game left a zombie",
       {{"Main", game, 'S', true}, {"Main", game, 'S', true}, {"Main", "", 'Z', false}}},
      {"a backup of the game", {{"FarmingSimulato", "C:\\x\\farmingsimulator2025.exe.bak\0"s, 'S', false}}},
      {"another program of that name", {{"FarmingSimulato", "/usr/bin/FarmingSimulatorTool\0"s, 'S', false}}},
      {"the game's name as an argument",
       {{"vim", "vim\0FarmingSimulator2025Game.exe\0"s, 'S', false}, {"vim", "vim\0FarmingSimulator2025Game.exe\0"s, 'S', false}}},
      {"a kernel thread", {{"kworker/0:1", "", 'I', false}, {"kworker/0:1", "", 'I', false}}},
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
    write(proc / "1/stat", "1 (systemd) S 0 1 1 0 -1 4194560 1 1 0 0 5 5 0 0 20 0 1 0 10 1 1\n");
    write(proc / "2/cmdline", "");
    write(proc / "2/comm", "kthreadd\n");
    write(proc / "2/stat", "2 (kthreadd) S 0 0 0 0 -1 2129984 0 0 0 0 0 0 0 0 20 0 1 0 10 0 0\n");
    platform::LinuxBackend b(proc);
    long start = 100;
    for (size_t i = 0; i < row.steps.size(); ++i) {
      const Step& st = row.steps[i];
      const fs::path dir = proc / "40";
      if (!st.comm) {
        fs::remove_all(dir);
      } else {
        // A new program in the pid (another name, or the shell's exec) starts afresh.
        if (row.reused && i > 0 && std::string(st.comm) != row.steps[i - 1].comm) ++start;
        write(dir / "cmdline", st.cmdline);
        write(dir / "comm", std::string(st.comm) + "\n");
        write(dir / "stat", "40 (" + std::string(st.comm) + ") " + st.state +
                                " 1 40 40 0 -1 4194304 1 0 0 0 3 1 0 0 20 0 4 0 " + std::to_string(start) +
                                " 1 1\n");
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
