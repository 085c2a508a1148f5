// The truck phone's picture and outdoor apps end to end: a screenshot edited into the
// editor's folder and listed with the screenshots, fine spots, web-app tiles, and the
// weather, sky and news apps with the services and the feed the user set up on this PC:
// they answer as the desktop feed's do, while a forecast address that a reply names on
// another origin inside this PC is refused by the guard and never asked.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "fake_hub.h"
#include "fake_plugin.h"
#include "game_home.h"
#include "truck_run.h"

namespace {
namespace fs = std::filesystem;
using nlohmann::json;

TEST(TruckPhoneOutdoor, EditorTilesAndGuardedServices) {
  fakehub::FakeHub local;    // the weather service, place lookup, radar and feed the user set
  fakehub::FakeHub foreign;  // named by a reply on another origin: never asked
  const json periods = {{"properties",
                         {{"periods",
                           {{{"name", "Today"}, {"startTime", "2024-06-01T14:00:00-05:00"}, {"isDaytime", true},
                             {"temperature", 90}, {"temperatureUnit", "F"}, {"shortForecast", "Sunny"}}}}}}};
  foreign.fallback(fakehub::Reply::json(periods));
  local.on("GET", "/v1/search",
           fakehub::Reply::json({{"results",
                                  {{{"name", "Dallas"}, {"latitude", 32.78}, {"longitude", -96.8}, {"admin1", "Texas"},
                                    {"country_code", "US"}}}}}));
  auto point = [&](const std::string& forecast) {
    return fakehub::Reply::json(
        {{"properties", {{"forecast", forecast}, {"forecastHourly", local.url() + "/h"}, {"radarStation", "KFWS"}}}});
  };
  local.on("GET", "/points/35.2148,-99.8665", point(local.url() + "/f"));
  local.on("GET", "/points/32.7800,-96.8000", point(foreign.url() + "/f"));
  local.on("GET", "/f", fakehub::Reply::json(periods));
  local.on("GET", "/h", fakehub::Reply::json(periods));
  local.on("GET", "/alerts/active",
           fakehub::Reply::json({{"features", {{{"properties", {{"id", "a1"}, {"event", "Heat Advisory"}}}}}}}));
  {
    std::ifstream gif(std::string(OV_SOURCE_DIR) + "/tests/fixtures/ats/media/radar_loop.gif", std::ios::binary);
    local.on("GET", "/ridge/KFWS_0.gif",
             fakehub::Reply::make(200, std::string(std::istreambuf_iterator<char>(gif), {}), "image/gif"));
  }
  local.on("GET", "/rss",
           fakehub::Reply::make(200,
                                "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Home</title>"
                                "<item><title>Local headline</title></item></channel></rss>",
                                "application/rss+xml"));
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

  json wx = ask("atsWx");
  ASSERT_TRUE(wx["data"].is_object()) << wx.dump();
  EXPECT_EQ(wx["data"]["days"].size(), 1u);
  EXPECT_EQ(wx["data"]["now"]["tempF"], 90);
  EXPECT_EQ(wx["data"]["alerts"].size(), 1u);
  // Dallas's reply names its day forecast on another origin inside this PC: refused, so
  // only the hourly forecast of the service itself is there.
  json route = ask("atsRouteWx", {{"cities", "Dallas, TX"}});
  ASSERT_TRUE(route["data"].is_object()) << route.dump();
  EXPECT_EQ(route["data"]["list"][0]["city"], "Dallas, TX");
  EXPECT_EQ(route["data"]["list"][0]["tempF"], 90);
  EXPECT_EQ(route["data"]["list"][0]["hiF"], 0);
  EXPECT_TRUE(foreign.requests().empty());
  json radar = ask("atsRadar");
  ASSERT_TRUE(radar["data"].is_object()) << radar.dump();
  EXPECT_EQ(radar["data"]["station"], "KFWS");
  EXPECT_EQ(radar["data"]["frames"].size(), 1u);
  json sky = ask("atsSun");
  EXPECT_TRUE(sky["data"].contains("sunrise")) << sky.dump();
  EXPECT_TRUE(sky["data"].contains("sunriseLocal"));  // the offset of the place's forecast
  EXPECT_TRUE(sky["data"]["moon"].contains("phase"));
  json news = ask("atsNews");
  ASSERT_TRUE(news["data"].is_object()) << news.dump();
  ASSERT_EQ(news["data"]["items"].size(), 1u);
  EXPECT_EQ(news["data"]["items"][0]["title"], "Local headline");
  EXPECT_EQ(local.requests("GET", "/v1/search").size(), 1u);
}
}  // namespace
