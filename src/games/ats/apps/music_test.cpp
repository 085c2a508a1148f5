/*
 * Drives the phone's music list, the HTTP route behind its song addresses, and the media command.
 * Most tests here build a MusicEnv, write small files under its music folder, save that folder as
 * the setting and read the list through ask(). The list outlives a single call, so the fixture
 * forgets it at both ends, and a test saves the folder before its first ask(). The route test
 * calls the address the list itself gave, which checks the two against each other.
 */
#include "games/ats/apps/music.h"
#include <gtest/gtest.h>
#include "base/files.h"
#include "base/route_test_util.h"
#include "games/ats/services.h"
#include "games/ats/apps/apps_test_env.h"
#include "games/beamng/api.h"
#include "media/watched.h"
#include "shell/tables.h"
#include "games/ats/trip_card.h"
namespace ov::ats {
namespace {
using nlohmann::json;

// Creates the folder but does not save it as the setting: each test does that itself, so NoFolder
// can run without one.
struct MusicEnv : testing::AppsEnv {
  fs::path music = root() / "music";
  MusicEnv() {
    atsMusicForgetForTest();
    fs::create_directories(music);
  }
  ~MusicEnv() {
    // The setting outlives the fixture, so it is emptied here for the next test.
    media::saveMusicCfg("");
    atsMusicForgetForTest();
  }
  json ask(const testing::KV& kv) { return atsXMusic(testing::fields(kv)); }
};

TEST(AtsMusic, NoFolder) {
  MusicEnv env;
  media::saveMusicCfg("");
  EXPECT_EQ(env.ask({}), (json{{"songs", json::array()},
                               {"none", true},
                               {"note", "Pick your music folder in Ostrevane Vorn's window (Online apps > Music for the game)."}}));
}

TEST(AtsMusic, ListsAndFilters) {
  MusicEnv env;
  for (const char* f : {"a.b.mp3", "x.txt", "Rock/one.FLAC", "Rock/two.ogg", "l1/l2/l3/deep.mp3", "l1/l2/l3/l4/deeper.mp3"})
    testing::put(env.music / f, "x");
  // A folder with an audio file's name must not be listed as a song.
  fs::create_directories(env.music / "folder.mp3");
  fs::create_symlink(env.music, env.music / "loop");  // a link loop is never followed
  fs::create_symlink(env.music / "a.b.mp3", env.music / "link.mp3");
  // The blanks around the path must not keep the folder from being found.
  media::saveMusicCfg(" " + env.music.string() + " ");
  json all = env.ask({});
  // The four are a.b, one, two and deep: x.txt is no audio, .FLAC counts in upper case, the file
  // link is left out, and a file four folders down is too deep.
  ASSERT_EQ(all["total"], 4);
  std::vector<std::string> titles;
  for (auto& s : all["songs"]) titles.push_back(s["title"]);
  EXPECT_EQ(titles, (std::vector<std::string>{"one", "two", "a.b", "deep"}));  // sorted by full path
  EXPECT_EQ(all["songs"][0]["folder"], "Rock");
  EXPECT_EQ(all["songs"][2]["folder"], ".");
  EXPECT_EQ(all["songs"][0]["url"], "http://" + shell::listenAddr() + "/ats/music/" + atsMusicToken() + "/0");
  // Neither title holds "rock", so the match comes from the folder, with case and outer blanks
  // ignored.
  json rock = env.ask({{"q", " ROCK "}});
  ASSERT_EQ(rock["songs"].size(), 2u);
  json deep = env.ask({{"q", "deep"}});
  ASSERT_EQ(deep["songs"].size(), 1u);
  EXPECT_EQ(deep["songs"][0]["n"], 3);  // its place in the whole list
  // A limit of 0 is raised to 1.
  EXPECT_EQ(env.ask({{"limit", "0"}})["songs"].size(), 1u);
  // Cached for a minute, then walked again.
  testing::put(env.music / "new.mp3", "x");
  EXPECT_EQ(env.ask({})["total"], 4);
  // One second past kMusicCacheS, on the steady clock.
  env.steady += std::chrono::seconds(61);
  EXPECT_EQ(env.ask({})["total"], 5);
}

TEST(AtsMusic, TwoThousandAtMost) {
  MusicEnv env;
  // Five folders of 500 files, so the cap has to count across folders.
  for (int i = 0; i < 2500; i++) testing::put(env.music / ("d" + std::to_string(i % 5)) / ("s" + std::to_string(i) + ".mp3"), "");
  media::saveMusicCfg(env.music.string());
  json all = env.ask({{"limit", "5000"}});
  EXPECT_EQ(all["total"], 2000);
  EXPECT_EQ(all["songs"].size(), 1000u);
}

TEST(AtsMusic, TheRouteServesListedSongsOnly) {
  MusicEnv env;
  testing::put(env.music / "song.mp3", "ID3 song");
  media::saveMusicCfg(env.music.string());
  std::string url = env.ask({})["songs"][0]["url"];
  std::string path = url.substr(url.find("/ats/music/"));
  http::Mux mux;
  atsAPI(mux);
  auto res = http::testing::serveCall(mux, "GET", path);
  EXPECT_EQ(res.status, 200);
  auto head = [&](const char* name) {
    auto it = res.headers.find(name);
    return it == res.headers.end() ? std::string() : it->second;
  };
  EXPECT_EQ(head("Content-Type"), "audio/mpeg");
  EXPECT_EQ(head("Cache-Control"), "no-store");
  // Song 0 exists, so only the wrong token can cause this 404.
  EXPECT_EQ(http::testing::serveCall(mux, "GET", "/ats/music/" + std::string(24, 'f') + "/0").status, 404);
  // Right token, but one past the only song.
  EXPECT_EQ(http::testing::serveCall(mux, "GET", "/ats/music/" + atsMusicToken() + "/1").status, 404);
}

TEST(AtsMediaCmd, WatchFileAndRefusals) {
  MusicEnv env;
  fs::create_directories(beamng::beamEnv().exchange);
  fs::path watch = beamng::beamEnv().exchange / "pcmedia_watch.xml";
  EXPECT_EQ(testing::errorOf([] { atsXMediaCmd(testing::fields({{"cmd", "volume"}})); }),
            "changing other apps' volume is not allowed");
  EXPECT_FALSE(fs::exists(watch));
  // Either outcome passes, since PC media may or may not be running; the watch file must be
  // written both ways.
  std::string err = testing::errorOf([] { atsXMediaCmd(testing::fields({{"cmd", "toggle"}})); });
  EXPECT_TRUE(err.empty() || err == "PC media is not running") << err;
  auto text = readFile(watch);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "<?xml version=\"1.0\"?><watch by=\"ats\"/>");
  EXPECT_EQ(text->size(), 38u);
}
}  // namespace
}  // namespace ov::ats
