/*
 * Each test writes its own event log through LogbookEnv and checks the JSON that the query
 * returns. The cases cover filtering and limits, totals and local days, and the trimming of a
 * large reply. The sharing test goes through atsAppsReq with a lambda in place of the phone, then
 * queries again to see the shared mark.
 */
#include "games/ats/logbook/log_app.h"
#include <fstream>
#include <gtest/gtest.h>
#include "base/error.h"
#include "games/ats/logbook/apps.h"
#include "games/ats/logbook/logbook_test_env.h"
#include "games/ats/neighbours.h"
namespace ov::ats {
namespace {
using nlohmann::json;
using testing::LogbookEnv;
using testing::fields;
using testing::ZoneGuard;

// Writes the lines as the plugin's events would have left them.
void logLines(LogbookEnv& env, const std::vector<std::tuple<int64_t, std::string, json>>& evs) {
  fs::create_directories(env.data());
  // Append mode lets repeated calls extend one log, and the lines keep the order given, which the
  // query's firsts depend on.
  std::ofstream o(env.events(), std::ios::app | std::ios::binary);
  for (auto& [t, k, d] : evs) o << atsEncodeLogLine(t, "ats", k, d.dump(), std::nullopt) << "\n";
}
std::vector<std::string> kindsOf(const json& r) {
  std::vector<std::string> k;
  for (auto& e : r["events"]) k.push_back(e["kind"]);
  return k;
}

TEST(AtsLogApp, WhichEventsAreListed) {
  LogbookEnv env;
  std::vector<std::tuple<int64_t, std::string, json>> evs;
  // This gives 200 events of each kind. Event 600 is a drive and 599 a fine, so the newest listed
  // kind shows whether drives were let in.
  for (int i = 1; i <= 600; ++i) evs.push_back({i, i % 3 == 0 ? "drive" : (i % 3 == 1 ? "delivered" : "fined"), json::object()});
  logLines(env, evs);
  // The default kinds leave out drives, so at most 400 events match and a limit of 10000 gives
  // 400; with the three kinds named, the cap of 500 shows. For since 591, the ten events 591 to
  // 600 lose the drives 591, 594, 597 and 600, leaving 6.
  struct Case {
    std::vector<std::pair<std::string, std::string>> in;
    size_t n;
    const char* newest;
  } cases[] = {
      {{}, 200, "fined"},
      {{{"kinds", " , ,"}}, 200, "fined"},
      {{{"kinds", std::string(10000, ',')}}, 200, "fined"},
      {{{"kinds", "drive"}}, 200, "drive"},
      {{{"limit", "0"}}, 200, "fined"},
      {{{"limit", "10000"}}, 400, "fined"},
      {{{"limit", "10000"}, {"kinds", "drive,fined,delivered"}}, 500, "drive"},
      {{{"limit", "99999999999999999999"}, {"kinds", "drive,fined,delivered"}}, 500, "drive"},
      {{{"limit", "x"}}, 200, "fined"},
      {{{"since", "591"}}, 6, "fined"},
      {{{"kinds", "drive"}, {"limit", "3"}}, 3, "drive"},
  };
  for (const auto& c : cases) {
    json r = atsLogQuery(fields(c.in));
    ASSERT_EQ(r["events"].size(), c.n) << json(c.in).dump();
    EXPECT_EQ(r["events"][0]["kind"], c.newest) << json(c.in).dump();
    // The total is the size of the log, whatever the filter or limit.
    EXPECT_EQ(r["total"], 600);
  }
  json drives = atsLogQuery(fields({{"kinds", "drive"}, {"limit", "1"}}));
  EXPECT_EQ(drives["events"][0], (json{{"time", 600}, {"kind", "drive"}, {"data", json::object()}}));
}

TEST(AtsLogApp, SumsFirstsAndDays) {
  // Day numbers depend on the local zone, so it is set before any event is placed on a day.
  ZoneGuard z("America/Chicago");
  LogbookEnv env;
  int64_t day0 = 1700000000;  // 2023-11-14 16:13 in Chicago
  // The first drive is over 86400 s and must vanish from the sums with its 10 km. The text "true"
  // is not a boolean, so that rest counts as a break, while the real sleep is moved to the next
  // day by its startMs.
  logLines(env, {
                    {day0, "drive", {{"startMs", day0 * 1000}, {"driveS", 90000}, {"km", 10}}},
                    {day0 + 1, "drive", {{"driveS", 3600.4}, {"km", 80.456}}},
                    {day0 + 2, "rest", {{"sleep", "true"}}},
                    {day0 + 3, "rest", {{"sleep", true}, {"startMs", (day0 + 86400) * 1000}}},
                    {day0 + 4, "delivered", {{"dstCity", "Reno"}, {"revenue", 1000.5}, {"cargo.damage", 0.01}}},
                    {day0 + 5, "delivered", {{"dstCity", "RENO"}, {"distance.km", 804.672}, {"cargo.damage", 0.004}}},
                    {day0 + 6, "delivered", {{"destination.city", "Elko"}, {"distanceKm", 10.05}, {"earned.xp", 30}}},
                    {day0 + 7, "fined", {{"amount", 250}}},
                    {day0 + 8, "fined", {{"amount", "12.5"}}},
                    {day0 + 9, "cancelled", json::object()},
                    {5, "jobStarted", json::object()},
                });
  json r = atsLogQuery({});
  const json& a = r["all"];
  EXPECT_EQ(a["delivered"], 3);
  EXPECT_EQ(a["cancelled"], 1);
  EXPECT_EQ(a["fines"], 2);
  // 250 plus the text amount "12.5" is 262.5, rounded to 263.
  EXPECT_EQ(a["finesTotal"], 263);
  EXPECT_EQ(a["revenue"], 1001);
  // 804.672 + 10.05 = 814.722, kept to one decimal.
  EXPECT_EQ(a["km"], 814.7);
  EXPECT_EQ(a["xp"], 30);
  EXPECT_EQ(a["driveS"], 3600);
  EXPECT_EQ(a["driveKm"], 80.5);
  // The last line written has the smallest time, so log order must not decide this value.
  EXPECT_EQ(a["firstEvent"], 5);
  EXPECT_EQ(r["first"], 5);
  EXPECT_EQ(a["firstDelivered"], day0 + 4);
  EXPECT_EQ(a["firstClean"], day0 + 5);
  EXPECT_EQ(a["firstLong"], day0 + 5);
  EXPECT_EQ(a["lastFine"], day0 + 8);
  EXPECT_EQ(a["cities"], 2);
  EXPECT_EQ(a["cityFirst"], (json{day0 + 4, day0 + 6}));
  int64_t d = atsLocalDay(day0 * 1000);
  // 80.456 km shows two decimals here but one in the totals, and a count of zero has no key.
  EXPECT_EQ(r["days"], (json{{{"d", d}, {"driveS", 3600}, {"km", 80.46}, {"breaks", 1}},
                             {{"d", d + 1}, {"driveS", 0}, {"km", 0.0}, {"sleeps", 1}}}));
}

TEST(AtsLogApp, ABigReplyIsHalvedUntilItFits) {
  LogbookEnv env;
  std::vector<std::tuple<int64_t, std::string, json>> evs;
  // 400 events of over 1000 bytes pass 400000 bytes, above the limit of 235520; 200 of them fit.
  for (int i = 0; i < 400; ++i) evs.push_back({i + 1, "fined", {{"note", std::string(1000, 'n')}}});
  logLines(env, evs);
  json r = atsLogQuery(fields({{"limit", "500"}}));
  EXPECT_EQ(r["_trimmed"], true);
  EXPECT_EQ(r["events"].size(), 200u);  // 400 events of about 1 KiB halved once
  // The newest event must survive the halving.
  EXPECT_EQ(r["events"][0]["time"], 400);
  EXPECT_LE(r.dump().size(), kLogReplyLimit);
  json small = atsLogQuery(fields({{"limit", "10"}}));
  EXPECT_FALSE(small.contains("_trimmed"));
}

TEST(AtsLogApp, SharingAPastDelivery) {
  LogbookEnv env;
  // A fine at the same time as the delivery checks that sharing looks at the kind as well.
  logLines(env, {{100, "delivered", {{"cargo", "Steel"}, {"dstCity", "Reno"}}}, {100, "fined", json::object()}});
  std::vector<json> posts;
  bool fail = false;
  atsLogbookPhone = [&](const std::string& kind, const json& args) -> json {
    EXPECT_EQ(kind, "folvPost");
    // The arguments are recorded before the failure is thrown, so the failed post is posts[0] and
    // the two good ones follow.
    posts.push_back(args);
    if (fail) throw Error("server said 500");
    return {{"fields", {{"id", "p9"}}}};
  };
  auto share = [](std::vector<std::pair<std::string, std::string>> kv) { return atsAppsReq("atsShareDelivery", fields(kv)); };
  EXPECT_EQ(share({{"t", "101"}}).error, "that delivery isn't in your log");
  fail = true;
  EXPECT_EQ(share({{"t", "100"}}).error, "server said 500");
  // A failed post must not mark the delivery as shared.
  EXPECT_TRUE(atsAppsLoad().shared.empty());
  fail = false;
  EXPECT_EQ(json(share({{"t", "100"}}).data), (json{{"post", "p9"}}));
  EXPECT_EQ(json(share({{"t", "100"}, {"text", " Look! "}, {"audience", "friends"}}).data), (json{{"post", "p9"}}));
  ASSERT_EQ(posts.size(), 3u);
  EXPECT_EQ(posts[1], (json{{"text", "Hauled steel, to Reno"}}));
  EXPECT_EQ(posts[2], (json{{"text", "Look!"}, {"audience", "friends"}}));
  // Two successful posts of one delivery leave a single entry.
  EXPECT_EQ(atsAppsLoad().shared, (std::vector<int64_t>{100}));
  EXPECT_TRUE(env.logged("ATS: a delivery shared to Acrefolio"));
  json r = atsLogQuery({});
  // The fine was logged last, so it is event 0 and the delivery is event 1.
  EXPECT_EQ(r["events"][1]["shared"], true);
  EXPECT_EQ(r["events"][1]["text"], "Hauled steel, to Reno");
  EXPECT_FALSE(r["events"][0].contains("shared"));
}
}  // namespace
}  // namespace ov::ats
