// The truck-game plugin end to end: the page's routes check the Hub's signed release,
// install the DLL into a fake game folder, refuse to touch it while the game runs and
// remove it again; the fake plugin meanwhile connects to the program's socket.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "fake_hub.h"
#include "fake_plugin.h"
#include "game_home.h"
#include "pe_files.h"
#include "release_signer.h"

namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;

// The truck game running, as the test's programs see it.
struct TruckGame : e2e::ListedProcess {
  TruckGame() : ListedProcess("amtrucks.exe") {}
};

TEST(TruckPlugin, CheckInstallConnectAndRemove) {
  fakehub::FakeHub hub;
  testsign::KeyPair key;
  auto home = std::make_shared<e2e::Home>();
  fs::create_directories(home->configDir());
  std::ofstream(home->configFile()) << json{{"hubURL", hub.url()}, {"allowServerSigned", true}}.dump();
  const fs::path run = home->path() / "run";
  fs::create_directories(run);
  fs::permissions(run, fs::perms::owner_all);
  const fs::path game = home->path() / "Games" / "American Truck Simulator";
  fs::create_directories(game / "bin" / "win_x64");
  std::ofstream(game / "bin" / "win_x64" / "amtrucks.exe") << "MZ";
  const fs::path plugins = game / "bin" / "win_x64" / "plugins", dll = plugins / "OVOstrevaneATS.dll";

  const std::string bytes = testpe::dll64(std::string(200000, 'd') + "OVATSVERSION=1.2.3;");
  hub.on("GET", "/api/mod/pubkey", fakehub::Reply::json({{"alg", "ed25519"}, {"key", key.publicB64()}}));
  hub.on("GET", "/api/ats/latest",
         fakehub::Reply::json(testsign::record(key, testsign::kAtsTag, "1.2.3", bytes, "/dl/OVOstrevaneATS.dll")));
  // The first transfer breaks off half-way; the install goes on from there.
  hub.once("GET", "/dl/OVOstrevaneATS.dll", fakehub::Reply::file({.content = bytes, .dropAfter = 100000}));
  hub.on("GET", "/dl/OVOstrevaneATS.dll", fakehub::Reply::file({.content = bytes}));

  e2e::Program p({.home = home, .env = {{"XDG_RUNTIME_DIR", run.string()}}});
  auto st = p.get("/api/ats/status").json();
  EXPECT_EQ(st["plugin"], (json{{"installed", false}}));
  EXPECT_EQ(st["update"]["state"], "idle");
  auto cfg = p.post("/api/ats/cfg", json{{"gameDir", game.string()}}.dump());
  ASSERT_EQ(cfg.status, 200) << cfg.body;

  auto check = p.post("/api/ats/check").json();
  EXPECT_EQ(check, (json{{"ok", true}, {"latest", "1.2.3"}}));
  st = p.get("/api/ats/status").json();
  EXPECT_EQ(st["update"]["latest"], "1.2.3");
  EXPECT_EQ(st["plugin"], (json{{"installed", false}, {"others", 0}, {"folder", plugins.string()}}));

  {
    TruckGame running;
    ASSERT_TRUE(e2e::waitFor([&] { return p.get("/api/ats/status").json()["running"] == true; }, 20s));
    auto refused = p.post("/api/ats/install").json();
    EXPECT_EQ(refused["error"], "close American Truck Simulator first - the game keeps its plugins locked while it runs");
    EXPECT_FALSE(fs::exists(plugins));
  }
  auto inst = p.post("/api/ats/install").json();
  ASSERT_EQ(inst, (json{{"ok", true}, {"version", "1.2.3"}})) << inst.dump();
  EXPECT_TRUE(e2e::logHas(p, "ATS: plugin 1.2.3 installed"));
  EXPECT_EQ(e2e::readBytes(dll), bytes);
  auto ranges = hub.requests("GET", "/dl/OVOstrevaneATS.dll");
  ASSERT_GE(ranges.size(), 2u);
  EXPECT_EQ(ranges.back().header("range").rfind("bytes=", 0), 0u);  // resumed, not started over
  st = p.get("/api/ats/status").json();
  EXPECT_EQ(st["update"]["state"], "done");
  EXPECT_EQ(st["plugin"]["installed"], true);
  EXPECT_EQ(st["plugin"]["version"], "1.2.3");
  EXPECT_FALSE(st["plugin"].contains("update"));

  // The plugin in the game says hello through the socket and gets its settings.
  ov::testtools::FakePlugin plugin((run / "OVOstrevaneATS").string());
  plugin.hello("ats", "1.2.3", "dx11");
  auto got = plugin.waitT("cfg");
  ASSERT_TRUE(got);
  ASSERT_TRUE(e2e::waitFor([&] { return p.get("/api/ats/status").json()["active"] == true; }, 20s));

  auto removed = p.post("/api/ats/remove").json();
  EXPECT_EQ(removed, (json{{"ok", true}}));
  EXPECT_TRUE(e2e::logHas(p, "ATS: plugin removed"));
  EXPECT_FALSE(fs::exists(plugins));  // the install made it, and it is empty again
  EXPECT_EQ(p.post("/api/ats/remove").json()["error"], "the plugin isn't installed");
  EXPECT_EQ(p.get("/api/ats/status").json()["plugin"]["installed"], false);
}
}  // namespace
