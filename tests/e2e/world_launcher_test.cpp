// The World launcher's routes against the real program, the fake Hub and a fake game
// folder: the page and its refusals, the status, the careers, a game start through a
// stand-in game program, a mod set aside and put back, the loading cover, the slides and
// the game's server list file.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>
#include <pugixml.hpp>

#include "fake_hub_world.h"
#include "game_home.h"
#include "test_zip.h"

namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using fakehub::FakeHub;
using fakehub::Reply;
using nlohmann::json;

void put(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

std::string career(const std::string& name, const std::string& minutes, const std::string& mods = "") {
  return "<careerSavegame><settings><savegameName>" + name + "</savegameName><mapTitle>Riverbend</mapTitle></settings>"
         "<statistics><money>100</money><playTime>" + minutes + "</playTime></statistics>" + mods + "</careerSavegame>";
}

TEST(WorldLauncher, PageStatusCareersAndStart) {
  FakeHub hub;
  e2e::GameHome g;
  // a stand-in game program: it writes down the arguments it was started with
  const fs::path args = g.home->path() / "args.txt", exe = g.home->path() / "game.sh";
  put(exe, "#!/bin/sh\necho \"$@\" > '" + args.string() + "'\n");
  fs::permissions(exe, fs::perms::owner_all);
  // signed in, but for another Hub than the settings name: not signed in here
  g.writeConfig({{"hubURL", hub.url()}, {"hubToken", "tok"}, {"hubFor", "https://other.example"}, {"hubCode", "C0DE1"},
                 {"gameExe", exe.string()}, {"openWithGame", false}});
  put(g.game / "savegame1" / "careerSavegame.xml", career("Old farm", "59"));
  put(g.game / "savegame3" / "careerSavegame.xml",
      career("New farm", "125", "<mod modName=\"FS25_Plow\" title=\"Big Plow\"/><mod modName=\"pdlc_x\"/>"));
  put(g.game / "savegame4" / "careerSavegame.xml", "not xml <");
  fs::last_write_time(g.game / "savegame1" / "careerSavegame.xml", fs::file_time_type::clock::now() - 1h);
  e2e::Program p(g.opts());

  for (const char* path : {"/world/", "/world/?app=1"}) {
    auto page = p.get(path);
    EXPECT_EQ(page.status, 200) << path;
    // the bridge script comes last (before a closing body tag, when the page has one)
    const std::string script = "<script src=\"/world/bridge.js\"></script>\n";
    const auto at = page.body.rfind(script);
    ASSERT_NE(at, std::string::npos) << path;
    const std::string after = page.body.substr(at + script.size());
    EXPECT_TRUE(after.empty() || after.starts_with("</body>")) << after;
  }
  EXPECT_EQ(p.get("/world/bridge.js").header("Content-Type"), "text/javascript; charset=utf-8");
  {
    // The page gets its icons, and every font face it declares is served beside it with
    // the licence text of its family.
    const std::string page = p.get("/world/").body;
    EXPECT_NE(page.find("<link rel=\"icon\" type=\"image/png\" sizes=\"256x256\" href=\"/world/icon_256.png\">"),
              std::string::npos);
    EXPECT_LT(page.find("rel=\"icon\""), page.find("</head>"));
    for (const char* family : {"\"Unbounded\"", "\"Kaushan Script\"", "\"Barlow\"", "\"Barlow Condensed\"",
                               "\"JetBrains Mono\""})
      EXPECT_NE(page.find(std::string("font-family:") + family), std::string::npos) << family;
    EXPECT_EQ(page.find("url(/fonts/"), std::string::npos);
    size_t faces = 0;
    for (size_t at = page.find("url(/world/fonts/"); at != std::string::npos; at = page.find("url(/world/fonts/", at + 1)) {
      const size_t from = at + 4, to = page.find(')', from);
      const std::string url = page.substr(from, to - from);
      auto font = p.get(url);
      EXPECT_EQ(font.status, 200) << url;
      EXPECT_EQ(font.header("Content-Type"), "font/woff") << url;
      EXPECT_EQ(font.body.substr(0, 4), "wOFF") << url;
      faces++;
    }
    EXPECT_EQ(faces, 7u);
    for (const char* lic : {"Unbounded", "KaushanScript", "Barlow", "BarlowCondensed", "JetBrainsMono"}) {
      auto t = p.get(std::string("/world/fonts/OFL_") + lic + ".txt");
      EXPECT_EQ(t.status, 200) << lic;
      EXPECT_NE(t.body.find("SIL Open Font License"), std::string::npos) << lic;
    }
    EXPECT_EQ(p.get("/world/fonts/OFL_Barlow.woff2").status, 404);
    EXPECT_EQ(p.get("/world/fonts/sub/barlow-regular.woff").status, 404);
  }
  // a dot-dot path is cleaned by the server first (a redirect to the clean path), and
  // nothing outside the page's folder is read
  struct {
    const char* path;
    int status;
  } refused[] = {{"/world/nothing.png", 404}, {"/world/%2e%2e/%2e%2e/etc/passwd", 301}, {"/world/..%5c..%5cui.html", 404}};
  for (const auto& c : refused) {
    auto r = p.get(c.path);
    EXPECT_EQ(r.status, c.status) << c.path;
    if (c.status == 404) EXPECT_EQ(r.body, "404 page not found\n") << c.path;
    EXPECT_EQ(r.body.find("root:"), std::string::npos) << c.path;
  }
  auto post = p.post("/world/", "");
  EXPECT_EQ(post.status, 405);
  EXPECT_EQ(post.body, "no\n");

  auto status = p.get("/api/world/status").json();
  EXPECT_EQ(status["signedIn"], false);
  EXPECT_EQ(status["code"], "C0DE1");
  EXPECT_EQ(status["gameFolder"], true);
  EXPECT_EQ(status["game"]["found"], true);
  EXPECT_TRUE(status["game"].contains("running"));
  EXPECT_EQ(status["mods"].size(), 3u);

  auto saves = p.get("/api/world/saves").json()["saves"];
  ASSERT_EQ(saves.size(), 2u) << saves.dump();
  EXPECT_EQ(saves[0]["slot"], 3);
  EXPECT_EQ(saves[0]["playTime"], "2 h 5 min");
  EXPECT_EQ(saves[1]["name"], "Old farm");
  EXPECT_EQ(saves[1]["playTime"], "59 min");

  // a career with a mod the folder lacks: named until the player starts anyway
  auto missing = p.post("/api/world/launch", R"({"savegame":3})").json();
  EXPECT_EQ(missing["ok"], false);
  EXPECT_EQ(missing["missing"], json::parse(R"([{"name":"FS25_Plow","title":"Big Plow"}])"));
  EXPECT_FALSE(fs::exists(args));
  EXPECT_EQ(p.post("/api/world/launch", R"({"savegame":3})", {{"Origin", "https://evil.example"}}).status, 403);
  auto started = p.post("/api/world/launch", R"({"savegame":3,"anyway":true})").json();
  EXPECT_EQ(started["ok"], true) << started.dump();
  ASSERT_TRUE(e2e::waitFor([&] { return !e2e::readBytes(args).empty(); }, 20s));
  EXPECT_EQ(e2e::readBytes(args), "-skipStartVideos -autoStartSavegameId 3\n");
  EXPECT_TRUE(e2e::logHas(p, "Ostrevane World: starting Farming Simulator 25"));
}

TEST(WorldLauncher, ModSetAsideAndBackWithTheServersThatUseIt) {
  FakeHub hub;
  hub.on("GET", "/api/world/servers",
         Reply::json({{"servers", {{{"id", "s1"}, {"name", "Tom & Jerry"}, {"mods", {{{"name", "FS25_Plow"}}, {{"name", "FS25_Seeder"}}}}}}}}));
  e2e::GameHome g({{"hubURL", hub.url()}, {"openWithGame", false}});
  put(g.game / "mods" / "FS25_Plow" / "modDesc.xml", "<modDesc><version>1.2</version><title><en>Big Plow</en></title></modDesc>");
  e2e::Program p(g.opts());

  auto list = p.get("/api/world/modslist").json();
  ASSERT_EQ(list["ok"], true) << list.dump();
  ASSERT_EQ(list["mods"].size(), 1u) << list.dump();
  EXPECT_EQ(list["mods"][0]["name"], "FS25_Plow");
  EXPECT_EQ(list["mods"][0]["servers"], json({"Tom & Jerry"}));
  ASSERT_EQ(list["need"].size(), 1u);
  EXPECT_EQ(list["need"][0]["name"], "FS25_Seeder");

  EXPECT_EQ(p.post("/api/world/mods/remove", R"({"name":"FS25_Plow"})").json(), json({{"ok", true}}));
  EXPECT_TRUE(fs::exists(g.game / "mods_removed" / "FS25_Plow" / "modDesc.xml"));
  list = p.get("/api/world/modslist").json();
  EXPECT_TRUE(list["mods"].empty()) << list.dump();
  ASSERT_EQ(list["removed"].size(), 1u);
  // a name that would leave the folder is refused and nothing moves
  auto bad = p.post("/api/world/mods/restore", R"({"name":"../mods_removed"})").json();
  EXPECT_EQ(bad["ok"], false);
  EXPECT_EQ(p.post("/api/world/mods/restore", R"({"name":"FS25_Plow"})").json(), json({{"ok", true}}));
  EXPECT_TRUE(fs::exists(g.game / "mods" / "FS25_Plow" / "modDesc.xml"));
  EXPECT_EQ(p.get("/api/world/modslist").json()["mods"].size(), 1u);
}
TEST(WorldLauncher, CoverWaitsForTheGameThenTheMapReady) {
  e2e::GameHome g({{"hubURL", ""}, {"openWithGame", false}});
  fs::create_directories(g.game / "mods");
  testzip::makeModZip(g.game / "mods" / "QM25_Ostrevane_Mod.zip", "0.1.9.8.4");
  e2e::Program p(g.opts());
  // a main mod too old to signal the map: no cover
  EXPECT_EQ(p.post("/api/world/cover/start").json(), json({{"active", false}, {"phase", "skipped"}}));

  fs::remove(g.game / "mods" / "QM25_Ostrevane_Mod.zip");
  testzip::makeModZip(g.game / "mods" / "QM25_Ostrevane_Mod.zip", "0.1.9.8.5", "another size");
  auto phase = [&] { return p.get("/api/world/cover").json()["phase"]; };
  EXPECT_EQ(p.post("/api/world/cover/start").json()["phase"], "starting");
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(phase(), "starting");
  e2e::FakeGame game;
  ASSERT_TRUE(e2e::waitFor([&] { return phase() == "loading"; }, 20s));
  EXPECT_EQ(p.get("/api/world/cover").json()["active"], true);
  g.mod.touchReady();
  ASSERT_TRUE(e2e::waitFor([&] { return phase() == "ready"; }, 20s));
  EXPECT_EQ(p.get("/api/world/cover").json()["active"], false);
  // the line is written just after the phase changes
  EXPECT_TRUE(e2e::waitFor([&] { return e2e::logHas(p, "Ostrevane World: loading screen off (ready after "); }, 20s));
}

TEST(WorldLauncher, SlidesServersAndTheServerListFileFromTheHub) {
  FakeHub hub;
  const json servers = fakehub::awkwardServers();
  fakehub::scriptWorldServers(hub, servers);
  fakehub::scriptWorldSlides(hub,
                             {{{"url", "/world/slides/a \"&\" b.jpg"}}, {{"url", "https://evil.example/world/slides/x.jpg"}},
                              {{"url", "/other/b.jpg"}}, {{"url", 5}}},
                             30);
  e2e::GameHome g({{"hubURL", hub.url()}, {"openWithGame", false}});
  const auto started = std::chrono::steady_clock::now();
  e2e::Program p(g.opts());

  // only the Hub's own slide pictures, and the Hub asked once for both requests
  auto slides = p.get("/api/world/slides").json();
  EXPECT_EQ(slides["from"], "website");
  EXPECT_EQ(slides["seconds"], 30);
  EXPECT_EQ(slides["slides"], json({{{"url", hub.url() + "/world/slides/a \"&\" b.jpg"}}})) << slides;
  EXPECT_EQ(p.get("/api/world/slides").json(), slides);
  EXPECT_EQ(hub.count("GET", "/api/world/slides"), 1u);

  // the Hub's list passes through as it came
  auto list = p.get("/api/world/servers").json();
  EXPECT_EQ(list["ok"], true);
  EXPECT_EQ(list["servers"], servers);

  // the game's file: the first pass 20 s after the start, well-formed whatever the names
  const fs::path file = fakemod::FakeMod::exchangeOf(g.game) / "servers.xml";
  ASSERT_TRUE(e2e::waitFor([&] { return fs::exists(file); }, 60s));
  EXPECT_GE(std::chrono::steady_clock::now() - started, 20s);
  const std::string text = e2e::readBytes(file);
  pugi::xml_document d;
  ASSERT_TRUE(d.load_string(text.c_str())) << text;
  std::vector<std::string> names;
  for (auto s : d.child("servers").children()) names.push_back(s.attribute("name").value());
  EXPECT_EQ(names, (std::vector<std::string>{"Tom \"&\" Jerry's <farm>  line two", "Bell\xEF\xBF\xBD and NUL\xEF\xBF\xBD end",
                                             "Mods as text"}))
      << text;
  for (unsigned char c : text) EXPECT_TRUE(c >= 0x20 || c == '\n') << int(c);

  // a failing Hub: the list route says so
  hub.on("GET", "/api/world/servers", Reply::error(500, "down"));
  EXPECT_EQ(p.get("/api/world/servers").json(), json({{"ok", false}, {"error", "down"}, {"servers", json::array()}}));
}
}  // namespace
