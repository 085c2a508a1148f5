/*
 * Builds small game folders on disk and checks what the career list, the missing-mod search and
 * the family mod rows make of them. The career tests write XML, mostly through one builder, and
 * read it back through worldSaves, whose cache lives as long as the process. The missing-mod rules
 * are tried first on plain text and then against a real mods folder. Each test has its own
 * LauncherEnv.
 */
#include "world/launcher/careers.h"
#include <algorithm>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include "test_zip.h"
#include "world/launcher/launcher_test_env.h"
namespace ov::world {
namespace {
using testing::LauncherEnv;

// The name, minutes and extra go in as raw XML, so a caller must escape them. The spaces around
// the money make each use check trimming too.
std::string career(const std::string& name, const std::string& minutes, const std::string& extra = "") {
  return "<?xml version=\"1.0\"?><careerSavegame><settings><savegameName>" + name +
         "</savegameName><mapTitle>Riverbend</mapTitle><saveDateFormatted>2026-03-01</saveDateFormatted></settings>"
         "<statistics><money> 12500.5 </money><playTime>" + minutes + "</playTime></statistics>" + extra +
         "</careerSavegame>";
}

// Ten entries give five careers: a folder must match in exact case, hold the career file and have
// XML that parses.
TEST(WorldSaves, FolderRulesCutsAndOrder) {
  LauncherEnv env;
  const auto& g = env.game;
  auto now = std::chrono::system_clock::now();
  env.put(g / "savegame1" / "careerSavegame.xml", career("First farm", "125.7"));
  env.put(g / "savegame2" / "careerSavegame.xml", career("", "0"));
  // The slot is the parsed number, 7, while the fallback name keeps the digits as written, "007".
  env.put(g / "savegame007" / "careerSavegame.xml", career("", "59.9"));
  // One character over the limit of 60 here, and exactly 60 in the next career, which must stay
  // uncut.
  env.put(g / "savegame5" / "careerSavegame.xml", career(std::string(61, 'x'), "60"));
  env.put(g / "savegame6" / "careerSavegame.xml", career(std::string(60, 'y'), "60"));
  env.put(g / "savegame8" / "careerSavegame.xml", "not xml at all <");
  // The first 40 characters end inside the opening settings tag, so the parser refuses the file.
  env.put(g / "savegame9" / "careerSavegame.xml", career("cut", "1").substr(0, 40));
  env.put(g / "savegame3", "a file, not a folder");
  env.put(g / "Savegame4" / "careerSavegame.xml", career("wrong case", "1"));
  fs::create_directories(g / "savegame12");
  using std::chrono::seconds;
  // Times are set by hand because the order depends on them. Slots 2 and 7 share one time so that
  // the slot has to decide.
  bridge::testing::setMTime(g / "savegame1" / "careerSavegame.xml", now);
  bridge::testing::setMTime(g / "savegame2" / "careerSavegame.xml", now - seconds(50));
  bridge::testing::setMTime(g / "savegame007" / "careerSavegame.xml", now - seconds(50));
  bridge::testing::setMTime(g / "savegame5" / "careerSavegame.xml", now - seconds(100));
  bridge::testing::setMTime(g / "savegame6" / "careerSavegame.xml", now - seconds(200));

  auto saves = worldSaves(g);
  ASSERT_EQ(saves.size(), 5u);
  std::vector<int64_t> slots;
  for (const auto& s : saves) slots.push_back(s.slot);
  EXPECT_EQ(slots, (std::vector<int64_t>{1, 2, 7, 5, 6}));  // newest first, equal times by slot
  EXPECT_EQ(saves[0].name, "First farm");
  EXPECT_EQ(saves[0].map, "Riverbend");
  EXPECT_DOUBLE_EQ(saves[0].money, 12500.5);
  // 125.7 minutes / 6 is 20.95, cut to 20, then / 10 gives 2.0: hours are cut to tenths, not
  // rounded.
  EXPECT_DOUBLE_EQ(saves[0].hours, 2.0);
  EXPECT_EQ(saves[0].playTime, "2 h 5 min");
  EXPECT_EQ(saves[0].saved, "2026-03-01");
  EXPECT_EQ(saves[1].name, "Savegame 2");
  EXPECT_EQ(saves[1].playTime, "\u2014");
  EXPECT_DOUBLE_EQ(saves[1].hours, 0);
  EXPECT_EQ(saves[2].name, "Savegame 007");
  EXPECT_EQ(saves[2].playTime, "59 min");
  // The ellipsis counts towards the limit: 59 letters and the mark make 60.
  EXPECT_EQ(saves[3].name, std::string(59, 'x') + "\u2026");
  EXPECT_EQ(saves[4].name, std::string(60, 'y'));
  auto j = saves[0].toJSON();
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"slot", "name", "map", "money", "hours", "playTime", "saved", "savedAt"}));
  EXPECT_TRUE(worldSaves(g / "missing").empty());
  EXPECT_TRUE(worldSaves("").empty());
}

// The list keeps what it parsed for careers whose files did not change: every change
// must still show on the next call, also one that keeps the size and the file time.
TEST(WorldSaves, ChangedCareersAreReadAgain) {
  LauncherEnv env;
  const auto& g = env.game;
  const fs::path one = g / "savegame1" / "careerSavegame.xml", two = g / "savegame2" / "careerSavegame.xml";
  env.put(one, career("Farm A", "10"));
  env.put(two, "not xml <");
  // Sorted by name, so the file times, which this test changes, cannot affect the comparison.
  auto names = [&] {
    std::vector<std::string> out;
    for (const auto& s : worldSaves(g)) out.push_back(s.name);
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"Farm A"}));
  // Nothing changed since the call before, so this answer comes from the kept entries and must be
  // equal, with the unparsable career still left out.
  EXPECT_EQ(names(), (std::vector<std::string>{"Farm A"}));
  const auto time = fs::last_write_time(one);
  env.put(one, career("Farm B", "10"));  // same size
  // With size and modification time equal, the change time in the stamp still tells the two states
  // apart.
  fs::last_write_time(one, time);        // and the same file time
  // A failed parse is kept as well, so this checks that a repaired file gets another try.
  env.put(two, career("Farm C", "10"));
  EXPECT_EQ(names(), (std::vector<std::string>{"Farm B", "Farm C"}));
  // One career stops parsing and the other's folder goes: neither may live on from the kept
  // entries.
  env.put(one, "<careerSavegame>cut");
  fs::remove_all(g / "savegame2");
  EXPECT_TRUE(names().empty());
}

TEST(WorldSaves, OddFilesStillRead) {
  LauncherEnv env;
  // a byte-order mark, the save date only, attributes in other orders, a money text that is no number
  env.put(env.game / "savegame1" / "careerSavegame.xml",
          "\xEF\xBB\xBF<careerSavegame b=\"1\" a=\"2\"><settings><saveDate>2026-01-02</saveDate></settings>"
          "<statistics><money>lots</money></statistics></careerSavegame>");
  auto saves = worldSaves(env.game);
  ASSERT_EQ(saves.size(), 1u);
  // The formatted date is absent, so the plain one is used.
  EXPECT_EQ(saves[0].saved, "2026-01-02");
  EXPECT_EQ(saves[0].money, 0);
  EXPECT_EQ(saves[0].map, "");
}

TEST(WorldMissingMods, Table) {
  // Installed names must already be lower-cased, as they are compared with the folded key:
  // "A&amp;B" is unescaped to "A&B", then folded to "a&b".
  std::vector<std::string> installed{"fs25_tools", "a&b"};
  std::string text =
      "<mods><mod modName=\"FS25_Tools\" title=\"Tools\"/><mod modName=\"pdlc_big\" title=\"DLC\"/>"
      "<mod modName=\"A&amp;B\"/><mod modName=\"zeta\" title=\"zebra\"/><mod modName=\"ZETA\" title=\"again\"/>"
      "<mod modName=\"alpha\" version=\"1\" title=\"Not taken\"/><mod modName=\"beta\"   title=\"Beta &amp; co\"/></mods>";
  auto got = missingFromCareer(text, installed);
  // Three remain: the pdlc_ name is skipped, and ZETA folds to the key zeta already reported, so
  // the first spelling and title stay. The order is by folded title: alpha, beta & co, zebra.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].name, "alpha");
  EXPECT_EQ(got[0].title, "alpha");  // a title that does not follow modName directly is not taken
  EXPECT_EQ(got[1].title, "Beta & co");
  EXPECT_EQ(got[2].name, "zeta");
  EXPECT_EQ(got[2].title, "zebra");
}

TEST(WorldMissingMods, AgainstTheModsFolder) {
  LauncherEnv env;
  env.put(env.game / "savegame3" / "careerSavegame.xml",
          "<c><mod modName=\"FS25_Tools\"/><mod modName=\"FS25_Trailer\"/><mod modName=\"Fence\"/></c>");
  // The ending is matched in any case and cut off before comparing; an unpacked mod counts by its
  // folder name.
  env.put(env.game / "mods" / "fs25_tools.ZIP", "zip bytes");
  fs::create_directories(env.game / "mods" / "fence");
  auto got = worldMissingMods(env.game, 3);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].name, "FS25_Trailer");
  // Slot 4 has no career file, which gives an empty list rather than an error.
  EXPECT_TRUE(worldMissingMods(env.game, 4).empty());
}

TEST(WorldMods, ThreeRowsWithAndWithoutAFolder) {
  LauncherEnv env;
  env.put(env.game / "mods" / "QM25_Ostrevane_Mod" / "modDesc.xml", "<modDesc><version> 1.2.0.0 </version></modDesc>");
  testzip::makeModZip(env.game / "mods" / "QM25_Ostrevane_Pets.zip", "0.3");
  auto rows = worldMods(env.game);
  ASSERT_EQ(rows.size(), 3u);
  // An unpacked mod is reported by folder name, a packed one with its .zip ending, and a mod not
  // found keeps its row with an empty file.
  EXPECT_EQ(rows[0].file, "QM25_Ostrevane_Mod");
  EXPECT_EQ(rows[0].version, "1.2.0.0");
  EXPECT_EQ(rows[1].file, "QM25_Ostrevane_Pets.zip");
  EXPECT_EQ(rows[1].version, "0.3");
  EXPECT_EQ(rows[2].id, "world");
  EXPECT_EQ(rows[2].file, "");
  // Without a game folder the mods folder is not looked up, so the rows keep their empty file and
  // version.
  for (const auto& r : worldMods("")) {
    EXPECT_EQ(r.file, "");
    EXPECT_EQ(r.version, "");
  }
}
}  // namespace
}  // namespace ov::world
