/*
 * Runs the log-line helpers on sample lines and checks the exact strings they return, then covers
 * the game folder in the shared state and the listing of a mods folder on disk. The line tests are
 * pure: text and a small map of installed mods go in, and a name or a shortened text comes out.
 * That map must have lower-cased names as keys, because mdBlame lowers a name before it looks it
 * up. The other two tests touch things outside themselves, a process-wide state that has to be put
 * back and a temporary directory.
 */
#include "mods/log_helpers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

#include "mods/mod_list.h"
#include "platform/test_env.h"
#include "shell/state.h"
namespace ov::mods {
namespace {
// The stamp's blank is part of the match and just one is taken, so a second blank stays in the
// rest. A line that ends right after the time has no such blank and comes back whole with false.
TEST(MdSplit, Stamps) {
  struct Case { const char* line; const char* rest; bool found; } cases[] = {
      {"2025-01-02 13:45 Error: x", "Error: x", true},
      {"2025-01-02 13:45:07.123 Error: x", "Error: x", true},
      {"2025-01-02 13:45:07  two", " two", true},
      {"2025-01-02 13:45:07", "2025-01-02 13:45:07", false},
      {"no stamp", "no stamp", false},
  };
  for (auto& c : cases) {
    auto [rest, found] = mdSplit(c.line);
    EXPECT_EQ(rest, c.rest) << c.line;
    EXPECT_EQ(found, c.found) << c.line;
  }
}

TEST(MdShort, PathsAndLength) {
  // The mods rule runs before the users rule, so the whole drive path, profile folder included,
  // shrinks to "mods/" and no "..." is left in front.
  EXPECT_EQ(mdShort(" C:/Users/someone/Documents/My Games/FarmingSimulator2025/mods/FS25_A/x.lua "), "mods/FS25_A/x.lua");
  EXPECT_EQ(mdShort(R"(see D:\Users\Bob\Desktop\x.txt)"), R"(see ...\Desktop\x.txt)");
  EXPECT_EQ(mdShort(std::string(300, 'a')), std::string(220, 'a') + "...");
}

TEST(MdBlame, Rules) {
  // The key is lower-cased while the value keeps the mod's own spelling, which is what a quoted
  // Name.member returns.
  std::map<std::string, std::string> installed = {{"fs25_plow", "FS25_Plow"}};
  EXPECT_EQ(mdBlame("Error: /mods/FS25_Tractor.zip/scripts/a.lua:1", installed), "FS25_Tractor");
  EXPECT_EQ(mdBlame(R"(x C:\g\MODS\FS25_Dir\a.xml)", installed), "FS25_Dir");
  EXPECT_EQ(mdBlame("Warning: texts of mod 'FS25_Plow' twice", {}), "FS25_Plow");
  // The first quoted name isn't a key of the map, so the search goes on to the second one instead
  // of giving up.
  EXPECT_EQ(mdBlame("Error: 'fs25_other.x' and 'FS25_Plow.spec'", installed), "FS25_Plow");
  EXPECT_EQ(mdBlame("Error: 'FS25_Plow.spec'", {}), "");
}

// A line that names a mod whole is that mod's, whether or not it is among the mods loaded
// (the game writes such lines about mods it can't load).
TEST(MdBlame, ModsNamedWholeInstalledOrNot) {
  const std::map<std::string, std::string> installed = {{"fs25_bigtractor", "FS25_BigTractor"}};
  const struct {
    const char* line;
    const char* want;
  } cases[] = {
      {"Error: Can't open 'C:/Users/x/Documents/My Games/FarmingSimulator2025/mods/FS25_Broken.zip'", "FS25_Broken"},
      {R"(Error: D:\g\mods\FS25_Broken.zip is not a zip file)", "FS25_Broken"},
      {"Error: Can't open zip file 'FS25_Broken.zip'", "FS25_Broken"},
      {"Error: Failed to load mod 'FS25_HtmlTitle': modDesc.xml is not valid", "FS25_HtmlTitle"},
      {"Error: modDesc of 'FS25_HtmlTitle' can't be parsed", "FS25_HtmlTitle"},
      {"Error: \"FS22_Old\" isn't for this game", "FS22_Old"},
      // a quoted member of a mod that isn't loaded stays unnamed, as does a quoted word
      {"Error: 'FS25_Gone.spec' unknown", ""},
      {"Error: Unknown type 'motorConfig'", ""},
      {"Error: 'FS25_BigTractor.spec' x", "FS25_BigTractor"},
      // a message that begins with the mod's zip or name and a colon
      {"Error: FS25_Broken.zip: can't open archive", "FS25_Broken"},
      {"Error: FS25_Broken.ZIP: can't open archive", "FS25_Broken"},
      {"Error: FS25_Seeder: script failed", "FS25_Seeder"},
      {"Warning (x.xml): FS25_Seeder: odd value", "FS25_Seeder"},
      {"FS25_Seeder.zip: no modDesc.xml", "FS25_Seeder"},
      {"Error: fs25_bigtractor: broken", "fs25_bigtractor"},
      {"Error: Mymod.zip: can't open archive", "Mymod"},
      // a bare word before a colon is a mod's only in the game's FSnn_ form or when installed
      {"Error: LUA: out of memory", ""},
      {"Error: Mymod: broken", ""},
      {"Error: Out of memory in the shader pool", ""},
      {"Error: Bad value: FS25_Seeder: x", ""},
      {"Error: FS25_Seeder.zip", ""},
  };
  // A lead such as "fs25_bigtractor:" comes back as the line spells it, whereas
  // 'FS25_BigTractor.spec' gives the map's spelling.
  for (const auto& c : cases) EXPECT_EQ(mdBlame(c.line, installed), c.want) << c.line;
}

// modDoctorGame locks st.mu itself, so each change sits in its own block that lets go of the mutex
// before the call.
TEST(ModDoctorGame, OnlyAConfirmedFolder) {
  auto& st = shell::state();
  std::string saved;
  bool ok;
  {
    std::scoped_lock l(st.mu);
    saved = st.game, ok = st.gameOK;
    st.game = "/g", st.gameOK = false;
  }
  EXPECT_EQ(modDoctorGame(), "");
  {
    std::scoped_lock l(st.mu);
    st.gameOK = true;
  }
  EXPECT_EQ(modDoctorGame(), "/g");
  // Puts the shared state back for tests that run later in the same process.
  std::scoped_lock l(st.mu);
  st.game = saved, st.gameOK = ok;
}

TEST(MpListMods, FoldersWithModDescAndZips) {
  platform::testing::TempDir d;
  fs::create_directories(d.path() / "b_folder");
  // The stream is a temporary, so the file is flushed and closed at the end of the statement,
  // before its size is read.
  std::ofstream(d.path() / "b_folder" / "modDesc.xml") << "<modDesc/>";
  std::ofstream(d.path() / "b_folder" / "x.dds") << "12345";
  fs::create_directories(d.path() / "no_desc");
  std::ofstream(d.path() / "A.ZIP") << "zip";
  std::ofstream(d.path() / "QM25_Ostrevane_Mod.zip") << "z";
  std::ofstream(d.path() / "notes.txt") << "x";
  auto rows = mpListMods(d.path(), false);
  // The folder without a modDesc.xml and the text file are left out. The order ignores case: by
  // bytes, "QM25" would come before "b_folder".
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].file, "A.ZIP");
  EXPECT_EQ(rows[0].size, 3);
  EXPECT_EQ(rows[1].file, "b_folder");
  EXPECT_EQ(rows[1].kind, "folder");
  EXPECT_EQ(rows[1].size, 0);
  EXPECT_TRUE(rows[2].ov);
  // With true the folder's files are added up: 10 bytes of modDesc.xml and 5 of x.dds. With false
  // a folder's size stays 0.
  EXPECT_EQ(mpListMods(d.path(), true)[1].size, 15);
  EXPECT_TRUE(mpListMods(d.path() / "missing", false).empty());
  EXPECT_EQ(mdDirSize(d.path() / "missing"), 0);
}
}  // namespace
}  // namespace ov::mods
