// The truck-game logbook end to end: a log left by an earlier run (a torn last line and
// a line that is no event) is read back, the plugin's events are appended and counted,
// a delivery with drafts on is pushed to the phone, and the phone's logbook kinds answer
// over the socket, the export writing a CSV file that Python's csv module reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "fake_hub.h"
#include "fake_plugin.h"
#include "game_home.h"

namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;

TEST(TruckLogbook, EventsStatisticsDraftsAndExport) {
  fakehub::FakeHub hub;
  auto home = std::make_shared<e2e::Home>();
  fs::create_directories(home->configDir() / "ats");
  std::ofstream(home->configFile()) << json{{"hubURL", hub.url()}}.dump();
  fs::copy_file(fs::path(OV_SOURCE_DIR) / "tests/fixtures/ats/logbook/events.jsonl", home->configDir() / "ats" / "events.jsonl");
  const fs::path run = home->path() / "run";
  fs::create_directories(run);
  fs::permissions(run, fs::perms::owner_all);
  e2e::Program p({.home = home, .env = {{"XDG_RUNTIME_DIR", run.string()}}});
  ASSERT_EQ(p.post("/api/ats/cfg", json{{"drafts", true}}.dump()).status, 200);

  ov::testtools::FakePlugin plugin((run / "OVOstrevaneATS").string());
  plugin.hello("ats", "1.2.3", "dx11");
  ASSERT_TRUE(plugin.waitT("cfg"));
  int n = 0;
  auto ask = [&](const std::string& kind, const json& args = json::object()) {
    std::string id = "r" + std::to_string(++n);
    plugin.req(id, kind, args);
    auto r = plugin.waitRes(id);
    return r ? *r : json();
  };
  // The torn line of the earlier run is completed now: read once, as a line of its own.
  std::ofstream(home->configDir() / "ats" / "events.jsonl", std::ios::app) << "\n";
  plugin.event("refuel", {{"cost", 80}});
  plugin.event("", {});
  plugin.event("delivered", {{"cargo", "Steel"}, {"srcCity", "Elko"}, {"dstCity", "Reno"}, {"distanceKm", 707.6}});
  auto draft = plugin.waitFor([](const json& m) { return m.value("t", "") == "push" && m.value("kind", "") == "draft"; });
  auto note = plugin.waitFor([](const json& m) { return m.value("t", "") == "push" && m.value("kind", "") == "notify"; });
  ASSERT_TRUE(draft && note);
  EXPECT_EQ((*note)["data"]["body"], "Hauled steel, Elko to Reno, 440 mi");
  EXPECT_EQ((*note)["data"]["title"], "Post your delivery?");
  ASSERT_TRUE(e2e::waitFor([&] { return p.get("/api/ats/status").json()["events"] == 2; }, 20s));
  EXPECT_EQ(p.get("/api/ats/status").json()["drafts"].size(), 1u);

  json trips = ask("atsTrips");
  ASSERT_EQ(trips["ok"], true) << trips.dump();
  ASSERT_EQ(trips["data"]["total"], 4);
  json first = trips["data"]["trips"][3];
  EXPECT_EQ(first["start"], 1000);
  EXPECT_EQ(first["durS"], 3600);
  EXPECT_EQ(first["fines"], 1);
  EXPECT_EQ(first["finesTotal"], 250);
  EXPECT_EQ(first["tolls"], 12);
  EXPECT_EQ(first["mi"], 100);
  json log = ask("atsLog", {{"kinds", ", ,"}});
  EXPECT_EQ(log["data"]["total"], 8);
  EXPECT_EQ(log["data"]["all"]["cities"], 3);
  json places = ask("atsPlaces");
  EXPECT_EQ(places["data"]["citiesCount"], 3);
  EXPECT_EQ(places["data"]["cities"][0]["from"], 2);
  json routes = ask("atsRoutes");
  EXPECT_EQ(routes["data"]["routes"].size(), 3u);
  json city = ask("atsCityInfo", {{"city", "Reno"}});
  EXPECT_EQ(city["data"]["stateName"], "Nevada");
  EXPECT_EQ(ask("atsCityInfo")["err"], "which city?");
  EXPECT_EQ(ask("atsConvoy")["err"], "sign in to a Ostrevane Hub in Ostrevane Vorn first");
  EXPECT_EQ(ask("atsShareDelivery", {{"t", "1"}})["err"], "that delivery isn't in your log");

  // Telemetry is sampled once a second: the truck gets its odometer record.
  plugin.tele(20);
  json trucks;
  ASSERT_TRUE(e2e::waitFor([&] {
    trucks = ask("atsTrucks")["data"]["trucks"];
    return trucks.size() == 1;
  }, 20s));
  EXPECT_EQ(trucks[0]["name"], "Peterbilt 579");
  EXPECT_EQ(trucks[0]["odoMi"], 621);

  json exp = ask("atsExport");
  ASSERT_EQ(exp["ok"], true) << exp.dump();
  EXPECT_EQ(exp["data"]["rows"], 4);
  std::string path = exp["data"]["path"];
  std::string cmd = "/usr/bin/python3 -c 'import csv,sys; r=list(csv.reader(open(sys.argv[1], newline=\"\"))); "
                    "print(len(r), r[1][2], r[1][3], r[3][7], r[3][9], r[3][11])' '" + path + "'";
  FILE* py = ::popen(cmd.c_str(), "r");
  char buf[512] = {};
  size_t got = std::fread(buf, 1, sizeof buf - 1, py);
  ::pclose(py);
  EXPECT_EQ(std::string(buf, got), "5 '=SUM(A1) Reno 0.0 0 0.0\n");
  for (int i = 0; i < 3; ++i) ask("atsExport");  // four in a minute are allowed
  EXPECT_EQ(ask("atsExport")["err"], "slow down - try again in a minute");
  json more = ask("atsStatus")["data"]["more"];
  for (const char* k : {"atsTrips", "atsRecords", "atsPlaces", "atsRoutes", "atsMilestones", "atsEarn", "atsExpenses",
                        "atsHos", "atsWrapped", "atsTrail", "atsSpeed", "atsFuel", "atsTrucks", "atsCityInfo", "atsExport"})
    EXPECT_NE(std::find(more.begin(), more.end(), json(k)), more.end()) << k;
}
}  // namespace
