/*
 * Tests the mods doctor from its text helpers up to its HTTP routes. The small tests hand text or
 * a single file straight to the parsers, while the larger ones build a game folder on disk through
 * GameDir, run mdScan and look up findings by title and mod. FullFixture and Routes build on
 * GameDir, the first with a folder full of cases, the second with a replaced scan. These fixtures
 * change hooks and state shared by the whole process and reset them in their destructors, so two
 * of them must not be alive at once.
 */
#include "mods/doctor.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>
#include <nlohmann/json.hpp>

#include "base/files.h"
#include "base/route_test_util.h"
#include "mods/log_helpers.h"
#include "mods/services.h"
#include "mods/set_aside.h"
#include "platform/fake_platform.h"
#include "platform/test_env.h"
#include "shell/state.h"
#include "test_zip.h"
#include "shell/no_game_folder.h"
namespace ov::mods {
namespace {
using nlohmann::json;

// The default descVersion of 92 lies above the limit of 89, so a mod built without attrs isn't
// reported as too old. The author is fixed, so two mods with the same title also share the title
// and author key of mdScan. attrs needs its own leading blank.
std::string desc(const std::string& title, const std::string& extra = "", const std::string& attrs = " descVersion=\"92\"") {
  return "<modDesc" + attrs + "><author>Anna</author><version>1.0.0.0</version><title><en>" + title + "</en></title>" + extra +
         "</modDesc>";
}

// A game user folder with its mods folder, log, saves and the mods set aside.
struct GameDir {
  // Declared first because game and mods are built from it, and members are set up in the order of
  // declaration.
  platform::testing::TempDir tmp;
  fs::path game = tmp.path() / "FarmingSimulator2025";
  fs::path mods = game / "mods";
  // Copies the hook before the constructor body replaces it, so the destructor can put it back.
  std::function<bool()> savedRunning = setAsideGameRunning;
  bool running = false;
  GameDir() {
    fs::create_directories(mods);
    // The hook reads running at each call, so a test can change it after setup. It holds this, so
    // the fixture must stay where it was built and the hook must be gone before it is.
    setAsideGameRunning = [this] { return running; };
    listModsForget();
    setGame(game.string(), true);
  }
  ~GameDir() {
    setAsideGameRunning = savedRunning;
    setGame("", false);
  }
  // Takes the mutex of the shared state, since route handlers may run on other threads. It is
  // static and needs no object, so a test can switch gameOK for each case.
  static void setGame(const std::string& g, bool ok) {
    std::scoped_lock l(shell::state().mu);
    shell::state().game = g;
    shell::state().gameOK = ok;
  }
  void zip(const std::string& file, const std::vector<testzip::File>& files) { testzip::makeZip(mods / file, files); }
  // Puts modDesc.xml at the top of the zip, the one place where mdCheckZip reads it.
  void zipMod(const std::string& file, const std::string& d) { zip(file, {{"modDesc.xml", d}}); }
  // Without d the folder is made but gets no modDesc.xml, as the cases for "Not a mod" and nested
  // mods need.
  void folder(const std::string& name, const std::string& d = "") {
    fs::create_directories(mods / name);
    if (!d.empty()) writeFileAtomic(mods / name / "modDesc.xml", d);
  }
  // rel starts at the game folder, not at mods. Missing parent folders are made first.
  void file(const fs::path& rel, const std::string& data) {
    fs::create_directories((game / rel).parent_path());
    writeFileAtomic(game / rel, data);
  }
  // The file time is set by hand after the write, which would reset it. Which save is newest then
  // depends on minutesAgo and not on how fast the test runs.
  void save(const std::string& slot, const std::string& xml, int minutesAgo) {
    file(fs::path(slot) / "careerSavegame.xml", xml);
    fs::last_write_time(game / slot / "careerSavegame.xml", fs::file_time_type::clock::now() - std::chrono::minutes(minutesAgo));
  }
};

// The pointer leads into r.Issues, so the report has to outlive it. Title and mod must both match
// exactly; the mod is a file name for some findings and a bare name for others.
const mdIssue* findIssue(const mdReport& r, const std::string& title, const std::string& mod) {
  for (const auto& i : r.Issues)
    if (i.Title == title && i.Mod == mod) return &i;
  return nullptr;
}
const mdMod* findMod(const mdReport& r, const std::string& file) {
  for (const auto& m : r.Mods)
    if (m.File == file) return &m;
  return nullptr;
}

TEST(MdClean, SpacesAndCut) {
  EXPECT_EQ(mdClean(" Big\t\tPlow\nHeavy ", 60), "Big Plow Heavy");
  // The limit applies to the text before the dots: 61 letters become 60 plus "...", 63 in total,
  // while exactly 60 stay untouched.
  EXPECT_EQ(mdClean(std::string(61, 'a'), 60), std::string(60, 'a') + "...");
  EXPECT_EQ(mdClean(std::string(60, 'a'), 60), std::string(60, 'a'));
  // The limit counts characters, not bytes. Each of these letters takes two bytes in UTF-8, and a
  // cut after two bytes would leave just one.
  EXPECT_EQ(mdClean("ééé", 2), "éé...");
}

// Letter case and leading blanks don't matter. Any other line, the empty one included, has no
// kind.
TEST(MdLogKind, Table) {
  struct {
    const char *in, *want;
  } cases[] = {{"  Error: x", "error"}, {"WARNING: y", "warning"}, {"LUA call stack:", "stack"}, {"Info: z", ""}, {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(mdLogKind(c.in), c.want) << c.in;
}

TEST(MdParseDesc, FieldsAndFailures) {
  mdMod m;
  // One text for several rules: blanks around the number are ignored, the English title wins
  // although the German one comes first, runs of white space become one blank, and a blank
  // dependency is dropped.
  EXPECT_EQ(mdParseDesc("<modDesc descVersion=\" 89 \"><author> A\n B </author><version>1.2</version>"
                        "<title><de>Anderer</de><en>Big Plow</en></title>"
                        "<dependencies><dependency> FS25_Base </dependency><dependency> </dependency><dependency>X</dependency>"
                        "</dependencies></modDesc>",
                        m),
            "");
  EXPECT_EQ(m.Title, "Big Plow");
  EXPECT_EQ(m.Author, "A B");
  EXPECT_EQ(m.Version, "1.2");
  EXPECT_EQ(m.desc, 89);
  EXPECT_EQ(m.deps, (std::vector<std::string>{"FS25_Base", "X"}));

  // The rows show how lenient the reading is. A version that isn't a number gives 0, a title
  // without an English form falls back to the French one, numeric character references are
  // decoded, and an unknown entity or an unclosed tag stays in the title as text without failing
  // the parse.
  struct {
    const char *in, *title;
    int desc;
  } cases[] = {
      {"<m descVersion=\"abc\"><title><![CDATA[Tom &amp; Jerry]]></title></m>", "Tom & Jerry", 0},
      {"<m><title><fr>Charrue</fr></title></m>", "Charrue", 0},
      {"<m><title>Caf&#233; &#x41; &lt;b&gt;</title></m>", "Café A <b>", 0},
      {"<m><title>Unclosed &nbsp; <b>bold</title><version>2</m>", "Unclosed &nbsp; <b>bold", 0},
  };
  for (const auto& c : cases) {
    mdMod r;
    EXPECT_EQ(mdParseDesc(c.in, r), "") << c.in;
    EXPECT_EQ(r.Title, c.title) << c.in;
    EXPECT_EQ(r.desc, c.desc) << c.in;
  }

  // A failed parse must leave m as it was, so a title set before the call is still there after it.
  mdMod bad;
  bad.Title = "kept";
  EXPECT_NE(mdParseDesc("this is not xml", bad), "");
  EXPECT_EQ(bad.Title, "kept");
  EXPECT_TRUE(bad.deps.empty());
  // deep nesting is refused by the reader, not by the stack
  std::string deep;
  // Makes 300,000 bytes of opening tags that are never closed. The result isn't compared; the test
  // passes if the call returns at all.
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  mdMod d;
  (void)mdParseDesc(deep, d);
}

// The same shape as the map mdScan builds: lower-cased name to the name as written.
std::map<std::string, std::string> loadedMap() { return {{"fs25_plow", "FS25_Plow"}, {"fs25_a", "FS25_A"}}; }

TEST(MdReadLog, BlameContinuationAndCounts) {
  // The first error comes right after FS25_A was loaded, so it is first put down to that mod,
  // until the stack frame below it names a path in FS25_B. The two "out of range" errors differ
  // only in a number and count as one message. Wheels is used by FS25_C and then by FS25_D.
  const std::string log =
      "2025-01-02 10:00 Load mod: FS25_A\n"
      "2025-01-02 10:00 Error: something failed\n"
      "2025-01-02 10:00 LUA call stack:\n"
      "  =C:/Users/bob/Documents/My Games/FarmingSimulator2025/mods/FS25_B/x.lua (12) : update\n"
      "2025-01-02 10:01 Error: value 3 out of range in 'FS25_Plow.spec'\n"
      "  more detail\n"
      "  second detail ends it\n"
      "2025-01-02 10:01 Error: value 7 out of range in 'FS25_Plow.spec'\n"
      "more detail\n"
      "2025-01-02 10:02 Warning: no mod named here\n"
      "2025-01-02 10:02 Error: is not available anymore\r\n"
      "2025-01-02 10:03 Info: loading /mods/FS25_C/../FS25_Wheels/w.i3d\n"
      "2025-01-02 10:03 Info: loading /mods/FS25_D/../FS25_Wheels/w.i3d\n"
      "2025-01-02 10:04 Warning: bad \xff\xfe bytes of mod 'FS25_Plow'";
  mdLogInfo info;
  auto d = mdReadLogText(log, info, loadedMap());
  // The four errors are "something failed", the two "out of range" lines and "is not available
  // anymore". Info lines and the stack heading count as neither errors nor warnings.
  EXPECT_EQ(info.Errors, 4);
  EXPECT_EQ(info.Warnings, 2);
  EXPECT_EQ(info.GameError, 1);
  ASSERT_TRUE(d.count("FS25_B")) << "the stack frame moves the guessed blame";
  EXPECT_FALSE(d.count("FS25_A"));
  const auto& plow = d.at("FS25_Plow");
  EXPECT_EQ(plow.errors, 2);
  EXPECT_EQ(plow.warnings, 1);
  auto [lines, distinct] = plow.top(5);
  // Three entries but two messages: the errors with 3 and 7 are merged, and the warning is the
  // second. The invalid bytes in that warning don't stop the reading.
  EXPECT_EQ(distinct, 2);
  ASSERT_EQ(lines.size(), 2u);
  // The merged message shows the text of its first occurrence, followed by one continuation line
  // and the number of times it was seen. The second detail line isn't taken in.
  EXPECT_EQ(lines[0], "Error: value 3 out of range in 'FS25_Plow.spec' - more detail  (x2)");
  ASSERT_TRUE(d.count(""));
  // The warning that names no mod raises info.Warnings but isn't part of what is checked here; the
  // one error under the empty name is the "not available" line.
  EXPECT_EQ(d.at("").errors, 1);
  // The line ends in \r\n in the log, and the \r must not show up in the message.
  EXPECT_EQ(d.at("").top(5).first, std::vector<std::string>{"Error: is not available anymore"});
  // Only the first mod seen using FS25_Wheels is kept, so FS25_D doesn't appear.
  EXPECT_EQ(info.refs, (std::map<std::string, std::string>{{"FS25_Wheels", "FS25_C"}}));
}

// Each form of log line, after the game loaded another mod, through the one reading of
// both tabs: the doctor's digest and the log reader's group are those of the mod the line
// names, or none.
TEST(MdReadGameLog, EachFormOfLineOnBothTabs) {
  const std::map<std::string, std::string> installed = {
      {"fs25_bigtractor", "FS25_BigTractor"}, {"fs25_plow", "FS25_Plow"}, {"fs25_seeder", "FS25_Seeder"}};
  // FS25_HtmlTitle and FS25_Broken aren't in the installed map, yet the lines name them plainly
  // enough to be blamed. The last two lines name no mod and must not fall to FS25_BigTractor just
  // because it was loaded before them.
  const struct {
    const char *line, *mod;
  } cases[] = {
      {"Error: Can't open 'C:/Users/x/Documents/My Games/FarmingSimulator2025/mods/FS25_Plow.zip'", "FS25_Plow"},
      {"Error: Failed to load mod 'FS25_HtmlTitle': modDesc.xml is not valid", "FS25_HtmlTitle"},
      {"Error: FS25_Broken.zip: can't open archive", "FS25_Broken"},
      {"Error: FS25_Seeder: script failed", "FS25_Seeder"},
      {"Error: Out of memory in the shader pool", ""},
      {"Error: g_currentMission.oldFn is not available anymore", ""},
  };
  for (const auto& c : cases) {
    mdLogInfo info;
    // The load line comes first in each case, so a wrong guess from it would show up as
    // FS25_BigTractor in the digests or groups.
    const auto read = mdReadGameLogText(std::string("2025-01-02 10:00 Load mod: FS25_BigTractor\n2025-01-02 10:00 ") + c.line + "\n",
                                        info, installed);
    std::vector<std::string> digests, groups;
    for (const auto& [mod, d] : read.digests) digests.push_back(mod);
    for (const auto& g : read.tab.groups) groups.push_back(g.mod);
    EXPECT_EQ(digests, std::vector<std::string>{c.mod}) << c.line;
    EXPECT_EQ(groups, std::vector<std::string>{c.mod}) << c.line;
    // *c.mod is the first character of the name, which is zero for "". So the expected count is 1
    // for the lines without a mod and 0 for the others.
    EXPECT_EQ(info.GameError, *c.mod ? 0 : 1) << c.line;
    EXPECT_EQ(read.tab.lines, 2) << c.line;
  }
  // A warning that names its mod counts on both; one that names none on neither.
  mdLogInfo info;
  // Both warnings raise the total, but just the one that names FS25_Seeder may create a digest and
  // a group.
  const auto read = mdReadGameLogText("Warning: FS25_Seeder: odd value\nWarning: no mod named\n", info, installed);
  EXPECT_EQ(info.Warnings, 2);
  ASSERT_EQ(read.digests.size(), 1u);
  EXPECT_EQ(read.digests.at("FS25_Seeder").warnings, 1);
  ASSERT_EQ(read.tab.groups.size(), 1u);
  EXPECT_EQ(read.tab.groups[0].mod, "FS25_Seeder");
  EXPECT_EQ(read.tab.groups[0].warn, 1);
}

TEST(MdReadLog, TopFiveAndLongLines) {
  std::string log;
  // Gives seven messages, a to g. The next line repeats "kind a", which makes 8 errors and puts
  // that message at the top with x2.
  for (int i = 0; i < 7; ++i) log += "2025-01-02 10:00 Error: kind " + std::string(1, char('a' + i)) + " in /mods/FS25_A/x.lua\n";
  log += "2025-01-02 10:00 Error: kind a in /mods/FS25_A/x.lua\n";
  // A line of 2 MiB, followed by one more error. That error must not be counted, so the total
  // stays at 8.
  log += std::string(2 << 20, 'x') + "\n2025-01-02 10:00 Error: after the long line /mods/FS25_A/y.lua\n";
  mdLogInfo info;
  auto d = mdReadLogText(log, info, {});
  auto [lines, distinct] = d.at("FS25_A").top(5);
  EXPECT_EQ(distinct, 7);
  EXPECT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "Error: kind a in /mods/FS25_A/x.lua  (x2)");
  EXPECT_EQ(info.Errors, 8) << "a line over 1 MiB ends the reading";
}

TEST(MdReadLog, OnlyTheLast64MiBOfABigFile) {
  platform::testing::TempDir tmp;
  const fs::path p = tmp.path() / "log.txt";
  {
    std::ofstream o(p, std::ios::binary);
    o << "2025-01-02 10:00 Error: early one /mods/FS25_Early/x.lua\n";
    const std::string filler = std::string(1023, '.') + "\n";
    // Each filler line is 1024 bytes, and 102,400 of them make 100 MiB. The early error therefore
    // lies well before the last 64 MiB, and the late one inside them.
    for (int i = 0; i < 100 * 1024; ++i) o << filler;
    o << "2025-01-02 10:00 Error: late one /mods/FS25_Late/x.lua\n";
  }
  mdLogInfo info;
  auto d = mdReadLog(p, info, {});
  EXPECT_TRUE(info.Found);
  EXPECT_GT(info.At, 0);
  EXPECT_TRUE(d.count("FS25_Late"));
  EXPECT_FALSE(d.count("FS25_Early"));

  // One info serves both reads that must fail: the missing file must leave Found false, and the
  // link must give no digests although its target is readable.
  mdLogInfo none;
  EXPECT_TRUE(mdReadLog(tmp.path() / "missing.txt", none, {}).empty());
  EXPECT_FALSE(none.Found);
  fs::create_symlink(p, tmp.path() / "link.txt");
  EXPECT_TRUE(mdReadLog(tmp.path() / "link.txt", none, {}).empty()) << "a link is not followed";
}

// A repeat read of an unchanged log gives the same digest; a changed file or another
// set of installed mods is read again.
TEST(MdReadLog, RepeatOfTheSameFileAndAChangedOne) {
  platform::testing::TempDir tmp;
  const fs::path p = tmp.path() / "log.txt";
  writeFileAtomic(p, "2025-01-02 10:00 Error: one /mods/FS25_A/x.lua\n");
  // Each read gets a fresh info, so counts left by an earlier call can't make a later check pass.
  mdLogInfo a, b, c, d;
  EXPECT_EQ(mdReadLog(p, a, {})["FS25_A"].errors, 1);
  EXPECT_EQ(mdReadLog(p, b, {})["FS25_A"].errors, 1);
  // A repeat must fill the info as well as the digests, not just return the mods.
  EXPECT_EQ(b.Errors, 1);
  EXPECT_TRUE(b.Found);
  {
    // Appending changes the file, so the next read has to see the second error too.
    std::ofstream o(p, std::ios::binary | std::ios::app);
    o << "2025-01-02 10:01 Error: call 'FS25_B.update' failed\n";
  }
  auto changed = mdReadLog(p, c, {{"fs25_b", "FS25_B"}});
  EXPECT_EQ(c.Errors, 2);
  EXPECT_EQ(changed["FS25_B"].errors, 1);
  // The file is the same as in the read before, only the map is empty now. 'FS25_B.update' points
  // to a mod only when FS25_B is installed, so the digest depends on the map as well as on the
  // file.
  EXPECT_FALSE(mdReadLog(p, d, {}).count("FS25_B")) << "another set of mods is not served the old digest";
}

TEST(MdLastSave, NewestSlotAndBrokenFiles) {
  GameDir g;
  EXPECT_FALSE(mdLastSave(g.game).save.Found);
  g.save("savegame1", "<careerSavegame><settings><savegameName>Old</savegameName></settings></careerSavegame>", 120);
  g.save("savegame2",
         "<careerSavegame><settings><savegameName> My\nFarm </savegameName></settings>"
         "<mod modName=\"FS25_Plow\" title=\"Plow\" version=\"1.0\" required=\"TRUE\"/><mod modName=\"X\"/></careerSavegame>",
         60);
  // This save is the most recent of the three but lies one level deeper, inside savegameBackup, so
  // savegame2 must still be chosen.
  fs::create_directories(g.game / "savegameBackup" / "inner");
  g.save("savegameBackup/inner", "<careerSavegame/>", 0);
  auto s = mdLastSave(g.game);
  EXPECT_TRUE(s.save.Found);
  EXPECT_EQ(s.save.Slot, "savegame2");
  EXPECT_EQ(s.save.Name, "My Farm");
  // Both mod entries count, also the one that has nothing but a modName.
  EXPECT_EQ(s.save.Mods, 2);
  ASSERT_EQ(s.career.size(), 2u);
  // The value is kept as written in the file; mdScan lower-cases it when it compares.
  EXPECT_EQ(s.career[0].required, "TRUE");
  // The newest slot wins even if its file can't be parsed. It is reported as found, with no name
  // and 0 mods, and the scan doesn't fall back to savegame2.
  g.save("savegame3", "not xml at all", 1);
  s = mdLastSave(g.game);
  EXPECT_EQ(s.save.Slot, "savegame3");
  EXPECT_TRUE(s.save.Found);
  EXPECT_EQ(s.save.Mods, 0);
  EXPECT_TRUE(s.save.Name.empty());
}

// One mods folder holding a case of every finding of the files.
struct FullFixture : GameDir {
  FullFixture() {
    // The folder and the zip share one name and give "Installed twice". The copy with "(2)" has
    // the same title but a name the game refuses, so after the repeats are dropped a single valid
    // name is left and "Same mod, different file names" stays out.
    zipMod("FS25_Plow.zip", desc("Big Plow"));
    folder("FS25_Plow", desc("Big Plow"));
    zipMod("FS25_Plow (2).zip", desc("Big Plow"));
    zipMod("My Plow.zip", desc("Other plow"));
    writeFileAtomic(mods / "Broken.zip", "not a zip");
    zip("FS25_Deep.zip", {{"FS25_Deep/modDesc.xml", desc("Deep")}, {"FS25_Deep/x.lua", "x"}});
    // 3 zips among 4 files reach the share of half and make a pack. The next zip has 1 among 4,
    // which is too few, and so is "Not a mod".
    zip("FS25_Pack.zip", {{"a.zip", "a"}, {"b.zip", "b"}, {"c.zip", "c"}, {"readme.txt", "r"}});
    zip("FS25_Nothing.zip", {{"a.zip", "a"}, {"1.txt", "1"}, {"2.txt", "2"}, {"3.txt", "3"}});
    zipMod("FS25_BadXML.zip", "just words");
    // The two sides of the limit: 89 is too old, 90 is not.
    zipMod("FS25_Old.zip", desc("Old", "", " descVersion=\"89\""));
    zipMod("FS25_New.zip", desc("New", "", " descVersion=\"90\""));
    // FS25_Base is missing and gives a finding. fs25_new is written in lower case and must still
    // be met by FS25_New.zip.
    zipMod("FS25_Needs.zip", desc("Needy", "<dependencies><dependency>FS25_Base</dependency><dependency>fs25_new</dependency></dependencies>"));
    // Two valid names with one title and author, the case for "Same mod, different file names".
    zipMod("FS25_Tractor.zip", desc("Tractor"));
    zipMod("FS25_TractorV2.zip", desc("Tractor"));
    folder("FS25_Zips");
    writeFileAtomic(mods / "FS25_Zips" / "a.zip", "a");
    writeFileAtomic(mods / "FS25_Zips" / "b.zip", "b");
    folder("FS25_Outer");
    fs::create_directories(mods / "FS25_Outer" / "FS25_Inner");
    writeFileAtomic(mods / "FS25_Outer" / "FS25_Inner" / "modDesc.xml", desc("Inner"));
    folder("FS25_Empty");
    folder("FS25_BrokenFolder", "<<<");
    // The upper-case ending checks that extensions are compared without regard to letter case.
    writeFileAtomic(mods / "mod.RAR", "r");
    writeFileAtomic(mods / "x.crdownload", "x");
    // This file and the hidden zip after it must give neither a finding nor a row among the mods.
    writeFileAtomic(mods / "readme.txt", "x");
    writeFileAtomic(mods / ".hidden.zip", "x");
    // FS25_New gets exactly the 5 warnings that make a finding, while the one warning of FS25_Old
    // shows up just as a count on its row. The last line is plain info, but its path makes
    // FS25_Tractor a user of the missing FS25_Wheels.
    file("log.txt",
         "2025-01-02 10:00 Error: bad call in /mods/FS25_Tractor/main.lua\n"
         "2025-01-02 10:00 Warning: w1 /mods/FS25_New/a.lua\n2025-01-02 10:00 Warning: w2 /mods/FS25_New/a.lua\n"
         "2025-01-02 10:00 Warning: w3 /mods/FS25_New/a.lua\n2025-01-02 10:00 Warning: w4 /mods/FS25_New/a.lua\n"
         "2025-01-02 10:00 Warning: w5 /mods/FS25_New/a.lua\n"
         "2025-01-02 10:00 Warning: x /mods/FS25_Old/a.lua\n"
         "2025-01-02 10:00 Error: something is not available anymore\n"
         "2025-01-02 10:00 Info: /mods/FS25_Tractor/../FS25_Wheels/w.i3d\n");
    // One save entry for each outcome: FS25_Tractor is installed in another version, FS25_Gone is
    // required and missing, and FS25_Optional is missing but not required, so nothing is said
    // about it.
    save("savegame1",
         "<careerSavegame><settings><savegameName>Farm</savegameName></settings>"
         "<mod modName=\"FS25_Tractor\" title=\"Tractor\" version=\"0.9\" required=\"false\"/>"
         "<mod modName=\"FS25_Gone\" title=\"Gone mod\" version=\"1\" required=\"TRUE\"/>"
         "<mod modName=\"FS25_Optional\" required=\"false\"/></careerSavegame>",
         5);
    fs::create_directories(game / "mods_removed" / "FS25_Aside");
    writeFileAtomic(game / "mods_removed" / "FS25_Aside" / "modDesc.xml", desc("Aside one"));
    testzip::makeZip(game / "mods_removed" / "FS25_Zipped.zip", {{"modDesc.xml", desc("Zipped")}});
    // Neither a folder nor a zip, so it must not appear in the list of mods set aside.
    writeFileAtomic(game / "mods_removed" / "notes.txt", "n");
  }
};

TEST(MdScan, EveryFindingOfTheFixture) {
  FullFixture g;
  mdReport r = mdScan(g.game.string());
  ASSERT_TRUE(r.OK) << r.Error;
  // A nullptr in what or fix means that text isn't compared, as with the parser's own message
  // inside "Broken modDesc.xml".
  struct {
    const char *title, *mod, *sev, *what, *fix;
  } want[] = {
      {"Broken zip", "Broken.zip", "bad", "This zip can't be opened. Usually the download didn't finish or the file got damaged.",
       "Download it again from where you got it and replace this file."},
      {"Broken modDesc.xml", "FS25_BadXML.zip", "bad", nullptr, "Download it again or ask its maker for a fixed version."},
      {"Mod pack (zips inside a zip)", "FS25_Pack.zip", "bad", "This zip holds 3 other zips. The game can't load mods from inside it.",
       nullptr},
      {"Extra folder inside the zip", "FS25_Deep.zip", "bad",
       "The mod is in a folder inside the zip (\"FS25_Deep\"), so the game can't find it.", nullptr},
      {"Not a mod", "FS25_Nothing.zip", "bad", "This zip has no modDesc.xml, so the game ignores it.", nullptr},
      {"Mods inside a folder", "FS25_Zips", "bad", "This folder holds 2 zips. The game only looks at the top of the mods folder.",
       "Move those zips straight into the mods folder."},
      {"Extra folder level", "FS25_Outer", "bad", "The mod is one folder deeper (\"FS25_Inner\"), so the game can't find it.", nullptr},
      {"Not a mod", "FS25_Empty", "warn", "This folder has no modDesc.xml, so the game ignores it.", "It doesn't belong in the mods folder."},
      {"Broken modDesc.xml", "FS25_BrokenFolder", "bad", nullptr, "Fix the file or get the mod again."},
      {"The game can't open .rar files", "mod.RAR", "bad", "Mods have to be .zip files (or folders).", nullptr},
      {"Unfinished download", "x.crdownload", "warn", "This file is a download that never finished.", "Download the mod again."},
      {"The game won't load this name", "FS25_Plow (2).zip", "bad", nullptr,
       "This looks like a second copy (\"FS25_Plow\"). Take it out if you already have FS25_Plow, or rename it to FS25_Plow."},
      {"The game won't load this name", "My Plow.zip", "bad", nullptr, "Rename it to letters, numbers and _ only."},
      {"Made for an older game", "FS25_Old.zip", "bad",
       "This mod is for an older Farming Simulator (descVersion 89). FS25 won't load it.", "Look for the FS25 version of it."},
      {"Installed twice", "FS25_Plow", "warn",
       "\"FS25_Plow\" and \"FS25_Plow.zip\" are the same mod. The game only uses one of them, so changes may not show up.",
       "Keep one (usually the zip) and move the other out of the mods folder."},
      {"Same mod, different file names", "FS25_Tractor", "warn",
       "These look like the same mod: FS25_Tractor.zip, FS25_TractorV2.zip. Both load, which can cause errors or doubles in the shop.",
       "Keep the newest one only."},
      {"Needs another mod", "FS25_Needs.zip", "bad",
       "\"Needy\" needs \"FS25_Base\", which isn't in your mods folder. The game won't load it without that.",
       "Get FS25_Base and put it in your mods folder."},
      {"1 error in the log", "FS25_Tractor", "bad", "\"Tractor\" caused errors last time you played.",
       "Check for an update of this mod. If it breaks things, take it out and test without it."},
      {"5 warnings in the log", "FS25_New", "info", "\"New\" writes warnings. Usually harmless, but they can slow loading.", nullptr},
      {"1 error the game doesn't name a mod for", "", "info", nullptr,
       "If something is broken, take out mods you added most recently and test again."},
      {"Needs another mod", "FS25_Tractor", "bad",
       "\"Tractor\" uses files from \"FS25_Wheels\", which isn't in your mods folder, so parts of it are missing.",
       "Get FS25_Wheels (often a wheel or part pack from the same maker) and put it in your mods folder."},
      {"Different version than the save", "FS25_Tractor", "info",
       "\"Tractor\" was 0.9 in your save, now it's 1.0.0.0. Usually fine after updates.", nullptr},
      {"Your save needs a missing mod", "FS25_Gone", "bad",
       "\"Gone mod\" is used by Farm but isn't in your mods folder. Things from it will be gone from the map.",
       "Put FS25_Gone back in your mods folder before you load and save."},
  };
  for (const auto& w : want) {
    const mdIssue* i = findIssue(r, w.title, w.mod);
    ASSERT_NE(i, nullptr) << w.title << " / " << w.mod;
    EXPECT_EQ(i->Sev, w.sev) << w.title;
    if (w.what) EXPECT_EQ(i->What, w.what) << w.title;
    if (w.fix) EXPECT_EQ(i->Fix, w.fix) << w.title;
  }
  // The loop above finds what is missing; the exact number catches findings that shouldn't be
  // there.
  EXPECT_EQ(r.Issues.size(), std::size(want)) << "nothing more: no D1 for 90, no finding for readme.txt, no S2 when not required";
  EXPECT_EQ(findIssue(r, "Broken modDesc.xml", "FS25_BadXML.zip")->What.rfind("The game can't read this mod's modDesc.xml (", 0), 0u);
  const mdIssue* l1 = findIssue(r, "1 error in the log", "FS25_Tractor");
  EXPECT_EQ(l1->Count, 1);
  EXPECT_EQ(l1->Lines, std::vector<std::string>{"Error: bad call in /mods/FS25_Tractor/main.lua"});
  EXPECT_EQ(findIssue(r, "5 warnings in the log", "FS25_New")->Fix, "");

  EXPECT_EQ(r.Log.Errors, 2);
  EXPECT_EQ(r.Log.Warnings, 6);
  EXPECT_EQ(r.Save.Slot, "savegame1");
  EXPECT_EQ(r.Save.Mods, 3);
  // 14 zips and 4 folders. Broken ones count as well, but mod.RAR, x.crdownload and readme.txt
  // don't.
  EXPECT_EQ(r.ModCount, 18);
  EXPECT_EQ(findMod(r, "readme.txt"), nullptr);
  EXPECT_EQ(findMod(r, ".hidden.zip"), nullptr);
  // "Installed twice" is filed under the bare name FS25_Plow, and that key fits both the folder
  // and the zip, so both turn to "warn".
  EXPECT_EQ(findMod(r, "FS25_Plow")->Status, "warn");
  EXPECT_EQ(findMod(r, "FS25_Plow.zip")->Status, "warn");
  EXPECT_EQ(findMod(r, "FS25_New.zip")->Status, "ok") << "info findings change no status";
  EXPECT_EQ(findMod(r, "FS25_New.zip")->Warnings, 5);
  EXPECT_EQ(findMod(r, "FS25_Tractor.zip")->Errors, 1);
  EXPECT_TRUE(findMod(r, "FS25_Tractor.zip")->InSave);
  EXPECT_EQ(findMod(r, "FS25_Old.zip")->Status, "bad");
  EXPECT_EQ(findMod(r, "FS25_Old.zip")->Warnings, 1);
  EXPECT_EQ(findMod(r, "FS25_Plow (2).zip")->Status, "bad");

  // bad first, then warn, then info; mods bad, warn, ok, each by lower-cased file
  for (size_t i = 1; i < r.Issues.size(); ++i) {
    auto rk = [](const std::string& s) { return s == "bad" ? 0 : s == "warn" ? 1 : 2; };
    EXPECT_LE(rk(r.Issues[i - 1].Sev), rk(r.Issues[i].Sev));
  }
  std::vector<std::string> order;
  for (const auto& m : r.Mods) order.push_back(m.Status + " " + m.File);
  // FS25_Tractor.zip is "bad" because of its log error and the missing wheels. FS25_TractorV2.zip
  // stays "ok", since the finding about the shared title is filed under the first of the two
  // names.
  EXPECT_EQ(order, (std::vector<std::string>{"bad Broken.zip", "bad FS25_BadXML.zip", "bad FS25_BrokenFolder", "bad FS25_Deep.zip",
                                             "bad FS25_Needs.zip", "bad FS25_Nothing.zip", "bad FS25_Old.zip", "bad FS25_Outer",
                                             "bad FS25_Pack.zip", "bad FS25_Plow (2).zip", "bad FS25_Tractor.zip", "bad FS25_Zips",
                                             "bad My Plow.zip", "warn FS25_Empty", "warn FS25_Plow", "warn FS25_Plow.zip",
                                             "ok FS25_New.zip", "ok FS25_TractorV2.zip"}));

  ASSERT_TRUE(r.Removed);
  ASSERT_EQ(r.Removed->size(), 2u);
  EXPECT_EQ((*r.Removed)[0].Name, "FS25_Aside");
  EXPECT_EQ((*r.Removed)[0].Kind, "folder");
  EXPECT_EQ((*r.Removed)[0].Title, "Aside one");
  EXPECT_EQ((*r.Removed)[1].Name, "FS25_Zipped");
  EXPECT_EQ((*r.Removed)[1].Kind, "zip");
  // Mods set aside aren't checked, so their status stays empty instead of "ok".
  EXPECT_EQ((*r.Removed)[1].Status, "");
  // Findings are counted, not mods: mod.RAR and FS25_Gone are among the 16 although neither has a
  // row in r.Mods. With 4 warnings and 3 infos that makes the 23 expected above.
  EXPECT_EQ(r.Bad, 16);
  EXPECT_EQ(r.Warn, 4);
  EXPECT_FALSE(r.Running);

  // Written out and parsed again, so the checks see the JSON a client would get and not the
  // structs.
  json j = json::parse(r.toJSON().dump());
  EXPECT_TRUE(j["ok"]);
  EXPECT_FALSE(j.contains("error"));
  EXPECT_EQ(j["mods"][0].size(), 11u);
  EXPECT_FALSE(j["mods"][0].contains("deps"));
  EXPECT_EQ(j["log"]["gameErrors"], 1);
  EXPECT_EQ(j["save"]["name"], "Farm");
}

TEST(MdScan, NoGameFolderAndUnreadableMods) {
  mdReport r = mdScan("");
  EXPECT_FALSE(r.OK);
  EXPECT_EQ(r.Error, shell::kNoGameFolderHelp);
  json j = json::parse(r.toJSON().dump());
  // Without a game folder the scan never reaches the mods set aside, so this is null, while issues
  // is still an empty array.
  EXPECT_TRUE(j["removed"].is_null());
  EXPECT_EQ(j["issues"], json::array());

  GameDir g;
  fs::remove_all(g.mods);
  // A plain file under the name of the folder makes the listing fail, which is the second way for
  // a scan to end early.
  writeFileAtomic(g.mods, "a file where the folder should be");
  r = mdScan(g.game.string());
  EXPECT_FALSE(r.OK);
  EXPECT_EQ(r.Error.rfind("The mods folder can't be read (", 0), 0u) << r.Error;
  // ModsDir is set before the folder is read, so the report can name the folder that failed.
  EXPECT_FALSE(r.ModsDir.empty());
  EXPECT_FALSE(r.Removed);
}

TEST(MdScan, SevenMessagesAndTheRunningGame) {
  GameDir g;
  g.zipMod("FS25_A.zip", desc("Alpha"));
  std::string log;
  for (int i = 0; i < 7; ++i) log += "2025-01-02 10:00 Error: kind " + std::string(1, char('a' + i)) + " in /mods/FS25_A/x.lua\n";
  g.file("log.txt", log);
  g.running = true;
  mdReport r = mdScan(g.game.string());
  const mdIssue* l1 = findIssue(r, "7 errors in the log", "FS25_A");
  ASSERT_NE(l1, nullptr);
  // Two more messages than the five that are shown, which also brings the extra sentence into
  // What.
  EXPECT_EQ(l1->Lines.size(), 5u);
  EXPECT_EQ(l1->What, "\"Alpha\" caused errors last time you played. 7 different messages, the most common are below.");
  EXPECT_TRUE(r.Running);
  // No folder of mods set aside was made here. The list must be there and empty, not null.
  EXPECT_EQ(r.Removed->size(), 0u);
}

TEST(MdScan, LinksInTheModsFolderReadNothingOutside) {
  GameDir g;
  platform::testing::TempDir outside;
  writeFileAtomic(outside.path() / "modDesc.xml", desc("Outside"));
  testzip::makeZip(outside.path() / "real.zip", {{"modDesc.xml", desc("Real")}});
  fs::create_symlink(outside.path() / "real.zip", g.mods / "FS25_Linked.zip");
  g.folder("FS25_Dir");
  // The folder is a real one and only its modDesc.xml is a link, so this covers the read inside
  // mdCheckFolder, and the linked zip above covers the zip reader.
  fs::create_symlink(outside.path() / "modDesc.xml", g.mods / "FS25_Dir" / "modDesc.xml");
  mdReport r = mdScan(g.game.string());
  ASSERT_TRUE(r.OK);
  EXPECT_NE(findIssue(r, "Broken zip", "FS25_Linked.zip"), nullptr) << "a linked zip is not opened";
  EXPECT_EQ(findMod(r, "FS25_Dir")->Title, "") << "a linked modDesc.xml is not read";
}

TEST(MdScan, DamagedModDescInsideAZip) {
  GameDir g;
  const std::string d = desc("Damaged");
  // The third field has the entry stored without compression, so the title can be found as plain
  // text in the bytes of the zip.
  g.zip("FS25_Damaged.zip", {{"modDesc.xml", d, true}});
  std::string bytes = *readFile(g.mods / "FS25_Damaged.zip");
  const auto at = bytes.find("Damaged");
  ASSERT_NE(at, std::string::npos);
  bytes[at] = 'X';  // the stored content no longer matches its checksum
  writeFileAtomic(g.mods / "FS25_Damaged.zip", bytes);
  mdReport r = mdScan(g.game.string());
  const mdIssue* i = findIssue(r, "Broken zip", "FS25_Damaged.zip");
  ASSERT_NE(i, nullptr);
  // The zip itself still opens. The text shows that the failure came from reading the entry, not
  // from the first catch in mdCheckZip.
  EXPECT_EQ(i->What, "modDesc.xml inside this zip can't be read.");
  EXPECT_EQ(i->Fix, "Download it again.");
}

// Route tests: the scan is replaced, so they count scans and can hold one.
struct Routes : GameDir {
  http::Mux mux;
  // Saved when the fixture is built, before a test puts its own function in the hook. That
  // function refers to locals of the test, so the destructor must take it out again.
  decltype(modDoctorScan) saved = modDoctorScan;
  // Atomic because scans are counted on the thread that serves the request while the test reads
  // the number on its own.
  std::atomic<int> scans{0};
  Routes() {
    // Drops any stored report, so a GET in this test can't be answered with the scan of an earlier
    // one. The destructor does the same for the next test.
    modDoctorForget();
    modDoctorRoutes(mux);
  }
  ~Routes() {
    modDoctorScan = saved;
    modDoctorForget();
  }
};

TEST(DoctorRoutes, OneScanAtATimeAndTheStoredReport) {
  Routes t;
  // entered tells the test that the first scan has begun, and release lets it go on. Together they
  // make the two requests overlap without any sleep.
  std::promise<void> entered, release;
  auto releaseF = release.get_future().share();
  modDoctorScan = [&](const std::string& game) {
    // Only the first scan waits. Later ones run straight through, as the promise can be set just
    // once.
    if (t.scans++ == 0) {
      entered.set_value();
      releaseF.wait();
    }
    return mdScan(game);
  };
  auto first = std::async(std::launch::async, [&] { return http::testing::serveCall(t.mux, "POST", "/api/moddoctor/scan"); });
  // Without this wait the second request could arrive before the first scan had started and would
  // then run a scan itself.
  entered.get_future().wait();
  auto second = http::testing::serveCall(t.mux, "POST", "/api/moddoctor/scan");
  // The second request is answered at once with null. If it waited for the first scan, the test
  // would hang here, because release is set only afterwards.
  EXPECT_EQ(second.body, "null");
  release.set_value();
  auto a = first.get();
  EXPECT_EQ(http::testing::header(a, "Content-Type"), "application/json");
  EXPECT_TRUE(json::parse(a.body)["ok"]);
  EXPECT_EQ(t.scans, 1);

  auto got = http::testing::serveGet(t.mux, "/api/moddoctor");
  EXPECT_EQ(http::testing::header(got, "Cache-Control"), "no-store");
  // The GET must return the very same text and leave the scan count at 1.
  EXPECT_EQ(got.body, a.body) << "the stored report";
  EXPECT_EQ(t.scans, 1);

  modDoctorForget();
  (void)http::testing::serveGet(t.mux, "/api/moddoctor");
  EXPECT_EQ(t.scans, 2) << "after a drop the next GET scans";
}

TEST(DoctorRoutes, OpenAndGuards) {
  Routes t;
  // The fake stands in for the platform and records what is opened, so no program starts. Declared
  // before the scope that uses it, it also outlives that scope.
  platform::FakeBackend fake(t.tmp.path());
  platform::ScopedBackend use(fake);
  struct {
    const char* body;
    bool game;
    const char* want;
  } cases[] = {
      {R"({"what":"log"})", false, R"({"error":"Ostrevane Vorn hasn't found your game folder yet","ok":false})"},
      {R"({"what":"logs"})", true, R"({"error":"unknown","ok":false})"},
      {"not json", true, R"({"error":"unknown","ok":false})"},
      {R"({"what":"log"})", true, R"({"ok":true})"},
      {R"({"what":"mods"})", true, R"({"ok":true})"},
  };
  for (const auto& c : cases) {
    // Set for each case, because the first one needs a game folder that doesn't count as found and
    // the later ones need one that does.
    GameDir::setGame(t.game.string(), c.game);
    auto res = http::testing::serveCall(t.mux, "POST", "/api/moddoctor/open", c.body);
    EXPECT_EQ(json::parse(res.body), json::parse(c.want)) << c.body;
  }
  // Two entries for five requests: the three refused ones must not have opened anything.
  EXPECT_EQ(fake.opened(), (std::vector<std::string>{(t.game / "log.txt").string(), (t.game / "mods").string()}));
  // When the platform can't open the path, the answer is a bare ok of false, without an error
  // text.
  fake.failOpen("no handler");
  auto res = http::testing::serveCall(t.mux, "POST", "/api/moddoctor/open", R"({"what":"mods"})");
  EXPECT_EQ(json::parse(res.body), json::parse(R"({"ok":false})"));

  // The scan route takes POST only; a GET is refused with 403.
  auto get = http::testing::serveGet(t.mux, "/api/moddoctor/scan");
  EXPECT_EQ(get.status, 403);
  EXPECT_EQ(get.body, "no\n");
  // The same body that worked above is refused when the request names another site as its origin.
  auto foreign = http::testing::serveCall(t.mux, "POST", "/api/moddoctor/open", R"({"what":"log"})", "https://evil.example");
  EXPECT_EQ(foreign.status, 403);
  // A body of 2000 bytes gets status 400.
  auto big = http::testing::serveCall(t.mux, "POST", "/api/moddoctor/open", std::string(2000, ' '));
  EXPECT_EQ(big.status, 400);
}
}  // namespace
}  // namespace ov::mods
