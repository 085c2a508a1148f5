/*
 * Runs the hosting code against a process list in memory, a fake Hub on this machine and a clock
 * moved by hand. The Host fixture swaps the hosting hooks, so a start or kill edits a vector, a
 * sleep adds to mono, and background work waits in tasks until runTasks. A test changes settings
 * with setCfg, calls a route or serverReportOnce, then reads what the fake Hub received and what
 * the host route answers. The same fake Hub serves the stats feed, because the fixture writes its
 * port into dedicatedServer.xml. Hooks, settings and the hosting record belong to the whole
 * program, so the fixture resets hooks and record when it ends.
 */
#include "world/online/host.h"
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <mutex>
#include <nlohmann/json.hpp>
#include "base/files.h"
#include "fake_hub.h"
#include "shell/state.h"
#include "shell/version.h"
#include "world/launcher/launcher_test_env.h"
#include "world/online/dedicated.h"
namespace ov::world {
namespace {
using nlohmann::json;
using testing::LauncherEnv;
using namespace std::chrono_literals;

// Four slots that yield two players: Ghost isn't in use and the last name is blank once trimmed.
// TRUE counts as used whatever its case, an uptime of x reads as 0, and the escaped markup in the
// third name is decoded after the blanks around it go.
constexpr const char* kFeed = R"(<?xml version="1.0" encoding="utf-8"?>
<Server game="Farming Simulator 25" version="1.4.0" name="Anna's farm" mapName="Riverbend">
  <Slots capacity="16" numUsed="2">
    <Player isUsed="true" isAdmin="true" uptime="42">Anna</Player>
    <Player isUsed="false">Ghost</Player>
    <Player isUsed="TRUE" uptime="x">  Bo &lt;b&gt;  </Player>
    <Player isUsed="true">   </Player>
  </Slots>
  <Mods><Mod name="FS25_Plow" version="1.0" author="Cy">Big Plow</Mod></Mods>
</Server>)";

// The hosting hooks on a made-up process list: a start adds the server and its game
// process, a kill takes a process out.
struct Host : LauncherEnv {
  fakehub::FakeHub hub;
  // Held by the process, image, start and kill hooks around list, started and killed. It isn't
  // recursive, so none of these hooks may call another while holding it.
  std::mutex mu;
  std::vector<HostProc> list;
  std::vector<std::string> started;
  std::vector<int> killed;
  std::vector<std::string> opened;
  // Spawned work is queued instead of run, so a test can look at the state between an order being
  // carried out and its result being reported.
  std::vector<std::function<void()>> tasks;
  // A start uses two numbers: the first gives server 500 and game 501, the second 502 and 503.
  int nextPid = 500;
  fs::path install;

  Host() {
    install = dir.path() / "install";
    put(install / "dedicatedServer.exe", "fake");
    // The port is the fake Hub's own, so a fetch of the stats feed from the server's panel lands
    // on a handler the test registers.
    put(install / "dedicatedServer.xml", "<server><webserver port=\"" + std::to_string(hubPort()) + "\"/></server>");
    auto& h = hostHooks();
    h.processes = [this] {
      std::scoped_lock l(mu);
      return list;
    };
    // Built from the same list as the processes hook, so both views agree on what runs.
    h.images = [this] {
      std::scoped_lock l(mu);
      std::vector<std::string> names;
      for (const auto& p : list) names.push_back(p.image);
      return names;
    };
    // The same user id that the start hook gives its processes. An entry with another id stands
    // for somebody else's server.
    h.uid = [] { return 1000u; };
    h.kill = [this](int pid) {
      std::scoped_lock l(mu);
      killed.push_back(pid);
      // The process leaves the list at once, so code that looks again after a kill finds it gone.
      std::erase_if(list, [&](const HostProc& p) { return p.pid == pid; });
    };
    h.start = [this](const fs::path& exe) {
      std::scoped_lock l(mu);
      started.push_back(exe.string());
      const int server = nextPid++;
      list.push_back({server, 1, 1000, "dedicatedServer.exe"});
      // The game's parent is the server's pid, which lets a stop find it by descent.
      list.push_back({nextPid++, server, 1000, "FarmingSimulator2025Game.exe"});
    };
    // No real waiting: the clock moves by the time asked for, so a difference in mono is exactly
    // the sleep the code requested.
    h.sleep = [this](std::chrono::milliseconds d) { mono += d; };
    h.machine = [] { return std::string("farm-pc"); };
    h.spawn = [this](std::function<void()> f) { tasks.push_back(std::move(f)); };
    h.openPanel = [this](const std::string& a) { opened.push_back(a); };
    // Reads the clock that sleep moves, which makes ages such as reportedAgo exact.
    h.now = [this] { return mono; };
    // Drops the label, error and report time that an earlier test may have left; SettingsAndState
    // relies on it when it expects no reportedAgo.
    hostReset();
    setCfg([&](shell::Config& c) {
      c.HubURL = hub.url();
      c.ServerExe = (install / "dedicatedServer.exe").string();
    });
  }
  ~Host() {
    hostReset();
    // The hooks capture this, so they must be put back before the members they use are destroyed.
    resetHostHooks();
  }
  // Takes the text after the last colon, so the fake Hub's address has to carry a port.
  int hubPort() { return std::stoi(hub.url().substr(hub.url().rfind(':') + 1)); }
  // Edits the settings in memory under the state's lock, past the checks of the set route. That is
  // how tests put in a bad path or another prefix. The function passed in runs with the lock held,
  // so it should only edit the record it is given.
  void setCfg(const std::function<void(shell::Config&)>& f) {
    std::scoped_lock l(shell::state().mu);
    f(shell::state().cfg);
  }
  json host() { return json::parse(call("GET", "/api/world/host").body); }
  json doCmd(const std::string& cmd) { return json::parse(call("POST", "/api/world/host/do", json{{"cmd", cmd}}.dump()).body); }
  json set(const json& body) { return json::parse(call("POST", "/api/world/host/set", body.dump()).body); }
  // Takes the queue out before running it: a task that spawns another then adds to a fresh vector,
  // not to the one being walked, and the new task waits for the next call.
  void runTasks() {
    auto t = std::move(tasks);
    tasks.clear();
    for (auto& f : t) f();
  }
  std::vector<fakehub::Seen> reports() { return hub.requests("POST", "/api/world/server/report"); }
};

TEST(ParseDSStats, FeedAndRefusals) {
  auto s = parseDSStats(kFeed);
  EXPECT_EQ(s.Name, "Anna's farm");
  EXPECT_EQ(s.Map, "Riverbend");
  EXPECT_EQ(s.Version, "1.4.0");
  EXPECT_EQ(s.Capacity, 16);
  ASSERT_EQ(s.Players.size(), 2u);
  EXPECT_EQ(s.Players[0].name, "Anna");
  EXPECT_TRUE(s.Players[0].admin);
  EXPECT_EQ(s.Players[0].uptime, 42);
  EXPECT_EQ(s.Players[1].name, "Bo <b>");
  EXPECT_EQ(s.Players[1].uptime, 0);
  ASSERT_EQ(s.Mods.size(), 1u);
  EXPECT_EQ(s.Mods[0].title, "Big Plow");
  EXPECT_EQ(s.Mods[0].author, "Cy");
  // Element and attribute names match in any case, and a capacity that is no number reads as 0
  // instead of refusing the feed.
  auto lower = parseDSStats("<server NAME=\"x\"><slots capacity=\"many\"/></server>");
  EXPECT_EQ(lower.Name, "x");
  EXPECT_EQ(lower.Capacity, 0);
  EXPECT_TRUE(lower.Players.empty());
  struct Case { std::string body, error; } cases[] = {
      {"not xml", "the stats feed isn't readable: "},
      {"<Other/>", "that isn't the server's stats feed (check the code)"},
  };
  // an external entity is never read: its reference stays as written
  EXPECT_EQ(parseDSStats("<!DOCTYPE Server [<!ENTITY x SYSTEM \"file:///etc/hostname\">]><Server name=\"&x;\"/>").Name, "&x;");
  // Compares the start of the message, as the first error goes on with a detail after its colon. A
  // parse that returns is a failure too.
  for (const auto& c : cases) {
    try {
      parseDSStats(c.body);
      ADD_FAILURE() << c.body;
    } catch (const Error& e) {
      EXPECT_TRUE(std::string(e.what()).starts_with(c.error)) << c.body << ": " << e.what();
    }
  }
}

TEST(DsExeAndPort, Table) {
  Host env;
  shell::Config c;
  // Outer blanks and quotes go, and the path comes back although no such file exists: dsExe
  // doesn't check a path set by hand.
  c.ServerExe = "  \"/x/dedicatedServer.exe\" ";
  EXPECT_EQ(dsExe(c), "/x/dedicatedServer.exe");
  // beside the game's program
  c.ServerExe = "";
  launcherHooks().plan = [&](const shell::Config&) {
    bridge::LaunchPlan p;
    p.Kind = "exe";
    p.Target = (env.install / "FarmingSimulator2025.exe").string();
    return p;
  };
  EXPECT_EQ(dsExe(c), (env.install / "dedicatedServer.exe").string());
  // A launch plan that throws means no game was found, so the answer is an empty path and the
  // error doesn't reach the caller.
  launcherHooks().plan = [](const shell::Config&) -> bridge::LaunchPlan { throw Error("no game"); };
  EXPECT_EQ(dsExe(c), "");
  const std::string exe = (env.install / "dedicatedServer.exe").string();
  // The port comes from the XML beside the program. A missing port, 0, and 99999, which is above
  // the highest TCP port 65535, all fall back to 8080.
  struct Case { std::string xml; int port; } cases[] = {
      {"<webserver port=\"10823\"/>", 10823}, {"<webserver port=\"0\"/>", 8080}, {"<webserver/>", 8080},
      {"<webserver x=\"1\" port=\"99999\"/>", 8080}, {"<webserver\tport=\"81\">", 81}, {"", 8080},
  };
  for (const auto& k : cases) {
    // Rewriting the file between calls also shows that dsPort reads it anew each time.
    env.put(env.install / "dedicatedServer.xml", k.xml);
    EXPECT_EQ(dsPort(exe), k.port) << k.xml;
  }
  EXPECT_EQ(dsPort(""), 8080);
  // Characters outside the accepted set are dropped, not percent-encoded, so a stats code can't
  // add a path step or a second query parameter.
  EXPECT_EQ(urlQueryEscape(" a-b_c!d é/../?&x "), "a-b_cdx");
}

TEST(DsDo, StartStopRestartAndOnlyOurProcesses) {
  Host env;
  const shell::Config c = shell::c0();
  // nothing runs: stop runs nothing
  EXPECT_EQ(dsDo("stop", c), std::make_pair(true, std::string("it wasn't running")));
  EXPECT_TRUE(env.killed.empty());
  EXPECT_EQ(dsDo("start", c).second, "the server program is open; press START in its web panel if the game doesn't start by itself");
  EXPECT_EQ(env.started.size(), 1u);
  // The list already holds the server, so this start succeeds without launching anything.
  EXPECT_TRUE(dsDo("start", c).first);
  EXPECT_EQ(env.started.size(), 1u);  // no second copy
  // another user's server, and a child of ours under another name
  env.list.push_back({900, 1, 0, "dedicatedServer.exe"});
  // Process 901 is a child of server 500 and must go with it whatever its name, while 900 has the
  // right name but user 0, so it must stay.
  env.list.push_back({901, 500, 1000, "crashpad.exe"});
  EXPECT_EQ(dsDo("stop", c), std::make_pair(true, std::string()));
  // The order of the kills isn't part of the check.
  std::sort(env.killed.begin(), env.killed.end());
  EXPECT_EQ(env.killed, (std::vector<int>{500, 501, 901}));
  ASSERT_EQ(env.list.size(), 1u);
  EXPECT_EQ(env.list[0].pid, 900);
  env.list.clear();
  // Restart works from an empty list too: it still waits 3 s between the stop and the start, then
  // launches the second copy.
  const auto before = env.mono;
  EXPECT_EQ(dsDo("restart", c).second, "the server program is open again; press START in its web panel if the game doesn't start by itself");
  EXPECT_EQ(env.mono - before, 3s);
  EXPECT_EQ(env.started.size(), 2u);
  EXPECT_EQ(dsDo("reboot", c), std::make_pair(false, std::string("unknown order")));
  env.list.clear();
  // a path set by hand that doesn't lead to the program: Start names it and what is wrong
  const std::string folder = env.install.string(), fifo = (env.install / "dedicatedServer.pipe").string();
  // A pipe exists and is no folder, so it reaches the third refusal, the one for something that
  // isn't a regular file.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string tail = ": correct it there, or empty it to use the dedicatedServer.exe next to the game";
  struct Case { std::string exe, want; } cases[] = {
      {"/nowhere/dedicatedServer.exe", "the server program's path set in Servers > Host on this PC, /nowhere/dedicatedServer.exe, names no file" + tail},
      {folder, "the server program's path set in Servers > Host on this PC, " + folder + ", is a folder, not the program" + tail},
      {fifo, "the server program's path set in Servers > Host on this PC, " + fifo + ", isn't a file the server can start from" + tail},
  };
  // Passes the current settings, as the copy taken at the top still holds the good path. The list
  // was emptied first, or the running server would answer before the path is looked at.
  for (const auto& k : cases) {
    env.setCfg([&](shell::Config& cfg) { cfg.ServerExe = k.exe; });
    EXPECT_EQ(dsDo("start", shell::c0()), std::make_pair(false, k.want)) << k.exe;
  }
  // None of the three refused paths reached the start hook.
  EXPECT_EQ(env.started.size(), 2u);
  // with no path set and none beside the game, the old pointer to where it is set
  env.setCfg([](shell::Config& cfg) { cfg.ServerExe.clear(); });
  fs::remove(env.install / "dedicatedServer.exe");
  EXPECT_EQ(dsDo("start", shell::c0()).second, "dedicatedServer.exe wasn't found next to the game: set its path in Servers > Host on this PC");
}

TEST(HostRoutes, SettingsAndState) {
  Host env;
  auto s = env.host();
  EXPECT_EQ(s["keySet"], false);
  EXPECT_EQ(s["exeFound"], true);
  EXPECT_EQ(s["port"], env.hubPort());
  EXPECT_FALSE(s.contains("reportedAgo"));
  EXPECT_EQ(env.set({{"key", "abcd123"}})["error"], "that isn't a server key (they start with ovsk)");
  EXPECT_EQ(env.host()["keySet"], false);
  EXPECT_EQ(env.set({{"key", "  ovsk-secret-1  "}}), json({{"ok", true}}));
  EXPECT_EQ(shell::c0().ServerKey, "ovsk-secret-1");
  // The stats code is cleaned before it is stored: blanks and the slash go, the dash stays.
  EXPECT_EQ(env.set({{"stats", " ab c/d-e "}}), json({{"ok", true}}));
  EXPECT_EQ(shell::c0().ServerStatsCode, "abcd-e");
  // A set call changes the settings its body names, so saving the stats code leaves the key alone.
  EXPECT_EQ(shell::c0().ServerKey, "ovsk-secret-1");
  // a refused path says what is wrong with it
  EXPECT_EQ(env.set({{"exe", "/x/notepad.exe"}})["error"],
            "that path names notepad.exe, not dedicatedServer.exe: pick the dedicatedServer.exe in the game's install folder");
  // Backslashes separate folders here as slashes do, so a Windows path is split correctly on other
  // systems too.
  EXPECT_EQ(env.set({{"exe", R"(C:\Games\FS25\FarmingSimulator2025.exe)"}})["error"],
            "that path names FarmingSimulator2025.exe, not dedicatedServer.exe: pick the dedicatedServer.exe in the game's install folder");
  // The first two folders exist on disk; the third doesn't, and its closing backslash alone marks
  // it as a folder.
  for (const std::string& folder : {env.install.string(), env.install.string() + "/", std::string(R"(C:\Games\FS25\)")})
    EXPECT_EQ(env.set({{"exe", folder}})["error"], "that's a folder: pick the dedicatedServer.exe file itself (it's in the game's install folder)")
        << folder;
  EXPECT_EQ(shell::c0().ServerExe, (env.install / "dedicatedServer.exe").string()) << "a refused path changes nothing";
  // Accepted although no such file exists: the set route checks the name, and whether the file is
  // there is left to Start. The name matches in any case and is stored as typed, without its
  // quotes.
  EXPECT_EQ(env.set({{"exe", R"(C:\Games\FS25\dedicatedServer.exe)"}}), json({{"ok", true}}));
  EXPECT_EQ(env.set({{"exe", "\"/y/DEDICATEDSERVER.EXE\""}}), json({{"ok", true}}));
  EXPECT_EQ(shell::c0().ServerExe, "/y/DEDICATEDSERVER.EXE");
  // Reads the saved file, because c0 shows the settings in memory.
  auto file = json::parse(*readFile(shell::configDir() / "config.json"));
  EXPECT_EQ(file["serverStatsCode"], "abcd-e");
  EXPECT_EQ(file["serverKey"].get<std::string>().find("secret"), std::string::npos);  // sealed
  s = env.host();
  EXPECT_EQ(s["keySet"], true);
  // Searches the whole answer, so the key would be found under whatever field it slipped into.
  EXPECT_EQ(s.dump().find("ovsk-secret"), std::string::npos);
  // An empty key clears the setting and is exempt from the prefix check.
  EXPECT_EQ(env.set({{"key", ""}}), json({{"ok", true}}));
  EXPECT_EQ(env.host()["keySet"], false);
  // The set route refuses GET, and the do route refuses a POST that carries another site's
  // address.
  EXPECT_EQ(env.call("GET", "/api/world/host/set").status, 403);
  EXPECT_EQ(env.call("POST", "/api/world/host/do", "{}", "http://evil.example").status, 403);
  // the panel opens on its port
  env.setCfg([&](shell::Config& c) { c.ServerExe = (env.install / "dedicatedServer.exe").string(); });
  // The path was put back first because the panel's port is read from the XML beside that program.
  EXPECT_EQ(env.doCmd("panel"), json({{"ok", true}}));
  EXPECT_EQ(env.opened, (std::vector<std::string>{"http://127.0.0.1:" + std::to_string(env.hubPort()) + "/"}));
  EXPECT_EQ(env.doCmd("start")["msg"], "the server program is open; press START in its web panel if the game doesn't start by itself");
  EXPECT_EQ(env.host()["panel"], true);
  // A refused order carries the same text in msg and error.
  EXPECT_EQ(env.doCmd("fly"), json({{"ok", false}, {"msg", "unknown order"}, {"error", "unknown order"}}));
  EXPECT_EQ(env.call("POST", "/api/world/host/do", R"({"cmd": "stop", "pad": ")" + std::string(2000, 'x') + "\"}").body,
            R"({"ok":false,"msg":"unknown order","error":"unknown order"})");  // over the body limit: no order
  // The server started above still runs, so an empty kill list proves that the oversized stop
  // order did nothing.
  EXPECT_TRUE(env.killed.empty());
}

TEST(HostRoutes, KeyPrefixIsTheSetting) {
  Host env;
  env.setCfg([](shell::Config& c) { c.ServerKeyPrefix = "farm-"; });
  EXPECT_EQ(env.set({{"key", "ovsk-secret"}})["error"], "that isn't a server key (they start with farm-)");
  // The prefix is compared with its case, while blanks around a key are trimmed first, as the
  // accepted key below shows.
  EXPECT_EQ(env.set({{"key", "FARM-secret"}})["error"], "that isn't a server key (they start with farm-)");
  EXPECT_EQ(shell::c0().ServerKey, "");
  EXPECT_EQ(env.set({{"key", " farm-secret "}}), json({{"ok", true}}));
  EXPECT_EQ(shell::c0().ServerKey, "farm-secret");
  // a record without the setting still checks against the built-in prefix
  env.setCfg([](shell::Config& c) { c.ServerKeyPrefix.clear(); });
  EXPECT_EQ(env.set({{"key", "abcd"}})["error"], "that isn't a server key (they start with ovsk)");
}

TEST(ServerReport, BodyStatsOrdersAndFailures) {
  Host env;
  // without a key nothing is sent
  serverReportOnce();
  EXPECT_TRUE(env.reports().empty());
  env.setCfg([](shell::Config& c) { c.ServerKey = "ovsk-k1"; });
  // The handler reads this at each request, so changing it changes the Hub's next answer. Both
  // sides take rmu, since the fake Hub may answer on another thread.
  json reply = {{"label", "Anna's server"}};
  std::mutex rmu;
  env.hub.on("POST", "/api/world/server/report", [&](const fakehub::Seen&) {
    std::scoped_lock l(rmu);
    return fakehub::Reply::json(reply);
  });
  serverReportOnce();
  ASSERT_EQ(env.reports().size(), 1u);
  auto first = env.reports()[0];
  EXPECT_EQ(first.header("authorization"), "Server ovsk-k1");
  // Compared as parsed JSON, so field order doesn't matter. With the server down and no stats
  // code, the report holds these five fields and no stats or statsErr.
  EXPECT_EQ(json::parse(first.body), json::parse(R"({"panel":false,"game":false,"vorn":")" + std::string(shell::kVersion) +
                                                 R"(","port":)" + std::to_string(env.hubPort()) + R"(,"machine":"farm-pc"})"));
  auto s = env.host();
  EXPECT_EQ(s["label"], "Anna's server");
  EXPECT_EQ(s["reportedAgo"], 0);
  env.mono += 7s;
  EXPECT_EQ(env.host()["reportedAgo"], 7);
  // the server runs; the feed on its port (the fake Hub stands in for the panel)
  dsStart(shell::c0());
  env.setCfg([](shell::Config& c) { c.ServerStatsCode = "good"; });
  env.hub.on("GET", "/feed/dedicated-server-stats.xml", [&](const fakehub::Seen& r) {
    // Shows that the configured code really travels in the query: a wrong one gets the 403 used
    // further down.
    if (r.query("code") != "good") return fakehub::Reply::make(403, "no", "text/plain");
    return fakehub::Reply::make(200, kFeed, "text/xml");
  });
  serverReportOnce();
  auto body = json::parse(env.reports().back().body);
  EXPECT_EQ(body["stats"], true);
  EXPECT_EQ(body["players"].size(), 2u);
  EXPECT_EQ(body["mods"][0], json({{"name", "FS25_Plow"}, {"title", "Big Plow"}, {"version", "1.0"}, {"author", "Cy"}}));
  s = env.host();
  EXPECT_EQ(s["players"], 2);
  EXPECT_EQ(s["name"], "Anna's farm");
  env.setCfg([](shell::Config& c) { c.ServerStatsCode = "bad"; });
  serverReportOnce();
  body = json::parse(env.reports().back().body);
  // A feed that fails doesn't hold up the report: it goes out with statsErr in place of stats, and
  // the player count from the last good feed leaves the host state.
  EXPECT_EQ(body["statsErr"], "the stats feed said 403 (check the stats code)");
  EXPECT_FALSE(body.contains("stats"));
  EXPECT_FALSE(env.host().contains("players"));
  // an order: carried out, its result delivered by the report 2 s later
  {
    std::scoped_lock l(rmu);
    reply = {{"label", "x"}, {"cmd", "stop"}, {"cmdId", "c1"}};
  }
  // The order is carried out before this call returns, so the panel is already down. Its result
  // waits in the one queued task.
  serverReportOnce();
  EXPECT_EQ(env.host()["panel"], false);
  ASSERT_EQ(env.tasks.size(), 1u);
  {
    // The order must be gone before the task runs, or the follow-up report would be handed the
    // same order again.
    std::scoped_lock l(rmu);
    reply = {{"label", "x"}};
  }
  const auto before = env.mono;
  env.runTasks();
  EXPECT_EQ(env.mono - before, 2s);
  body = json::parse(env.reports().back().body);
  EXPECT_EQ(body["cmdId"], "c1");
  EXPECT_EQ(body["cmdOk"], true);
  // Empty because a server was running; with none, the text would say so.
  EXPECT_EQ(body["cmdMsg"], "");
  // A delivered result is dropped, so the Hub gets it once.
  serverReportOnce();
  EXPECT_FALSE(json::parse(env.reports().back().body).contains("cmdId"));
  // an order without an id, one outside the three, and an id of a megabyte's size
  for (json r : {json{{"cmd", "start"}}, json{{"cmd", "start"}, {"cmdId", std::string(1 << 20, 'i')}}}) {
    {
      std::scoped_lock l(rmu);
      reply = r;
    }
    serverReportOnce();
    // The one start is dsStart's. The stop order has emptied the list since, so an accepted start
    // would show here as a second one.
    EXPECT_TRUE(env.started.size() == 1u) << r.dump().substr(0, 40);
    EXPECT_TRUE(env.tasks.empty());
  }
  {
    std::scoped_lock l(rmu);
    reply = {{"cmd", "rm -rf /"}, {"cmdId", "c2"}};
  }
  // This order has an id, so unlike the two before it its refusal becomes a result to deliver. The
  // text is compared with the known orders and not run.
  serverReportOnce();
  EXPECT_EQ(env.started.size(), 1u);
  // the result stays when the next report fails
  env.hub.on("POST", "/api/world/server/report", fakehub::Reply::error(500, "down for a moment"));
  env.runTasks();
  EXPECT_EQ(env.host()["error"], "down for a moment");
  env.hub.on("POST", "/api/world/server/report", fakehub::Reply::json({{"label", "x"}}));
  // The first report that succeeds carries the kept result and also clears the error.
  serverReportOnce();
  body = json::parse(env.reports().back().body);
  EXPECT_EQ(body["cmdId"], "c2");
  EXPECT_EQ(body["cmdOk"], false);
  EXPECT_EQ(body["cmdMsg"], "unknown order");
  EXPECT_EQ(env.host()["error"], "");
  // replies that are not JSON, and a Hub that doesn't answer
  env.hub.on("POST", "/api/world/server/report", fakehub::Reply::make(200, "<html>", "text/html"));
  serverReportOnce();
  EXPECT_EQ(env.host()["error"], "the website's answer isn't readable");
  env.hub.on("POST", "/api/world/server/report", fakehub::Reply::make(502, "", "text/plain"));
  serverReportOnce();
  // An empty body has no error text to show, so the status is named instead.
  EXPECT_EQ(env.host()["error"], "the website said 502");
  env.setCfg([](shell::Config& c) { c.HubURL = "http://127.0.0.1:1"; });
  serverReportOnce();
  EXPECT_EQ(env.host()["error"], "the website didn't answer");
  // a Hub in clear on another machine never gets the key
  env.setCfg([](shell::Config& c) { c.HubURL = "http://hub.example"; });
  const size_t n = env.reports().size();
  serverReportOnce();
  // The fake Hub's unencrypted address on this machine got the key above, so the refusal depends
  // on the host as well as on http. The message differs from that of a Hub that doesn't answer, as
  // the key is held back before any connection.
  EXPECT_EQ(env.host()["error"], "this Hub address is not encrypted, so the server key isn't sent");
  EXPECT_EQ(env.reports().size(), n);
  std::string log;
  {
    std::scoped_lock l(shell::state().mu);
    for (const auto& line : shell::state().log) log += line + "\n";
  }
  EXPECT_EQ(log.find("ovsk-k1"), std::string::npos);
}

TEST(ServerReport, RedirectToAnotherHubLosesTheKey) {
  Host env;
  fakehub::FakeHub second;
  env.setCfg([](shell::Config& c) { c.ServerKey = "ovsk-k2"; });
  // Registered for POST and GET, because a followed redirect may keep the method or turn into a
  // GET.
  second.on("POST", "/api/world/server/report", fakehub::Reply::json({{"label", "moved"}}));
  second.on("GET", "/api/world/server/report", fakehub::Reply::json({{"label", "moved"}}));
  env.hub.on("POST", "/api/world/server/report", fakehub::Reply::redirect(second.url() + "/api/world/server/report"));
  serverReportOnce();
  auto seen = second.requests();
  // The redirect must have been followed, or the missing header below would prove nothing. The two
  // fake Hubs share a machine, so a change of port is enough to lose the key.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_FALSE(seen[0].hasHeader("authorization"));
  EXPECT_EQ(env.reports()[0].header("authorization"), "Server ovsk-k2");
}

TEST(HubServers, ListOrError) {
  Host env;
  env.hub.on("GET", "/api/world/servers", fakehub::Reply::make(200, R"({"servers":[{"id":"a"}]})", "application/json"));
  // The Hub's own fields pass through and ok is added after them.
  EXPECT_EQ(env.call("GET", "/api/world/servers").body, R"({"servers":[{"id":"a"}],"ok":true})");
  env.hub.on("GET", "/api/world/servers", fakehub::Reply::error(500, "down"));
  // A failure still carries an empty servers list, so a reader of the answer finds the field
  // either way.
  EXPECT_EQ(json::parse(env.call("GET", "/api/world/servers").body), json({{"ok", false}, {"error", "down"}, {"servers", json::array()}}));
}
}  // namespace
}  // namespace ov::world
