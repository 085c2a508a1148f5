// The hosting routes and the report to the Hub against the real program, the fake Hub
// and the fake dedicated server (a native program installed as dedicatedServer.exe).
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <set>
#include <thread>

#include "fake_hub_world.h"
#include "game_home.h"

namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using fakehub::FakeHub;
using fakehub::Reply;
using nlohmann::json;

// The fake server copied into an install folder of the home, with the panel's port in
// dedicatedServer.xml and the stats code it accepts.
struct ServerInstall {
  fs::path dir, exe;
  int port = e2e::freePort();
  ServerInstall(const fs::path& root, const std::string& code) : dir(root / "Dedicated Server"), exe(dir / "dedicatedServer.exe") {
    fs::create_directories(dir);
    fs::copy_file(OV_FAKE_SERVER, exe);
    std::ofstream(dir / "dedicatedServer.xml") << "<server><webserver port=\"" << port << "\"/></server>";
    std::ofstream(dir / "stats_code.txt") << code;
  }
  // The running processes of this copy (the server and the game child it starts).
  std::set<pid_t> pids() const {
    std::set<pid_t> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
      const std::string n = e.path().filename().string();
      if (n.find_first_not_of("0123456789") != std::string::npos) continue;
      std::error_code ec2;
      auto target = fs::read_symlink(e.path() / "exe", ec2);
      if (!ec2 && target == exe) out.insert(std::stoi(n));
    }
    return out;
  }
  ~ServerInstall() {
    for (pid_t p : pids()) ::kill(p, SIGKILL);
  }
};

std::string hostName() {
  char buf[HOST_NAME_MAX + 1] = {};
  ::gethostname(buf, sizeof buf - 1);
  return buf;
}

TEST(HostedServer, StartReportStopByTheHubsOrder) {
  FakeHub hub;
  fakehub::ServerReports reports(hub, "Riverbend public");
  e2e::GameHome g;
  ServerInstall ds(g.home->path(), "s3cret");
  g.writeConfig({{"hubURL", hub.url()}, {"openWithGame", false}, {"serverExe", ds.exe.string()}});
  // the program finds the server it starts, and the server's game child, on the machine
  e2e::Options o = g.opts();
  o.machineProcesses = true;
  e2e::Program p(o);

  // no key: the loop sends nothing
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(reports.seen().empty());

  auto set = p.post("/api/world/host/set", json{{"key", "  ovsk-e2e-key "}, {"stats", "s3cret"}}.dump());
  ASSERT_EQ(set.status, 200);
  EXPECT_EQ(set.json(), json({{"ok", true}}));
  ASSERT_TRUE(hub.waitCount("POST", "/api/world/server/report", 1, 20s));
  auto first = reports.seen()[0];
  EXPECT_EQ(first.header("authorization"), "Server ovsk-e2e-key");
  EXPECT_EQ(first.json["panel"], false);
  EXPECT_EQ(first.json["port"], ds.port);
  EXPECT_EQ(first.json["machine"], hostName());
  EXPECT_FALSE(first.json.contains("stats"));

  auto start = p.post("/api/world/host/do", R"({"cmd":"start"})").json();
  EXPECT_EQ(start["ok"], true) << start.dump();
  EXPECT_EQ(start["msg"], "the server program is open; press START in its web panel if the game doesn't start by itself");
  ASSERT_TRUE(e2e::waitFor(
      [&] {
        auto s = p.get("/api/world/host").json();
        return s["panel"] == true && s["game"] == true;
      },
      30s));
  const std::set<pid_t> running = ds.pids();
  EXPECT_EQ(running.size(), 2u);
  // a second start while it runs starts no second copy
  EXPECT_EQ(p.post("/api/world/host/do", R"({"cmd":"start"})").json()["ok"], true);
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(ds.pids(), running);

  // each settings save reports at once: saves the stats code until a report has the field
  auto saveUntilReported = [&](const std::string& code, const std::string& field) {
    return e2e::waitFor(
        [&] {
          p.post("/api/world/host/set", json{{"stats", code}}.dump());
          std::this_thread::sleep_for(300ms);
          return !reports.bodies(field).empty();
        },
        30s);
  };
  ASSERT_TRUE(saveUntilReported("s3cret", "stats"));
  const json withStats = reports.bodies("stats").back();
  EXPECT_EQ(withStats["panel"], true);
  EXPECT_EQ(withStats["game"], true);
  EXPECT_EQ(withStats["vorn"], "3.43.4");
  EXPECT_EQ(withStats["name"], "Test farm");
  EXPECT_EQ(withStats["capacity"], 16);
  ASSERT_EQ(withStats["players"].size(), 2u) << withStats.dump();
  EXPECT_EQ(withStats["players"][0]["name"], "Anna <b>");
  ASSERT_EQ(withStats["mods"].size(), 1u);
  EXPECT_EQ(withStats["mods"][0]["name"], "FS25_Plow");
  auto state = p.get("/api/world/host").json();
  EXPECT_EQ(state["label"], "Riverbend public");
  EXPECT_EQ(state["playerNames"], json({"Anna <b>", "Bo"}));
  EXPECT_FALSE(state.dump().find("ovsk-e2e-key") != std::string::npos);

  // a wrong stats code: the report says what the feed said
  ASSERT_TRUE(saveUntilReported("wrong", "statsErr"));
  EXPECT_EQ(reports.bodies("statsErr").back()["statsErr"], "the stats feed said 403 (check the stats code)");

  // an order without an id is no order
  const size_t before = reports.seen().size();
  reports.order("stop", "");
  p.post("/api/world/host/set", R"({"stats":"s3cret"})");
  ASSERT_TRUE(e2e::waitFor([&] { return reports.seen().size() > before; }, 30s));
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(ds.pids(), running);
  EXPECT_TRUE(reports.bodies("cmdId").empty());

  // the Hub orders a stop; the report 2 s later carries the result
  reports.order("stop", "c1");
  p.post("/api/world/host/set", R"({"stats":"s3cret"})");
  ASSERT_TRUE(e2e::waitFor([&] { return ds.pids().empty(); }, 30s));
  ASSERT_TRUE(e2e::waitFor([&] { return !reports.bodies("cmdId").empty(); }, 30s));
  const json result = reports.bodies("cmdId").front();
  EXPECT_EQ(result["cmdId"], "c1");
  EXPECT_EQ(result["cmdOk"], true);
  EXPECT_EQ(result["panel"], false);
  EXPECT_TRUE(e2e::logHas(p, "Server: the website asks to stop"));

  // nothing runs now: a stop says so
  auto again = p.post("/api/world/host/do", R"({"cmd":"stop"})").json();
  EXPECT_EQ(again["msg"], "it wasn't running");
  for (const auto& l : p.logLines()) EXPECT_EQ(l.find("ovsk-e2e-key"), std::string::npos) << l;
}
TEST(HostedServer, KeyPrefixFromTheSettingsAndNoKeyAfterARedirect) {
  FakeHub hub, elsewhere;
  fakehub::ServerReports reports(hub), moved(elsewhere, "moved");
  elsewhere.on("GET", "/api/world/server/report", Reply::json({{"label", "moved"}}));
  reports.redirectTo(elsewhere);
  e2e::GameHome g;
  g.writeConfig({{"hubURL", hub.url()}, {"openWithGame", false}, {"serverKeyPrefix", "farm-"}});
  e2e::Program p(g.opts());

  auto state = p.get("/api/world/host").json();
  EXPECT_EQ(state["keySet"], false);
  EXPECT_FALSE(state.contains("reportedAgo"));
  struct {
    json body;
    std::string error;
  } refused[] = {
      {{{"key", "ovsk-e2e-key"}}, "that isn't a server key (they start with farm-)"},
      {{{"exe", "/opt/server/notepad.exe"}},
       "that path names notepad.exe, not dedicatedServer.exe: pick the dedicatedServer.exe in the game's install folder"},
  };
  for (const auto& r : refused) EXPECT_EQ(p.post("/api/world/host/set", r.body.dump()).json(), json({{"ok", false}, {"error", r.error}}));
  EXPECT_TRUE(reports.seen().empty());
  EXPECT_EQ(p.post("/api/world/host/set", json{{"key", " farm-e2e-key "}}.dump()).json(), json({{"ok", true}}));
  ASSERT_TRUE(e2e::waitFor([&] { return !elsewhere.requests().empty(); }, 20s));
  EXPECT_EQ(reports.seen()[0].header("authorization"), "Server farm-e2e-key");
  for (const auto& s : elsewhere.requests()) EXPECT_FALSE(s.hasHeader("authorization")) << s.method << " " << s.path;
  // the key is sealed in the settings and never shown
  EXPECT_EQ(e2e::readBytes(g.home->configFile()).find("farm-e2e-key"), std::string::npos);
  EXPECT_EQ(p.get("/api/world/host").json()["keySet"], true);
  EXPECT_EQ(p.get("/api/world/host").body.find("farm-e2e-key"), std::string::npos);
  for (const auto& l : p.logLines()) EXPECT_EQ(l.find("farm-e2e-key"), std::string::npos) << l;
}
}  // namespace
