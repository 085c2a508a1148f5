/*
 * Tests the planning and the starting separately. Planning mostly runs against FakeFiles, an
 * in-memory file set, so a case states just the files that exist and the plan they should give;
 * real folders come in where links or directory listings matter. The start tests launch real
 * scripts. launchPlatform hands back no exit status, so they judge the started program by the file
 * it leaves behind.
 */
#include "bridge/launch.h"

#include <gtest/gtest.h>

#include <set>

#include "base/error.h"
#include "base/files.h"
#include "bridge/bridge_test_env.h"
#include "platform/desktop_name.h"
#include "platform/test_children.h"

namespace ov::bridge {
namespace {

// A launch environment over an in-memory file set.
struct FakeFiles {
  // The two sets are separate: a file in contents can be read, yet fileTest denies it unless
  // exists lists it too. Keys must equal path::string() exactly.
  std::set<std::string> exists;
  std::map<std::string, std::string> contents;
  LaunchEnv env(std::vector<std::string> steam, std::string epic, std::vector<std::string> installs) {
    LaunchEnv e{std::move(steam), std::move(epic), std::move(installs), {}, {}};
    // Both callbacks hold this, so the FakeFiles must outlive the environment; later changes to
    // exists or contents are seen through it.
    e.fileTest = [this](const fs::path& p) { return exists.count(p.string()) > 0; };
    e.readFile = [this](const fs::path& p) -> std::optional<std::string> {
      auto it = contents.find(p.string());
      if (it == contents.end()) return std::nullopt;
      return it->second;
    };
    return e;
  }
};

const char* kVdf = R"("libraryfolders"
{
	"0"
	{
		"path"		"/home/u/.local/share/Steam"
	}
	"1"
	{
		"path"		"D:\\SteamLibrary"
		"apps" { "2300320" "1" }
	}
}
)";

// The registry's Steam path, the Steam folders in the home and the library list all
// name one folder through links and ".."; it is listed once.
TEST(SteamFolders, OneFolderThroughLinksListedOnce) {
  testing::BridgeEnv env;
  fs::path home = env.dir.path() / "home";
  fs::path steam = home / ".local" / "share" / "Steam";
  fs::create_directories(steam / "steamapps");
  fs::create_directories(home / ".steam");
  fs::create_directory_symlink(steam, home / ".steam" / "steam");
  fs::create_directory_symlink(steam, env.dir.path() / "steam-link");
  env.write(steam / "steamapps" / "libraryfolders.vdf",
            "\"libraryfolders\" { \"0\" { \"path\" \"" + (env.dir.path() / "steam-link").string() +
                "\" } \"1\" { \"path\" \"" + (steam / ".." / "Steam").string() + "\" } }");
  // The backslashes pass through two layers: four in this source are two in the JSON, which read
  // back as one.
  env.write(env.dir.path() / "registry.json",
            "{\"HKCU\\\\Software\\\\Valve\\\\Steam\": {\"SteamPath\": \"" + (env.dir.path() / "steam-link").string() +
                "\"}}");
  // The registry gives steam-link, and the two home entries resolve to the folder it points to:
  // three candidates, one result.
  EXPECT_EQ(steamFolders().size(), 1u);
  // Before merging, steamLibraries returns the Steam folder, steam-link and Steam/../Steam.
  EXPECT_EQ(allSteamLibraries().size(), 1u);
}

TEST(SteamLibraries, ReadsPaths) {
  FakeFiles f;
  f.contents["/s/steamapps/libraryfolders.vdf"] = kVdf;
  auto e = f.env({}, "", {});
  // The Steam folder leads although the file does not name it, and the drive path comes back with
  // a single backslash.
  EXPECT_EQ(steamLibraries("/s", e.readFile),
            (std::vector<std::string>{"/s", "/home/u/.local/share/Steam", "D:\\SteamLibrary"}));
  EXPECT_EQ(steamLibraries("/none", e.readFile), std::vector<std::string>{"/none"});
}

TEST(PlanLaunch, Rules) {
  shell::Config c;
  {
    FakeFiles f;
    // The Steam manifest is there too, so this shows that the configured program wins.
    f.exists = {"/games/fs.exe", "/s/steamapps/appmanifest_2300320.acf"};
    c.GameExe = "  \"/games/fs.exe\" ";
    auto p = planLaunch(c, f.env({"/s"}, "", {}));
    EXPECT_EQ(p.toJSON(), (nlohmann::json{{"kind", "exe"}, {"target", "/games/fs.exe"}, {"store", "path"}, {"icon", "/games/fs.exe"}}));
    c.GameExe = "/games/missing.exe";  // never falls through to Steam
    try {
      planLaunch(c, f.env({"/s"}, "", {}));
      ADD_FAILURE();
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), "the game path in Settings doesn't exist: /games/missing.exe");
    }
    // c is shared by the blocks below; a leftover missing path would make their plans throw.
    c.GameExe = "";
  }
  {
    FakeFiles f;
    f.contents["/s/steamapps/libraryfolders.vdf"] = kVdf;
    // The separators are mixed because steamLibraries leaves backslashes alone and fs::path joins
    // with "/" where that is the native separator.
    f.exists = {"D:\\SteamLibrary/steamapps/appmanifest_2300320.acf",
                "D:\\SteamLibrary/steamapps/common/Farming Simulator 25/FarmingSimulator2025.exe", "/s/steam.exe"};
    auto p = planLaunch(c, f.env({"/s"}, "", {"/inst"}));
    EXPECT_EQ(p.Kind, "url");
    EXPECT_EQ(p.Target, "steam://rungameid/2300320");
    EXPECT_EQ(p.Icon, "D:\\SteamLibrary/steamapps/common/Farming Simulator 25/FarmingSimulator2025.exe");
    EXPECT_EQ(p.SteamExe, "/s/steam.exe");
    EXPECT_FALSE(p.toJSON().contains("args"));
  }
  {
    testing::BridgeEnv env;
    fs::path man = env.dir.path() / "Manifests";
    env.write(man / "b.item", R"({"DisplayName":"Farming Simulator 25","CatalogNamespace":"ns","CatalogItemId":"it","AppName":"app2"})");
    env.write(man / "a.item", R"({"DisplayName":"Farming Simulator 25","InstallLocation":"/epic/FS25","LaunchExecutable":"x/FS.exe","CatalogNamespace":"ns","CatalogItemId":"it","AppName":"app1"})");
    env.write(man / "0.item", "not json");
    env.write(man / "1.item", R"({"DisplayName":"Other Game","CatalogNamespace":"n","CatalogItemId":"i","AppName":"a"})");
    // epicItems lists the real folder but reads through the fake, so each manifest has to be in
    // both places.
    FakeFiles f;
    f.contents[(man / "a.item").string()] = *readFile(man / "a.item");
    f.contents[(man / "b.item").string()] = *readFile(man / "b.item");
    f.contents[(man / "0.item").string()] = "not json";
    f.contents[(man / "1.item").string()] = *readFile(man / "1.item");
    auto p = planLaunch(c, f.env({}, man.string(), {}));
    // In name order 0.item is not JSON and 1.item is another game, so a.item is the first match
    // and wins over b.item.
    EXPECT_EQ(p.Target, "com.epicgames.launcher://apps/ns%3Ait%3Aapp1?action=launch&silent=true");
    EXPECT_EQ(p.Store, "epic");
    EXPECT_EQ(p.Icon, "/epic/FS25/x/FS.exe");

    // With no ids and a name that does not match, the install folder alone identifies the game,
    // and the plan falls back to the program, which must exist.
    f.contents[(man / "a.item").string()] = R"({"DisplayName":"x","InstallLocation":"/epic/FarmingSimulator25","LaunchExecutable":"FS.exe"})";
    f.contents.erase((man / "b.item").string());
    f.exists = {"/epic/FarmingSimulator25/FS.exe"};
    p = planLaunch(c, f.env({}, man.string(), {}));
    EXPECT_EQ(p.Kind, "exe");
    EXPECT_EQ(p.Store, "epic");
  }
  {
    FakeFiles f;
    // /inst1 lacks the program, so the search moves on to /inst2. steam.exe is present as well,
    // which shows that an install folder goes before a Steam without the game.
    f.exists = {"/inst2/FarmingSimulator2025.exe", "/s/steam.exe"};
    auto p = planLaunch(c, f.env({"/s"}, "", {"/inst1", "/inst2"}));
    EXPECT_EQ(p.Store, "giants");
    EXPECT_EQ(p.Target, "/inst2/FarmingSimulator2025.exe");
    f.exists = {"/s/steamapps/libraryfolders.vdf"};
    // The empty Steam folder is passed over, and the library list is enough to count /s as a
    // Steam, even without steam.exe.
    p = planLaunch(c, f.env({"", "/s"}, "", {}));
    EXPECT_EQ(p.Store, "steam");  // Steam without the game: no icon
    EXPECT_EQ(p.Icon, "");
    f.exists.clear();
    EXPECT_THROW(planLaunch(c, f.env({"/s"}, "", {"/i"})), Error);
  }
}

// Nothing found: the step to take is the one of this desktop (a program to set on Linux,
// the .exe's path on Windows).
TEST(PlanLaunch, NothingFoundSaysWhatToSetHere) {
  FakeFiles f;
  // Stays empty if nothing is thrown, so the comparison below fails in that case too.
  std::string msg;
  try {
    planLaunch(shell::Config{}, f.env({}, "", {}));
  } catch (const Error& e) {
    msg = e.what();
  }
  if (platform::kDesktop == "windows")
    EXPECT_EQ(msg, "Farming Simulator 25 wasn't found - set the path to FarmingSimulator2025.exe in Ostrevane Vorn > Settings");
  else
    EXPECT_EQ(msg, "Farming Simulator 25 wasn't found - set the program that starts it (the game's .exe under Wine or Proton, "
                   "or a launcher script) in Ostrevane Vorn > Settings");
}

TEST(IsFS25Name, Table) {
  for (auto [t, want] : std::vector<std::pair<const char*, bool>>{
           {"Farming Simulator 25", true}, {"FARMING SIMULATOR 2025", true}, {"Farming Simulator 22", false}, {"", false}})
    EXPECT_EQ(isFS25Name(t), want) << t;
}

TEST(LaunchPlatform, StartsProgramInItsFolder) {
  testing::BridgeEnv env;
  fs::path dir = env.dir.path() / "game dir";
  fs::path script = dir / "fs.sh";
  env.write(script, "#!/bin/sh\npwd > out.txt\necho \"$1\" >> out.txt\n");
  fs::permissions(script, fs::perms(0755));
  launchPlatform({"exe", script.string(), "giants", "", {"-arg"}, ""});
  // Until the script has written both its lines, however slowly it runs.
  const std::string want = dir.string() + "\n-arg\n";
  std::optional<std::string> out;
  // launchPlatform returns without waiting for the script, so the file is polled: 3000 rounds of
  // 10 ms, about 30 seconds of sleeping at most.
  for (int i = 0; i < 3000 && (out = readFile(dir / "out.txt")) != want; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, want);
  EXPECT_THROW(launchPlatform({"exe", (dir / "missing").string(), "giants", "", {}, ""}), Error);
}

// The game gets the limit of open descriptors the program started with, not the raised
// one, and none of the program's descriptors beyond the standard three.
TEST(LaunchPlatform, TheGameGetsTheStartingLimitAndNoDescriptorOfOurs) {
  const uint64_t start = platform::testing::startWithLowFileLimit();
  if (start == 0) GTEST_SKIP() << "no room under the hard limit of open descriptors";
  testing::BridgeEnv env;
  const fs::path game = env.dir.path() / "game.sh", report = env.dir.path() / "report";
  platform::testing::writeProbe(game, report);
  // Lives until the test ends, so it is held across the launch below.
  platform::testing::StrayFD stray;
  launchPlatform({"exe", game.string(), "giants", "", {}, ""});
  EXPECT_EQ(platform::testing::probeReport(report), platform::testing::probeWants(start));
}

}  // namespace
}  // namespace ov::bridge
