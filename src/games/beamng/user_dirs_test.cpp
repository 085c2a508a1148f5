/*
 * Checks the folder search from a single ini line up to the cached list that beamDirs returns. The
 * folder tests build their tree through a BeamEnv and compare whole paths, so both the folder
 * picked and its place in the list are pinned. beamUserDirs gets its folders and reader passed in
 * and shows the bare search, while beamDirs goes through the cache and needs resetBeamDirsCache
 * before it sees a change on disk or in the settings.
 */
#include "games/beamng/user_dirs.h"

#include <gtest/gtest.h>
#include "games/beamng/beam_test_env.h"
#include "games/beamng/services.h"

namespace ov::beamng {
namespace {
using testing::BeamEnv;
using testing::put;

TEST(IniValue, Table) {
  // Covers a byte order mark, CRLF line ends, comment lines, a line with an empty key and a key
  // without "=". In the last row only the first "=" splits, so the value keeps the second.
  struct Case {
    std::string text;
    std::string want;
  } cases[] = {
      {"\xEF\xBB\xBFUserPath = \"/home/u/beam\" \r\n", "/home/u/beam"},
      {"USERFOLDER=/a\n", "/a"},
      {"; userFolder=/no\n# userFolder=/no\n=userFolder\nuserFolder=/yes\n", "/yes"},
      {"other=1\nuserPath=/first\nuserFolder=/second\n", "/first"},  // file order wins
      {"userFolder  =  \"\"\n", ""},
      {"userFolder\n", ""},
      {"", ""},
      {"userFolder=a=b\n", "a=b"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(iniValue(c.text, {"userFolder", "userPath", "UserPath"}), c.want) << c.text;
  // The length is passed because a plain C string would end at the NUL; the 16 bytes include it,
  // and the value must keep it as its third byte.
  EXPECT_EQ(iniValue(std::string("userFolder=/x\0y\n", 16), {"userFolder"}), std::string("/x\0y", 4));
}

TEST(UserDirIn, PicksCurrentThenHighestVersionThenItself) {
  BeamEnv env;
  auto a = env.userFolder("a", {"0.31", "0.32", "current"});
  EXPECT_EQ(userDirIn(a), a / "current");
  // Versions compare part by part as numbers, so 0.10 beats 0.9, and the three-part 0.32.1 does
  // not count as a version folder.
  auto b = env.userFolder("b", {"0.9", "0.10", "0.32.1", "settings"});
  EXPECT_EQ(userDirIn(b), b / "0.10");
  auto c = env.userFolder("c", {"0.32.1", "mods"});
  EXPECT_EQ(userDirIn(c), c);
  auto d = env.userFolder("d", {"other"});
  EXPECT_EQ(userDirIn(d), fs::path());
  EXPECT_EQ(userDirIn(env.root() / "missing"), fs::path());
  EXPECT_EQ(userDirIn({}), fs::path());
  put(env.root() / "file", "x");
  EXPECT_EQ(userDirIn(env.root() / "file"), fs::path());
}

TEST(BeamUserDirs, IniFilesStartupAndDefaultsEachOnceConfiguredFirst) {
  BeamEnv env;
  fs::path L = env.local();
  auto fromIni = env.userFolder("fromini", {"current"});
  auto fromStartup = env.userFolder("fromstartup", {"settings"});
  auto configured = env.userFolder("mine", {"mods"});
  put(L / "BeamNG" / "BeamNG.drive.ini", "\xEF\xBB\xBF UserPath = \"" + fromIni.string() + "\"\r\n");
  // This ini names no user folder itself; its installPath leads to the startup.ini there, which
  // does.
  put(L / "BeamNG.drive" / "BeamNG.drive.ini", "installPath=" + (env.root() / "install").string() + "\n");
  put(env.root() / "install" / "startup.ini", "[x]\nUserPath=" + fromStartup.string() + "\n");
  env.userFolder("local/BeamNG/BeamNG.drive", {"0.30", "0.32"});

  auto read = [](const fs::path& p) { return readFile(p); };
  auto got = beamUserDirs(L, configured, read);
  std::vector<fs::path> want = {configured, fromIni / "current", fromStartup, L / "BeamNG" / "BeamNG.drive" / "0.32"};
  EXPECT_EQ(got, want);

  // The ini naming the configured folder with a trailing separator lists it once, first.
  put(L / "BeamNG" / "BeamNG.drive.ini", "userFolder=" + configured.string() + "/\n");
  got = beamUserDirs(L, configured, read);
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got[0], configured);
  EXPECT_EQ(std::count(got.begin(), got.end(), configured), 1);

  // Without an application data folder only the configured folder can be found.
  EXPECT_EQ(beamUserDirs({}, configured, read), std::vector<fs::path>{configured});
  // An unreadable ini is skipped, the defaults still count.
  auto none = [](const fs::path&) -> std::optional<std::string> { return std::nullopt; };
  EXPECT_EQ(beamUserDirs(L, {}, none), std::vector<fs::path>{L / "BeamNG" / "BeamNG.drive" / "0.32"});
}

TEST(BeamDirs, EmptyResultIsCachedLikeAnyOther) {
  BeamEnv env;
  shell::Config c;
  EXPECT_TRUE(beamDirs(c).empty());
  env.userFolder("local/BeamNG.drive", {"current"});
  EXPECT_TRUE(beamDirs(c).empty());  // still the cached empty list
  resetBeamDirsCache();
  EXPECT_EQ(beamDirs(c), std::vector<fs::path>{env.local() / "BeamNG.drive" / "current"});
  // The configured folder, trimmed, comes first.
  auto mine = env.userFolder("mine", {"settings"});
  c.BeamFolder = "  " + mine.string() + " ";
  resetBeamDirsCache();
  auto got = beamDirs(c);
  // The configured folder and the default one found above; the ASSERT ends the test before got[0]
  // could be read from an empty list.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], mine);
}

TEST(BeamLocalRoots, NativeDataFolderAndProtonPrefixWithoutLocalAppData) {
  BeamEnv env;
  env.shell.env.unset("LOCALAPPDATA");
  env.shell.env.set("XDG_DATA_HOME", (env.root() / "data").string());
  auto roots = beamLocalRoots();
  ASSERT_FALSE(roots.empty());
  EXPECT_EQ(roots[0], env.root() / "data");
  env.userFolder("data/BeamNG/BeamNG.drive", {"current"});
  EXPECT_EQ(beamDirs(shell::Config{}).at(0), env.root() / "data" / "BeamNG" / "BeamNG.drive" / "current");
}
}  // namespace
}  // namespace ov::beamng
