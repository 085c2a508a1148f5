/*
 * Drives the sampler with made-up trucks and checks both the files it writes and the JSON it
 * returns. Most tests feed samples with explicit times, so window borders and waiting periods are
 * exact, while the tick tests go through the connector's telemetry instead. The drive record is
 * one global object, so each test works inside an environment that clears it. Within a test the
 * steps build on each other and their order matters.
 */
#include "games/ats/logbook/drive_file.h"
#include <cmath>
#include <functional>
#include <fstream>
#include <gtest/gtest.h>
#include "games/ats/logbook/logbook_test_env.h"
#include "games/ats/neighbours.h"
namespace ov::ats {
namespace {
using nlohmann::json;
using namespace std::chrono_literals;
using testing::fields;
using testing::LogbookEnv;

// Resets on both sides, so neither an earlier test's record nor this one's is carried over.
struct DriveEnv : LogbookEnv {
  DriveEnv() { atsXResetForTest(); }
  ~DriveEnv() { atsXResetForTest(); }
  // The default odometer of 0 keeps fuel days and truck records out of tests that are only about
  // speed or the trail.
  atsTruck truck(double speed, double odo = 0, double fuel = 0, double x = 10, double z = 10, std::string name = "Kenworth") {
    atsTruck t;
    t.speed = speed;
    t.odo = odo;
    t.fuel = fuel;
    t.x = x;
    t.z = z;
    t.brand = name;
    t.name = "W900";
    return t;
  }
};

TEST(AtsDrive, SpeedWindowsAndTheTrail) {
  DriveEnv env;
  // Times 100 and 105 share a window, 110 and 121 fill one each, and 130 only closes the one
  // before it, hence three samples. The limit of 25 m/s becomes 55.9 mph, stored as 56.
  atsXSample(100, env.truck(20), 0);
  atsXSample(105, env.truck(0), 25);
  atsXSample(110, env.truck(0), 0);
  atsXSample(121, env.truck(0.8, 0, 0, 500, 500), 0);
  atsXSample(130, env.truck(1, 0, 0, std::nan(""), 5), 0);
  auto s = atsXSpeedSamples(0);
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].t, 100);
  EXPECT_EQ(s[0].mph, 44.7);
  EXPECT_EQ(s[0].limit, 56);
  EXPECT_EQ(s[1].mph, 0);  // a window in which the truck stood still
  // Only the first moving sample wrote a point: 0.8 m/s is below 2 mph, NaN is no position.
  auto lines = env.lines(env.data() / "trail.jsonl");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(*readFile(env.data() / "trail.jsonl"), "{\"t\":100,\"x\":10,\"z\":10,\"mph\":45}\n");
  atsXSample(140, env.truck(1, 0, 0, 10.4, 10), 0);  // 1 m/s and 40 s later: not due yet
  atsXSample(160, env.truck(1, 0, 0, 10.4, 10), 0);  // 60 s: due
  EXPECT_EQ(env.lines(env.data() / "trail.jsonl").back(), (json{{"t", 160}, {"x", 10}, {"z", 10}, {"mph", 2}}));
}

TEST(AtsDrive, StaleOrPausedTelemetryChangesNothing) {
  // Telemetry exactly 5 seconds old is already stale, since the tick asks for less than that.
  for (auto [age, paused] : std::vector<std::pair<std::chrono::milliseconds, bool>>{{5s, false}, {0ms, true}}) {
    DriveEnv env;
    env.tele(20, age, paused);
    atsXTick();
    EXPECT_TRUE(atsXSpeedSamples(0).empty());
    EXPECT_FALSE(fs::exists(env.data() / "trail.jsonl"));
  }
  DriveEnv env;
  env.tele(20);
  atsXTick();
  // Ten seconds later is in the next window whatever the starting second, so the second tick
  // closes exactly one window.
  env.now += 10;
  atsXTick();
  EXPECT_EQ(atsXSpeedSamples(0).size(), 1u);
}

// The tick looks up the drive file only with something to add or to save.
TEST(AtsDrive, TheClosedGamesTickLeavesTheFileAlone) {
  DriveEnv env;
  struct Step {
    std::function<void()> before;
    bool looks;
    const char* why;
  };
  // The steps share one environment: the second saves at once because nothing was saved since the
  // reset, which leaves the third with nothing to do.
  const Step steps[] = {
      {nullptr, false, "no telemetry, nothing changed"},
      {[&] { env.tele(20); }, true, "a sample taken and saved"},
      {[&] { env.tele(20, 5s); }, false, "the game gone quiet, everything saved"},
  };
  for (const Step& s : steps) {
    if (s.before) s.before();
    const int looks = atsXLooksForTest();
    atsXTick();
    EXPECT_EQ(atsXLooksForTest() > looks, s.looks) << s.why;
  }
}

TEST(AtsDrive, FuelPerDayAndTrucks) {
  DriveEnv env;
  struct Step {
    double odo, fuel;
  } steps[] = {{1000, 100}, {1001, 99.5}, {1006, 99}, {1007, 98}, {1008, 120}, {1009, 119}, {0, 50}};
  int64_t t = 1000;
  for (auto s : steps) atsXSample(t += 1, env.truck(20, s.odo, s.fuel), 0);
  auto days = atsXFuelDays();
  ASSERT_EQ(days.size(), 1u);
  EXPECT_DOUBLE_EQ(days[0].km, 3);  // 1, then the 5 km jump and the refuel add nothing, then 1 and 1
  EXPECT_DOUBLE_EQ(days[0].liters, 2.5);
  // 160.9344 km past the first reading of 1000 is 100 miles, and the whole odometer is 721 miles.
  atsXSample(t += 1, env.truck(20, 1160.9344, 50, 0, 0, "Kenworth"), 0);
  atsXSample(t += 1, env.truck(20, 900, 50, 0, 0, "Kenworth"), 0);  // a reset odometer
  // Kenworth already holds one of the 100 places, so T0 to T98 fit; T99 and the long name are
  // turned away.
  for (int i = 0; i < 100; ++i) atsXSample(t += 1, env.truck(20, 10, 50, 0, 0, "T" + std::to_string(i)), 0);
  atsXSample(t += 1, env.truck(20, 10, 50, 0, 0, std::string(70, 'L')), 0);
  auto trucks = atsXTrucks();
  ASSERT_EQ(trucks.size(), 100u);
  json r = atsXTrucksReq();
  json kw;
  for (auto& o : r["trucks"])
    if (o["name"] == "Kenworth W900") kw = o;
  EXPECT_EQ(kw["miles"], 100);
  EXPECT_EQ(kw["odoMi"], 721);
  // Saved once, then not again within a minute.
  atsXSaveIfDue(t);
  json saved = json::parse(*readFile(env.data() / "drive.json"));
  EXPECT_EQ(saved["trucks"].size(), 100u);
  EXPECT_EQ(saved["fuel"][0]["liters"], 2.5);
  atsXResetForTest();
  EXPECT_EQ(atsXTrucks().size(), 100u);  // read back
  // Text that is not JSON, a wrong root, wrong member types and a number out of range. The last
  // may leave one fuel entry or none, and both are accepted.
  for (const char* broken : {"not json", "[]", "{\"fuel\":5,\"trucks\":[1]}", "{\"fuel\":[{\"d\":\"x\",\"km\":1e999}]}"}) {
    testing::put(env.data() / "drive.json", broken);
    atsXResetForTest();
    EXPECT_TRUE(atsXTrucks().empty()) << broken;
    EXPECT_LE(atsXFuelDays().size(), 1u) << broken;
  }
}

TEST(AtsDrive, TrailRequestThinsEvenly) {
  DriveEnv env;
  std::string text;
  for (int i = 0; i < 5000; ++i) text += json({{"t", i}, {"x", i}, {"z", -i}}).dump() + "\n";
  // Neither line is a point: the first is not JSON and the second has text for x.
  text += "garbage\n{\"t\":1,\"x\":\"1\",\"z\":2}\n";
  testing::put(env.data() / "trail.jsonl", text);
  json r = atsXTrailReq(fields({{"limit", "2000"}}));
  ASSERT_EQ(r["points"].size(), 2000u);
  EXPECT_EQ(r["points"][1], (json{2, 2, -2}));
  EXPECT_EQ(r["points"][2][0], 5);
  EXPECT_EQ(r["points"][3][0], 7);
  EXPECT_EQ(r["points"][4][0], 10);
  // A limit of 5 is raised to the minimum of 10.
  EXPECT_EQ(atsXTrailReq(fields({{"limit", "5"}}))["points"].size(), 10u);
  json range = atsXTrailReq(fields({{"since", "10"}, {"until", "20"}}));
  EXPECT_EQ(range["points"].size(), 11u);
  EXPECT_EQ(range["note"], "Kept on this PC only.");
}

TEST(AtsDrive, SpeedGraphScore) {
  struct Case {
    std::vector<double> mph;
    double limit;
    int64_t overs;
    // Null means the answer must have no smooth key at all.
    json smooth;
  } cases[] = {
      {{61, 60}, 55, 1, nullptr},
      {std::vector<double>(18, 0), 0, 0, nullptr},  // 17 differences
      {{0, 10, 0, 10, 0, 10, 0, 10, 0, 10, 0, 10, 0, 10, 0, 10, 0, 10, 0}, 0, 0, 70},
      {{0, 40, 0, 40, 0, 40, 0, 40, 0, 40, 0, 40, 0, 40, 0, 40, 0, 40, 0}, 0, 0, 0},
  };
  for (const auto& c : cases) {
    DriveEnv env;
    // 180 minutes before 20000 is 9200, so samples from 10000 on are all inside the requested
    // range.
    env.now = 20000;
    int64_t t = 10000;
    for (double m : c.mph) {
      atsXSample(t, env.truck(m / 2.236936), c.limit / 2.236936);
      t += 10;
    }
    // Closes the window of the last listed speed; this sample's own window stays open and is not
    // returned.
    atsXSample(t, env.truck(0), 0);
    json r = atsXSpeedReq(fields({{"minutes", "180"}}));
    EXPECT_EQ(r["samples"].size(), c.mph.size());
    EXPECT_EQ(r["overs"], c.overs);
    EXPECT_EQ(r.contains("smooth") ? r["smooth"] : json(), c.smooth);
  }
}
}  // namespace
}  // namespace ov::ats
