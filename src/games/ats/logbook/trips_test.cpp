/*
 * Feeds made-up log events to a LogbookEnv and checks the trips folded out of them, at three
 * depths: the atsTrip values, their JSON, and the replies a phone connection receives. Events are
 * written as time, kind and data, and the expected numbers follow from those by hand. Each test
 * builds its own environment where it needs a log, so a test's events have to be complete in
 * themselves. The time zone is pinned in the tests for the list and the records.
 */
#include "games/ats/logbook/trips.h"
#include <gtest/gtest.h>
#include <map>
#include "games/ats/logbook/logbook_test_env.h"
#include "games/ats/logbook/register.h"
#include "games/ats/more_kinds.h"
#include "games/ats/neighbours.h"
namespace ov::ats {
namespace {
using nlohmann::json;
using testing::LogbookConn;
using testing::LogbookEnv;
using testing::fields;
using testing::ZoneGuard;


// Two trips share ten events. The first takes only what lies between 1000 and 4600; its Ferry of
// 45 is the ferry's cost of -40 counted without its sign plus the train's price, given as the text
// "5". The toll at 4700 and the fine at 4800 come after the delivery and so belong to the
// cancelled job.
TEST(AtsTrips, AJobsCostsFallBetweenItsStartAndItsEnd) {
  LogbookEnv env;
  env.log({{500, "fined", {{"amount", 99}}},  // before the job started: dropped by its start
           {1000, "jobStarted", json::object()},
           {1500, "fined", {{"amount", 250}}},
           {1600, "tollgate", {{"pay.amount", 12}}},
           {1700, "ferry", {{"cost", -40}}},
           {1800, "train", {{"price", "5"}}},
           {4600, "delivered", {{"srcCity", "Reno"}, {"dstCity", "Boise"}, {"distance", 160.9344}, {"revenue", 900}}},
           {4700, "tollgate", {{"amount", 3}}},
           {4800, "fined", {{"amount", -40}}},
           {5000, "cancelled", {{"penalty", 1500}}}});
  auto trips = atsXAllTrips();
  ASSERT_EQ(trips.size(), 2u);
  const atsTrip& t = trips[0];
  // DurS is the end less the start, 4600 - 1000 = 3600 seconds, and Mi is 160.9344 km / 1.609344 =
  // 100.
  EXPECT_EQ(t.Start, 1000);
  EXPECT_EQ(t.DurS, 3600);
  EXPECT_EQ(t.Fines, 1);
  EXPECT_EQ(t.FinesD, 250);
  EXPECT_EQ(t.Tolls, 12);
  EXPECT_EQ(t.Ferry, 45);
  EXPECT_EQ(t.Mi, 100);
  EXPECT_EQ(t.SrcSt, "NV");
  EXPECT_EQ(t.DstSt, "ID");
  EXPECT_EQ(t.Text, "Delivered a load, Reno to Boise, 100 mi, $900");
  // Without a start the costs after the last trip count towards the next one.
  const atsTrip& c = trips[1];
  // Compared as plain json, so key order doesn't matter here. With no jobStarted there is no start
  // or durS, and empty texts and zero amounts are left out too, while damagePct and clean are
  // written even at 0 and false. The penalty of 1500 shows as a revenue of -1500, yet the fine
  // keeps its own sign.
  json j = c.toJSON();
  EXPECT_EQ(j, (json{{"time", 5000}, {"kind", "cancelled"}, {"revenue", -1500}, {"damagePct", 0},
                     {"clean", false}, {"fines", 1}, {"finesTotal", -40}, {"tolls", 3}}));
}

// A trip record keeps its fields' order, every one set.
TEST(AtsTrips, RecordKeysInTheirOrder) {
  // Every written field gets a value other than zero or empty, since toJSON leaves out most unset
  // ones and a missing key would hide a wrong order.
  atsTrip t;
  t.Time = 9;
  t.Kind = "delivered";
  t.Cargo = "Apples";
  t.Src = "Reno";
  t.Dst = "Boise";
  t.SrcSt = "NV";
  t.DstSt = "ID";
  t.Km = 1;
  t.Mi = 0.6;
  t.Revenue = 2;
  t.XP = 3;
  t.MassKg = 4;
  t.Damage = 0.1;
  t.Clean = true;
  t.Start = 5;
  t.DurS = 4;
  t.Fines = 1;
  t.FinesD = 6;
  t.Tolls = 7;
  t.Ferry = 8;
  t.Text = "x";
  std::vector<std::string> keys;
  const nlohmann::ordered_json j = t.toJSON();
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"time", "kind", "cargo", "src", "dst", "srcState", "dstState", "km", "mi",
                                            "revenue", "xp", "massKg", "damagePct", "clean", "start", "durS", "fines",
                                            "finesTotal", "tolls", "ferryTrain", "text"}));
}

// The phone gets each trip with its record's keys in their order, as the kinds' answers
// travel to the game: the trip list's and the records'.
TEST(AtsTrips, ThePhoneGetsEachTripInItsRecordsOrder) {
  LogbookEnv env;
  atsMoreResetForTest();
  atsLogbookReg();
  // This one delivery has to win all four records: it has a distance above 50 km, pay, a mass, a
  // start for its duration, and damage of 0.2%, low enough to be clean.
  env.log({{1000, "jobStarted", json::object()},
           {1500, "fined", {{"amount", 250}}},
           {4600, "delivered",
            {{"cargo", "Apples"}, {"srcCity", "Reno"}, {"dstCity", "Boise"}, {"distance", 160.9344}, {"revenue", 900},
             {"massKg", 4000}, {"cargo.damage", 0.002}}}});
  // No xp, tolls or ferryTrain here: the events above carry none, so those keys are left out.
  const std::vector<std::string> tripKeys = {"time", "kind", "cargo", "src", "dst", "srcState", "dstState", "km",
                                             "mi", "revenue", "massKg", "damagePct", "clean", "start", "durS",
                                             "fines", "finesTotal", "text"};
  auto keysOf = [](const nlohmann::ordered_json& o) {
    std::vector<std::string> keys;
    for (const auto& [k, v] : o.items()) keys.push_back(k);
    return keys;
  };
  LogbookConn c;
  c->hello();
  c->req("t1", "atsTrips");
  c->req("r1", "atsRecords");
  ASSERT_TRUE(c->waitRes("t1"));
  ASSERT_TRUE(c->waitRes("r1"));
  // Kept by request id, so the order in which the two replies arrive doesn't matter. The lines are
  // parsed as ordered_json because plain json would sort the keys and hide the order under test.
  std::map<std::string, nlohmann::ordered_json> answers;
  for (const std::string& line : c->receivedLines()) {
    const auto m = nlohmann::ordered_json::parse(line, nullptr, false);
    if (m.is_object() && m.value("t", "") == "res") answers[m.value("id", "")] = m;
  }
  // The answer's own keys go out as they always did.
  EXPECT_EQ(keysOf(answers["t1"]), (std::vector<std::string>{"data", "err", "id", "ok", "t"}));
  const nlohmann::ordered_json& trips = answers["t1"]["data"];
  ASSERT_EQ(trips["trips"].size(), 1u) << trips.dump();
  EXPECT_EQ(keysOf(trips["trips"][0]), tripKeys) << trips.dump();
  const nlohmann::ordered_json& records = answers["r1"]["data"];
  for (const char* rec : {"longest", "bestPay", "heaviest", "fastestClean"})
    EXPECT_EQ(keysOf(records[rec]), tripKeys) << rec << ": " << records.dump();
  atsMoreResetForTest();
}

// Damage up to and including 1 is a fraction, so 0.004 gives 0.4% and 1 gives 100%; above 1 it is
// already a percentage, so 3 stays 3. A delivery at 0.4% is still clean and one at 0.6% isn't.
// Missing or unreadable damage counts as none.
TEST(AtsTrips, DamageAndCleanDeliveries) {
  struct Case {
    json data;
    double pct;
    bool clean;
  } cases[] = {
      {{{"cargo.damage", 0.004}}, 0.4, true}, {{{"cargo.damage", 0.006}}, 0.6, false},
      {{{"cargo.damage", 1}}, 100, false},    {{{"cargo.damage", 3}}, 3, false},
      {json::object(), 0, true},              {{{"cargo.damage", "nan"}}, 0, true},
  };
  for (const auto& c : cases) {
    LogbookEnv env;
    env.log({{10, "delivered", c.data}});
    auto t = atsXAllTrips();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].Damage, c.pct) << c.data.dump();
    EXPECT_EQ(t[0].Clean, c.clean) << c.data.dump();
  }
}

TEST(AtsTrips, ListAndRecords) {
  ZoneGuard z("America/Chicago");
  LogbookEnv env;
  std::vector<std::tuple<int64_t, std::string, json>> evs;
  for (int i = 1; i <= 250; ++i) evs.push_back({i * 100, "delivered", {{"distance.km", 10}}});
  env.log(evs);
  // The limit is 50 when not given, and is held between 1 and 200. "before" excludes its own time,
  // so 25000 gives 24900 first, and an unreadable one is ignored. The total stays 250 whatever the
  // page holds.
  struct Case {
    std::vector<std::pair<std::string, std::string>> in;
    size_t n;
    int64_t newest;
  } cases[] = {{{}, 50, 25000},
               {{{"limit", "0"}}, 1, 25000},
               {{{"limit", "1000"}}, 200, 25000},
               {{{"before", "25000"}, {"limit", "1"}}, 1, 24900},
               {{{"before", "x"}}, 50, 25000}};
  for (const auto& c : cases) {
    json r = atsXTrips(fields(c.in));
    ASSERT_EQ(r["trips"].size(), c.n);
    EXPECT_EQ(r["trips"][0]["time"], c.newest);
    EXPECT_EQ(r["total"], 250);
    EXPECT_EQ(r["currency"], "$");
  }
}

// The deliveries at d1 + 100 and d1 + 300 tie on distance and pay, and the earlier one holds both
// records. For fastestClean, the 60 second trip is too short in distance, the one at d2 + 150 is
// damaged, and those without a start have no duration, which leaves d2 + 350 with 150 seconds.
TEST(AtsTrips, RecordsKeepTheEarliestOnATie) {
  ZoneGuard z("UTC");
  LogbookEnv env;
  int64_t d1 = 86400 * 100, d2 = 86400 * 101;
  env.log({{d1, "jobStarted", json::object()},
           {d1 + 100, "delivered", {{"distance.km", 500}, {"revenue", 10}, {"massKg", 5}, {"cargo.damage", 0.5}}},
           {d1 + 200, "jobStarted", json::object()},
           {d1 + 260, "delivered", {{"distance.km", 50}}},  // not above 50 km
           {d1 + 300, "delivered", {{"distance.km", 500}, {"revenue", 10}}},
           {d2, "jobStarted", json::object()},
           {d2 + 150, "delivered", {{"distance.km", 51}, {"cargo.damage", 0.5}}},
           {d2 + 200, "jobStarted", json::object()},
           {d2 + 350, "delivered", {{"distance.km", 51}}},
           {d2 + 400, "delivered", {{"distance.km", 1}}},
           {d2 + 500, "cancelled", {{"penalty", 5}}}});
  json r = atsXRecords();
  EXPECT_EQ(r["longest"]["time"], d1 + 100);
  EXPECT_EQ(r["bestPay"]["time"], d1 + 100);
  EXPECT_EQ(r["heaviest"]["massKg"], 5);
  EXPECT_EQ(r["fastestClean"]["time"], d2 + 350);
  // Both days have three deliveries and the later day is given, so the earliest-first rule covers
  // single trips, not days. The cancelled job isn't counted.
  EXPECT_EQ(r["mostInADay"], (json{{"d", 101}, {"jobs", 3}}));
  LogbookEnv none;
  EXPECT_EQ(json(atsXRecords()), (json{{"currency", "$"}}));
}
}  // namespace
}  // namespace ov::ats
