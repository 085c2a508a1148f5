#include "games/ats/apps/sky.h"
#include <gtest/gtest.h>
#include "games/ats/apps/wx_test_env.h"
#include "services/weather.h"
namespace ov::ats {
namespace {
using nlohmann::json;
using testing::wxPeriod;

TEST(AtsSky, SunriseEquationAndMoon) {
  // Dallas on 2024-06-21: 6:19:42 and 20:38:25 CDT.
  atsSunDay d = atsSunTimes(1718989200 - 5 * 3600, 32.78, -96.8);
  EXPECT_TRUE(d.found);
  EXPECT_EQ(d.rise, 1718968782);
  // 01:38:25 UTC on the 22nd, though the day asked for is the 21st.
  EXPECT_EQ(d.set, 1719020305);
  EXPECT_FALSE(atsSunTimes(1718989200, 70, 20).found);  // midnight sun
  EXPECT_FALSE(atsSunTimes(1734782400, 80, 20).found);  // polar night
  EXPECT_EQ(atsClock12(d.rise, -300), "6:19 AM");
  EXPECT_EQ(atsClock12(d.set, -300), "8:38 PM");
  EXPECT_EQ(atsClock12(0, 0), "12:00 AM");
  EXPECT_EQ(atsClock12(12 * 3600 + 60, 0), "12:01 PM");
  // At 22.1 days, 22.1 / 29.53 * 8 + 0.5 is 6.49, so index 6, last quarter; the lit share of 50.5
  // rounds to 51.
  struct Case {
    double age;
    const char* phase;
    int64_t lit;
  } cases[] = {{29.4, "New moon", 0}, {14.77, "Full moon", 100}, {0, "New moon", 0}, {7.4, "First quarter", 50},
               {22.1, "Last quarter", 51}};
  for (const auto& c : cases) {
    atsMoonAt m = atsMoonOfAge(c.age);
    EXPECT_EQ(m.phase, c.phase) << c.age;
    EXPECT_EQ(m.litPct, c.lit) << c.age;
    EXPECT_DOUBLE_EQ(m.ageDays, double(int64_t(c.age * 10 + 0.5)) / 10) << c.age;
  }
  EXPECT_EQ(atsMoon(947182440).phase, "New moon");
  // One day before the reference is -1 + 29.53 = 28.53, kept to one decimal.
  EXPECT_NEAR(atsMoon(947182440 - 86400).ageDays, 28.5, 0.01);  // before the reference wraps back
}

TEST(AtsSky, LocalDayAndOffsetFromTheWeather) {
  testing::WxEnv env;
  {
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg.Lat = 32.78;
    shell::state().cfg.Lon = -96.8;
  }
  env.now = 1719025200;  // 22:00 CDT on 2024-06-21, already the 22nd in UTC
  json got = atsXSunReq({});  // the weather service is down: UTC only
  EXPECT_FALSE(got.contains("sunriseLocal"));
  EXPECT_FALSE(got.contains("utcOffsetMin"));
  EXPECT_EQ(got["sunrise"], 1719055196);  // the UTC day's
  EXPECT_TRUE(got.contains("moon"));

  atsWxResetForTest();
  env.point(bridge::pointKey(32.78, -96.8), json::array(), json::array({wxPeriod("", false, 80)}));
  got = atsXSunReq({});
  // With -300 minutes added, the moment falls at 22:00 on the 21st, so sunrise moves back by a
  // day.
  EXPECT_EQ(got["sunrise"], 1718968782);  // the local day's
  EXPECT_EQ(got["dayS"], 1719020305 - 1718968782);
  EXPECT_EQ(got["sunriseLocal"], "6:19 AM");
  EXPECT_EQ(got["sunsetLocal"], "8:38 PM");
  EXPECT_EQ(got["utcOffsetMin"], -300);
  EXPECT_EQ(got["place"]["city"], "Erick, OK");

  {
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg.Lat = 70;
    shell::state().cfg.Lon = 20;
  }
  // Latitude 70 in June has midnight sun, so the sun's keys are missing while the moon's stay.
  got = atsXSunReq({});
  EXPECT_EQ(got["noSunEvents"], true);
  EXPECT_FALSE(got.contains("sunrise"));
  EXPECT_EQ(got["moon"]["phase"].get<std::string>().empty(), false);
  // The place is read outside the request's try block, so its error reaches the caller, unlike a
  // weather failure.
  EXPECT_EQ(testing::errorOf([] { atsXSunReq(testing::fields({{"city", std::string(70, 'x')}})); }), "which city?");
}
}  // namespace
}  // namespace ov::ats
