#include "games/ats/plugin_install.h"

#include <gtest/gtest.h>

#include <thread>
#include "base/files.h"
#include "games/ats/plugin_test_env.h"
#include "updates/download.h"

namespace ov::ats {
namespace {
using namespace std::chrono_literals;
using fakehub::Reply;
using testing::errorOf;
using testing::eventually;
using testing::put;
const std::string kClose = "close American Truck Simulator first - the game keeps its plugins locked while it runs";

struct AtsInstall : testing::PluginFixture {
  fs::path game = env.game("steam/steamapps/common/American Truck Simulator");
  fs::path plugins = game / "bin" / "win_x64" / "plugins";
  fs::path dll = plugins / "OVOstrevaneATS.dll";
  std::string bytes = testpe::dll64("....OVATSVERSION=1.4.0;....");
  void SetUp() override {
    PluginFixture::SetUp();
    env.disc.steamRoots = {(env.root() / "steam").string()};
  }
  std::string install() { return errorOf([&] { EXPECT_EQ(atsInstallFromHub(cfg), "1.4.0"); }); }
};

TEST_F(AtsInstall, FromTheHubIntoTheGameAndOutAgain) {
  auto rec = serve("1.4.0", bytes);
  EXPECT_EQ(atsInstalledInfo({game.string()}, atsLoad()),
            (nlohmann::json{{"installed", false}, {"others", 0}, {"folder", plugins.string()}}));
  EXPECT_EQ(atsInstalledInfo({}, atsLoad()), (nlohmann::json{{"installed", false}}));

  EXPECT_EQ(install(), "");
  EXPECT_EQ(readFile(dll), bytes);
  EXPECT_FALSE(fs::exists(plugins / "OVOstrevaneATS.dll.ovnew"));
  EXPECT_EQ(state(), "done");
  atsSettings s = atsLoad();
  EXPECT_EQ(s.Installed, "1.4.0");
  EXPECT_EQ(s.InstalledSHA, rec["sha256"].get<std::string>());
  EXPECT_EQ(s.InstalledDir, game.string());
  EXPECT_TRUE(s.MadePluginsDir);
  EXPECT_EQ(atsInstalledInfo({game.string()}, s),
            (nlohmann::json{{"installed", true}, {"others", 0}, {"folder", plugins.string()}, {"version", "1.4.0"}}));

  // A newer release seen by a check shows as the update.
  serve("1.5.0", testpe::dll64("OVATSVERSION=1.5.0;"));
  atsFetchRelease(cfg);
  EXPECT_EQ(atsInstalledInfo({game.string()}, s)["update"], "1.5.0");

  atsRemovePlugin();
  EXPECT_FALSE(fs::exists(plugins));  // made by the install and empty again
  s = atsLoad();
  EXPECT_EQ(s.Installed + s.InstalledSHA + s.InstalledDir, "");
  EXPECT_FALSE(s.MadePluginsDir);
  EXPECT_EQ(errorOf(atsRemovePlugin), "the plugin isn't installed");
}

TEST_F(AtsInstall, RefusedWhileTheGameRuns) {
  serve("1.4.0", bytes);
  for (const char* exe : {"amtrucks.exe", "AMTRUCKS.EXE", "eurotrucks2.exe"}) {
    env.setProcs({"bash", exe});
    EXPECT_EQ(errorOf([&] { atsInstallFromHub(cfg); }), kClose) << exe;
    EXPECT_EQ(errorOf(atsRemovePlugin), kClose) << exe;
  }
  EXPECT_EQ(hub.requests().size(), 0u);  // refused before anything is fetched
  EXPECT_EQ(state(), "idle");
  // A process list that cannot be read counts as not running.
  atsProcList = [] () -> std::vector<std::string> { throw Error("no /proc"); };
  EXPECT_EQ(install(), "");
}

TEST_F(AtsInstall, OneAtATime) {
  serve("1.4.0", bytes, {.stallAfter = 100, .stall = 1500ms});
  std::string first;
  std::thread t([&] { first = install(); });
  ASSERT_TRUE(eventually([&] { return state() == "downloading"; }));
  EXPECT_EQ(errorOf([&] { atsInstallFromHub(cfg); }), "already installing");
  EXPECT_EQ(state(), "downloading");  // still the first one's progress
  t.join();
  EXPECT_EQ(first, "");
  EXPECT_EQ(state(), "done");
}

TEST_F(AtsInstall, FailuresAndTheirState) {
  // No game folder, or one that is not the game.
  env.disc.steamRoots.clear();
  serve("1.4.0", bytes);
  EXPECT_EQ(errorOf([&] { atsInstallFromHub(cfg); }),
            "American Truck Simulator wasn't found - set its folder on the American Truck Simulator page");
  EXPECT_EQ(state(), "idle");
  env.disc.steamRoots = {(env.root() / "steam").string()};
  atsRelease r = release(serve("1.4.0", bytes));
  fs::path file = atsDownload(r, cfg);
  EXPECT_EQ(errorOf([&] { atsInstallFile((env.root() / "elsewhere").string(), file, r); }),
            "that isn't an American Truck Simulator folder");

  // A download that does not match: the install ends in "error" with its text.
  fs::remove_all(atsUpdateDir());
  auto rec = testsign::record(key, testsign::kAtsTag, "1.4.0", bytes, "/dl/ats.dll");
  hub.on("GET", "/dl/ats.dll", Reply::file({.content = std::string(bytes.size(), 'x')}));
  const std::string mismatch = "the downloaded plugin doesn't match the server's checksum - not installed";
  EXPECT_EQ(errorOf([&] { atsInstallFromHub(cfg); }), mismatch);
  EXPECT_EQ(state(), "error");
  EXPECT_EQ(state("error"), mismatch);
  EXPECT_FALSE(fs::exists(dll));

  // A check that fails records its own error.
  hub.on("GET", "/api/ats/latest", Reply::error(403, "testers"));
  EXPECT_EQ(errorOf([&] { atsInstallFromHub(cfg); }),
            "Ostrevane for ATS is coming soon - it's only open to testers right now");
  EXPECT_EQ(state(), "error");
}

TEST_F(AtsInstall, LockedPluginsAreLeftAsTheyWere) {
  serve("1.4.0", bytes);
  put(dll, "the old plugin");
  {
    testing::Locked lock(dll);
    if (!lock.ok()) GTEST_SKIP() << "no immutable flag here";
    EXPECT_EQ(errorOf([&] { atsInstallFromHub(cfg); }), kClose);
    EXPECT_FALSE(fs::exists(plugins / "OVOstrevaneATS.dll.ovnew"));
    EXPECT_EQ(readFile(dll), "the old plugin");
    EXPECT_EQ(state(), "error");
    atsSave([&](atsSettings& s) { s.Installed = "1.0"; });
    EXPECT_EQ(errorOf(atsRemovePlugin), kClose);
    EXPECT_EQ(atsLoad().Installed, "1.0");  // a failed removal changes no record
  }
  fs::remove(dll);
  {
    testing::Locked lock(plugins);  // a folder the program cannot write in
    ASSERT_TRUE(lock.ok());
    std::string e = errorOf([&] { atsInstallFromHub(cfg); });
    EXPECT_EQ(e.find("can't write in the plugins folder ("), 0u) << e;
    EXPECT_NE(e.find(") - is the game folder read-only?"), std::string::npos) << e;
  }
}

TEST_F(AtsInstall, RemovalFindsTheRecordedFolderAndKeepsUserFiles) {
  serve("1.4.0", bytes);
  EXPECT_EQ(install(), "");
  put(plugins / "their.dll", "x");
  atsRemovePlugin();
  EXPECT_FALSE(fs::exists(dll));
  EXPECT_TRUE(fs::exists(plugins / "their.dll"));  // the folder stays with the user's file in it

  // The recorded folder is searched first even when discovery no longer finds it.
  fs::path moved = env.game("Games/ATS");
  put(moved / "bin" / "win_x64" / "plugins" / "OVOstrevaneATS.dll", bytes);
  put(moved / "bin" / "win_x64" / "plugins" / "OVOstrevaneATS.dll.ovnew", "leftover");
  atsSave([&](atsSettings& s) { s.InstalledDir = moved.string(); });
  env.disc.steamRoots.clear();
  atsRemovePlugin();
  EXPECT_FALSE(fs::exists(moved / "bin" / "win_x64" / "plugins" / "OVOstrevaneATS.dll"));
  EXPECT_FALSE(fs::exists(moved / "bin" / "win_x64" / "plugins" / "OVOstrevaneATS.dll.ovnew"));
  EXPECT_EQ(atsLoad().InstalledDir, "");
}

TEST_F(AtsInstall, PluginsFolderLinkedElsewhereIsNotOurs) {
  serve("1.4.0", bytes);
  fs::path own = env.root() / "my-plugins";
  fs::create_directories(own);
  fs::create_directory_symlink(own, plugins);
  EXPECT_EQ(install(), "");
  EXPECT_FALSE(atsLoad().MadePluginsDir);
  atsRemovePlugin();
  EXPECT_FALSE(fs::exists(own / "OVOstrevaneATS.dll"));
  EXPECT_TRUE(fs::is_symlink(plugins));  // the empty folder was there before: it stays
}

TEST_F(AtsInstall, InstalledStateOfHandPlacedFiles) {
  atsSettings s;
  s.Installed = "1.4.0";
  s.InstalledSHA = testsign::sha256Hex(bytes);
  put(dll, bytes);
  EXPECT_EQ(atsInstalledInfo({game.string()}, s)["version"], "1.4.0");
  s.InstalledSHA = std::string(64, '0');  // replaced by hand: the DLL's own text counts
  put(dll, testpe::dll64("OVATSVERSION=2.0.1;"));
  EXPECT_EQ(atsInstalledInfo({game.string()}, s)["version"], "2.0.1");
  put(dll, testpe::dll64());
  EXPECT_EQ(atsInstalledInfo({game.string()}, s)["version"], "");
  put(plugins / "a.dll", "x");
  put(plugins / "B.DLL", "x");
  put(plugins / "readme.txt", "x");
  fs::create_directories(plugins / "folder.dll");
  put(plugins / "ovostrevaneats.DLL.bak", "x");
  EXPECT_EQ(atsInstalledInfo({game.string()}, s)["others"], 2);
  EXPECT_FALSE(atsInstalledInfo({game.string()}, s).contains("update"));  // no check yet

  struct Case {
    std::string bytes, version;
  } cases[] = {
      {"OVATSVERSION=1.2.3;", "1.2.3"},       {"xxOVATSVERSION=1.2;yy", "1.2"},
      {"OVATSVERSION=1;", ""},                {"OVATSVERSION=1.2.3.4.5;", ""},
      {"OVATSVERSION=12345.1;", ""},          {"OVATSVERSION=1.2.3", ""},
      {"OVATSVERSION=1.x; OVATSVERSION=9.9.9.9;", "9.9.9.9"},
      {std::string("\xff\x00OVATSVERSION=3.2;", 20), "3.2"},
  };
  for (auto& c : cases) EXPECT_EQ(atsDLLVersionIn(c.bytes), c.version) << c.bytes;
  EXPECT_EQ(atsDLLVersion(plugins / "missing.dll"), "");
}
}  // namespace
}  // namespace ov::ats
