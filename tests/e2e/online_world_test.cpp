// The online World's card against the real program, the fake Hub, the fake mod and a
// fake game folder: the World's status, the save Join uses, a Join straight into the
// World save with the progress the mod answers, and a first Join that adopts the career
// the player makes.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "fake_hub_world.h"
#include "game_home.h"

namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using fakehub::FakeHub;
using nlohmann::json;
using JoinAnswer = fakemod::JoinAnswer;

constexpr const char* kWorldMapId = "QM25_Ostrevane_WorldMap.OstrevaneWorld";

void put(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// A game folder with the World map mod and a stand-in game program that writes down the
// arguments it was started with.
struct WorldHome : e2e::GameHome {
  FakeHub hub;
  fs::path args = home->path() / "args.txt";
  WorldHome() {
    const fs::path exe = home->path() / "game.sh";
    put(exe, "#!/bin/sh\necho \"$@\" > '" + args.string() + "'\n");
    fs::permissions(exe, fs::perms::owner_all);
    writeConfig({{"hubURL", hub.url()}, {"gameExe", exe.string()}, {"openWithGame", false}});
    put(game / "mods" / "QM25_Ostrevane_WorldMap" / "modDesc.xml", "<modDesc><map id=\"OstrevaneWorld\"/></modDesc>");
  }
  void career(int n, const std::string& mapId, bool marker = false, fs::file_time_type::duration age = {}) {
    const fs::path dir = game / ("savegame" + std::to_string(n));
    put(dir / "careerSavegame.xml", "<careerSavegame><settings><mapId>" + mapId + "</mapId></settings></careerSavegame>");
    if (marker) put(dir / "ostrevaneWorld.txt", "x");
    if (age != fs::file_time_type::duration{})
      for (const auto& e : fs::directory_iterator(dir)) fs::last_write_time(e.path(), fs::file_time_type::clock::now() - age);
  }
  // The game's arguments once it was started.
  std::string startedWith() {
    e2e::waitFor([&] { return !e2e::readBytes(args).empty(); }, 20s);
    return e2e::readBytes(args);
  }
  json worldSaveRecord() const { return json::parse(e2e::readBytes(home->configDir() / "world_save.json"), nullptr, false); }
};

json join(e2e::Program& p, const std::string& body) { return p.post("/api/world/online/join", body).json(); }
json progress(e2e::Program& p) { return p.get("/api/world/online/progress").json(); }

TEST(OnlineWorld, LiveStatusFromTheHub) {
  WorldHome w;
  e2e::Program p(w.opts());
  const std::string noWorld = "The Hub at " + w.hub.url() + " doesn't run Online World yet: ";
  auto needs = [](const std::string& error) { return json{{"ok", false}, {"needsSite", true}, {"error", error}}; };
  fakehub::scriptWorldLive(w.hub, {});
  EXPECT_EQ(p.get("/api/world/online").json(), json({{"open", true}, {"online", 5}, {"cap", 64}, {"version", 2}, {"ok", true}}));
  fakehub::WorldLive old;
  old.version.reset();
  fakehub::scriptWorldLive(w.hub, old);
  EXPECT_EQ(p.get("/api/world/online").json(), needs(noWorld + "its answer has no Online World version."));
  fakehub::WorldLive missing;
  missing.missing = true;
  fakehub::scriptWorldLive(w.hub, missing);
  EXPECT_EQ(p.get("/api/world/online").json(), needs(noWorld + "it answered 404 (not found) when asked for it."));
  w.hub.on("GET", "/api/world/live", fakehub::Reply::error(500, "down for a moment"));
  auto down = p.get("/api/world/online").json();
  EXPECT_EQ(down["ok"], false);
  EXPECT_TRUE(down["error"].get<std::string>().starts_with("Can't reach the Ostrevane server: ")) << down;

  // the second server's map names its address when it is missing here
  fakehub::WorldLive play;
  play.playMap = "FS25_Riverbend.Riverbend";
  play.playMapTitle = "Riverbend";
  play.playMapUrl = "https://maps.example/rb";
  fakehub::scriptWorldLive(w.hub, play);
  auto need = join(p, R"({"server": "play"})");
  EXPECT_EQ(need["code"], "needPlayMap");
  EXPECT_EQ(need["url"], "https://maps.example/rb");
  EXPECT_FALSE(fs::exists(w.args));
}

TEST(OnlineWorld, JoinIntoTheWorldSaveAndTheModsAnswers) {
  WorldHome w;
  for (int n = 1; n <= 20; ++n) w.career(n, "FS25_Farm.Farm");
  w.career(25, kWorldMapId, true);
  e2e::Program p(w.opts());

  auto save = p.get("/api/world/online/save").json();
  EXPECT_EQ(save, json({{"slot", 25}, {"map", true}, {"mapTitle", "Ostrevane World (online)"}, {"ok", true}})) << save;

  // savegame 0 with the game closed: refused, nothing written or started
  EXPECT_EQ(join(p, R"({"savegame": 0})"), json({{"ok", false}, {"error", "Pick the career to play from, then Join."}}));
  EXPECT_FALSE(w.mod.joinRequest());

  auto r = join(p, R"({"world": true, "server": "world", "savegame": 4})");
  EXPECT_EQ(r["mode"], "worldSave") << r;
  EXPECT_EQ(r["slot"], 25);
  EXPECT_EQ(w.startedWith(), "-skipStartVideos -autoStartSavegameId 25\n");
  auto req = w.mod.joinRequest();
  ASSERT_TRUE(req);
  EXPECT_EQ((*req)["save"], "25");
  EXPECT_FALSE(req->count("play"));
  EXPECT_FALSE(req->count("new"));
  const std::string id = (*req)["id"];
  EXPECT_EQ(id.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz"), std::string::npos) << id;
  EXPECT_EQ(progress(p)["stage"], "starting");

  e2e::FakeGame game;
  ASSERT_TRUE(e2e::waitFor([&] { return progress(p)["stage"] == "loading"; }, 20s));
  // an answer to another request changes nothing
  ASSERT_TRUE(w.mod.onJoin(JoinAnswer::in(9, 64).stale()));
  EXPECT_EQ(progress(p)["stage"], "loading");
  EXPECT_TRUE(w.mod.joinRequest());

  struct {
    JoinAnswer answer;
    json want;
  } states[] = {
      {JoinAnswer::queued(3),
       {{"ok", true}, {"stage", "queued"}, {"label", "World is full, you're #3 in line"}, {"queue", 3}}},
      {JoinAnswer::in(12, 64),
       {{"ok", true}, {"stage", "in"}, {"label", "In World"}, {"online", 12}, {"cap", 64}}},
      {JoinAnswer::out("server said 404"),
       {{"ok", false}, {"stage", "error"}, {"error", "Online World needs the latest website"}}},
      {JoinAnswer::out("Banned <here> & now"), {{"ok", false}, {"stage", "error"}, {"error", "Banned <here> & now"}}},
  };
  for (const auto& s : states) {
    w.mod.answerJoin(id, s.answer);
    EXPECT_EQ(progress(p), s.want) << s.answer.state;
  }
  // the mod has taken the request
  EXPECT_FALSE(w.mod.joinRequest());

  // a Join while the game runs starts nothing; the game closes before the mod answers
  fs::remove(w.args);
  r = join(p, R"({"world": true, "server": "world"})");
  EXPECT_EQ(r, json({{"ok", true}, {"started", false}, {"mode", "running"}}));
  ASSERT_TRUE(w.mod.joinRequest());
  EXPECT_EQ((*w.mod.joinRequest())["save"], "0");
  game.stop();
  ASSERT_TRUE(e2e::waitFor([&] { return progress(p)["stage"] == "error"; }, 20s));
  EXPECT_EQ(progress(p)["error"], "The game isn't running. Start it again with Join.");
  EXPECT_FALSE(fs::exists(w.args));
}

TEST(OnlineWorld, FirstJoinAdoptsTheFreshWorldCareer) {
  WorldHome w;
  for (int n = 1; n <= 20; ++n)
    if (n != 3 && n != 5) w.career(n, "FS25_Farm.Farm");
  e2e::Program p(w.opts());
  auto save = p.get("/api/world/online/save").json();
  EXPECT_EQ(save["slot"], 0);
  EXPECT_EQ(save["empty"], 2);

  auto r = join(p, R"({"world": true, "server": "world"})");
  ASSERT_EQ(r["mode"], "firstTime") << r;
  EXPECT_EQ(r["steps"].size(), 4u);
  EXPECT_EQ(w.startedWith(), "\n");  // the game's menu: no career to start
  EXPECT_EQ((*w.mod.joinRequest())["save"], "0");
  json rec = w.worldSaveRecord();
  EXPECT_GT(rec["at"].get<int64_t>(), 0);
  EXPECT_EQ(rec["empties"], json({3, 5}));
  EXPECT_EQ(rec["slot"], 0);
  EXPECT_EQ(progress(p)["label"], "In the game: New Game > Ostrevane World (online)");

  // an older World career turns up in slot 3 and the player's new one in slot 5
  w.career(3, kWorldMapId, false, 2h);
  w.career(5, kWorldMapId);
  EXPECT_EQ(progress(p), json({{"ok", true}, {"stage", "loading"}, {"label", "World save made (savegame 5)..."}, {"slot", 5}}));
  EXPECT_TRUE(fs::is_regular_file(w.game / "savegame5" / "ostrevaneWorld.txt"));
  EXPECT_FALSE(fs::exists(w.game / "savegame3" / "ostrevaneWorld.txt"));
  EXPECT_TRUE(e2e::logHas(p, "Ostrevane World: savegame 5 is the World save now"));
  rec = w.worldSaveRecord();
  EXPECT_EQ(rec["empties"], nullptr);
  EXPECT_EQ(rec["slot"], 5);
  EXPECT_EQ(p.get("/api/world/online/save").json()["slot"], 5);
}
}  // namespace
