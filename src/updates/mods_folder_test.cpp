/*
 * Exercises the folder choice, the path mapping, the detection of installed copies and the process
 * check against real files in a test environment. The fixture builds a game folder inside a Proton
 * prefix, and its helpers write the report and settings files with chosen times, because the
 * choice depends on their difference. The steps within a test build on one another: files left by
 * one step are still there for the next, so their order matters.
 */
#include "updates/mods_folder.h"

#include <gtest/gtest.h>

#include "base/files.h"
#include "bridge/proton_path.h"
#include "shell/config.h"
#include "shell/state.h"
#include "test_zip.h"
#include "updates/updates_test_env.h"

namespace ov::updates {
namespace {
using namespace std::chrono_literals;

struct ModsFolderTest : ::testing::Test {
  testing::Env env;
  // the game folder inside a Proton prefix, as Steam lays it out
  fs::path prefix = env.path("compatdata/2300320/pfx");
  // The drive_c part matters: the mapping derives the prefix from the game folder's own path, and
  // without one a C: path maps to "".
  fs::path game = prefix / "drive_c/users/steamuser/Documents/My Games/FarmingSimulator2025";
  void SetUp() override {
    fs::create_directories(game / "mods");
    fs::create_directories(shell::vornFolder(game));
  }
  // Sets the shared configuration and then saves it, because modsFolderWhy loads the saved one.
  // The lock is released before the save.
  void pick(const std::string& folder) {
    shell::Config c = shell::defaultConfig();
    c.ModsFolder = folder;
    {
      std::scoped_lock lk(shell::state().mu);
      shell::state().cfg = c;
    }
    shell::saveCurrentConfig();
  }
  // The time is set after the write, which would otherwise leave the current time on the file.
  void report(const std::string& xml, fs::file_time_type when = fs::file_time_type::clock::now()) {
    fs::path p = shell::vornFolder(game) / "modsdir.xml";
    writeFileAtomic(p, xml);
    fs::last_write_time(p, when);
  }
  void settings(const std::string& xml, fs::file_time_type when = fs::file_time_type::clock::now()) {
    fs::path p = game / "gameSettings.xml";
    writeFileAtomic(p, xml);
    fs::last_write_time(p, when);
  }
  std::pair<std::string, std::string> why() { return modsFolderWhy(game.string()); }
};

TEST_F(ModsFolderTest, SourcesInOrderWithReasons) {
  const std::string def = (game / "mods").string();
  EXPECT_EQ(why(), std::make_pair(def, std::string("default")));
  EXPECT_EQ(modsFolderWhy(""), std::make_pair(std::string(), std::string()));

  // the game's override (a Windows path inside the prefix), active first
  fs::create_directories(prefix / "drive_c/Mods Here");
  settings("<gameSettings><modsDirectoryOverride active=\"true\" directory=\"C:\\Mods Here\" /></gameSettings>");
  EXPECT_EQ(why(), std::make_pair((prefix / "drive_c/Mods Here").string(), std::string("settings")));
  settings("<gameSettings><modsDirectoryOverride active=\"false\" directory=\"C:\\Mods Here\" /></gameSettings>");
  EXPECT_EQ(why(), std::make_pair(def, std::string("default")));
  // The matcher expects active directly after the tag name, so this tag is passed over and the
  // default remains.
  settings("<gameSettings><modsDirectoryOverride directory=\"C:\\Mods Here\" active=\"true\" /></gameSettings>");
  EXPECT_EQ(why().second, "default") << "directory before active is not recognised";
  // An active override whose folder does not exist falls back to the default.
  settings("<gameSettings><modsDirectoryOverride active=\"true\" directory=\"C:\\gone\" /></gameSettings>");
  EXPECT_EQ(why().second, "default");

  // the mod's report wins over the settings: forward slashes, an escaped ampersand
  auto old = fs::file_time_type::clock::now() - 60s;
  fs::create_directories(prefix / "drive_c/A&B/mods");
  // Both files get the same time, a difference of zero, so the report counts as current.
  settings("<gameSettings/>", old);
  // Covers decoding and cleaning together: "&amp;" becomes "&", "./" and "x/.." drop out, and the
  // last slash goes.
  report("<modsdir path=\"C:/A&amp;B/./x/../mods/\"/>", old);
  EXPECT_EQ(why(), std::make_pair((prefix / "drive_c/A&B/mods").string(), std::string("game")));
  // Z: stands for the root of the file system, hence relative_path to drop the leading slash. The
  // two blanks before path are accepted as well, and the reason is "game" although the folder
  // equals the default.
  report("<modsdir  path=\"Z:\\" + (game / "mods").relative_path().string() + "\"/>", old);
  EXPECT_EQ(why(), std::make_pair(def, std::string("game")));

  // the game settings saved 3 s after the report: the report is stale
  report("<modsdir path=\"C:/A&amp;B/mods\"/>", old);
  // Three seconds exceed the two allowed; the one second below does not.
  settings("<gameSettings/>", old + 3s);
  EXPECT_EQ(why().second, "default");
  settings("<gameSettings/>", old + 1s);
  EXPECT_EQ(why().second, "game");
  // a report over 8192 bytes is ignored
  report("<modsdir path=\"C:/A&amp;B/mods\"/>" + std::string(8193 - 30, ' '), old);
  // Guards the padding: if the XML were shortened below the cap, the next check would no longer
  // test the size limit.
  ASSERT_GT(fs::file_size(shell::vornFolder(game) / "modsdir.xml"), 8192u);
  EXPECT_EQ(why().second, "default");

  // a picked folder wins while it exists
  fs::create_directories(env.path("picked"));
  // The surrounding blanks show that the picked path is trimmed before it is looked up.
  pick(" " + env.path("picked").string() + " ");
  EXPECT_EQ(why(), std::make_pair(env.path("picked").string(), std::string("picked")));
  EXPECT_EQ(modsFolder(""), env.path("picked").string());
  fs::remove(env.path("picked"));
  // The saved choice still names the removed folder, and the report is still oversized, so the
  // search runs through to the default.
  EXPECT_EQ(why().second, "default");
  EXPECT_EQ(modsFolder(""), "");
}

TEST(ProtonPath, Table) {
  const std::string game = "/s/compatdata/1/pfx/drive_c/users/steamuser/Documents/My Games/FS";
  // Letters other than C and Z go through the prefix's dosdevices folder in lower case. Relative
  // paths, empty text and a digit as drive give "".
  struct Case { const char *in, *want; } cases[] = {
      {"C:\\Users\\steamuser\\mods", "/s/compatdata/1/pfx/drive_c/Users/steamuser/mods"},
      {"c:/x/../y/", "/s/compatdata/1/pfx/drive_c/y"},
      {"Z:\\home\\me\\mods", "/home/me/mods"},
      {"D:\\Games", "/s/compatdata/1/pfx/dosdevices/d:/Games"},
      {"/home/me//mods/", "/home/me/mods"},
      {"mods", ""}, {"", ""}, {"1:\\x", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(bridge::protonPath(c.in, game), c.want) << c.in;
  EXPECT_EQ(bridge::protonPath("C:\\x", "/home/me/FS25"), "") << "no prefix around the game folder";
  EXPECT_EQ(bridge::protonPath("Z:\\x", "/home/me/FS25"), "/x");
}

TEST(InstalledMod, KindsAndVersions) {
  testing::Env env;
  fs::path mods = env.path("mods");
  fs::create_directories(mods);
  auto in = findInstalled(mods);
  EXPECT_EQ(in.kind, "none");
  EXPECT_EQ(in.path, "");

  testzip::makeModZip(mods / "QM25_Ostrevane_Mod.zip", "1.4.0");
  in = findInstalled(mods);
  EXPECT_EQ(in.kind, "zip");
  EXPECT_EQ(in.path, (mods / "QM25_Ostrevane_Mod.zip").string());
  EXPECT_EQ(in.version, "1.4.0");
  // The kind stays "zip" for a damaged file; just the version is lost.
  writeFileAtomic(mods / "QM25_Ostrevane_Mod.zip", "damaged");
  EXPECT_EQ(findInstalled(mods).version, "");

  // an unzipped copy wins over the zip
  fs::create_directories(mods / "QM25_Ostrevane_Mod");
  in = findInstalled(mods);
  EXPECT_EQ(in.kind, "folder");
  EXPECT_EQ(in.version, "");
  writeFileAtomic(mods / "QM25_Ostrevane_Mod/modDesc.xml", "<modDesc><version>2.0</version></modDesc>");
  EXPECT_EQ(findInstalled(mods).version, "2.0");

  fs::path other = env.path("other");
  // A directory with the zip's name must not be taken for an installed zip.
  fs::create_directories(other / "QM25_Ostrevane_Mod.zip");
  EXPECT_EQ(findInstalled(other).kind, "none") << "a folder named like the zip";

  EXPECT_EQ(updateFolder(mods), env.path("OVOstrevaneUpdate"));
  // With the trailing slash the result must still lie beside the mods folder, not in it.
  EXPECT_EQ(updateFolder(mods.string() + "/"), env.path("OVOstrevaneUpdate"));
}

TEST(GameRunning, FromTheProcessList) {
  testing::Env env;
  env.fake.setProcesses({{1, "bash", ""}});
  EXPECT_FALSE(gameRunning());
  // The match is on the start of the name, whatever its case, so the "Game.exe" ending does not
  // matter.
  env.fake.setProcesses({{1, "bash", ""}, {2, "FarmingSimulator2025Game.exe", ""}});
  EXPECT_TRUE(gameRunning());
  env.fake.failProcessList("no /proc");
  EXPECT_TRUE(gameRunning()) << "an unreadable list counts as running";
}

TEST(CurrentEnv, CopiesTheSharedState) {
  testing::Env env;
  {
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg.HubURL = "https://hub.test";
    shell::state().game = "/games/fs";
    // With gameOK set, currentEnv takes the folder from the state and does not search, so the path
    // need not exist.
    shell::state().gameOK = true;
  }
  Env e = currentEnv();
  EXPECT_EQ(e.settings.HubURL, "https://hub.test");
  EXPECT_EQ(e.game, "/games/fs");
  EXPECT_TRUE(e.ok);
}

}  // namespace
}  // namespace ov::updates
