/*
 * Drives the launcher's routes and the functions behind them: page serving, status, game launch,
 * loading cover, slides, screenshots, mod lists and the browser window. LauncherEnv stands in for
 * the outside world with a game folder, a process list, two clocks, and records of launched plans,
 * spawned tasks and window calls. A test sets config and hooks, calls a route through env.call or
 * a function directly, and runs the spawned tasks itself, so waiting costs no real time. The
 * cover, the slide cache and the replaceable global functions outlive a test, so the tests that
 * change them put them back.
 */
#include "world/launcher/routes.h"
#include <gtest/gtest.h>
#include <set>
#include <nlohmann/json.hpp>
#include "base/files.h"
#include "fake_hub.h"
#include "shell/state.h"
#include "test_zip.h"
#include "mods/set_aside.h"
#include "world/launcher/cover.h"
#include "world/launcher/launch.h"
#include "world/launcher/launcher_test_env.h"
#include "world/launcher/slides.h"
#include "world/launcher/window.h"
namespace ov::world {
namespace {
using nlohmann::json;
using testing::LauncherEnv;
using namespace std::chrono_literals;

TEST(ServeWorld, PageScriptAndRefusals) {
  LauncherEnv env;
  for (const char* target : {"/world/", "/world/?app=1", "/world/index.html"}) {
    auto r = env.call("GET", target);
    EXPECT_EQ(r.status, 200) << target;
    // The tag can only come last because the page served here has no closing body tag; with one,
    // injectBridge puts the script in front of it.
    EXPECT_TRUE(r.body.ends_with("<script src=\"/world/bridge.js\"></script>\n")) << target;
    EXPECT_EQ(testing::header(r, "Cache-Control"), "no-cache");
    EXPECT_EQ(testing::header(r, "Content-Type"), "text/html; charset=utf-8");
  }
  auto js = env.call("GET", "/world/bridge.js");
  EXPECT_EQ(testing::header(js, "Content-Type"), "text/javascript; charset=utf-8");
  // One file that doesn't exist, then three ways to climb out of the folder: plain dots,
  // percent-encoded dots and a backslash.
  for (const char* target : {"/world/nothing.png", "/world/../ui.html", "/world/%2e%2e/ui.html", "/world/..\\ui.html"}) {
    auto r = env.call("GET", target);
    // the router sends climbing paths to their clean form; nothing outside the folder is read
    EXPECT_TRUE(r.status == 404 || r.status == 301) << target << " " << r.status;
    // A 301 carries the router's own body, so only the 404 text is compared.
    if (r.status == 404) EXPECT_EQ(r.body, "404 page not found\n") << target;
  }
  // serveWorld's own cleaning, for a path that reaches it unclean
  for (const char* path : {"/world/../ui.html", "/world/../../etc/passwd", "/world/a/../../ui.html"}) {
    // The request is built by hand to go round the router, which would have redirected these paths
    // before serveWorld saw them.
    http::Request req;
    req.method = "GET";
    req.path = path;
    http::Response res;
    serveWorld(req, res);
    EXPECT_EQ(res.status, 404) << path;
  }
  {
    http::Request req;
    req.method = "GET";
    // Dots alone are no reason to refuse: this path cleans to /world/bridge.js, which is still
    // inside the folder.
    req.path = "/world/x/../bridge.js";
    http::Response res;
    serveWorld(req, res);
    EXPECT_EQ(res.status, 200);
  }
  auto post = env.call("POST", "/world/index.html");
  EXPECT_EQ(post.status, 405);
  EXPECT_EQ(post.body, "no\n");
  // An operation route answers a wrong method with 403, not the 405 of the page folder, because
  // postOp's rule judges method and origin together.
  auto get = env.call("GET", "/api/world/launch");
  EXPECT_EQ(get.status, 403);
  // The method and the body are fine here, so the foreign origin in the last argument is the only
  // reason for the refusal.
  EXPECT_EQ(env.call("POST", "/api/world/launch", "{}", "http://evil.example").status, 403);
}

TEST(InjectBridge, IconsOnceAndTheLastBody) {
  // The icon links go in just before the closing head tag and the script before the last closing
  // body tag, so the first body of the two stays as it was.
  EXPECT_EQ(injectBridge("<html><head></head><body>a</body><body>b</body></html>"),
            "<html><head><link rel=\"icon\" type=\"image/png\" sizes=\"256x256\" href=\"/world/icon_256.png\">"
            "<link rel=\"icon\" href=\"/world/ostrevane_world.ico\"><link rel=\"apple-touch-icon\" "
            "href=\"/world/icon_256.png\"></head><body>a</body><body>b<script src=\"/world/bridge.js\"></script>\n"
            "</body></html>");
  // A page that already names an icon gets no second set, and without a closing body tag the
  // script is appended at the very end.
  EXPECT_EQ(injectBridge("<head><link rel=\"icon\" href=\"x\"></head>"),
            "<head><link rel=\"icon\" href=\"x\"></head><script src=\"/world/bridge.js\"></script>\n");
}

TEST(WorldStatus, SignedInFollowsTheHubAndGameFacts) {
  LauncherEnv env;
  {
    // The inner scope releases the mutex before the route runs, since the route reads this same
    // config and must not find it held by the test.
    std::scoped_lock l(shell::state().mu);
    auto& c = shell::state().cfg;
    c.HubURL = "https://hub.example";
    // HubFor names the Hub the token was issued for; the sign-in counts while it equals HubURL.
    c.HubFor = "https://hub.example";
    c.HubToken = "t";
    c.HubName = "Anna";
    c.HubCode = "AB12";
  }
  auto s = json::parse(env.call("GET", "/api/world/status").body);
  EXPECT_EQ(s["signedIn"], true);
  EXPECT_EQ(s["name"], "Anna");
  // This test has set no plan hook yet, so the environment's own plan applies: it finds no game,
  // and its error text is passed on in the reply.
  EXPECT_EQ(s["game"], json({{"found", false}, {"error", "no game here"}, {"running", false}}));
  EXPECT_EQ(s["gameFolder"], true);
  EXPECT_EQ(s["mods"].size(), 3u);
  EXPECT_EQ(s["online"], false);
  {
    std::scoped_lock l(shell::state().mu);
    // Only the address changes. The token is still there but belongs to the first Hub, so signedIn
    // turns false and the name is blanked, while the code is still reported.
    shell::state().cfg.HubURL = "https://other.example";
  }
  s = json::parse(env.call("GET", "/api/world/status").body);
  EXPECT_EQ(s["signedIn"], false);
  EXPECT_EQ(s["name"], "");
  EXPECT_EQ(s["code"], "AB12");
  // With a plan available the game object swaps its error for the plan's store and kind.
  launcherHooks().plan = [](const shell::Config&) {
    bridge::LaunchPlan p;
    p.Kind = "url";
    p.Store = "steam";
    return p;
  };
  s = json::parse(env.call("GET", "/api/world/status").body);
  EXPECT_EQ(s["game"], json({{"found", true}, {"store", "steam"}, {"kind", "url"}, {"running", false}}));
}

// A Steam plan in its plain form, a URL with no savegame. An empty exe leaves withAutoload only
// the URL to work with, while a path lets it start Steam directly.
bridge::LaunchPlan steamPlan(std::string exe) {
  bridge::LaunchPlan p;
  p.Kind = "url";
  p.Target = std::string(bridge::kSteamURL);
  p.Store = "steam";
  p.SteamExe = std::move(exe);
  return p;
}

TEST(WithAutoload, Table) {
  // Knowing Steam's program turns the URL plan into an exe plan: the savegame number travels as a
  // real argument after -applaunch. The second value of the pair says whether the savegame will be
  // loaded directly.
  auto [a, da] = withAutoload(3, steamPlan("/usr/bin/steam"));
  EXPECT_TRUE(da);
  EXPECT_EQ(a.Kind, "exe");
  EXPECT_EQ(a.Target, "/usr/bin/steam");
  EXPECT_EQ(a.Args, (std::vector<std::string>{"-applaunch", "2300320", "-skipStartVideos", "-autoStartSavegameId", "3"}));
  // Without Steam's program the same arguments are packed into the run URL, and the start still
  // counts as direct.
  auto [b, db] = withAutoload(3, steamPlan(""));
  EXPECT_TRUE(db);
  EXPECT_EQ(b.Target, "steam://run/2300320//-skipStartVideos -autoStartSavegameId 3/");
  // The earlier argument -old is gone afterwards: the argument list is replaced, not extended.
  bridge::LaunchPlan exe{"exe", "/g/FarmingSimulator2025.exe", "path", "", {"-old"}, ""};
  auto [c, dc] = withAutoload(12, exe);
  EXPECT_TRUE(dc);
  EXPECT_EQ(c.Args, (std::vector<std::string>{"-skipStartVideos", "-autoStartSavegameId", "12"}));
  // An Epic URL is handed back unchanged and reported as not direct.
  bridge::LaunchPlan epic{"url", "com.epicgames.launcher://apps/x?action=launch", "epic", "", {}, ""};
  EXPECT_FALSE(withAutoload(3, epic).second);
  EXPECT_EQ(withAutoload(3, epic).first.Target, epic.Target);
  // Slots 1 to 999 are accepted; 0 and 1000 sit just outside either end. A refused slot leaves the
  // plan as the plain URL, so the game can still start at its menu.
  for (int64_t slot : {0, -5, 1000, 1000000000}) {
    auto [p, d] = withAutoload(slot, steamPlan("/usr/bin/steam"));
    EXPECT_FALSE(d) << slot;
    EXPECT_EQ(p.Kind, "url") << slot;
  }
}

TEST(WorldLaunch, MissingModsAlreadyRunningAndStepAside) {
  LauncherEnv env;
  launcherHooks().plan = [](const shell::Config&) { return steamPlan("/usr/bin/steam"); };
  // The savegame names a mod that isn't in the mods folder, which is what makes the first launch
  // stop and ask.
  env.put(env.game / "savegame3" / "careerSavegame.xml", "<c><mod modName=\"FS25_Gone\" title=\"Gone mod\"/></c>");
  auto launch = [&](const std::string& body) { return json::parse(env.call("POST", "/api/world/launch", body).body); };
  EXPECT_EQ(launch(R"({"savegame": 3})"), json({{"ok", false}, {"missing", {{{"name", "FS25_Gone"}, {"title", "Gone mod"}}}}}));
  // The missing list is a question, not a start: nothing may have been launched until the player
  // says anyway.
  EXPECT_TRUE(env.launched.empty());
  auto r = launch(R"({"savegame": 3, "anyway": true})");
  EXPECT_EQ(r, json({{"ok", true}, {"store", "steam"}, {"direct", true}}));
  ASSERT_EQ(env.launched.size(), 1u);
  EXPECT_EQ(env.launched[0].Args.back(), "3");
  // Each of these bodies ends in an ordinary start without a savegame. The undecodable one reads
  // as an empty object, 1e9 is a float cut to a whole number far above 999, and the quoted 3 isn't
  // a number.
  for (const char* body : {"garbage", R"({"savegame": -5})", R"({"savegame": 1000})", R"({"savegame": 1e9})", R"({"savegame": "3"})"})
    EXPECT_EQ(launch(body)["direct"], false) << body;
  EXPECT_EQ(env.launched.back().Kind, "url");
  // A running game is recognised by its process name and answered with already, without the store
  // and direct fields of a real start.
  env.procs = {"FarmingSimulator2025.exe"};
  EXPECT_EQ(launch(R"({"savegame": 0})"), json({{"ok", true}, {"already", true}}));
  launcherHooks().plan = [](const shell::Config&) -> bridge::LaunchPlan { throw Error("no way"); };
  // The process list has to be empty again, or the reply would be already and the throwing plan
  // would never show its error.
  env.procs.clear();
  EXPECT_EQ(launch("{}"), json({{"ok", false}, {"error", "no way"}}));

  // the step-aside task: the game shows 2 s in, the launcher goes at the first check 4 s after
  ASSERT_FALSE(env.spawned.empty());
  // The launches above may have left window calls behind; from here on only those of the task
  // count.
  env.windowCalls.clear();
  int ticks = 0;
  // The fake sleep moves the monotonic clock by the time asked for, so the task sees time pass at
  // once. The game appears during the second tick, and four more ticks of one second make the 6
  // expected below.
  launcherHooks().sleep = [&](std::chrono::milliseconds d) {
    env.mono += d;
    if (++ticks == 2) env.procs = {"FarmingSimulator2025.exe"};
  };
  // Spawned tasks are only collected, so this runs the oldest one to its end on the test's own
  // thread.
  env.spawned.front()();
  EXPECT_EQ(env.windowCalls, (std::vector<std::string>{"min Ostrevane World"}));
  EXPECT_EQ(ticks, 6);
  // a game that never shows: nothing touched, the task ends after 180 s
  env.procs.clear();
  env.windowCalls.clear();
  ticks = 0;
  launcherHooks().sleep = [&](std::chrono::milliseconds d) {
    env.mono += d;
    ++ticks;
  };
  // The same task function is run a second time, now with no game to find. 180 ticks of one second
  // reach its time limit.
  env.spawned.front()();
  EXPECT_TRUE(env.windowCalls.empty());
  EXPECT_EQ(ticks, 180);
}

TEST(CoverStep, Table) {
  // A default WallTime stands for a file that doesn't exist.
  const WallTime t0 = std::chrono::system_clock::now(), none{};
  // The first two rows bound the slack on the ready file: 1 s before the start still counts as
  // ready, 3 s before is a leftover of an earlier game. A log older than the start gives waiting
  // after a minute, but a newer or absent log gives nothing. The timeout comes after 480 s, not at
  // it.
  struct {
    WallTime now;
    // The seen flag is carried from step to step: once the game has been seen, its absence means
    // closed, whereas before that it only means not started yet.
    bool running, seen;
    WallTime ready, log;
    const char* want;
    bool seenAfter;
  } cases[] = {
      {t0 + 1s, false, false, t0 - 1s, none, "ready", false},
      {t0 + 1s, false, false, t0 - 3s, none, "", false},
      {t0 + 5s, false, true, none, none, "closed", true},
      {t0 + 5s, true, false, none, none, "", true},
      {t0 + 61s, true, true, none, t0 - 1s, "waiting", true},
      {t0 + 61s, true, true, none, t0 + 30s, "", true},
      {t0 + 61s, true, true, none, none, "", true},
      {t0 + 480s, false, false, none, none, "", false},
      {t0 + 481s, false, false, none, none, "timeout", false},
  };
  for (const auto& c : cases) {
    auto [r, seen] = coverStep(c.now, t0, c.running, c.seen, c.ready, c.log);
    EXPECT_EQ(r, c.want);
    EXPECT_EQ(seen, c.seenAfter);
  }
}

TEST(Cover, SkippedStartingLoadingReadyAndOneTask) {
  LauncherEnv env;
  // The cover's state belongs to the module, so it is cleared before and after this test.
  coverReset();
  EXPECT_EQ(json::parse(env.call("GET", "/api/world/cover").body), json({{"active", false}, {"phase", ""}, {"seconds", 0}}));
  // This version and the next one, 0.1.9.8.5, lie on either side of the oldest mod that can report
  // ready; with the older one a cover would have nothing to wait for and is skipped.
  testzip::makeModZip(env.game / "mods" / "QM25_Ostrevane_Mod.zip", "0.1.9.8.4");
  EXPECT_EQ(json::parse(env.call("POST", "/api/world/cover/start").body), json({{"active", false}, {"phase", "skipped"}}));
  fs::remove(env.game / "mods" / "QM25_Ostrevane_Mod.zip");
  testzip::makeModZip(env.game / "mods" / "QM25_Ostrevane_Mod.zip", "0.1.9.8.5");
  EXPECT_EQ(json::parse(env.call("POST", "/api/world/cover/start").body)["phase"], "starting");
  ASSERT_EQ(env.spawned.size(), 1u);
  // a second start: the first task ends at its next cycle
  env.wall += 3s;
  // The second start counts from its own moment: 0 seconds, not the 3 that have passed since the
  // first.
  EXPECT_EQ(json::parse(env.call("POST", "/api/world/cover/start").body)["seconds"], 0);
  int cycles = 0;
  // Both clocks must move, because the cover compares file times with the wall clock and also
  // keeps time on the monotonic one.
  launcherHooks().sleep = [&](std::chrono::milliseconds d) {
    env.wall += d;
    env.mono += d;
    ++cycles;
  };
  env.spawned[0]();  // the older task
  // The older task notices after a single sleep that it has been replaced. It ends without
  // switching off the cover, which now belongs to the newer start.
  EXPECT_EQ(cycles, 1);
  EXPECT_TRUE(coverActive());
  // the current task: the game appears, then the mod touches ready.xml
  cycles = 0;
  launcherHooks().sleep = [&](std::chrono::milliseconds d) {
    env.wall += d;
    env.mono += d;
    if (++cycles == 2) env.procs = {"FarmingSimulator2025.exe"};
    // The process appeared in the previous sleep, so the step between the two has already moved
    // the phase from starting to loading.
    if (cycles == 3) EXPECT_EQ(coverSnapshot()["phase"], "loading");
    if (cycles == 6) {
      env.put(shell::vornFolder(env.game) / "ready.xml", "<ready/>");
      // The filesystem would stamp the file with the real time, while the cover judges it against
      // the fake wall clock, so the time is set by hand.
      bridge::testing::setMTime(shell::vornFolder(env.game) / "ready.xml", env.wall);
    }
  };
  env.spawned[1]();
  EXPECT_EQ(cycles, 6);
  auto snap = coverSnapshot();
  EXPECT_EQ(snap["active"], false);
  EXPECT_EQ(snap["phase"], "ready");
  // Seven sleeps have passed since the second start, one in the older task and six in this one.
  EXPECT_EQ(snap["seconds"], 3);
  // top-most at once and again after more than 1.5 s; released and minimised at the end
  std::vector<std::string> want{"top Ostrevane World Loading", "top Ostrevane World Loading",
                                "untop Ostrevane World Loading", "min Ostrevane World Loading"};
  EXPECT_EQ(env.windowCalls, want);
  // stop twice: nothing changes after the cover is off
  env.call("POST", "/api/world/cover/stop");
  EXPECT_EQ(coverSnapshot()["phase"], "ready");
  coverReset();
}

TEST(Cover, NoGameFolderNoCover) {
  LauncherEnv env(false);
  // Without a game folder startCover refuses and spawns no task.
  EXPECT_FALSE(startCover());
  EXPECT_TRUE(env.spawned.empty());
}

TEST(Slides, BuiltInHubAndCache) {
  LauncherEnv env;
  slidesReset();
  // The replacement below captures locals by reference, so the real function has to be back in
  // place before this test returns.
  auto saved = slidesFetch;
  int asked = 0;
  json hubReply;
  bool fail = false;
  slidesFetch = [&](const std::string& url) {
    ++asked;
    EXPECT_EQ(url, "https://hub.example/api/world/slides");
    if (fail) throw Error("HTTP 500");
    return hubReply;
  };
  {
    std::scoped_lock l(shell::state().mu);
    // With no Hub address the built-in slides are used and nothing is fetched, as the count of 0
    // shows.
    shell::state().cfg.HubURL = "";
  }
  auto s = worldSlides();
  EXPECT_EQ(s["slides"].size(), 9u);
  EXPECT_EQ(s["from"], "vorn");
  EXPECT_EQ(s["seconds"], 8);
  EXPECT_EQ(s["first"], "/world/bg_main.jpg");
  EXPECT_EQ(asked, 0);
  // Drops the built-in answer, so that the next call asks the Hub instead of reading the cache.
  slidesReset();
  {
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg.HubURL = "https://hub.example";
  }
  // Only the first entry survives: a slide must be a path under /world/slides/, which is then
  // joined to the Hub's address. A full URL to another host and a path elsewhere are dropped.
  hubReply = {{"shuffle", false}, {"seconds", 30}, {"slides", {{{"url", "/world/slides/a.jpg"}}, {{"url", "https://evil.example/x.jpg"}}, {{"url", "/other/b.jpg"}}}}};
  s = worldSlides();
  EXPECT_EQ(s["slides"].dump(), json({{{"url", "https://hub.example/world/slides/a.jpg"}}}).dump());
  EXPECT_EQ(s["from"], "website");
  EXPECT_EQ(s["shuffle"], false);
  EXPECT_EQ(s["seconds"], 30);
  // An answer is kept for 300 s. After 299 s the count is still 1; the 2 s added next make 301,
  // and the Hub is asked again.
  env.mono += 299s;
  worldSlides();
  EXPECT_EQ(asked, 1);
  env.mono += 2s;
  fail = true;
  EXPECT_EQ(worldSlides()["from"], "vorn");
  env.mono += 100s;
  worldSlides();
  EXPECT_EQ(asked, 2);  // a failure is cached too
  EXPECT_EQ(slidesFrom("h", nullptr)["slides"].size(), 9u);
  // Both values lie just outside the accepted 4 to 30 seconds and fall back to 8; 30 above and 4
  // below are kept.
  for (int sec : {3, 31}) {
    json r = {{"seconds", sec}, {"slides", json::array()}};
    EXPECT_EQ(slidesFrom("h", &r)["seconds"], 8);
  }
  // An empty list from the Hub is a valid answer and stays empty; only a missing reply brings the
  // built-in slides. Comparing the text also pins the order of the keys.
  json empty = {{"slides", json::array()}, {"shuffle", true}, {"seconds", 4}};
  EXPECT_EQ(slidesFrom("h", &empty).dump(), R"({"first":"/world/bg_main.jpg","shuffle":true,"seconds":4,"slides":[],"from":"website"})");
  slidesFetch = saved;
  slidesReset();
}

TEST(Shots, NameRuleSizesAndServing) {
  LauncherEnv env;
  const fs::path dir = env.game / "screenshots";
  // One byte more than small.png, which at exactly 10000 bytes is still too small to be listed.
  env.put(dir / "shot 1.png", std::string(10001, 'p'));
  env.put(dir / "small.png", std::string(10000, 'p'));
  env.put(dir / "UPPER.PNG", std::string(20000, 'p'));
  env.put(dir / (std::string(121, 'a') + ".jpg"), std::string(20000, 'p'));
  env.put(dir / "older.jpg", std::string(20000, 'p'));
  // The list runs newest first, so an hour back puts this file last. The unsuitable files were
  // written after shot 1.png and would come ahead of it if they were listed.
  bridge::testing::setMTime(dir / "older.jpg", std::chrono::system_clock::now() - 1h);
  fs::create_symlink(dir / "older.jpg", dir / "link.jpg");
  auto shots = json::parse(env.call("GET", "/api/world/shots").body)["shots"];
  EXPECT_EQ(shots[0], "shot 1.png");
  EXPECT_EQ(shots.back(), "older.jpg");
  auto r = env.call("GET", "/api/world/shot?n=shot 1.png");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(testing::header(r, "Cache-Control"), "max-age=600");
  // Serving applies the name rule again rather than trusting the list: two dots in a row, a
  // backslash, a capital extension and a symbolic link are refused just like a missing file.
  for (const char* n : {"..png", "a\\b.png", "UPPER.PNG", "link.jpg", "missing.png"})
    EXPECT_EQ(env.call("GET", std::string("/api/world/shot?n=") + n).status, 404) << n;
}

TEST(ModsList, ServersNeedRemoveAndRestore) {
  LauncherEnv env;
  fakehub::FakeHub hub;
  {
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg.HubURL = hub.url();
  }
  // The reply covers three cases: a name that differs from the local zip only in case, a mod that
  // two servers ask for, and a pdlc_ entry, which is never reported as needed. The second server
  // has no name, so its label is shown.
  hub.on("GET", "/api/world/servers", fakehub::Reply::json(json::parse(R"({"servers": [
    {"name": "Alpha", "mods": [{"name": "fs25_tools"}, {"name": "FS25_Trailer", "title": "Trailer", "version": "2"}, {"name": "pdlc_x"}]},
    {"name": "", "label": "Beta", "mods": [{"name": "FS25_Trailer"}]}]})")));
  testzip::makeZip(env.game / "mods" / "FS25_Tools.zip", {{"modDesc.xml", "<modDesc><title><en>Tools</en></title></modDesc>"}});
  // The zip was written straight into the folder, not through a route, so a list remembered from
  // before must be dropped.
  mods::listModsForget();
  auto l = json::parse(env.call("GET", "/api/world/modslist").body);
  EXPECT_EQ(l["ok"], true);
  ASSERT_EQ(l["mods"].size(), 1u);
  EXPECT_EQ(l["mods"][0]["servers"], json({"Alpha"}));
  // A needed mod is listed once for each server that asks for it, hence two rows for the same
  // trailer.
  ASSERT_EQ(l["need"].size(), 2u);
  EXPECT_EQ(l["need"][0], json({{"name", "FS25_Trailer"}, {"title", "Trailer"}, {"version", "2"}, {"server", "Alpha"}}));
  EXPECT_EQ(l["need"][1]["server"], "Beta");
  EXPECT_EQ(l["removed"], json::array());
  EXPECT_EQ(l["running"], false);
  auto move = [&](const char* path, const std::string& body) { return json::parse(env.call("POST", path, body).body); };
  EXPECT_EQ(move("/api/world/mods/remove", R"({"name": "FS25_Tools"})"), json({{"ok", true}}));
  l = json::parse(env.call("GET", "/api/world/modslist").body);
  EXPECT_EQ(l["mods"], json::array());
  EXPECT_EQ(l["removed"][0]["name"], "FS25_Tools");
  EXPECT_EQ(move("/api/world/mods/restore", R"({"name": "FS25_Tools"})"), json({{"ok", true}}));
  // A body that doesn't decode reads as an empty object, so the name is empty and is refused
  // before the folder is searched.
  EXPECT_EQ(move("/api/world/mods/restore", "not json")["error"], "that isn't a mod name");
  EXPECT_EQ(move("/api/world/mods/restore", R"({"name": "FS25_Tools"})")["error"], "that mod isn't there any more");
  hub.on("GET", "/api/world/servers", fakehub::Reply::error(500, "down"));
  l = json::parse(env.call("GET", "/api/world/modslist").body);
  // null means the Hub couldn't be asked, as opposed to an empty list, which means nothing is
  // needed. The local mods are still listed, without their servers field.
  EXPECT_EQ(l["need"], nullptr);
  EXPECT_FALSE(l["mods"][0].contains("servers"));
}

// Each row names its file, the zips and folders the game doesn't load are listed with
// why, and a move takes the row's own file.
TEST(ModsList, EveryFileNamedAndTheCopyPicked) {
  LauncherEnv env;
  const fs::path mods = env.game / "mods";
  // The same mod lies in the folder twice, as a zip with version 1.0 and as a directory with 1.1;
  // both must get a row of their own.
  testzip::makeZip(mods / "FS25_Big.zip", {{"modDesc.xml", "<modDesc><version>1.0</version><title><en>Big</en></title></modDesc>"}});
  fs::create_directories(mods / "FS25_Big");
  writeFileAtomic(mods / "FS25_Big" / "modDesc.xml", "<modDesc><version>1.1</version><title><en>Big</en></title></modDesc>");
  writeFileAtomic(mods / "FS25_Broken.zip", "PK not a zip");
  testzip::makeZip(mods / "FS25_NoDesc.zip", {{"readme.txt", "x"}});
  mods::listModsForget();
  auto l = json::parse(env.call("GET", "/api/world/modslist").body);
  ASSERT_EQ(l["mods"].size(), 2u);
  // A set, because the order of two rows with the same mod name isn't part of what is tested.
  std::set<std::pair<std::string, std::string>> rows;
  for (const auto& m : l["mods"]) rows.emplace(m["file"], m["version"]);
  EXPECT_EQ(rows, (std::set<std::pair<std::string, std::string>>{{"FS25_Big", "1.1"}, {"FS25_Big.zip", "1.0"}}));
  ASSERT_EQ(l["notLoaded"].size(), 2u);
  EXPECT_EQ(l["notLoaded"][0]["file"], "FS25_Broken.zip");
  EXPECT_TRUE(l["notLoaded"][0]["why"].get<std::string>().starts_with("Broken zip: ")) << l["notLoaded"][0];
  EXPECT_EQ(l["notLoaded"][1]["file"], "FS25_NoDesc.zip");
  EXPECT_EQ(l["notLoaded"][1]["why"], "Not a mod: This zip has no modDesc.xml, so the game ignores it. If it's a mod, download it "
                                       "again. If not, it doesn't belong in the mods folder.");
  auto move = [&](const char* path, const std::string& body) { return json::parse(env.call("POST", path, body).body); };
  // The name fits both copies; the file field decides, so the directory moves and the zip stays.
  EXPECT_EQ(move("/api/world/mods/remove", R"({"name": "FS25_Big", "file": "FS25_Big"})"), json({{"ok", true}}));
  EXPECT_TRUE(fs::is_directory(env.game / "mods_removed" / "FS25_Big"));
  EXPECT_TRUE(fs::exists(mods / "FS25_Big.zip"));
  EXPECT_EQ(move("/api/world/mods/remove", R"({"name": "FS25_Broken", "file": "FS25_Broken.zip"})"), json({{"ok", true}}));
  l = json::parse(env.call("GET", "/api/world/modslist").body);
  ASSERT_EQ(l["removed"].size(), 2u);
  EXPECT_EQ(l["removed"][0]["file"], "FS25_Big");
  EXPECT_EQ(l["removed"][1]["file"], "FS25_Broken.zip");
  // The reason a file isn't loaded is still given after it has been set aside.
  EXPECT_TRUE(l["removed"][1].contains("why"));
  EXPECT_EQ(move("/api/world/mods/restore", R"({"file": "FS25_Broken.zip"})"), json({{"ok", true}}));
  // The file must be a bare name. One with a path in it is refused, though it would lead to an
  // existing zip.
  EXPECT_EQ(move("/api/world/mods/restore", R"({"file": "../mods/FS25_Big.zip"})")["error"], "that isn't a mod name");
  EXPECT_TRUE(fs::exists(mods / "FS25_Broken.zip"));
}

TEST(ModsList, NoGameFolder) {
  LauncherEnv env(false);
  EXPECT_EQ(json::parse(env.call("GET", "/api/world/modslist").body),
            json({{"ok", false}, {"error", "Ostrevane Vorn hasn't found your game folder yet"}, {"mods", json::array()}}));
  // The folder is checked before the name: with a folder, this empty body would be refused as not
  // being a mod name.
  EXPECT_EQ(json::parse(env.call("POST", "/api/world/mods/remove", "{}").body),
            json({{"ok", false}, {"error", "Ostrevane Vorn hasn't found your game folder yet"}}));
}

TEST(WorldWindow, EightArgumentsOrTheDefaultBrowser) {
  LauncherEnv env;
  // These three are global function variables whose replacements capture locals, so they are
  // restored once the window calls are done.
  auto saved = std::make_tuple(worldStartDetached, worldOpenDefault, worldFindBrowser);
  std::vector<std::vector<std::string>> started;
  std::vector<std::string> opened;
  worldStartDetached = [&](const std::string& p, const std::vector<std::string>& a) {
    started.push_back(a);
    // The program goes in front of its arguments, so each entry is a whole command line: nine
    // strings for eight arguments.
    started.back().insert(started.back().begin(), p);
  };
  worldOpenDefault = [&](const std::string& u) { opened.push_back(u); };
  worldFindBrowser = [] { return std::string("/usr/bin/chromium"); };
  EXPECT_EQ(worldURL("http://127.0.0.1:1/"), worldURL("http://127.0.0.1:1"));
  EXPECT_EQ(worldURL("http://127.0.0.1:1/"), "http://127.0.0.1:1/world/?app=1");
  openWorldWindow("http://127.0.0.1:1/");
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0], (std::vector<std::string>{"/usr/bin/chromium", "--app=http://127.0.0.1:1/world/?app=1",
                                                  "--user-data-dir=" + worldProfileDir().string(), "--window-size=1600,900",
                                                  "--start-fullscreen", "--no-first-run", "--no-default-browser-check",
                                                  "--disable-features=Translate",
                                                  "--autoplay-policy=no-user-gesture-required"}));
  EXPECT_TRUE(opened.empty());
  // An empty path means no suitable browser was found, and the page goes to the system's default
  // one.
  worldFindBrowser = [] { return std::string(); };
  openWorldWindow("http://127.0.0.1:1");
  EXPECT_EQ(opened, (std::vector<std::string>{"http://127.0.0.1:1/world/?app=1"}));
  worldFindBrowser = [] { return std::string("/usr/bin/chromium"); };
  // A browser that was found but fails to start leads to the same fallback, so opened grows to 2
  // and no error reaches the caller.
  worldStartDetached = [](const std::string&, const std::vector<std::string>&) { throw Error("no start"); };
  openWorldWindow("http://127.0.0.1:1");
  EXPECT_EQ(opened.size(), 2u);
  std::tie(worldStartDetached, worldOpenDefault, worldFindBrowser) = saved;
  // A single quote inside a single-quoted PowerShell string is written twice. The working
  // directory is the folder that holds the program.
  EXPECT_NE(worldShortcutScript("/opt/o'brien/vorn", "").find("$s.WorkingDirectory='/opt/o''brien'"), std::string::npos);
  EXPECT_NE(worldShortcutScript("/p/vorn", "").find("$s.IconLocation='/p/vorn,0'"), std::string::npos);
}
}  // namespace
}  // namespace ov::world
