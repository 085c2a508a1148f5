// The truck phone's Hub apps end to end: a feed and a photo post reach the Hub naming
// the truck game, the game's screenshots are listed for the phone and uploaded from
// staged copies, and a queued CB message is sent by the queue's tick and announced.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "fake_hub.h"
#include "fake_plugin.h"
#include "game_home.h"
#include "truck_run.h"

namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;

TEST(TruckPhoneApps, FeedsPostsScreenshotsAndQueue) {
  fakehub::FakeHub hub;
  hub.on("GET", "/api/feed", fakehub::Reply::json(json::array({1, 2})));
  hub.on("POST", "/api/posts", fakehub::Reply::json({{"id", "p5"}}));
  hub.on("POST", "/api/ats/cb", fakehub::Reply::json({{"ok", true}}));
  auto home = std::make_shared<e2e::Home>();
  fs::create_directories(home->configDir());
  // The token saved here is the one the feed request must carry further down, as "Bearer tok-1".
  std::ofstream(home->configFile()) << json{{"hubURL", hub.url()}, {"hubToken", "tok-1"}, {"hubFor", hub.url()}}.dump();
  const fs::path shots = home->path() / "Documents" / "American Truck Simulator" / "screenshot";
  fs::create_directories(shots);
  // The single quotes keep each path one shell argument, since the screenshot folder's name has
  // spaces in it.
  std::string cmd = "/usr/bin/python3 '" + std::string(OV_SOURCE_DIR) + "/tests/tools/make_pictures.py' shot '" +
                    (shots / "run.png").string() + "' 64 36";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  // Started only now, when the settings and the screenshot are already in the home. The hub is
  // declared earlier, so it is destroyed after the program that talks to it.
  e2e::TruckRun truck(home);
  auto& p = truck.program;
  ASSERT_TRUE(truck.connect());
  auto& plugin = *truck.plugin;
  auto ask = [&](const std::string& kind, const json& args = json::object()) { return truck.ask(kind, args); };

  // The blanks around "world" must be gone when the Hub sees the request: the target checked below
  // ends in scope=world.
  json feed = ask("atsFeed", {{"kind", "following"}, {"scope", " world "}});
  // The Hub's bare array [1,2] reaches the phone wrapped in an object, under "list". The extra
  // parentheses stop the macro from splitting the braces at their commas.
  EXPECT_EQ(feed["data"], (json{{"list", {1, 2}}})) << feed.dump();
  auto seen = hub.requests("GET", "/api/feed");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target, "/api/feed?kind=following&scope=world");
  EXPECT_EQ(seen[0].header("x-ov-game"), "ats");
  EXPECT_EQ(seen[0].header("authorization"), "Bearer tok-1");

  json list = ask("atsShots");
  ASSERT_EQ(list["data"]["shots"].size(), 1u) << list.dump();
  EXPECT_EQ(list["data"]["shots"][0]["name"], "run.png");
  // The file on disk is a PNG, yet the phone is told JPEG.
  EXPECT_EQ(list["data"]["shots"][0]["mime"], "image/jpeg");
  EXPECT_EQ(p.get("/api/ats/shot?name=../x").status, 404);

  // The tag is normalised and joined to the caption: "#Road Trip!" becomes "#road_trip", lower
  // case, the space an underscore and the "!" dropped. The Hub's "id" comes back as "post".
  json post = ask("atsPhotoPost", {{"kind", "folv"}, {"caption", "Great run"}, {"tag", "#Road Trip!"}, {"shots", {"run.png"}}});
  EXPECT_EQ(post["data"], (json{{"post", "p5"}})) << post.dump();
  auto posted = hub.requests("POST", "/api/posts");
  ASSERT_EQ(posted.size(), 1u);
  size_t images = 0;
  for (const auto& part : posted[0].parts) {
    if (part.name == "caption") EXPECT_EQ(part.content, "Great run #road_trip");
    if (part.name == "image") ++images;
  }
  EXPECT_EQ(images, 1u);

  EXPECT_EQ(ask("atsQueueAdd", {{"kind", "atsTrivia"}})["err"], "that can't wait in the queue");
  // The queued call's arguments travel as JSON text, not as a nested object; the Hub must still
  // receive them as an object with the same two fields.
  json added = ask("atsQueueAdd", {{"kind", "atsCbSay"}, {"args", R"({"room":"r1","text":"rolling out"})"}});
  ASSERT_EQ(added["ok"], true) << added.dump();
  // Waiting for the notice comes before looking at the Hub's requests, because the reply to
  // atsQueueAdd doesn't show that the message was sent. Matching on "queue" passes over notices
  // from other apps.
  auto note = plugin.waitFor([](const json& m) {
    return m.value("t", "") == "push" && m.value("kind", "") == "notify" && m["data"].value("app", "") == "queue";
  });
  ASSERT_TRUE(note);
  EXPECT_EQ((*note)["data"]["title"], "Posted");
  EXPECT_EQ((*note)["data"]["body"], "rolling out");
  auto cb = hub.requests("POST", "/api/ats/cb");
  ASSERT_EQ(cb.size(), 1u);
  EXPECT_EQ(cb[0].json, (json{{"room", "r1"}, {"text", "rolling out"}}));
  // A sent entry stays in the list, marked done.
  json queue = ask("atsQueueList");
  EXPECT_EQ(queue["data"]["items"][0]["state"], "done");
}
}  // namespace
