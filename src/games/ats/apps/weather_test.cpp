/*
 * Runs the weather app against a scripted web: env.web maps an address to a body and an error,
 * env.now is the clock, askedFor counts requests and env.guarded records what was read through the
 * guard. The tests go from city text to stored place, from a point's reply to its forecasts, then
 * through the cache and the route strip. Cached records outlive a request, so a check that needs a
 * new fetch resets the caches or moves the clock first.
 */
#include "games/ats/apps/weather.h"
#include <gtest/gtest.h>
#include "games/ats/apps/wx_test_env.h"
#include "fake_hub.h"
#include "services/weather.h"
namespace ov::ats {
namespace {
using nlohmann::json;
using testing::wxPeriod;

json dallas() { return {{"name", "Dallas"}, {"latitude", 32.78}, {"longitude", -96.8}, {"admin1", "Texas"}, {"country_code", "US"}}; }

TEST(AtsWxPlaces, KeysLookupAndCacheFile) {
  testing::WxEnv env;
  // The first two results fail on state (Georgia) and on country (CA); their latitude of 1 would
  // show up below if the name alone decided.
  env.geo("Dallas", {{{"name", "Dallas"}, {"latitude", 1}, {"longitude", 1}, {"admin1", "Georgia"}, {"country_code", "US"}},
                     {{"name", "Dallas"}, {"latitude", 1}, {"longitude", 1}, {"admin1", "Texas"}, {"country_code", "CA"}},
                     dallas()});
  // Both spellings come down to the key "dallas|tx", so the second call is answered without
  // another lookup and the count stays at 1.
  atsPlace a = atsPlaceOf(" Dallas, TX ");
  atsPlace b = atsPlaceOf("Dallas (TX)");
  EXPECT_EQ(env.askedFor(shell::geocodeBase()), 1u);
  EXPECT_EQ(atsPlaceJSON(a), (json{{"city", "Dallas"}, {"state", "TX"}, {"lat", 32.78}, {"lon", -96.8}}));
  EXPECT_EQ(atsPlaceJSON(b), atsPlaceJSON(a));
  json file = atsReadDataFile(env.data() / "places.json");
  EXPECT_EQ(file, (json{{"dallas|tx", atsPlaceJSON(a)}}));
  // A restart reads the file instead of asking.
  atsWxResetForTest();
  // With nothing scripted a lookup would fail, so 32.78 can only have come from places.json.
  env.web.clear();
  EXPECT_EQ(atsPlaceJSON(atsPlaceOf("DALLAS, TX"))["lat"], 32.78);

  struct Case {
    std::string text;
    std::pair<std::string, std::string> answer;
    json want;  // a text: the error
  } cases[] = {
      {std::string(61, 'a'), {"", ""}, "which city?"},
      {"   ", {"", ""}, "which city?"},
      {"Zed", {"", kWebNoAnswer}, "the place lookup didn't answer - try again later"},
      {"Zed", {"<html>", ""}, "the place lookup sent something unexpected"},
      {"Zed", {R"({"results":{"a":1}})", ""}, "the place lookup sent something unexpected"},
      {"Zed", {R"({})", ""}, "couldn't find Zed on the map"},
      {"Zed", {R"({"results":[{"name":"Zed","latitude":"NaN","longitude":1,"country_code":"US"},)"
               R"({"name":"Zed","latitude":[1],"longitude":1,"country_code":"US"},7]})", ""},
       "couldn't find Zed on the map"},
      // No state named: any state matches, and the code is the result's state's.
      {"Zed", {R"({"results":[{"name":"Zed","latitude":40,"longitude":-80,"admin1":"ohio","country_code":"US"}]})", ""},
       {{"city", "Zed"}, {"state", "OH"}, {"lat", 40}, {"lon", -80}}},
  };
  // The reset empties the memory but leaves places.json, so the row that finds Zed stands last:
  // placed earlier, its stored place could answer the rows after it.
  for (const auto& c : cases) {
    atsWxResetForTest();
    env.web[shell::geocodeBase()] = c.answer;
    json got;
    try {
      got = atsPlaceJSON(atsPlaceOf(c.text));
    } catch (const Error& e) {
      got = e.what();
    }
    EXPECT_EQ(got, c.want) << c.text << " " << c.answer.first;
  }
}

TEST(AtsWx, ForecastEntriesAndOffset) {
  testing::WxEnv env;
  // 21.5 C is 70.7 F and gives 71; 70.5 rounds up to 71. The unit is matched by case, so "c"
  // leaves 21.5 unconverted and rounds it to 22.
  EXPECT_EQ(atsF("C", 21.5), 71);
  EXPECT_EQ(atsF("F", 70.5), 71);
  EXPECT_EQ(atsF("c", 21.5), 22);
  // -05:00 is -(5 * 60) = -300. A text without a date or with 99 hours gives no value instead of
  // 0, since 0 is the true answer for Z.
  EXPECT_EQ(atsOffsetMinutes("2024-06-01T14:00:00-05:00"), -300);
  EXPECT_EQ(atsOffsetMinutes("2024-06-01T14:00:00Z"), 0);
  EXPECT_EQ(atsOffsetMinutes("14:00-05:00"), std::nullopt);
  EXPECT_EQ(atsOffsetMinutes("2024-06-01T14:00:00+99:00"), std::nullopt);

  json tonight = wxPeriod("Tonight", false, 21.5, "C");
  tonight["probabilityOfPrecipitation"] = {{"value", nullptr}};
  tonight["shortForecast"] = "Severe Thunderstorms";
  env.point("35.2148,-99.8665", {wxPeriod("Today", true, 90), tonight}, json::array({wxPeriod("", true, 88)}));
  json got = atsXWxReq({});
  EXPECT_EQ(got["real"], true);
  EXPECT_EQ(got["source"], "National Weather Service");
  EXPECT_EQ(got["updated"], env.now);
  EXPECT_EQ(got["place"], (json{{"city", "Erick, OK"}, {"lat", 35.2148}, {"lon", -99.8665}}));
  EXPECT_EQ(got["hasOffset"], true);
  EXPECT_EQ(got["utcOffsetMin"], -300);
  // "now" comes from the hourly list (88), not from the day period (90), and carries no name.
  EXPECT_EQ(got["now"], (json{{"start", "2024-06-01T14:00:00-05:00"}, {"isDay", true}, {"tempF", 88}, {"cond", "Chance Showers"},
                              {"icon", "rain"}, {"pop", 40}, {"wind", "10 mph NW"}}));
  EXPECT_EQ(got["days"][1]["name"], "Tonight");
  EXPECT_EQ(got["days"][1]["tempF"], 71);
  EXPECT_EQ(got["days"][1]["pop"], 0);
  EXPECT_EQ(got["days"][1]["icon"], "storm");

  // Only a day forecast: no now and no offset.
  atsWxResetForTest();
  env.web.clear();
  env.point("35.2148,-99.8665", json::array({wxPeriod("Today", true, 90)}), json::array());
  got = atsXWxReq({});
  // An offset of 0 could also mean UTC, so hasOffset is what tells the phone that none is known.
  EXPECT_FALSE(got.contains("now"));
  EXPECT_EQ(got["hasOffset"], false);
  EXPECT_EQ(got["utcOffsetMin"], 0);
  EXPECT_EQ(got["hourly"], json::array());

  struct Case {
    std::string points;
    std::string error;
  } cases[] = {
      {"", kWxNoAnswer},
      {"[1,2]", kWxUnexpected},
      {R"({"properties":{"forecast":5}})", "no forecast for this place right now"},
      {R"({"properties":null})", "no forecast for this place right now"},
  };
  // Without the reset the record cached above would answer and no error would surface. An empty
  // points text leaves the address unscripted, which stands for a service that is down.
  for (const auto& c : cases) {
    atsWxResetForTest();
    env.web.clear();
    if (!c.points.empty()) env.web[env.nws() + "/points/"] = {c.points, ""};
    EXPECT_EQ(testing::errorOf([] { atsXWxReq({}); }), c.error) << c.points;
  }
  {
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg.Lat = shell::state().cfg.Lon = 0;
  }
  EXPECT_EQ(testing::errorOf([] { atsXWxReq({}); }), "set a weather place in Ostrevane Vorn first");
}

// The weather service and the place lookup the user set are read with the plain fetch
// (they may be on this PC or the home network); a forecast address the service's reply
// names is read the same way only on the service's own origin, any other through the guard.
TEST(AtsWx, TheServiceIsReadPlainlyAndForeignReplyAddressesThroughTheGuard) {
  testing::WxEnv env;
  const std::string key = "35.2148,-99.8665";
  // Origins match on scheme, host in any case, and port with the default filled in: ":443" equals
  // a bare https address, while 8443, plain http or another host goes through the guard.
  struct Case {
    std::string forecast;
    bool guarded;
  } cases[] = {
      {env.nws() + "/gridpoints/OUN/1,2/forecast", false},
      {"https://API.Weather.gov/gridpoints/OUN/1,2/forecast", false},
      {"https://api.weather.gov:443/gridpoints/f", false},
      {"https://api.weather.gov:8443/gridpoints/f", true},
      {"http://api.weather.gov/gridpoints/f", true},
      {"https://wx.example/gridpoints/f", true},
  };
  ASSERT_EQ(env.nws(), "https://api.weather.gov");
  for (const auto& c : cases) {
    atsWxResetForTest();
    env.web.clear();
    env.guarded.clear();
    env.web[env.nws() + "/points/" + key] = {json{{"properties", {{"forecast", c.forecast}}}}.dump(), ""};
    // The forecast answers whichever way it is read, so the day count is 1 in each row and
    // env.guarded alone shows the route taken.
    env.web[c.forecast] = {json{{"properties", {{"periods", {wxPeriod("Today", true, 90)}}}}}.dump(), ""};
    json got = atsXWxReq({});
    EXPECT_EQ(got["days"].size(), 1u) << c.forecast;
    EXPECT_EQ(env.guarded, c.guarded ? std::vector<std::string>{c.forecast} : std::vector<std::string>{}) << c.forecast;
  }
  env.guarded.clear();
  env.geo("Dallas", json::array({dallas()}));
  EXPECT_EQ(atsPlaceOf("Dallas, TX").city, "Dallas");
  EXPECT_TRUE(env.guarded.empty());

  // The real guard on a foreign reply address that points into this PC: nothing is asked
  // there, and the other forecast still answers.
  fakehub::FakeHub inside;
  // The hub would answer with a usable forecast, so empty days and zero requests together show
  // that it was never reached.
  inside.fallback(fakehub::Reply::json({{"properties", {{"periods", {wxPeriod("Today", true, 90)}}}}}));
  atsWebGet = atsWebGetGuarded;
  atsWxResetForTest();
  env.web.clear();
  env.web[env.nws() + "/points/" + key] = {
      json{{"properties", {{"forecast", inside.url() + "/f"}, {"forecastHourly", env.nws() + "/h"}}}}.dump(), ""};
  env.web[env.nws() + "/h"] = {json{{"properties", {{"periods", {wxPeriod("", true, 88)}}}}}.dump(), ""};
  json got = atsXWxReq({});
  EXPECT_EQ(got["days"], json::array());
  EXPECT_EQ(got["hourly"].size(), 1u);
  EXPECT_EQ(inside.requests().size(), 0u);
}

TEST(AtsWx, CacheKeepsAndOutlivesTheService) {
  testing::WxEnv env;
  env.point("35.2148,-99.8665", json::array({wxPeriod("Today", true, 90)}), json::array());
  atsXWxReq({});
  // 600 seconds is under kWxFreshSecs (900), so the second request adds no fetch; at 1200 the
  // record is too old and the service is asked again.
  env.now += 600;
  atsXWxReq({});
  EXPECT_EQ(env.askedFor(env.nws() + "/points/"), 1u);
  env.now += 600;  // 20 minutes old, and the service is down
  env.web.clear();
  json got = atsXWxReq({});
  // The second ask shows that the stale record is used only after a failed fetch; "updated" keeps
  // the old fetch time, so its age stays visible.
  EXPECT_EQ(env.askedFor(env.nws() + "/points/"), 2u);
  EXPECT_EQ(got["updated"], env.now - 1200);
  EXPECT_EQ(got["days"][0]["tempF"], 90);
}

TEST(AtsRouteWx, SixPositionsAndFailingCitiesSkipped) {
  testing::WxEnv env;
  // Today's 0 is passed over, so hiF is Saturday's 91; loF is the first night's 60, not the lower
  // 55 that follows.
  json days = {wxPeriod("Today", true, 0), wxPeriod("Tonight", false, 60), wxPeriod("Sat", true, 91), wxPeriod("Sat night", false, 55)};
  for (std::string c : {"A", "B", "C", "D", "E", "G"}) {
    env.geo(c, {{{"name", c}, {"latitude", 30 + (c[0] - 'A')}, {"longitude", -90}, {"admin1", "Texas"}, {"country_code", "US"}}});
    env.point(bridge::pointKey(30 + (c[0] - 'A'), -90), days, json::array({wxPeriod("", true, 77)}),
              c == "A" ? json::array({json{{"id", "x"}}}) : json::array());
  }
  json got = atsXWeatherCities(" A |B| |Nowhere|C|D|E|G");
  ASSERT_EQ(got["list"].size(), 4u);  // six positions: A, B, a blank, a failing city, C, D
  EXPECT_EQ(got["list"][0], (json{{"city", "A"}, {"tempF", 77}, {"hiF", 91}, {"loF", 60}, {"cond", "Chance Showers"},
                                  {"icon", "rain"}, {"alerts", 1}}));
  EXPECT_FALSE(got["list"][1].contains("alerts"));
  EXPECT_EQ(got["list"][3]["city"], "D");
  // A failing city is silent while another one answers; when none does, the first error is thrown.
  // A list of blanks has no such error and gets its own text.
  EXPECT_EQ(testing::errorOf([] { atsXWeatherCities("Nowhere"); }), "the place lookup didn't answer - try again later");
  EXPECT_EQ(testing::errorOf([] { atsXWeatherCities(" | "); }), "which cities?");
}
}  // namespace
}  // namespace ov::ats
