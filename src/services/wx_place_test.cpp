/*
 * Checks when the Hub account's place replaces the own one, how long its answer is cached and what
 * the status record reports. The first two tests call the rules directly; the last goes through a
 * fake Hub with made-up times, and clears the shared cache and record wherever a fresh request is
 * needed.
 */
#include "services/wx_place.h"
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include "bridge/services.h"
#include "services/services.h"
#include "fake_hub.h"
#include "shell/shell_test_env.h"
namespace ov::bridge {
namespace {
using fakehub::FakeHub;
using fakehub::Reply;
using nlohmann::json;

TEST(WxPlace, DefaultPointTolerance) {
  struct C {
    double lat, lon;
    bool def;
  } cs[] = {{0, 0, true}, {35.2148, -99.8665, true}, {35.21485, -99.86655, true}, {35.2150, -99.8665, false}, {0, -99.8665, false}};
  for (auto& c : cs) {
    shell::Config cfg = shell::defaultConfig();
    cfg.Lat = c.lat, cfg.Lon = c.lon;
    EXPECT_EQ(vornLocIsDefault(cfg), c.def) << c.lat << "," << c.lon;
  }
}

// The own point is 0,0, which counts as default, so the outcome depends on the Hub's place alone.
TEST(WxPlace, PickRules) {
  shell::Config c = shell::defaultConfig();
  c.Lat = 0, c.Lon = 0;
  c.RadarSite = "KFDR";
  c.Place = "Own";
  struct C {
    const char* name;
    std::optional<HubWxLoc> loc;
    std::string source, place;
    double lat;
  } cs[] = {
      {"hub place used", HubWxLoc{true, "Montreal", 45.5, -73.6}, "hub", "Montreal", 45.5},
      {"not set", HubWxLoc{false, "X", 45.5, -73.6}, "vorn", "Own", 0},
      {"latitude 95", HubWxLoc{true, "X", 95, 10}, "vorn", "Own", 0},
      {"both zero", HubWxLoc{true, "X", 0, 0}, "vorn", "Own", 0},
      {"blank name keeps own", HubWxLoc{true, "  ", 45.5, -73.6}, "hub", "Own", 45.5},
      {"61 characters cut", HubWxLoc{true, std::string(61, 'n'), 1, 2}, "hub", std::string(59, 'n') + "\u2026", 1},
      {"none", std::nullopt, "vorn", "Own", 0},
  };
  for (auto& cs1 : cs) {
    auto [src, out] = pickWxLoc(cs1.loc, c);
    EXPECT_EQ(src, cs1.source) << cs1.name;
    EXPECT_EQ(out.Place, cs1.place) << cs1.name;
    EXPECT_EQ(out.Lat, cs1.lat) << cs1.name;
    // The own station survives exactly when the own place does.
    EXPECT_EQ(out.RadarSite, src == "hub" ? "" : "KFDR") << cs1.name;
  }
  // 0.0002 degrees off the default point makes the place the user's own, and a valid Hub place is
  // ignored.
  c.Lat = 35.2150, c.Lon = -99.8665;
  EXPECT_EQ(pickWxLoc(HubWxLoc{true, "M", 45.5, -73.6}, c).first, "vorn");
}

TEST(WxPlace, OneHubRequestPer15MinutesAndStatus) {
  shell::testing::ShellEnv env;
  resetWxPlace();
  EXPECT_EQ(wxFromStatus(), json({{"source", ""}, {"website", ""}}));
  FakeHub hubSrv;
  hubSrv.on("GET", "/api/me/weatherloc", Reply::json({{"set", true}, {"place", " Montreal "}, {"lat", 45.5}, {"lon", -73.6}}));
  shell::Config c = shell::defaultConfig();
  c.HubURL = hubSrv.url();
  c.HubToken = "tok";
  c.HubFor = hubSrv.url();
  c.HubID = "p1";
  // Times are passed in, so the 15 minutes need no waiting.
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(hubWxLocGet(c, t0));
  // One second short of the 900, so still the cached answer.
  EXPECT_TRUE(hubWxLocGet(c, t0 + std::chrono::seconds(899)));
  EXPECT_EQ(hubSrv.count("GET", "/api/me/weatherloc"), 1u);
  c.HubID = "p2";
  EXPECT_TRUE(hubWxLocGet(c, t0 + std::chrono::seconds(899)));
  EXPECT_EQ(hubSrv.count("GET", "/api/me/weatherloc"), 2u);
  // The last answer was stored at 899 s, which makes it 901 s old here.
  EXPECT_TRUE(hubWxLocGet(c, t0 + std::chrono::seconds(1800)));
  EXPECT_EQ(hubSrv.count("GET", "/api/me/weatherloc"), 3u);
  resetWxPlace();
  shell::Config run = applyHubWxLoc(c);
  EXPECT_EQ(run.Place, "Montreal");
  // The status keeps the blanks of the Hub's text, while the place in the settings is trimmed.
  EXPECT_EQ(wxFromStatus(), json({{"source", "hub"}, {"website", " Montreal "}}));
  // Non-finite or missing coordinates count as no place.
  resetWxPlace();
  // The latitude is a text and the longitude is missing, so "set" alone doesn't make a place.
  hubSrv.on("GET", "/api/me/weatherloc", Reply::make(200, R"({"set":true,"place":"X","lat":"45"})", "application/json"));
  EXPECT_FALSE(hubWxLocGet(c, t0));
  resetWxPlace();
  // Without a token the function returns before it looks at the cache or the Hub.
  c.HubToken = "";
  EXPECT_FALSE(hubWxLocGet(c, t0));
}
}  // namespace
}  // namespace ov::bridge
