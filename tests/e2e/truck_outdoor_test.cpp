// The truck phone's picture and outdoor apps end to end: a screenshot edited into the
// editor's folder and listed with the screenshots, fine spots, web-app tiles, and the
// weather, sky and news apps with every outside service on loopback, which the guarded
// fetch refuses: the phone gets the services' plain sentences, never a local answer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "fake_hub.h"
#include "fake_plugin.h"
#include "game_home.h"
#include "truck_run.h"

namespace {
namespace fs = std::filesystem;
using nlohmann::json;

TEST(TruckPhoneOutdoor, EditorTilesAndGuardedServices) {
  fakehub::FakeHub local;  // a service on this PC: never asked
  local.fallback(fakehub::Reply::json({{"results", json::array()}}));
  auto home = std::make_shared<e2e::Home>();
  fs::create_directories(home->configDir());
  std::ofstream(home->configFile()) << json{{"news", true}, {"feeds", {local.url() + "/rss"}}}.dump();
  const fs::path shots = home->path() / "Documents" / "American Truck Simulator" / "screenshot";
  fs::create_directories(shots);
  std::string cmd = "/usr/bin/python3 '" + std::string(OV_SOURCE_DIR) + "/tests/tools/make_pictures.py' shot '" +
                    (shots / "ats_0001.png").string() + "' 64 36";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  e2e::TruckRun truck(home, {{"DADERURURARIZ_NWS", local.url()},
                             {"DADERURURARIZ_GEOCODE", local.url() + "/v1/search"},
                             {"DADERURURARIZ_RADAR", local.url() + "/ridge/"}});
  ASSERT_TRUE(truck.connect());
  auto ask = [&](const std::string& kind, const json& args = json::object()) { return truck.ask(kind, args); };

  json edit = ask("atsShotEdit", {{"shot", "ats_0001.png"}, {"frame", "Gold"}, {"filter", "sepia"}, {"mark", "on"}});
  ASSERT_TRUE(edit["data"].is_object()) << edit.dump();
  EXPECT_EQ(edit["data"]["w"], 80);  // 64 + two 8-pixel frames
  EXPECT_EQ(edit["data"]["h"], 52);
  const std::string name = edit["data"]["shot"];
  EXPECT_EQ(name.rfind("edit_", 0), 0u);
  EXPECT_EQ(name.substr(name.size() - 13), "_ats_0001.jpg") << name;
  json list = ask("atsShots");
  bool listed = false;
  for (const auto& s : list["data"]["shots"]) listed |= s["name"] == name;
  EXPECT_TRUE(listed) << list.dump();
  EXPECT_EQ(ask("atsShotEdit", {{"shot", "ats_0001.png"}, {"filter", "neon"}})["err"],
            "filter: none, bw, sepia, warm, cool, vivid, fade or vintage");
  EXPECT_EQ(ask("atsShotEdit", {{"shot", "ats_0001.png"}, {"crop", "nan,0,1,1"}})["err"], "crop: x,y,w,h from 0 to 1");

  EXPECT_EQ(ask("atsFineSpots")["data"], (json{{"spots", json::array()}}));
  json tiles = ask("atsWebApps");
  EXPECT_EQ(tiles["data"]["drm"]["checked"], false);
  EXPECT_FALSE(tiles["data"]["apps"].empty());

  EXPECT_EQ(ask("atsWx")["err"], "the weather service didn't answer - try again later");
  EXPECT_EQ(ask("atsRouteWx", {{"cities", "Dallas, TX"}})["err"], "the place lookup didn't answer - try again later");
  EXPECT_EQ(ask("atsRadar")["err"], "the weather service didn't answer - try again later");
  json sky = ask("atsSun");
  EXPECT_TRUE(sky["data"].contains("sunrise")) << sky.dump();
  EXPECT_FALSE(sky["data"].contains("sunriseLocal"));
  EXPECT_TRUE(sky["data"]["moon"].contains("phase"));
  EXPECT_EQ(ask("atsNews")["err"], "the news feeds didn't answer - try again later");
  // The companion's own live-file refresh reads the user's feeds with the plain fetch once
  // when the game connects; the phone's guarded read must add no request of its own.
  EXPECT_LE(local.requests("GET", "/rss").size(), 1u);
  EXPECT_TRUE(local.requests("GET", "/v1/search").empty());
}
}  // namespace
