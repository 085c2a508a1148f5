// The truck-game logbook end to end: a log left by an earlier run (a torn last line and
// a line that is no event) is read back, the plugin's events are appended and counted,
// a delivery with drafts on is pushed to the phone, and the phone's logbook kinds answer
// over the socket, the export writing a CSV file that Python's csv module reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <thread>

#include "fake_hub.h"
#include "fake_plugin.h"
#include "game_home.h"
#include "truck_run.h"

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
  e2e::TruckRun truck(home);
  auto& p = truck.program;
  ASSERT_EQ(p.post("/api/ats/cfg", json{{"drafts", true}}.dump()).status, 200);
  ASSERT_TRUE(truck.connect());
  auto& plugin = *truck.plugin;
  auto ask = [&](const std::string& kind, const json& args = json::object()) { return truck.ask(kind, args); };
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
  // Asked twice a second: the kind allows 30 calls a minute, and a tight loop used them
  // up before the first sample on a slow run.
  ASSERT_TRUE(e2e::waitFor([&] {
    trucks = ask("atsTrucks")["data"]["trucks"];
    if (trucks.size() == 1) return true;
    std::this_thread::sleep_for(500ms);
    return false;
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
                        "atsHos", "atsWrapped", "atsTrail", "atsSpeed", "atsFuel", "atsTrucks", "atsCityInfo", "atsExport", "atsTrivia", "atsTriviaAnswer", "atsJoke",
                        "atsScratch", "atsStreak"})
    EXPECT_NE(std::find(more.begin(), more.end(), json(k)), more.end()) << k;
}
// The daily pastimes over the socket: two programs started on the same day in the same
// time zone show the same quiz; an answer counts once; the scratch card goes to the Hub
// naming the truck game.
TEST(TruckLogbook, DailyPastimesAndScratchCard) {
  fakehub::FakeHub hub;
  hub.on("POST", "/api/beam/scratch", fakehub::Reply::json({{"won", true}, {"cash", 40}}));
  std::vector<json> quizzes;
  for (int run = 0; run < 2; ++run) {
    auto home = std::make_shared<e2e::Home>();
    fs::create_directories(home->configDir());
    std::ofstream(home->configFile()) << json{{"hubURL", hub.url()}, {"hubToken", "tok-1"}, {"hubFor", hub.url()}}.dump();
    e2e::TruckRun truck(home, {{"TZ", "Asia/Tokyo"}});
    ASSERT_TRUE(truck.connect());
    auto ask = [&](const std::string& kind, const json& args = json::object()) { return truck.ask(kind, args); };
    json quiz = ask("atsTrivia")["data"];
    ASSERT_EQ(quiz["questions"].size(), 5u) << quiz.dump();
    quizzes.push_back(quiz["questions"]);
    if (run == 1) continue;
    std::string day = std::to_string(quiz["day"].get<int64_t>());
    EXPECT_EQ(ask("atsTriviaAnswer", {{"q", "x"}, {"a", "1"}})["err"], "pick an answer");
    EXPECT_EQ(ask("atsTriviaAnswer", {{"q", "0"}, {"a", "1"}, {"day", std::to_string(quiz["day"].get<int64_t>() - 1)}})["err"],
              "that quiz is over - here's today's");
    json a = ask("atsTriviaAnswer", {{"q", "0"}, {"a", "1"}, {"day", day}});
    ASSERT_EQ(a["ok"], true) << a.dump();
    EXPECT_EQ(a["data"]["badges"], json::array({"First answer"}));
    EXPECT_EQ(ask("atsTriviaAnswer", {{"q", "0"}, {"a", "2"}})["data"]["already"], true);
    EXPECT_EQ(ask("atsTrivia")["data"]["questions"][0]["picked"], 1);
    EXPECT_EQ(ask("atsStreak")["data"]["days"], 1);
    EXPECT_EQ(ask("atsJoke")["data"]["day"], quiz["day"]);
    json card = ask("atsScratch");
    EXPECT_EQ(card["data"]["currency"], "OV Cash") << card.dump();
    EXPECT_EQ(card["data"]["cash"], 40);
    auto seen = hub.requests("POST", "/api/beam/scratch");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].header("x-ov-game"), "ats");
  }
  EXPECT_EQ(quizzes[0], quizzes[1]);
}
}  // namespace
