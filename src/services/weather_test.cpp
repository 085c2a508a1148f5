/*
 * Checks the weather readers on hand-made JSON and the fetch steps against a local fake HTTP peer.
 * The unit tests call nowFrom, periodsFrom, compass and the like directly. The WxPeer tests serve
 * a points reply whose addresses lead back to the same peer, run a fetch, then look at the
 * shell::Live record it filled and at the peer's request counts. Looked-up points stay cached
 * between calls, so the fixture empties that cache before a test runs.
 */
#include "services/weather.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include "base/error.h"
#include "base/files.h"
#include "base/text.h"
#include "bridge/bridge_test_env.h"
#include "bridge/services.h"
#include "services/services.h"
#include "fake_hub.h"
namespace ov::bridge {
namespace {
using fakehub::FakeHub;
using fakehub::Reply;
using nlohmann::json;

// Rows without a usable temperature carry the description "x", because nowFrom gives nothing when
// both are missing and the other fields could then not be examined.
TEST(WeatherUnits, ConversionTables) {
  auto obs = [](json props) { return nowFrom(json{{"properties", props}}, "St"); };
  struct Case {
    const char* name;
    json props;
    // An empty column means the field must be absent rather than zero; gust is the exception and
    // is compared only where a value is given.
    std::optional<double> tempC, windKmh, visKm, pressHpa, gust;
  } cases[] = {
      {"m/s wind", {{"windSpeed", {{"value", 5}, {"unitCode", "wmoUnit:m_s-1"}}}, {"textDescription", "x"}}, {}, 18, {}, {}, {}},
      {"km/h wind unchanged", {{"windSpeed", {{"value", 5}, {"unitCode", "wmoUnit:km_h-1"}}}, {"textDescription", "x"}}, {}, 5, {}, {}, {}},
      {"°F", {{"temperature", {{"value", 50}, {"unitCode", "wmoUnit:degF"}}}}, 10, {}, {}, {}, {}},
      {"visibility halves away from zero", {{"visibility", {{"value", 250}, {"unitCode", "wmoUnit:m"}}}, {"textDescription", "x"}}, {}, {}, 0.3, {}, {}},
      {"pressure in hPa", {{"barometricPressure", {{"value", 101325}, {"unitCode", "wmoUnit:Pa"}}}, {"textDescription", "x"}}, {}, {}, {}, 1013.3, {}},
      {"gust m/s", {{"windGust", {{"value", 10}, {"unitCode", "wmoUnit:m_s-1"}}}, {"textDescription", "x"}}, {}, {}, {}, {}, 36},
      {"nulls", {{"temperature", {{"value", nullptr}}}, {"windSpeed", nullptr}, {"textDescription", "x"}}, {}, {}, {}, {}, {}},
  };
  for (auto& c : cases) {
    auto n = obs(c.props);
    ASSERT_TRUE(n) << c.name;
    EXPECT_EQ(n->TempC, c.tempC) << c.name;
    // Wind is scaled by 3.6 from m/s, so 5 gives 18 within a floating-point error. The fields
    // rounded to one decimal are compared exactly: 250 m is 0.25 km and becomes 0.3, 101325 Pa is
    // 1013.25 hPa and becomes 1013.3.
    if (c.windKmh) EXPECT_NEAR(*n->WindKmh, *c.windKmh, 1e-9) << c.name;
    else EXPECT_FALSE(n->WindKmh) << c.name;
    EXPECT_EQ(n->VisibilityKm, c.visKm) << c.name;
    EXPECT_EQ(n->PressureHpa, c.pressHpa) << c.name;
    if (c.gust) EXPECT_NEAR(*n->GustKmh, *c.gust, 1e-9) << c.name;
  }
  // The "nulls" row above still gave a record thanks to its description; with that empty too there
  // is none.
  EXPECT_FALSE(obs({{"temperature", {{"value", nullptr}}}, {"textDescription", ""}}));
  // 73 °F is 22.78 °C and rounds to 22.8, a chance of 29.9 is cut to 29, and the wind parts are
  // trimmed before they are joined. The second period has no chance of rain at all, which reads as
  // 0.
  auto p = periodsFrom(json::parse(R"({"properties":{"periods":[{"temperature":73,"temperatureUnit":"F",
      "probabilityOfPrecipitation":{"value":29.9},"windDirection":" S","windSpeed":"10 mph ","shortForecast":"Sunny",
      "detailedForecast":null,"isDaytime":true,"name":"Today"},{"temperature":-0.25,"temperatureUnit":"C"}]}})"));
  ASSERT_EQ(p.size(), 2u);
  EXPECT_DOUBLE_EQ(p[0].TempC, 22.8);
  EXPECT_EQ(p[0].Pop, 29);
  EXPECT_EQ(p[0].Wind, "S 10 mph");
  EXPECT_EQ(p[0].Kind, "SUN");
  EXPECT_TRUE(p[0].IsDay);
  EXPECT_DOUBLE_EQ(p[1].TempC, -0.3);  // halves away from zero
  EXPECT_EQ(p[1].Pop, 0);
  // 10,000 periods: eight forecast periods, 24 hours.
  json many = json::array();
  for (int i = 0; i < 10000; ++i) many.push_back({{"name", std::to_string(i)}, {"temperature", i}});
  EXPECT_EQ(periodsFrom(json{{"properties", {{"periods", many}}}}).size(), 8u);
  EXPECT_EQ(hoursFrom(json{{"properties", {{"periods", many}}}}).size(), 24u);
  EXPECT_TRUE(periodsFrom(json::parse(R"({"properties":{"periods":"x"}})")).empty());
}

// Eight sectors of 45 degrees, centred on their direction, with the lower edge included: 22.4 is
// still N, 22.5 is NE and 337.5 is N again. Angles outside 0 to 360 wrap, so -90 is 270 (W) and
// 810 is 90 (E).
TEST(WeatherUnits, CompassAndKinds) {
  struct C {
    std::optional<double> d;
    const char* want;
  } cs[] = {{350, "N"}, {22.4, "N"}, {22.5, "NE"}, {337.5, "N"}, {180, "S"}, {-90, "W"}, {720 + 90, "E"}, {{}, ""}};
  for (auto& c : cs) EXPECT_EQ(compass(c.d), c.want) << (c.d ? *c.d : -1);
  // Texts that fit several kinds fix the order of precedence: snow wins over rain, fog over sun,
  // and a funnel cloud is no mere cloud. An empty text falls back to SUN.
  struct K {
    const char* text;
    const char* kind;
  } ks[] = {{"Chance Rain And Snow", "SNOW"}, {"Patchy Fog then Mostly Sunny", "FOG"}, {"Sunny", "SUN"},
            {"Nice day", "SNOW"},             {"Funnel Cloud", "TWISTER"},            {"T-Storms", "THUNDER"},
            {"Hail", "HAIL"},                 {"Light Drizzle", "RAIN"},              {"Partly Cloudy", "PARTIALLY_CLOUDY"},
            {"Overcast", "CLOUDY"},           {"", "SUN"}};
  for (auto& k : ks) EXPECT_EQ(kindOf(k.text), k.kind) << k.text;
  EXPECT_EQ(pointKey(35.2148, -99.8665), "35.2148,-99.8665");
  for (auto s : {"KFDR", "ktlx", "ABC", "AB1CD"}) EXPECT_TRUE(radarStationOK(s)) << s;
  // "K/../" and "KF R" have an allowed length, so they test the character rule; the others fail on
  // length alone.
  for (auto s : {"AB", "ABCDEF", "K/../", "KF R", ""}) EXPECT_FALSE(radarStationOK(s)) << s;
}

// Plays the weather service for one point, with addresses, stations and forecasts that work. A
// test replaces single routes before its fetch to change one part of the story.
struct WxPeer : ::testing::Test {
  testing::BridgeEnv env;
  FakeHub peer;
  WxBases b;
  shell::Config c;
  fs::path V;
  void SetUp() override {
    // The cache outlives a test, so an entry left by an earlier one would hold addresses of a peer
    // that is gone and would spoil the counts of point look-ups.
    clearPointCache();
    b = {peer.url(), peer.url() + "/ridge/"};
    c = shell::defaultConfig();
    V = env.dir.path() / "V";
    fs::create_directories(V);
    const std::string u = peer.url();
    // The path must equal pointKey of the default settings' coordinates, since the tests leave
    // those untouched.
    peer.on("GET", "/points/35.2148,-99.8665",
            Reply::json({{"properties",
                          {{"forecast", u + "/gridpoints/OUN/1,2/forecast"},
                           {"forecastHourly", u + "/gridpoints/OUN/1,2/forecast/hourly"},
                           {"observationStations", u + "/gridpoints/OUN/1,2/stations"},
                           {"radarStation", "KFDR"},
                           {"relativeLocation", {{"properties", {{"city", "Erick"}, {"state", "OK"}}}}}}}}));
    // Four stations, one more than fetchWeather tries, so that the limit shows.
    peer.on("GET", "/gridpoints/OUN/1,2/stations",
            Reply::json({{"features",
                          {{{"properties", {{"stationIdentifier", "K1"}, {"name", "One"}}}},
                           {{"properties", {{"stationIdentifier", "K2"}, {"name", "Two"}}}},
                           {{"properties", {{"stationIdentifier", "K3"}, {"name", "Three"}}}},
                           {{"properties", {{"stationIdentifier", "K4"}, {"name", "Four"}}}}}}}));
    // A valid reply that nowFrom turns into nothing, which makes fetchWeather go on to the next
    // station.
    json empty = {{"properties", {{"temperature", {{"value", nullptr}}}, {"textDescription", ""}}}};
    for (auto s : {"K1", "K2", "K3", "K4"})
      peer.on("GET", std::string("/stations/") + s + "/observations/latest", Reply::json(empty));
    peer.on("GET", "/gridpoints/OUN/1,2/forecast",
            Reply::json({{"properties", {{"periods", {{{"name", "Tonight"}, {"temperature", 50}, {"temperatureUnit", "F"}}}}}}}));
    peer.on("GET", "/gridpoints/OUN/1,2/forecast/hourly",
            Reply::json({{"properties", {{"periods", {{{"startTime", "2026-01-01T00:00:00-06:00"}, {"temperature", 1}}}}}}}));
  }
};

// The first fetch finds no conditions but must still fill forecast, hours and place; the second
// finds them at the second station.
TEST_F(WxPeer, StationsTriedInTurnAndPointCached) {
  shell::Live l;
  fetchWeather(l, c, b);
  EXPECT_FALSE(l.Now);  // three stations without a value or a description
  EXPECT_EQ(peer.count("GET", "/stations/K4/observations/latest"), 0u);
  ASSERT_EQ(l.Forecast.size(), 1u);
  EXPECT_DOUBLE_EQ(l.Forecast[0].TempC, 10);
  EXPECT_EQ(l.Hourly.size(), 1u);
  EXPECT_EQ(l.Place, "Erick, OK");  // an empty place takes the service's city
  // Replaces K2's empty reply while K1 stays empty, so station "Two" is the first with a value. A
  // temperature without a description is enough.
  peer.on("GET", "/stations/K2/observations/latest",
          Reply::json({{"properties", {{"temperature", {{"value", 20}, {"unitCode", "wmoUnit:degC"}}}, {"timestamp", "T"}}}}));
  shell::Live l2;
  l2.Place = "Mine";
  fetchWeather(l2, c, b);
  ASSERT_TRUE(l2.Now);
  EXPECT_EQ(l2.Now->Station, "Two");
  EXPECT_EQ(l2.Now->Observed, "T");
  EXPECT_EQ(l2.Place, "Mine");
  EXPECT_EQ(peer.count("GET", "/points/35.2148,-99.8665"), 1u);  // looked up once per point
  clearPointCache();
  EXPECT_THROW(fetchAlerts(l2, c, b), Error);  // no route: the step's error
}

// The points reply names another host, a file and another port of the local machine. None of them
// belongs to the configured base, so the fetch must fail instead of following them.
TEST_F(WxPeer, AddressesFromThePointsReplyMustBeTheServices) {
  peer.on("GET", "/points/35.2148,-99.8665",
          Reply::json({{"properties", {{"forecast", "http://192.0.2.7/forecast"}, {"observationStations", "file:///etc/passwd"},
                                       {"forecastHourly", "http://127.0.0.1:1/h"}}}}));
  shell::Live l;
  // Caught by hand rather than with EXPECT_THROW because the message has to name the refused
  // address.
  try {
    fetchWeather(l, c, b);
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("http://192.0.2.7/forecast"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(l.Now);
}

// The limit on forecast periods has no counterpart here: 15 alerts go in and 15 come out. Runs of
// blanks and line breaks fold to one space, which makes "a b " plus 600 letters, 604 characters,
// and the text is then cut to 500.
TEST_F(WxPeer, AlertsAllKeptTextFolded) {
  json feats = json::array();
  for (int i = 0; i < 15; ++i)
    feats.push_back({{"properties", {{"id", std::to_string(i)}, {"event", "Wind"}, {"description", "a\n\nb  " + std::string(600, 'x')}}}});
  peer.on("GET", "/alerts/active", Reply::json({{"features", feats}}));
  shell::Live l;
  fetchAlerts(l, c, b);
  ASSERT_EQ(l.Alerts.size(), 15u);
  EXPECT_EQ(peer.requests("GET", "/alerts/active").at(0).query("point"), "35.2148,-99.8665");
  EXPECT_EQ(l.Alerts[0].Text.substr(0, 4), "a b ");
  EXPECT_EQ(charCount(l.Alerts[0].Text), 500u);
}

// Binary mode keeps the picture bytes free of newline translation; a file that can't be opened
// gives an empty string.
std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), {});
}

// Three runs on one peer: a loop for a station from the settings, a still for the station of the
// point, and a station name that must be refused. The request counts add up over the runs.
TEST_F(WxPeer, RadarLoopStillAndStation) {
  fs::path loop = env.dir.path() / "loop.gif", still = env.dir.path() / "still.gif";
  // The pictures are made by a script at test time; without them there is nothing to serve, so a
  // failure ends the test here.
  ASSERT_EQ(std::system(("/usr/bin/python3 " + std::string(OV_SOURCE_DIR) + "/tests/tools/make_pictures.py radar " + loop.string() + " 60 55").c_str()), 0);
  ASSERT_EQ(std::system(("/usr/bin/python3 " + std::string(OV_SOURCE_DIR) + "/tests/tools/make_pictures.py still " + still.string()).c_str()), 0);
  peer.on("GET", "/ridge/KFDR_loop.gif", Reply::make(200, slurp(loop), "image/gif"));
  peer.on("GET", "/ridge/KFDR_0.gif", Reply::make(200, slurp(still), "image/gif"));
  shell::Live l;
  // The peer knows only the upper-case name, so the fetch works only if blanks are trimmed and the
  // letters raised first.
  c.RadarSite = "  kfdr ";
  fetchRadar(l, V, c, b);
  ASSERT_TRUE(l.Radar);
  EXPECT_EQ(l.Radar->Station, "KFDR");
  ASSERT_EQ(l.Radar->Frames.size(), 8u);
  // Skips the 6 characters of "radar_" and takes the 6 of the stamp, as "100000" in
  // radar_100000_0.png. The frames of one fetch share it and differ in their index.
  const std::string stamp = l.Radar->Frames[0].substr(6, 6);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(l.Radar->Frames[size_t(i)], "radar_" + stamp + "_" + std::to_string(i) + ".png");
    EXPECT_TRUE(fs::exists(V / l.Radar->Frames[size_t(i)]));
  }
  EXPECT_EQ(l.Radar->File, l.Radar->Frames.back());
  EXPECT_EQ(peer.count("GET", "/points/35.2148,-99.8665"), 0u);  // the set station needs no look-up

  c.RadarLoop = false;
  // With no station set, the one of the points reply (KFDR) is used.
  c.RadarSite = "";
  shell::Live l2;
  fetchRadar(l2, V, c, b);
  ASSERT_TRUE(l2.Radar);
  EXPECT_EQ(l2.Radar->Frames.size(), 1u);
  EXPECT_EQ(peer.count("GET", "/ridge/KFDR_loop.gif"), 1u);  // only the still this time
  // Passed on unchecked, this text would alter the path of the picture address.
  c.RadarSite = "K/../x";
  EXPECT_THROW(fetchRadar(l2, V, c, b), Error);
}

TEST_F(WxPeer, CleanupSparesCurrentFrames) {
  // One fixed time serves for both the file ages and the call, so 31 and 29 minutes fall on either
  // side of the 30-minute limit however slowly the test runs.
  const auto now = std::chrono::system_clock::now();
  for (auto n : {"radar_100000_0.png", "radar_100000_1.png", "radar_110000_0.png", "radar_x.txt", "other.png"}) {
    env.write(V / n, "x");
    testing::setMTime(V / n, now - std::chrono::minutes(31));
  }
  env.write(V / "radar_120000_0.png", "x");
  testing::setMTime(V / "radar_120000_0.png", now - std::chrono::minutes(29));
  // Lists two of the three old frames; radar_110000_0.png is just as old but not in the record, so
  // it has to go.
  shell::WxRadar cur{"KFDR", "radar_100000_1.png", {"radar_100000_0.png", "radar_100000_1.png"}, "10:00"};
  cleanupRadar(V, &cur, now);
  EXPECT_TRUE(fs::exists(V / "radar_100000_0.png"));
  EXPECT_TRUE(fs::exists(V / "radar_100000_1.png"));
  EXPECT_FALSE(fs::exists(V / "radar_110000_0.png"));
  EXPECT_TRUE(fs::exists(V / "radar_120000_0.png"));
  // These two are old enough but miss either the .png ending or the radar_ start, so they are not
  // the clean-up's to remove.
  EXPECT_TRUE(fs::exists(V / "radar_x.txt"));
  EXPECT_TRUE(fs::exists(V / "other.png"));
  // Without a record nothing is spared, and the frame kept a moment ago is removed.
  cleanupRadar(V, nullptr, now);
  EXPECT_FALSE(fs::exists(V / "radar_100000_0.png"));
}
}  // namespace
}  // namespace ov::bridge
