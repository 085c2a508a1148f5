// The game side of the bridge against the real program: the game watch, closing
// with the game, launching, the autostart entry and the game launcher route.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "game_home.h"

namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A user folder that holds a config file and no beacon, unlike GameHome. The shared pointer lets
// the test and the program's options hold the same folder.
struct Home {
  std::shared_ptr<e2e::Home> home = std::make_shared<e2e::Home>();
  // The config is on disk before a program can start, because the temporary stream closes at the
  // end of its statement.
  explicit Home(const nlohmann::json& cfg) {
    fs::create_directories(home->configDir());
    std::ofstream(home->configFile()) << cfg.dump();
  }
  e2e::Options opts(std::vector<std::string> args = {"--background"}) const {
    e2e::Options o;
    o.home = home;
    o.args = std::move(args);
    return o;
  }
};

using e2e::logHas;

using e2e::FakeGame;

// Returns 0 for a valid entry. A missing tool also gives a non-zero result, so it fails the test
// instead of passing unnoticed. The quotes are needed for names with spaces, such as the desktop
// launcher's.
int validate(const fs::path& p) {
  return std::system(("desktop-file-validate '" + p.string() + "' >/dev/null 2>&1").c_str());
}

// The log lines serve as the signals between steps: the status is asked only after the start was
// seen, and the exit is awaited only after the stop was seen.
TEST(BridgeGame, WatchSeesStartAndStopThenClosesWithTheGame) {
  Home h(nlohmann::json{{"hubURL", ""}, {"closeWithGame", true}});
  e2e::Program p(h.opts());
  FakeGame game;
  ASSERT_TRUE(e2e::waitFor([&] { return logHas(p, "Farming Simulator 25 started - connecting"); }, 10s));
  auto st = p.get("/api/status").json();
  EXPECT_TRUE(st["gameRun"]["running"].get<bool>());
  EXPECT_TRUE(st["folder"]["gameRunning"].get<bool>());
  EXPECT_TRUE(st["folder"].contains("warning"));  // no beacon anywhere
  game.stop();
  ASSERT_TRUE(e2e::waitFor([&] { return logHas(p, "Farming Simulator 25 closed"); }, 10s));
  EXPECT_TRUE(p.running());  // not before 30 s after the stop
  // 45 s leaves 15 s of slack over the 30 s delay. The result is empty if the program is still
  // running, so it's asserted before it's read.
  auto code = p.waitExit(45s);
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 0);
  EXPECT_TRUE(logHas(p, "closing with the game"));
}

// A game running on the machine but not in the test's own process list is not seen; the
// same name listed there is. (The first test starts a process named like the game on the
// machine, so it holds the machine's process list.)
TEST(BridgeGame, OnlyTheTestsOwnProcessListCounts) {
  Home h(nlohmann::json{{"hubURL", ""}});
  e2e::Program p(h.opts());
  pid_t machineGame = fork();
  ASSERT_GE(machineGame, 0);
  if (machineGame == 0) {
    // The second argument becomes the process's own name, so sleep shows up as the game. execl
    // returns only on failure, and _exit then ends the child without running the test framework's
    // cleanup.
    execl("/bin/sleep", "FarmingSimulator2025.exe", "300", (char*)nullptr);
    _exit(127);
  }
  std::this_thread::sleep_for(9s);  // two passes of the game watch
  EXPECT_FALSE(logHas(p, "Farming Simulator 25 started"));
  EXPECT_FALSE(p.get("/api/status").json()["gameRun"]["running"].get<bool>());
  ::kill(machineGame, SIGKILL);
  // Collects the killed child so it doesn't linger as a zombie.
  waitpid(machineGame, nullptr, 0);
  // The counter-check: the same watch does report a listed game, so the silence above wasn't a
  // watch that never ran.
  FakeGame listed;
  EXPECT_TRUE(e2e::waitFor([&] { return logHas(p, "Farming Simulator 25 started - connecting"); }, 10s));
}

// Opened with the game and no game running, the program is idle until its own page is
// seen; status asked by another site does not count. (No ready wait: the harness's own
// plain request would count as our page.)
TEST(BridgeGame, OnlyOurOwnPageEndsIdleness) {
  Home h(nlohmann::json{{"hubURL", ""}, {"openWithGame", true}});
  auto o = h.opts();
  o.waitReady = false;
  e2e::Program p(o);
  // Three ways to be foreign. The last has no Sec-Fetch-Site and is on this machine, so only its
  // port sets it apart from the program's own page.
  const e2e::Headers foreign[] = {
      {{"Sec-Fetch-Site", "cross-site"}, {"Origin", "https://evil.example"}},
      {{"Sec-Fetch-Site", "cross-site"}, {"Referer", "https://evil.example/page"}},
      {{"Origin", "http://localhost:1"}},
  };
  nlohmann::json run;
  // Returns false until the program answers with 200, which matters because the start isn't
  // awaited. A failed ask leaves run as it was.
  auto ask = [&](const e2e::Headers& hd) {
    auto r = p.get("/api/status", hd);
    if (r.status != 200) return false;
    run = r.json()["gameRun"];
    return true;
  };
  // Watching starts with the first pass; a test elsewhere may run a fake game meanwhile.
  ASSERT_TRUE(e2e::waitFor([&] { return ask(foreign[0]) && run["watching"] == true && run["running"] == false; }, 20s))
      << run.dump();
  // The second round catches a foreign request that wrongly set the mark after its own reply was
  // built.
  for (int round = 0; round < 2; round++)
    for (auto& hd : foreign) {
      ASSERT_TRUE(ask(hd));
      // While a game runs the program isn't idle for another reason, so the check is skipped then.
      if (run["running"] == false) EXPECT_EQ(run["idle"], true) << hd[0].second << " " << run.dump();
    }
  // The page's own request already reads idle as false, so the mark is set before the reply is
  // built.
  ASSERT_TRUE(ask({{"Sec-Fetch-Site", "same-origin"}, {"Referer", "http://" + p.addr() + "/"}}));
  EXPECT_EQ(run["idle"], false) << run.dump();
  ASSERT_TRUE(ask(foreign[0]));
  EXPECT_EQ(run["idle"], false) << "the mark holds after the page was seen " << run.dump();
}

TEST(BridgeGame, LaunchGameStartsTheConfiguredProgramAndPassesItOn) {
  auto home = std::make_shared<e2e::Home>();
  // The space in the folder name makes the quotes around gameExe matter.
  fs::path dir = home->path() / "Game Files";
  fs::create_directories(dir);
  fs::path script = dir / "start-game.sh";
  // Each start appends one line to the marker in the current directory. Finding it beside the
  // script also proves the program starts the game from the script's own folder.
  std::ofstream(script) << "#!/bin/sh\necho started >> \"$(pwd)/marker.txt\"\n";
  fs::permissions(script, fs::perms(0755));
  fs::create_directories(home->configDir());
  std::ofstream(home->configFile()) << nlohmann::json{{"hubURL", ""}, {"gameExe", "\"" + script.string() + "\""}}.dump();
  e2e::Options o;
  o.home = home;
  o.args = {"--launch-game"};
  e2e::Program p(o);
  // A marker that doesn't exist yet counts as 0 lines, so the waits can begin before the first
  // start.
  auto lines = [&] {
    auto t = fakemod::slurp(dir / "marker.txt");
    return t ? std::count(t->begin(), t->end(), '\n') : 0;
  };
  ASSERT_TRUE(e2e::waitFor([&] { return lines() == 1; }, 15s));
  EXPECT_TRUE(logHas(p, "starting Farming Simulator 25 (path)"));

  e2e::Options second = o;
  // The same home and port make the second program meet the first. It's expected to exit, so it
  // can't be waited on as ready.
  second.port = p.port();
  second.waitReady = false;
  e2e::Program again(second);
  EXPECT_TRUE(again.waitExit(30s));
  ASSERT_TRUE(e2e::waitFor([&] { return lines() == 2; }, 15s));
  EXPECT_TRUE(p.running());

  auto st = p.get("/api/status").json();
  EXPECT_EQ(st["gameRun"]["launch"]["store"], "path");
  // The target is the bare path, without the quotes the config carried.
  EXPECT_EQ(st["gameRun"]["launch"]["target"], script.string());
}

TEST(BridgeGame, SteamPlanFromTheKeyStoreAndLibraries) {
  Home h(nlohmann::json{{"hubURL", ""}});
  // The game lies only in lib2, so the plan can be found only by following the library list in
  // steamroot.
  fs::path steam = h.home->path() / "steamroot", lib = h.home->path() / "lib2";
  fs::create_directories(steam / "steamapps");
  fs::create_directories(lib / "steamapps" / "common" / "Farming Simulator 25");
  std::ofstream(steam / "steamapps" / "libraryfolders.vdf")
      << "\"libraryfolders\"\n{\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" << lib.string() << "\"\n\t}\n}\n";
  // The number in the manifest's name is the one expected in the launch address below.
  std::ofstream(lib / "steamapps" / "appmanifest_2300320.acf") << "\"AppState\" {}\n";
  std::ofstream(lib / "steamapps" / "common" / "Farming Simulator 25" / "FarmingSimulator2025.exe") << "MZ";
  // Takes the place of the registry and supplies the Steam folder. It's written before the program
  // starts, so the first plan can already use it.
  std::ofstream(h.home->configDir() / "registry.json")
      << nlohmann::json{{"HKCU\\Software\\Valve\\Steam", {{"SteamPath", steam.string()}}}}.dump();
  e2e::Program p(h.opts());
  auto launch = p.get("/api/status").json()["gameRun"]["launch"];
  EXPECT_EQ(launch["kind"], "url");
  EXPECT_EQ(launch["target"], "steam://rungameid/2300320");
  EXPECT_EQ(launch["store"], "steam");
  EXPECT_EQ(launch["icon"], (lib / "steamapps" / "common" / "Farming Simulator 25" / "FarmingSimulator2025.exe").string());
}

// The autostart entry is expected although autoStart is off, because openWithGame alone also needs
// the program running at login.
TEST(BridgeGame, AutostartEntryAndGameLauncher) {
  Home h(nlohmann::json{{"hubURL", ""}, {"autoStart", false}, {"openWithGame", true}});
  e2e::Program p(h.opts());
  fs::path entry = h.home->path() / "config" / "autostart" / "DaderururAriz.desktop";
  ASSERT_TRUE(e2e::waitFor([&] { return fs::exists(entry); }, 10s));
  EXPECT_EQ(validate(entry), 0);
  auto text = *fakemod::slurp(entry);
  // The entry names the program by its resolved path. The newline in the search text pins
  // --background as the last argument.
  EXPECT_NE(text.find("Exec=" + fs::canonical(OV_PROGRAM).string() + " --background\n"), std::string::npos) << text;

  // The route takes neither a GET nor a POST from another origin, and a plain POST then succeeds.
  EXPECT_EQ(p.get("/api/game/shortcut").status, 403);
  EXPECT_EQ(p.post("/api/game/shortcut", "{}", {{"Origin", "https://evil.example"}}).status, 403);
  auto r = p.post("/api/game/shortcut");
  ASSERT_EQ(r.status, 200);
  auto j = r.json();
  ASSERT_TRUE(j["ok"].get<bool>()) << r.body;
  fs::path lnk = j["path"].get<std::string>();
  EXPECT_EQ(lnk, h.home->path() / "Desktop" / "Farming Simulator 25 + Ostrevane Vorn.desktop");
  EXPECT_EQ(validate(lnk), 0);
  EXPECT_NE(fakemod::slurp(lnk)->find(" --launch-game\n"), std::string::npos);
  // No game installed here: the launcher shows the look's icon.
  EXPECT_NE(fakemod::slurp(lnk)->find("\nIcon=" + (h.home->configDir() / "icons" / "vorn_ovblue.png").string() + "\n"),
            std::string::npos)
      << *fakemod::slurp(lnk);
  EXPECT_TRUE(logHas(p, "desktop shortcut made: " + lnk.string()));
}

// The entry exists before the start, so its absence later proves a removal. Its Exec names another
// path, which shows that the entry is removed whichever program it points to.
TEST(BridgeGame, AutostartOffRemovesTheEntry) {
  Home h(nlohmann::json{{"hubURL", ""}, {"autoStart", false}, {"openWithGame", false}});
  fs::path entry = h.home->path() / "config" / "autostart" / "DaderururAriz.desktop";
  fs::create_directories(entry.parent_path());
  std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=x\nExec=/old/path --background\n";
  e2e::Program p(h.opts());
  EXPECT_TRUE(e2e::waitFor([&] { return !fs::exists(entry); }, 10s));
}

}  // namespace
