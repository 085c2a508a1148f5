/*
 * Drives the join through its HTTP routes against a fake Hub, a temporary game folder and replaced
 * launch, process and clock hooks. A test posts a join, plays the mod by writing world_state.xml
 * or the player by writing career files, and polls progress for the resulting stage. Time moves
 * only when a test adds to mono, so the limits can be checked to the second. The join record
 * outlives a single test, so the fixture resets it at both ends.
 */
#include "world/online/join.h"
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include "base/files.h"
#include "fake_hub.h"
#include "shell/config.h"
#include "shell/state.h"
#include "test_zip.h"
#include "world/launcher/launcher_test_env.h"
#include "world/online/save_slots.h"
namespace ov::world {
namespace {
using nlohmann::json;
using testing::LauncherEnv;
using namespace std::chrono_literals;

// Mod name, dot, map id: the two parts match the folder and the id that worldMap() writes.
constexpr const char* kJoinWorldId = "QM25_Ostrevane_WorldMap.OstrevaneWorld";
// Must equal the playMap the fake Hub sends, and its part before the dot the name of the zip in
// SecondServer.
constexpr const char* kJoinPlayId = "FS25_Riverbend.Riverbend";

// One environment per test. The game never really starts: launches are collected in launched, and
// the process list holds only what gameOn puts there, so a join can be followed by any state of
// the game.
struct Join : LauncherEnv {
  fakehub::FakeHub hub;
  fs::path ex;
  Join() {
    {
      // The config is shared with the code under test, so it is changed under the state's own
      // mutex.
      std::scoped_lock l(shell::state().mu);
      shell::state().cfg.HubURL = hub.url();
    }
    ex = shell::vornFolder(game);
    // A plan without arguments, so whatever shows up in launched[i].Args was added by wjLaunch.
    launcherHooks().plan = [](const shell::Config&) {
      bridge::LaunchPlan p;
      p.Kind = "exe";
      p.Store = "exe";
      p.Target = "/games/fs25/FarmingSimulator2025.exe";
      return p;
    };
    wjReset();
  }
  // Keeps the last join of this test from showing up as progress in another test of the same
  // process.
  ~Join() { wjReset(); }
  void gameOn(bool on) {
    procs.clear();
    if (on) procs.push_back("FarmingSimulator2025Game.exe");
  }
  // json::parse throws on anything else, so the refusals with a plain text body are tested through
  // call instead.
  json post(const std::string& body) { return json::parse(call("POST", "/api/world/online/join", body).body); }
  json get(const std::string& path) { return json::parse(call("GET", path).body); }
  json progress() { return get("/api/world/online/progress"); }
  // The request's attributes, {} without one.
  std::map<std::string, std::string> request() {
    std::map<std::string, std::string> out;
    auto text = readFile(ex / "world_enter.xml");
    if (!text) return out;
    pugi::xml_document d;
    d.load_string(text->c_str());
    for (auto a : d.child("worldEnter").attributes()) out[a.name()] = a.value();
    return out;
  }
  // The mod's answer to the current request.
  void answer(const std::string& attrs, const std::string& ack = "") {
    // Without an ack this takes the id from world_enter.xml. That works only until a poll accepts
    // an answer and deletes the file; after that the id has to be passed in.
    put(ex / "world_state.xml", "<worldState ack=\"" + (ack.empty() ? request()["id"] : ack) + "\" " + attrs + "/>");
  }
  // Writes the save as the game would leave it. The markers are off by default, so a test can
  // check that progress adopts a save that has none.
  void career(int n, const std::string& mapId, bool worldMarker = false, bool onlineMarker = false) {
    const fs::path dir = wsSlotDir(game, n);
    put(dir / "careerSavegame.xml", "<careerSavegame><settings><mapId>" + mapId + "</mapId></settings></careerSavegame>");
    if (worldMarker) put(dir / kWorldMarker, "x");
    if (onlineMarker) put(dir / kOnlineMarker, "x");
    // Done last, because writing a file sets its time anew; this way all files in the slot carry
    // the time in wall.
    for (auto& e : fs::directory_iterator(dir)) bridge::testing::setMTime(e.path(), wall);
  }
  void worldMap() { put(game / "mods" / "QM25_Ostrevane_WorldMap" / "modDesc.xml", "<map id=\"OstrevaneWorld\"/>"); }
  // Fills slots 1 to 20 with a farm of another map, which leaves no empty slot and nothing to
  // adopt. Tests then remove single slots to free them.
  void fillSlots() {
    for (int n = 1; n <= 20; ++n) career(n, "FS25_Farm.Farm");
  }
};

// A refused join must leave no request and start nothing. It also covers the route's own refusals,
// for GET and for a foreign origin, and the missing game folder.
TEST(WorldJoin, RefusalsWriteNothing) {
  Join env;
  EXPECT_EQ(env.post(R"({"savegame": 0})"),
            json({{"ok", false}, {"error", "Pick the career to play from, then Join."}}));
  EXPECT_FALSE(fs::exists(env.ex / "world_enter.xml"));
  EXPECT_TRUE(env.launched.empty());
  EXPECT_EQ(env.progress(), json({{"ok", true}, {"stage", "idle"}}));
  auto get = env.call("GET", "/api/world/online/join");
  EXPECT_EQ(get.status, 403);
  EXPECT_EQ(get.body, "no\n");
  EXPECT_EQ(env.call("POST", "/api/world/online/join", "{}", "http://evil.example").status, 403);
  {
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg.GameFolder = (env.dir.path() / "nowhere").string();
  }
  // Needed after the setting changes, so that the next lookup doesn't answer with the folder found
  // before.
  bridge::resetFolderCaches();
  EXPECT_EQ(env.post(R"({"savegame": 3})")["error"], "Ostrevane Vorn hasn't found your game folder yet. Start the game once with Ostrevane, or set it under Settings.");
  EXPECT_EQ(env.get("/api/world/online/save"), json({{"ok", false}, {"error", "Ostrevane Vorn hasn't found your game folder yet. Start the game once with Ostrevane, or set it under Settings."}}));
}

// Follows one join from a farm through its stages, first without an answer from the mod, then with
// each kind of answer, then with files that are no answer.
TEST(WorldJoin, FarmStartAndProgressStages) {
  Join env;
  auto r = env.post(R"({"savegame": 4})");
  EXPECT_EQ(r, json({{"ok", true}, {"started", true}}));
  auto req = env.request();
  EXPECT_EQ(req["save"], "4");
  EXPECT_FALSE(req.count("play"));
  EXPECT_FALSE(req.count("new"));
  EXPECT_FALSE(req["id"].empty());
  EXPECT_EQ(req["id"].find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz"), std::string::npos);
  ASSERT_EQ(env.launched.size(), 1u);
  // The plan had no arguments, so these come from the autoload step for savegame 4.
  EXPECT_EQ(env.launched[0].Args, (std::vector<std::string>{"-skipStartVideos", "-autoStartSavegameId", "4"}));
  EXPECT_EQ(env.progress(), json({{"ok", true}, {"stage", "starting"}, {"label", "Starting game..."}}));
  // an answer to an older join is ignored
  env.answer("state=\"in\"", "old1");
  EXPECT_EQ(env.progress()["stage"], "starting");
  env.gameOn(true);
  EXPECT_EQ(env.progress()["stage"], "loading");
  // Sits exactly on the limit: 360 seconds is still loading, and the one second added below tips
  // it into the error.
  env.mono += 360s;
  EXPECT_EQ(env.progress()["stage"], "loading");
  env.mono += 1s;
  auto late = env.progress();
  EXPECT_EQ(late["code"], "update");
  EXPECT_EQ(late["error"], "The game didn't pick up the Join. Make sure OV Ostrevane is on in this career and up to date.");
  // Each row is one answer and the full reply. The rows cover a negative queue shown as 0, both
  // texts that turn into the website hint, the default message for an empty one, and a state in
  // the wrong case.
  struct Case { std::string attrs; json want; } cases[] = {
      {"state=\"in\" online=\"12\" cap=\"64\"", {{"ok", true}, {"stage", "in"}, {"label", "In World"}, {"online", 12}, {"cap", 64}}},
      {"state=\"queued\" queue=\"3\"", {{"ok", true}, {"stage", "queued"}, {"label", "World is full, you're #3 in line"}, {"queue", 3}}},
      {"state=\"queued\" queue=\"-4\"", {{"ok", true}, {"stage", "queued"}, {"label", "World is full, you're #0 in line"}, {"queue", 0}}},
      {"state=\"out\" message=\"server said 404\"", {{"ok", false}, {"stage", "error"}, {"error", "Online World needs the latest website"}}},
      {"state=\"out\" message=\"Route Not Found\"", {{"ok", false}, {"stage", "error"}, {"error", "Online World needs the latest website"}}},
      {"state=\"out\"", {{"ok", false}, {"stage", "error"}, {"error", "Couldn't join Ostrevane World"}}},
      {"state=\"out\" message=\"banned\"", {{"ok", false}, {"stage", "error"}, {"error", "banned"}}},
      {"state=\"IN\"", {{"ok", true}, {"stage", "joining"}, {"label", "Joining World..."}}},
  };
  // Kept in a variable, because every accepted answer deletes the file that request() reads the id
  // from.
  const std::string id = env.request()["id"];
  for (const auto& c : cases) {
    env.answer(c.attrs, id);
    // Put back for each row, so the check below proves that this very poll removed it.
    env.put(env.ex / "world_enter.xml", "<worldEnter/>");
    EXPECT_EQ(env.progress(), c.want) << c.attrs;
    EXPECT_FALSE(fs::exists(env.ex / "world_enter.xml")) << c.attrs;
  }
  // answers that are no answer: the record decides
  for (std::string bad : {std::string("not xml"), "<otherRoot ack=\"" + id + "\" state=\"in\"/>",
                          "<worldState ack=\"" + std::string(10240, 'a') + "\" state=\"in\"/>"}) {
    env.put(env.ex / "world_state.xml", bad);
    EXPECT_EQ(env.progress()["code"], "update") << bad.substr(0, 20);
  }
}

// No time has passed, so the 180 seconds would still apply if this join had started the game. It
// hadn't, and so the closed game is an error at once.
TEST(WorldJoin, GameClosedAfterAJoinItDidNotStart) {
  Join env;
  env.gameOn(true);
  EXPECT_EQ(env.post(R"({"savegame": 0})"), json({{"ok", true}, {"started", false}}));
  EXPECT_EQ(env.request()["save"], "0");
  EXPECT_TRUE(env.launched.empty());
  env.gameOn(false);
  EXPECT_EQ(env.progress(), json({{"ok", false}, {"stage", "error"}, {"error", "The game isn't running. Start it again with Join."}}));
}

// Covers both failures around the request: a launch that throws after the file was written, and a
// file that can't be written at all.
TEST(WorldJoin, LaunchFailureTakesTheRequestBack) {
  Join env;
  launcherHooks().launch = [](const bridge::LaunchPlan&) { throw Error("steam isn't installed"); };
  EXPECT_EQ(env.post(R"({"savegame": 2})"), json({{"ok", false}, {"error", "steam isn't installed"}}));
  EXPECT_FALSE(fs::exists(env.ex / "world_enter.xml"));
  // the exchange folder can't be made: the write error, cut short
  fs::remove_all(env.ex);
  // A plain file where the folder should be makes creating it fail. The launch hook still throws,
  // but the write error comes first because the request is written before the launch.
  env.put(env.ex, "a file in the way");
  auto r = env.post(R"({"savegame": 2})");
  EXPECT_EQ(r["ok"], false);
  EXPECT_TRUE(r["error"].get<std::string>().starts_with("Couldn't write to the game's settings folder: ")) << r;
}

// Goes down the decision order of worldJoinServer by adding one condition after another to the
// same environment.
TEST(WorldJoinServer, WorldDecisions) {
  Join env;
  auto world = [&](int n) { return env.post(R"({"world": true, "server": "world", "savegame": )" + std::to_string(n) + "}"); };
  // no map: a farm with its hint, or needMap
  auto r = world(0);
  EXPECT_EQ(r["code"], "needMap");
  EXPECT_TRUE(env.launched.empty());
  r = world(4);
  EXPECT_EQ(r["mode"], "farm");
  EXPECT_EQ(r["hint"], "Get the World base map (\"Ostrevane World (online)\") for faster joining.");
  EXPECT_EQ(env.request()["save"], "4");
  // the map, every slot taken: the farm fall-back, or noSlot
  env.worldMap();
  // The map is there now, but no slot is free and no save is a World save, so savegame 4 falls
  // back to the farm and 0 has nothing left to use.
  env.fillSlots();
  r = world(4);
  EXPECT_EQ(r["mode"], "farm");
  EXPECT_EQ(r["hint"], "No free save slot for the Ostrevane World save, so Join used your farm. Free up a save slot for faster joining.");
  EXPECT_EQ(world(0)["code"], "noSlot");
  // a World save: started straight into it
  env.career(25, kJoinWorldId, true);
  r = world(4);
  EXPECT_EQ(r["mode"], "worldSave");
  EXPECT_EQ(r["slot"], 25);
  EXPECT_EQ(env.launched.back().Args.back(), "25");
  // the game runs: nothing started
  env.gameOn(true);
  // Counted before the call, since the joins above have already launched the game several times.
  const size_t starts = env.launched.size();
  r = world(4);
  EXPECT_EQ(r, json({{"ok", true}, {"started", false}, {"mode", "running"}}));
  EXPECT_EQ(env.launched.size(), starts);
}

// Plays the first join from the click to the adopted save: slots 3 and 5 are free, the game opens
// without a savegame, and the save appears in slot 5.
TEST(WorldJoinServer, FirstTimeWalksThroughAndAdopts) {
  Join env;
  env.worldMap();
  env.fillSlots();
  fs::remove_all(wsSlotDir(env.game, 3));
  fs::remove_all(wsSlotDir(env.game, 5));
  auto r = env.post(R"({"world": true, "server": "world"})");
  EXPECT_EQ(r["mode"], "firstTime");
  EXPECT_EQ(r["steps"].size(), 4u);
  EXPECT_EQ(r["steps"][1], "Pick the map \"Ostrevane World (online)\" and start (any settings are fine).");
  EXPECT_EQ(env.request()["save"], "0");
  ASSERT_EQ(env.launched.size(), 1u);
  // Savegame 0 adds no autoload, so the bare plan is launched.
  EXPECT_TRUE(env.launched[0].Args.empty());
  EXPECT_EQ(wsLoad().empties, (std::vector<int>{3, 5}));
  env.gameOn(true);
  // Well past both the 180 and the 360 seconds: with the game running, a first-time join has no
  // time limit.
  env.mono += 900s;
  auto p = env.progress();
  EXPECT_EQ(p["stage"], "firstTime");
  EXPECT_EQ(p["label"], "In the game: New Game > Ostrevane World (online)");
  EXPECT_EQ(p["steps"].size(), 4u);
  // Written without a marker. The next poll adopts the save and sets the marker, which is checked
  // below.
  env.career(5, kJoinWorldId);
  p = env.progress();
  EXPECT_EQ(p, json({{"ok", true}, {"stage", "loading"}, {"label", "World save made (savegame 5)..."}, {"slot", 5}}));
  EXPECT_TRUE(fs::exists(wsSlotDir(env.game, 5) / kWorldMarker));
  auto save = env.get("/api/world/online/save");
  EXPECT_EQ(save["slot"], 5);
  EXPECT_EQ(save["ok"], true);
  // the game closed without a World save: the first-time join ends
  fs::remove_all(wsSlotDir(env.game, 5));
  env.gameOn(false);
  EXPECT_EQ(env.progress()["error"], "The game isn't running. Start it again with Join.");
}

// Swaps the fake Hub's reply for each outcome: live data, a Hub without Online World, other
// failures, and no Hub at all.
TEST(WorldOnlineStatus, LiveNeedsSiteAndUnreachable) {
  Join env;
  env.hub.on("GET", "/api/world/live", fakehub::Reply::make(200, R"({"version": 2, "open": true, "online": 5})", "application/json"));
  // Compared as text and not as JSON, because the Hub's key order and the place of ok at the end
  // are part of what is tested.
  EXPECT_EQ(env.call("GET", "/api/world/online").body, R"({"version":2,"open":true,"online":5,"ok":true})");
  // a Hub that answers without Online World: which Hub, and what it answered
  const std::string hub = "The Hub at " + env.hub.url() + " doesn't run Online World yet: ";
  auto needs = [](const std::string& error) { return json{{"ok", false}, {"needsSite", true}, {"error", error}}; };
  env.hub.on("GET", "/api/world/live", fakehub::Reply::json(json::parse(R"({"open": true})")));
  EXPECT_EQ(env.get("/api/world/online"), needs(hub + "its answer has no Online World version."));
  env.hub.on("GET", "/api/world/live", fakehub::Reply::error(404, "not here"));
  EXPECT_EQ(env.get("/api/world/online"), needs(hub + "it answered 404 (not found) when asked for it."));
  // The status isn't 404, so only the words "not found" in the message lead to the needsSite
  // reply.
  env.hub.on("GET", "/api/world/live", fakehub::Reply::error(410, "world not found"));
  EXPECT_EQ(env.get("/api/world/online"), needs(hub + "asked for it, it said \"world not found\"."));
  env.hub.on("GET", "/api/world/live", fakehub::Reply::error(500, std::string(300, 'x')));
  auto r = env.get("/api/world/online");
  EXPECT_EQ(r["ok"], false);
  // The 300 letters are cut to 120 characters, of which the last is the ellipsis, so 119 remain.
  EXPECT_EQ(r["error"], "Can't reach the Ostrevane server: " + std::string(119, 'x') + "\u2026");
  env.hub.on("GET", "/api/world/live", fakehub::Reply::make(200, "not json", "application/json"));
  EXPECT_TRUE(env.get("/api/world/online")["error"].get<std::string>().starts_with("Can't reach the Ostrevane server: "));
  // The Hub gone: said as the pages say it, what the connection said in plain words below.
  {
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg.HubURL = "http://127.0.0.1:1";
  }
  EXPECT_EQ(env.get("/api/world/online"), (json{{"ok", false}, {"error", "The Hub at http://127.0.0.1:1 can't be reached"},
                                                  {"hubAway", true}, {"detail", "nothing answers at that address"}}));
}

// Takes the play map from not offered, through missing mod and full slots, to a first online save
// and a direct start from it.
TEST(WorldJoinPlayMap, SecondServer) {
  Join env;
  auto play = [&] { return env.post(R"({"server": "play"})"); };
  // A valid live answer without playMap gives an empty map id, which is the refusal for a second
  // server that isn't running.
  env.hub.on("GET", "/api/world/live", fakehub::Reply::json(json::parse(R"({"version": 1})")));
  EXPECT_EQ(play()["error"], "The second server isn't running right now.");
  env.hub.on("GET", "/api/world/live", fakehub::Reply::json(json::parse(
      R"({"version": 1, "playMap": "FS25_Riverbend.Riverbend", "playMapTitle": "Riverbend", "playMapUrl": "https://maps.example/rb"})")));
  auto r = play();
  EXPECT_EQ(r, json({{"ok", false}, {"code", "needPlayMap"},
                     {"error", "Riverbend isn't in your mods folder. Get it from https://maps.example/rb, put it in your mods folder, then Join again."},
                     {"url", "https://maps.example/rb"}, {"map", "Riverbend"}}));
  // The zip form of the mod; its name is the map id up to the first dot.
  testzip::makeZip(env.game / "mods" / "FS25_Riverbend.zip", {{"modDesc.xml", "<modDesc/>"}});
  env.fillSlots();
  EXPECT_EQ(play()["code"], "noSlot");
  fs::remove_all(wsSlotDir(env.game, 3));
  fs::remove_all(wsSlotDir(env.game, 12));
  // the game runs, no online save: a request with save 0, play 1 and the empties
  env.gameOn(true);
  r = play();
  EXPECT_EQ(r["mode"], "running");
  EXPECT_EQ(r["hint"], "If one of your own farms is loaded it stays offline: quit to the menu and make a New Game on Riverbend in an empty slot.");
  auto req = env.request();
  EXPECT_EQ(req["save"], "0");
  EXPECT_EQ(req["play"], "1");
  // The slots freed above, 3 and 12, are sent along, and the map is stored as pending although the
  // game was already running.
  EXPECT_EQ(req["new"], "3,12");
  EXPECT_EQ(olLoad().map, kJoinPlayId);
  // closed: the first-time steps
  env.gameOn(false);
  r = play();
  EXPECT_EQ(r["mode"], "playMapNew");
  EXPECT_EQ(r["steps"][1], "Pick the map \"Riverbend\" and start it in an empty save slot (not one of your farms).");
  auto p = env.progress();
  EXPECT_EQ(p["stage"], "firstTime");
  EXPECT_EQ(p["label"], "In the game: New Game > Riverbend");
  // A save of the play map in one of the empty slots. The next poll finds it through the pending
  // map and reports slot 12.
  env.career(12, kJoinPlayId);
  EXPECT_EQ(env.progress()["label"], "Online save made (savegame 12)...");
  // with an online save: straight into it, no new attribute
  r = play();
  EXPECT_EQ(r, json({{"ok", true}, {"started", true}, {"mode", "playMap"}, {"slot", 12}, {"map", "Riverbend"}}));
  req = env.request();
  EXPECT_EQ(req["save"], "12");
  EXPECT_EQ(req["play"], "1");
  // A join from an existing online save passes no empty slots, so the attribute is left out.
  EXPECT_FALSE(req.count("new"));
  EXPECT_EQ(env.launched.back().Args.back(), "12");
  // a play-map id that would name a path outside the mods folder is never present
  env.hub.on("GET", "/api/world/live", fakehub::Reply::json(json::parse(R"({"version": 1, "playMap": "../../etc"})")));
  EXPECT_EQ(play()["code"], "needPlayMap");
}
}  // namespace
}  // namespace ov::world
