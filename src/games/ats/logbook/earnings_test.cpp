/*
 * Checks earnings buckets, expenses, driving hours and the yearly recap against small hand-made
 * logs and trips whose sums can be worked out on paper. recs turns tuples of time, kind and data
 * into records in memory, so the computing functions get their input without a log file. Where a
 * day, week or year border matters, a ZoneGuard sets the time zone first, because the expected
 * sums depend on local midnight.
 */
#include "games/ats/logbook/earnings.h"
#include <gtest/gtest.h>
#include "games/ats/logbook/driving_time.h"
#include "games/ats/logbook/logbook_test_env.h"
#include "games/ats/logbook/recap.h"
#include "games/ats/logbook/trips.h"
#include "games/ats/logbook/us_places.h"
namespace ov::ats {
namespace {
using nlohmann::json;
using testing::ZoneGuard;

std::vector<atsLogRec> recs(const std::vector<std::tuple<int64_t, std::string, json>>& evs) {
  std::vector<atsLogRec> out;
  for (auto& [t, k, d] : evs) {
    auto l = std::make_shared<atsLogLine>();
    l->time = t;
    l->kind = k;
    l->game = "ats";
    l->raw = d;
    out.push_back(l);
  }
  return out;
}

TEST(AtsEarnings, Buckets) {
  ZoneGuard z("America/Chicago");
  // Sunday 2024-03-10 20:00 and Monday 2024-03-11 08:00 local; 2024-03-31 23:30 local.
  int64_t sunday = 1710118800, monday = 1710162000, march31 = 1711945800;
  auto log = recs({{sunday, "delivered", {{"revenue", 100}, {"distance.km", 160.9344}}},
                   {sunday + 60, "refuel", {{"cost", -50}}},
                   {sunday + 61, "refuelPaid", {{"amount", 20}}},
                   {monday, "fined", {{"amount", 30}}},
                   {monday + 1, "delivered", {{"revenue", 5}, {"distance", 99}}},
                   {monday + 2, "drive", {{"driveS", 10}}},
                   {march31, "cancelled", json::object()}});
  // Weeks begin on Monday, so Sunday evening and Monday morning fall in different ones. The week
  // of 18 March has no event and gets no bucket, which leaves 3 and not 4.
  json w = atsEarnOf(log, "week", 30);
  ASSERT_EQ(w.size(), 3u);
  EXPECT_EQ(w[0]["start"], 1709532000);  // Monday 4 March, 00:00 CST (the clocks change that Sunday)
  // The cost of -50 counts as 50, and the 20 paid a minute later adds to it.
  EXPECT_EQ(w[0]["refuel"], 70);
  EXPECT_EQ(w[0]["mi"], 100.0);
  EXPECT_EQ(w[1]["start"], monday - 8 * 3600);
  EXPECT_EQ(w[1]["mi"], 0.0);  // "distance" alone gives no miles here
  EXPECT_EQ(w[1]["revenue"], 5);
  // 31 March 23:30 in Chicago is already 1 April in UTC; a single bucket shows that months follow
  // the local calendar.
  json m = atsEarnOf(log, "month", 30);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0]["cancelled"], 1);
  EXPECT_EQ(atsEarnOf(log, "day", 2).size(), 2u);
  // The name must match in case too: "Week" falls back to days.
  json r = atsXEarn(testing::fields({{"by", "Week"}}));
  EXPECT_EQ(r["by"], "day");
}

TEST(AtsEarnings, Expenses) {
  auto log = recs({{1, "ferry", {{"source.name", "Duluth"}, {"cost", 40}}},
                   {2, "fined", {{"amount", -5}, {"offense", "speeding"}}},
                   {3, "tollgate", {{"pay.amount", 12.4}}},
                   {4, "train", {{"src", "A"}, {"dst", "B"}, {"price", 2.6}}}});
  // The limit of 1 cuts the list to the newest item, while the totals still take in all four
  // events, rounded to whole numbers (2.6 gives 3).
  json e = atsExpensesOf(log, 0, 1);
  EXPECT_EQ(e["totals"], (json{{"fines", -5}, {"tolls", 12}, {"ferry", 40}, {"train", 3}, {"refuel", 0}}));
  EXPECT_EQ(e["items"], (json{{{"time", 4}, {"kind", "train"}, {"amount", 3}, {"text", "A to B"}}}));
  // Events from time 2 on, that time included, are listed: those at 4, 3 and 2.
  json all = atsExpensesOf(log, 2, 300);
  ASSERT_EQ(all["items"].size(), 3u);
  EXPECT_EQ(all["items"][1]["text"], "");
  EXPECT_EQ(atsExpensesOf(log, 0, 300)["items"][3]["text"], "Duluth to");
}

TEST(AtsDrivingTime, HoursOfServiceAndYears) {
  ZoneGuard z("UTC");
  int64_t now = 86400 * 1000;  // day 1000, midnight
  int64_t nowMs = (now + 12 * 3600) * 1000;
  auto log = recs({{now - 1800, "drive", {{"driveS", 100}, {"startMs", (now - 1800) * 1000}}},  // yesterday 23:30
                   {now - 7 * 86400, "drive", {{"driveS", 1000}}},
                   {now + 3600, "drive", {{"driveS", 86400}}},
                   {now + 3601, "drive", {{"driveS", 86401}}},
                   {now + 3700, "rest", {{"gameMin", 29}, {"endMs", (now + 3700) * 1000}}},
                   {now + 3800, "drive", {{"driveS", 7}}},
                   {now + 3900, "rest", {{"gameMin", 30}}},
                   {now + 4000, "drive", {{"driveS", 5}, {"startMs", (now + 3800) * 1000}}},
                   {now + 4100, "drive", {{"driveS", 3}}}});
  // A drive of 86400 seconds counts and one of 86401 is dropped. The 1000 seconds lie seven local
  // days back, one too many for last7S and just inside last8S.
  json h = atsHosOf(log, nowMs);
  EXPECT_EQ(h["todayS"], 86400 + 7 + 5 + 3);
  EXPECT_EQ(h["last7S"], 86400 + 7 + 5 + 3 + 100);
  EXPECT_EQ(h["last8S"], 86400 + 7 + 5 + 3 + 100 + 1000);
  // A rest of 29 minutes is no break, one of 30 is. The 5-second drive was logged after the break
  // but started 100 seconds before it, so 3 seconds remain.
  EXPECT_EQ(h["sinceBreakS"], 3);
  EXPECT_EQ(h["lastBreakMs"], (now + 3900) * 1000);
  int year = atsLocalYear(now);
  EXPECT_EQ(atsDriveTotalsOf(log, year), 100 + 1000 + 7 + 5 + 3);
}

TEST(AtsRecap, OneYear) {
  ZoneGuard z("America/Chicago");
  int64_t jan1 = 1704090600;  // 2024-01-01 00:30 in Chicago
  auto trip = [](int64_t t, std::string src, std::string dst, std::string cargo, double mi) {
    atsTrip x;
    x.Time = t;
    x.Kind = "delivered";
    x.Src = src;
    x.Dst = dst;
    x.SrcSt = atsCityState(src);
    x.DstSt = atsCityState(dst);
    x.Cargo = cargo;
    x.Mi = mi;
    x.Clean = true;
    return x;
  };
  atsTrip c;
  c.Time = jan1 + 10;
  c.Kind = "cancelled";
  c.Fines = 2;
  c.FinesD = 10.5;
  // The first trip is at 23:30 on 31 December in Chicago, so it stays out although UTC is already
  // in 2024.
  std::vector<atsTrip> trips = {trip(jan1 - 3600, "Reno", "Elko", "x", 1), trip(jan1, "Reno", "Elko", "Frozen LPG Tanks", 10),
                                trip(jan1 + 86400 * 40, "Reno", "Boise", "frozen LPG tanks", 20),
                                trip(jan1 + 86400 * 41, "Ely", "Boise", "", 5), trip(jan1 + 86400 * 42, "", "Elko", "", 0),
                                trip(jan1 + 86400 * 43, "", "reno", "", 0), trip(jan1 + 86400 * 44, "", "Reno", "", 0), c};
  json r = atsWrappedOf(trips, 2024, 3600 * 2.25);
  // The cancelled job is not among the six, yet its fines count.
  EXPECT_EQ(r["jobs"], 6);
  EXPECT_EQ(r["fines"], 2);
  EXPECT_EQ(r["finesTotal"], 11);
  EXPECT_EQ(r["first"], jan1);
  // Boise, Elko and Reno each receive two trips, with "reno" and "Reno" taken as one city; the tie
  // goes to Boise, the first by name.
  EXPECT_EQ(r["topCity"], (json{{"name", "Boise"}, {"n", 2}}));
  EXPECT_EQ(r["topCargo"], (json{{"name", "frozen LPG tanks"}, {"n", 2}}));
  EXPECT_EQ(r["topRoute"], (json{{"name", "Ely to Boise"}, {"n", 1}}));
  EXPECT_EQ(r["cities"], 4);
  EXPECT_EQ(r["states"], 2);
  EXPECT_EQ(r["driveHours"], 2.3);
  EXPECT_EQ(r["bestMonth"], (json{{"month", 2}, {"name", "February"}, {"miles", 25}}));
  json empty = atsWrappedOf({}, 2030, 0);
  EXPECT_EQ(empty["empty"], true);
  EXPECT_FALSE(empty.contains("topCity"));
  EXPECT_EQ(atsXWrapped(testing::fields({{"year", "1999"}}))["year"], 2020);
  EXPECT_EQ(atsXWrapped(testing::fields({{"year", "2e9"}}))["year"], 2020);
}
}  // namespace
}  // namespace ov::ats
