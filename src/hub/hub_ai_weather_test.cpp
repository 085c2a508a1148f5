/*
 * Runs the AI, weather and wallpaper calls against a fake Hub that gives prepared replies and
 * records what it was asked. Each test looks at both ends: the requests sent, and the result in
 * the returned answer, the shared status, the feed record or the folder. Setting a reply again for
 * the same path replaces the earlier one, so a test walks through several states in turn, and its
 * later checks rest on what the earlier steps left behind, such as an allowance of 9 or a frame on
 * disk.
 */
#include "hub/hub_ai_weather.h"
#include <fstream>
#include <gtest/gtest.h>
#include "base/files.h"
#include "bridge/live.h"
#include "fake_hub.h"
#include "hub/hub_request.h"
#include "shell/reply.h"
#include "shell/shell_test_env.h"
#include "shell/state.h"
namespace ov::hub {
namespace {
using fakehub::FakeHub;
using fakehub::Reply;
using nlohmann::json;

struct ExtrasTest : ::testing::Test {
  shell::testing::ShellEnv env;
  FakeHub hub;
  Config c;
  void SetUp() override {
    c = shell::defaultConfig();
    c.HubURL = hub.url();
    c.HubToken = "host-token";
    c.HubFor = hub.url();
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg = c;
  }
  // Locks for this one read; the lock must not be held across askHubAILeft, which takes the same
  // mutex for the host.
  int64_t aiLeft() {
    auto& s = hubStatusRecord();
    std::scoped_lock l(s.mu);
    return s.aiLeft;
  }
  void setAILeft(int64_t v) {
    auto& s = hubStatusRecord();
    std::scoped_lock l(s.mu);
    s.aiLeft = v;
  }
};

bridge::Request aiReq(std::vector<bridge::Field> f) {
  bridge::Request r;
  r.Kind = "ai";
  r.Fields = std::move(f);
  return r;
}

TEST_F(ExtrasTest, AIPathsBodyAndAllowance) {
  hub.on("POST", "/api/ai", Reply::json({{"answer", "Plant wheat."}, {"left", 9}}));
  hub.on("POST", "/api/aiFamily", Reply::json({{"answer", "Hi!"}, {"left", 3}}));
  setAILeft(20);
  // The persona field between the history fields shows that history is gathered by name and in
  // order; the fields left out, context and game, are sent as empty strings.
  auto a = askHubAILeft(c, aiReq({{"question", "what now?"}, {"history", "one"}, {"persona", "p"},
                                 {"history", "two"}, {"history", "three"}}));
  EXPECT_EQ(a.answer, "Plant wheat.");
  EXPECT_EQ(a.left, 9);
  EXPECT_EQ(aiLeft(), 9);
  auto body = hub.requests("POST", "/api/ai").at(0).json;
  EXPECT_EQ(body, json({{"question", "what now?"}, {"context", ""}, {"history", {"one", "two", "three"}},
                        {"persona", "p"}, {"game", ""}}));

  auto f = askHubAILeft(c, aiReq({{"mode", "family"}, {"question", "hey"}}));
  EXPECT_EQ(f.left, 3);
  EXPECT_EQ(aiLeft(), 9);  // the family AI does not change the allowance
  EXPECT_TRUE(hub.requests("POST", "/api/aiFamily").at(0).json["history"].is_null());

  {
    std::scoped_lock l(shell::state().mu);
    // Added to the shared state and not to c, so the guest's token checked below can only have
    // been looked up there.
    shell::state().cfg.Ids["gus"] = shell::Ident{"gus-token", "g", "G", "Gus", "", hub.url(), ""};
  }
  hub.on("POST", "/api/ai", Reply::json({{"answer", "ok"}, {"left", 1}}));
  askHubAILeft(c, aiReq({{"as", "gus"}, {"question", "q"}}));
  EXPECT_EQ(aiLeft(), 9);  // a guest's question leaves it too
  EXPECT_EQ(hub.requests("POST", "/api/ai").back().header("Authorization"), "Bearer gus-token");

  // The Hub's own message must reach the caller unchanged as the error text.
  hub.on("POST", "/api/ai", Reply::error(429, "no questions left today"));
  try {
    askHubAILeft(c, aiReq({{"question", "q"}}));
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "no questions left today");
  }
}

TEST_F(ExtrasTest, WeatherWithRadarFrames) {
  c.Lat = 52.123456;
  c.Lon = -99.86651;
  fs::path V = env.dir.path() / "vorn";
  fs::create_directories(V);
  // Already on disk, so this frame must be listed without a download.
  writeFileAtomic(V / "f1.png", "old frame");
  // The reply mixes good and bad entries. The forecast's 1 is no object and is dropped, leaving
  // one entry. Of the five frames, f1.png is on disk and f2.png is downloaded; "../evil" is
  // refused for its slash, f3.png has no picture prepared, and 5 is no string, so two remain.
  hub.on("GET", "/api/weather",
         Reply::json({{"now", {{"tempC", 21}, {"text", "Sunny"}, {"windKmh", "fast"}}},
                      {"forecast", json::array({1, {{"name", "Tonight"}, {"tempC", 12.5}, {"pop", 30}}})},
                      {"radar", {{"station", "KTLX"}, {"time", "t"}, {"frames", {"f1.png", "f2.png", "../evil", "f3.png", 5}}}}}));
  hub.on("GET", "/radar/f2.png", Reply::make(200, "frame two", "image/png"));
  shell::Live live;
  live.Radar = shell::WxRadar{"OLD", "kept", {"kept"}, "t0"};
  live.News = {{"headline", "src", "Mar 7", "text"}};
  live.Alerts = {{"a", "b", "c", "d", "e", "f"}};
  hubWeather(live, V, c);
  auto q = hub.requests("GET", "/api/weather").at(0);
  EXPECT_EQ(q.target, "/api/weather?lat=52.1235&lon=-99.8665");
  ASSERT_TRUE(live.Now);
  EXPECT_EQ(live.Now->TempC, 21);
  EXPECT_EQ(live.Now->Text, "Sunny");
  EXPECT_FALSE(live.Now->WindKmh);  // a value of the wrong type counts as none
  ASSERT_EQ(live.Forecast.size(), 1u);
  EXPECT_EQ(live.Forecast[0].Name, "Tonight");
  EXPECT_EQ(live.Forecast[0].Pop, 30);
  // The reply has no alerts, which clears the old ones, while news is no part of the weather and
  // stays.
  EXPECT_TRUE(live.Alerts.empty());
  EXPECT_EQ(live.News.size(), 1u);
  ASSERT_TRUE(live.Radar);
  EXPECT_EQ(live.Radar->Frames, (std::vector<std::string>{"f1.png", "f2.png"}));
  // The last frame that could be had, not the last one the Hub listed.
  EXPECT_EQ(live.Radar->File, "f2.png");
  EXPECT_EQ(live.Radar->Station, "KTLX");
  EXPECT_EQ(*readFile(V / "f2.png"), "frame two");
  EXPECT_EQ(hub.count("GET", "/radar/f1.png"), 0u);
  // Pictures are fetched without the player's token.
  EXPECT_FALSE(hub.requests("GET", "/radar/f2.png").at(0).hasHeader("Authorization"));
  EXPECT_FALSE(fs::exists(env.dir.path() / "evil"));

  // No frame at hand: the old radar stays; a failed weather leaves the record alone.
  hub.on("GET", "/api/weather", Reply::json({{"now", 1}, {"radar", {{"frames", {"gone.png"}}}}}));
  hubWeather(live, V, c);
  EXPECT_EQ(live.Radar->File, "f2.png");
  // The number 1 is no weather object, so the earlier reading is cleared and not kept, unlike the
  // radar.
  EXPECT_FALSE(live.Now);
  hub.on("GET", "/api/weather", Reply::error(503, "no weather"));
  // Comparing the record as JSON covers many fields at once, so a partial change before the throw
  // would show.
  json before = shell::liveToJSON(live);
  EXPECT_THROW(hubWeather(live, V, c), Error);
  EXPECT_EQ(shell::liveToJSON(live), before);
}

TEST_F(ExtrasTest, WallpapersFollowTheHubsList) {
  fs::path mod = env.dir.path() / "modSettings";
  fs::path V = mod / "vorn";
  fs::path W = mod / "wallpapers";
  fs::create_directories(W);
  writeFileAtomic(W / "web_00000000000000aa_1080x1920.png", "x");
  writeFileAtomic(W / "web_00000000000000bb_1080x1920.png", "x");
  writeFileAtomic(W / "mine.png", "user made");
  // Four bytes for each of the 3 x 2 pixels, 24 in all; this size must turn up in the saved file's
  // name.
  shell::Picture pic{3, 2, std::vector<uint8_t>(3 * 2 * 4, 200)};
  shell::writePNG(env.dir.path() / "p.png", pic);
  hub.on("GET", "/img/00000000000000cc_full.jpg", Reply::make(200, *readFile(env.dir.path() / "p.png"), "image/png"));
  // V / "" adds a trailing separator, so this also checks that the wallpapers land beside the
  // exchange folder and not in it. Of the five ids, bb is on disk, cc can be fetched, dd has no
  // picture, and the last two fail the id check.
  syncWallpapers(V / "", {"00000000000000bb", "00000000000000cc", "00000000000000dd", "../../x", "ABCDEF0123456789"}, c);
  EXPECT_FALSE(fs::exists(W / "web_00000000000000aa_1080x1920.png"));
  EXPECT_TRUE(fs::exists(W / "web_00000000000000bb_1080x1920.png"));
  EXPECT_TRUE(fs::exists(W / "mine.png"));
  EXPECT_TRUE(fs::exists(W / "web_00000000000000cc_3x2.png"));
  EXPECT_EQ(hub.count("GET", "/img/00000000000000bb_full.jpg"), 0u);
  EXPECT_EQ(hub.count("GET", "/img/00000000000000dd_full.jpg"), 1u);  // 404: tried again next time
  EXPECT_EQ(hub.requests().size(), 2u);                               // bad ids are never asked for

  // A link in place of the folder (to a folder holding an unwanted wallpaper) goes as a
  // link: the target keeps its files, and the wallpapers land in a real folder.
  const fs::path elsewhere = env.dir.path() / "elsewhere";
  fs::create_directories(elsewhere);
  writeFileAtomic(elsewhere / "web_00000000000000aa_1080x1920.png", "keep");
  // The real folder has to go first, as a link cannot be created where something exists.
  fs::remove_all(W);
  fs::create_directory_symlink(elsewhere, W);
  syncWallpapers(V / "", {"00000000000000cc"}, c);
  // symlink_status does not follow links, so a link to a folder would fail here, where a plain
  // is_directory(W) would pass.
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(W)));
  EXPECT_TRUE(fs::exists(W / "web_00000000000000cc_3x2.png"));
  // This id is not in the list, so a sweep that went through the link would have deleted the file.
  EXPECT_EQ(readFile(elsewhere / "web_00000000000000aa_1080x1920.png"), "keep");
}
}  // namespace
}  // namespace ov::hub
