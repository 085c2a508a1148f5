/*
 * Calls the profile functions directly on a temporary game folder: reading and writing the
 * override, the state file, the list, backups, switching, and creating, undoing and removing
 * profiles. The fixture redirects the shared hooks for the state path, the running game and the
 * free space, and restores them with the move hook afterwards. Most tests put files in place, make
 * a call, then check its message, the files on disk and the state loaded afresh. Steps within a
 * test build on each other, so their order matters.
 */
#include "mods/profiles.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/files.h"
#include "platform/test_env.h"
#include "shell/desktop_helpers.h"
#include "unwritable.h"
namespace ov::mods {
namespace {
// A game user folder with a mods folder, mods_profiles and the state file beside it.
struct Game {
  // First, because the paths below are made from it; it is also destroyed last, after the
  // destructor has put the hooks back.
  platform::testing::TempDir tmp;
  fs::path game = tmp.path() / "game";
  fs::path mods = game / "mods";
  fs::path settings = game / "gameSettings.xml";
  // Copied before the constructor body sets its own hooks, so the destructor can give the old ones
  // back.
  std::function<fs::path()> savedState = mpStatePath;
  std::function<bool()> savedRunning = mpGameRunning;
  std::function<uint64_t(const fs::path&)> savedFree = mpDiskFree;
  std::function<void(const fs::path&, const fs::path&)> savedMove = mpMoveEntry;
  // The hook reads this at each call, so a test can start and stop the game half way through.
  bool running = false;
  Game() {
    fs::create_directories(mods);
    fs::create_directories(game / "mods_profiles");
    mpStatePath = [this] { return tmp.path() / "config" / "modprofiles.json"; };
    mpGameRunning = [this] { return running; };
    // Free space that can't be told doesn't stop a copy, so by default these tests don't depend on
    // the real drive.
    mpDiskFree = [](const fs::path&) -> uint64_t { throw Error("unknown"); };
    // Has no override, so Default is current at the start, and it has a root tag after which the
    // first switch can add the element.
    writeFileAtomic(settings, "<?xml version=\"1.0\"?>\n<gameSettings revision=\"3\">\n    <x/>\n</gameSettings>\n");
  }
  ~Game() {
    mpStatePath = savedState;
    mpGameRunning = savedRunning;
    mpDiskFree = savedFree;
    mpMoveEntry = savedMove;
    // Set to null instead of a saved value because the hook is empty by default.
    mpAfterWriteHook = nullptr;
  }
  // The content is just the letter z, no real archive; the tests rely on the name being enough for
  // the file to count as a mod.
  static void zip(const fs::path& dir, const std::string& name, size_t bytes = 10) {
    fs::create_directories(dir);
    writeFileAtomic(dir / name, std::string(bytes, 'z'));
  }
  // Two files at two depths, 10 and 5 bytes, so a copy has to go into subfolders and the mod
  // counts as 15 bytes.
  static void folderMod(const fs::path& dir, const std::string& name) {
    fs::create_directories(dir / name / "sub");
    writeFileAtomic(dir / name / "modDesc.xml", "<modDesc/>");
    writeFileAtomic(dir / name / "sub" / "a.lua", "x = 1");
  }
  fs::path profile(const std::string& name) {
    fs::create_directories(game / "mods_profiles" / name);
    return game / "mods_profiles" / name;
  }
  std::string settingsText() { return readFile(settings).value_or("<missing>"); }
  // Loads the state from disk at each call, so a test sees what was saved and not what it holds in
  // memory.
  MpList list(bool fill = false) { return mpProfiles(game.string(), mpLoadState(), fill); }
  // Returns "" when nothing is thrown, so comparing the result with "" checks that the call
  // succeeded.
  std::string error(const std::function<void()>& f) {
    try {
      f();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
  // Counts all entries of the folder, a player's own copies too, and gives 0 when the folder isn't
  // there.
  int backups() {
    int n = 0;
    std::error_code ec;
    for (fs::directory_iterator it(game / "ostrevane_backups", ec), end; !ec && it != end; it.increment(ec)) ++n;
    return n;
  }
};

TEST(MpOverride, ReadTable) {
  // Only active="true" in exactly this spelling turns the override on; the folder is read either
  // way. The last rows check that longer or shorter names around the same words don't match.
  struct Case {
    const char* xml;
    bool active;
    const char* folder;
  } cases[] = {
      {R"(<gameSettings><modsDirectoryOverride active="true" directory="C:/Mods &amp; more "/></gameSettings>)", true,
       "C:/Mods & more"},
      {R"(<modsDirectoryOverride active="false" directory="/srv/mods"/>)", false, "/srv/mods"},
      {R"(<modsDirectoryOverride active='true' directory="/srv/mods"/>)", false, "/srv/mods"},
      {R"(<modsDirectoryOverride active = "true" directory="/srv/mods"/>)", false, "/srv/mods"},
      {R"(<modsDirectoryOverride active="TRUE"/>)", false, ""},
      {R"(<modsDirectoryOverride inactive="true" xdirectory="/a"/>)", false, ""},
      {R"(<gameSettings/>)", false, ""},
      {R"(<modsDirectoryOverrides active="true" directory="/x"/>)", false, ""},
  };
  for (const auto& c : cases) {
    auto [active, folder] = mpReadOverride(c.xml);
    EXPECT_EQ(active, c.active) << c.xml;
    EXPECT_EQ(folder, c.folder) << c.xml;
  }
}

TEST(MpOverride, SetTable) {
  // An attribute on the root and a child below it show that the new element goes right after the
  // opening tag and leaves the rest alone.
  const std::string root = "<gameSettings a=\"1\">\n  <x/>\n</gameSettings>";
  struct Case {
    std::string in;
    bool active;
    std::string folder, want, error;
  } cases[] = {
      // "Default" keeps the last folder as written and only turns the override off
      {"<g><modsDirectoryOverride active=\"true\" directory=\"C:\\a &amp; b\" /></g>", false, "",
       "<g><modsDirectoryOverride active=\"false\" directory=\"C:\\a &amp; b\"/></g>", ""},
      {"<g>\r\n<modsDirectoryOverride active=\"false\" directory=\"/old\"/>\r\n</g>", true, "D:\\New\\Mods",
       "<g>\r\n<modsDirectoryOverride active=\"true\" directory=\"D:/New/Mods\"/>\r\n</g>", ""},
      {root, true, "/srv/p", "<gameSettings a=\"1\">\n    <modsDirectoryOverride active=\"true\" directory=\"/srv/p\"/>\n  <x/>\n</gameSettings>", ""},
      {"<gameSettings>\r\n</gameSettings>", true, "/p",
       "<gameSettings>\r\n    <modsDirectoryOverride active=\"true\" directory=\"/p\"/>\r\n</gameSettings>", ""},
      {root, false, "", root, ""},  // no element and "Default": unchanged
      {root, true, "/a&b", "", "that folder name can't be used by the game"},
      {root, true, "", "", "that folder name can't be used by the game"},
      {"<settings/>", true, "/p", "", "gameSettings.xml doesn't look right - start the game once and close it"},
  };
  // Text and error are both compared in each row: after a throw got is still empty, which is what
  // want holds in the failing rows.
  for (const auto& c : cases) {
    std::string got, err;
    try {
      got = mpSetOverride(c.in, c.active, c.folder);
    } catch (const std::exception& e) {
      err = e.what();
    }
    EXPECT_EQ(err, c.error) << c.in;
    EXPECT_EQ(got, c.want) << c.in;
  }
  // Already in the new form: the same bytes back.
  const std::string same = "<g> <modsDirectoryOverride active=\"true\" directory=\"/p\"/> </g>";
  EXPECT_EQ(mpSetOverride(same, true, "/p"), same);
}

TEST(MpState, BrokenFileIsEmptyAndTheNextSaveReplacesIt) {
  Game g;
  // The fixture only sets the path; the folder would otherwise come into being with the first
  // mpSaveState.
  fs::create_directories(mpStatePath().parent_path());
  writeFileAtomic(mpStatePath(), "{not json");
  MpState s = mpLoadState();
  EXPECT_TRUE(s.folders.empty() && s.prev.empty() && !s.lastMove);
  // Broken text gives the same state as no file at all, and an empty state is written as an empty
  // object.
  EXPECT_EQ(mpStateJSON(s).dump(), "{}");
  s.prev = "A";
  s.lastMove = MpMove{"/from", "/to", {"a.zip"}, 7};
  mpSaveState(s);
  // Compared byte for byte: two blanks of indent, prev before lastMove, a newline at the end, and
  // no key for the empty folders and incomplete lists.
  EXPECT_EQ(*readFile(mpStatePath()),
            "{\n  \"prev\": \"A\",\n  \"lastMove\": {\n    \"from\": \"/from\",\n    \"to\": \"/to\",\n    \"mods\": [\n"
            "      \"a.zip\"\n    ],\n    \"at\": 7\n  }\n}\n");
  MpState back = mpLoadState();
  EXPECT_EQ(back.prev, "A");
  ASSERT_TRUE(back.lastMove);
  EXPECT_EQ(back.lastMove->mods, std::vector<std::string>{"a.zip"});
}

TEST(MpProfiles, ListAndCurrent) {
  Game g;
  const fs::path a = g.profile("Alpha");
  g.profile("bad.name");  // not a profile name
  Game::zip(a, "x.zip");
  // This folder mod is what sets hasOV; with x.zip beside it the row counts 2 mods.
  Game::folderMod(a, "QM25_Ostrevane_Mod");
  const fs::path elsewhere = g.tmp.path() / "elsewhere";
  fs::create_directories(elsewhere);
  MpState s;
  s.folders = {{"alpha", (g.tmp.path() / "other").string()},  // name taken by the profile
               {"Twin", a.string()},                           // folder taken by the profile
               {"Far", elsewhere.string()}};
  mpSaveState(s);

  MpList l = g.list(true);
  // Default, Alpha and Far are left: "bad.name" isn't a valid name, "alpha" repeats a name and
  // "Twin" repeats a folder.
  ASSERT_EQ(l.rows.size(), 3u);
  EXPECT_EQ(l.rows[0].name, "Default");
  EXPECT_EQ(l.rows[0].kind, "default");
  EXPECT_EQ(l.rows[1].name, "Alpha");
  EXPECT_EQ(l.rows[1].mods, 2);
  EXPECT_TRUE(l.rows[1].hasOV);
  EXPECT_EQ(l.rows[2].name, "Far");
  EXPECT_EQ(l.current, "Default");
  EXPECT_TRUE(l.rows[0].active);

  // An active override naming a profile's folder makes it current.
  writeFileAtomic(g.settings, "<gameSettings><modsDirectoryOverride active=\"true\" directory=\"" + a.string() + "/\"/></gameSettings>");
  // The override was written with a slash at the end of the path, and the profile is still
  // recognised.
  l = g.list();
  EXPECT_EQ(l.current, "Alpha");
  EXPECT_TRUE(l.rows[1].active);
  EXPECT_FALSE(l.rows[0].active);

  // A folder no profile has, and the game's own mods folder, come as "Your own folder".
  for (const fs::path& p : {g.tmp.path() / "stray", g.mods}) {
    writeFileAtomic(g.settings, "<gameSettings><modsDirectoryOverride active=\"true\" directory=\"" + p.string() + "\"/></gameSettings>");
    l = g.list();
    // The three rows from before and the one made from the settings. The stray folder doesn't
    // exist on disk and is listed all the same.
    ASSERT_EQ(l.rows.size(), 4u) << p;
    EXPECT_EQ(l.rows.back().name, "Your own folder");
    EXPECT_TRUE(l.rows.back().own);
    EXPECT_EQ(l.current, "Your own folder");
    // Even with the game's own mods folder named, Default isn't active, because it stands for an
    // override that is off.
    EXPECT_FALSE(l.rows[0].active);
  }
  // The settings still name the game's mods folder from the last round. A real profile now has the
  // usual name, so the row gets the next free one.
  g.profile("Your own folder");
  l = g.list();
  EXPECT_EQ(l.current, "Your own folder 2");
}

TEST(MpBackups, CounterWithinOneSecondAndFiveKept) {
  Game g;
  // One time for both calls, so the counter is tested whatever the real clock does between them.
  const auto now = std::chrono::system_clock::now();
  const std::string first = mpBackup(g.game, "one", now);
  const std::string second = mpBackup(g.game, "two", now);
  EXPECT_TRUE(first.ends_with(".xml"));
  // Without ".xml" the second name is the first with "-2" added.
  EXPECT_EQ(second.substr(0, second.size() - 4), first.substr(0, first.size() - 4) + "-2");
  EXPECT_EQ(*readFile(second), "two");
  writeFileAtomic(g.game / "ostrevane_backups" / "gameSettings-mine.xml", "keep");
  // Eight backups are made in all: two of the same second and six a second apart in name. The five
  // newest stay, so the first is gone, and the file called "mine" makes six entries.
  for (int i = 1; i <= 6; ++i) mpBackup(g.game, "n", now + std::chrono::seconds(i));
  EXPECT_EQ(g.backups(), 6);  // five backups and the player's own copy
  EXPECT_FALSE(fs::exists(first));
  EXPECT_TRUE(fs::exists(g.game / "ostrevane_backups" / "gameSettings-mine.xml"));
}

TEST(MpSwitch, AToBAndBackAndEveryRefusal) {
  Game g;
  const fs::path a = g.profile("A"), b = g.profile("B");
  EXPECT_EQ(mpLoadState().prev, "");
  // Any case will do for the name; the settings get the folder as it is on disk.
  mpSwitch(g.game, "a");
  EXPECT_EQ(mpReadOverride(g.settingsText()), std::make_pair(true, a.string()));
  mpSwitch(g.game, "B");
  EXPECT_EQ(mpLoadState().prev, "A");
  EXPECT_EQ(g.list().current, "B");
  mpSwitch(g.game, "B");  // the same profile again: Prev stays
  EXPECT_EQ(mpLoadState().prev, "A");
  mpSwitch(g.game, "Default");
  // Default only turns the override off; B's folder stays written in the element.
  EXPECT_EQ(mpReadOverride(g.settingsText()), std::make_pair(false, b.string()));
  // One for each of the four switches, the repeated one to B included, although that changed
  // nothing in the file.
  EXPECT_EQ(g.backups(), 4);

  // The rows run in order on one game folder and each setup adds to those before it, so moving a
  // row can change what the later ones meet.
  struct Case {
    std::function<void()> setup;
    std::string name, want;
  } cases[] = {
      {[&] { g.running = true; }, "A",
       "close Farming Simulator 25 first: it saves its settings when it closes, so a change now would be lost"},
      {[&] { g.running = false; }, "Nobody", "that profile isn't there any more"},
      {[&] { fs::remove_all(a); }, "A", "that profile isn't there any more"},
      {[&] {
         // A registered folder stays on the list when it is gone from disk, so its refusal differs
         // from that for a profile in mods_profiles, which drops off the list.
         MpState s = mpLoadState();
         s.folders.push_back({"Gone", (g.tmp.path() / "gone").string()});
         mpSaveState(s);
       },
       "Gone", "that profile's folder is gone"},
      {[&] { fs::remove(g.settings); }, "B",
       "the game's settings file (gameSettings.xml) isn't there - start the game once and close it"},
  };
  for (auto& c : cases) {
    c.setup();
    EXPECT_EQ(g.error([&] { mpSwitch(g.game, c.name); }), c.want) << c.name;
  }
  EXPECT_EQ(g.error([] { mpSwitch("", "B"); }), kMpNoGame);
}

TEST(MpSwitch, ReadBackFailurePutsTheOldSettingsBack) {
  Game g;
  g.profile("A");
  const std::string before = g.settingsText();
  // Replaces the file just after the rename, as another program might. The read-back then finds no
  // override and the switch has to restore the old text.
  mpAfterWriteHook = [](const fs::path& p) { writeFileAtomic(p, "<gameSettings/>"); };
  EXPECT_EQ(g.error([&] { mpSwitch(g.game, "A"); }), "the change didn't stick, so the old settings were put back");
  EXPECT_EQ(g.settingsText(), before);
  // The backup was made before the write and stays after the failure, while prev isn't recorded
  // because the state is saved last.
  EXPECT_EQ(g.backups(), 1);
  EXPECT_EQ(mpLoadState().prev, "");
  EXPECT_FALSE(fs::exists(g.settings.string() + ".ostrevane.tmp"));
}

TEST(MpSwitch, LeavingYourOwnFolderRegistersIt) {
  Game g;
  g.profile("A");
  const fs::path own = g.tmp.path() / "own";
  fs::create_directories(own);
  // No profile has this folder, so the list shows it under the made-up name until a switch
  // registers it.
  writeFileAtomic(g.settings, "<gameSettings>\n<modsDirectoryOverride active=\"true\" directory=\"" + own.string() + "\"/>\n</gameSettings>\n");
  mpSwitch(g.game, "A");
  MpState s = mpLoadState();
  // Leaving the folder saved its name and path, and the same name became prev.
  ASSERT_EQ(s.folders.size(), 1u);
  EXPECT_EQ(s.folders[0].name, "Your own folder");
  EXPECT_EQ(s.prev, "Your own folder");
  // Found this time through the registered entry and in another case; the folder then matches that
  // row, so no second one is made.
  mpSwitch(g.game, "your own folder");
  EXPECT_EQ(g.list().current, "Your own folder");
  EXPECT_EQ(mpLoadState().prev, "A");
}

TEST(MpCreate, NameAndFolderChecks) {
  Game g;
  // The rows check names first, then folders. 33 letters are one over the limit, "com1" is a
  // device name Windows reserves, and the last row is a valid name without a folder, which passes.
  struct Case {
    std::string name, dir, want;
  } cases[] = {
      {std::string(33, 'a'), "", "use 1-32 letters, numbers, spaces, - or _ for the name"},
      {"-x", "", "use 1-32 letters, numbers, spaces, - or _ for the name"},
      {"a.b", "", "use 1-32 letters, numbers, spaces, - or _ for the name"},
      {"dEfAuLt", "", "pick another name"},
      {"your own folder", "", "pick another name"},
      {"com1", "", "pick another name"},
      {"My mods_2", "C:", "type the full path of the folder, like " + mpOwnDirExample()},
      {"My mods_2", "relative/path", "type the full path of the folder, like " + mpOwnDirExample()},
      {"My mods_2", "/", "pick a folder, not a whole drive"},
      {"My mods_2", " \"/srv/a&b\" ", R"(the game can't use a folder with & < > or " in its name)"},
      {"My mods_2", "", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(g.error([&] { mpPrepare(g.game, c.name, "empty", {}, c.dir); }), c.want) << c.name << " " << c.dir;
  // Both the mods folder and the folder above it are refused, with or without a slash at the end.
  EXPECT_EQ(g.error([&] { mpCheckOwnDir(g.game, g.mods.string() + "/"); }), "that's the game's own folder - pick another one");
  EXPECT_EQ(g.error([&] { mpCheckOwnDir(g.game, g.game.string()); }), "that's the game's own folder - pick another one");
  // Blanks and quotes around a pasted path are cut off, the double slash becomes one and the last
  // slash goes.
  EXPECT_EQ(mpCheckOwnDir(g.game, "  \"/srv/x//y/\"  "), "/srv/x/y");
  // the example is a full path of this PC, in the user's home
  const fs::path example = mpOwnDirExample();
  EXPECT_TRUE(example.is_absolute()) << example;
  EXPECT_EQ(example.filename(), "Roleplay");
  EXPECT_EQ(example.parent_path().filename(), "FS25 mods");
  const fs::path home = platform::knownFolder(platform::Folder::Home);
  // The home folder may be unknown on the machine running the test; then only the last two parts
  // of the example are checked.
  if (!home.empty()) EXPECT_EQ(example.parent_path().parent_path(), home);
  g.profile("Taken");
  // The name is trimmed and compared without case before it is looked up, so " taken " meets
  // "Taken".
  EXPECT_EQ(g.error([&] { mpPrepare(g.game, " taken ", "empty", {}, ""); }), "there's already a profile with that name");
  EXPECT_EQ(g.error([&] { mpPrepare(g.game, "New", "empty", {}, (g.game / "mods_profiles" / "Taken").string()); }),
            "that folder is already the \"Taken\" profile");
  fs::create_directories(g.game / "mods_profiles" / "dot.folder");
  // A plain file isn't listed as a profile, but it occupies the name in mods_profiles, so the
  // refusal is a different one.
  writeFileAtomic(g.game / "mods_profiles" / "File", "x");
  EXPECT_EQ(g.error([&] { mpPrepare(g.game, "File", "empty", {}, ""); }), "a folder with that name is already in mods_profiles");
  // The way of creating is checked too: a word other than the known ones is answered with a
  // question, not with a default.
  EXPECT_EQ(g.error([&] { mpPrepare(g.game, "New", "clone", {}, ""); }), "copy or move?");
  EXPECT_EQ(g.error([&] { mpPrepare("", "New", "empty", {}, ""); }), kMpNoGame);
}

// A folder of other things (such as /etc) is never a profile's own folder, and a registered
// one that holds such things is not switched to; a missing, empty or mods folder is.
TEST(MpCreate, AFolderOfOtherThingsIsNoProfile) {
  Game g;
  const fs::path etc = g.tmp.path() / "etc";
  // A subfolder without a modDesc.xml and a plain file: neither counts as a mod, so the folder
  // holds things but no mods.
  fs::create_directories(etc / "ssl");
  writeFileAtomic(etc / "hostname", "pc");
  writeFileAtomic(g.tmp.path() / "plain", "x");
  fs::create_directories(g.tmp.path() / "empty");
  Game::zip(g.tmp.path() / "zips", "a.zip");
  Game::folderMod(g.tmp.path() / "folders", "FolderMod");
  EXPECT_EQ(g.error([&] { mpPrepare(g.game, "Etc", "empty", {}, etc.string()); }),
            etc.string() + " holds other things and no mods: pick an empty folder or one with mods in it");
  EXPECT_EQ(g.error([&] { mpPrepare(g.game, "Plain", "empty", {}, (g.tmp.path() / "plain").string()); }),
            (g.tmp.path() / "plain").string() + " is a file, not a folder: pick an empty folder or one with mods in it");
  // An empty folder, one with a zip, one with a folder mod and a path that doesn't exist yet are
  // all accepted.
  for (const char* ok : {"empty", "zips", "folders", "to/be/made"})
    EXPECT_EQ(g.error([&] { mpPrepare(g.game, "Fine", "empty", {}, (g.tmp.path() / ok).string()); }), "") << ok;
  // The four accepted calls registered nothing either: mpPrepare only checks, and a folder enters
  // the state when mpCreate runs.
  EXPECT_EQ(mpLoadState().folders.size(), 0u) << "a refusal registers nothing";

  // registered before such folders were refused: the switch says why it won't
  mpSaveState({{{"Etc", etc.string()}, {"Zips", (g.tmp.path() / "zips").string()}}, "", std::nullopt});
  const std::string before = g.settingsText();
  EXPECT_EQ(g.error([&] { mpSwitch(g.game, "Etc"); }),
            etc.string() + " holds other things and no mods: put mods in it before you switch to it");
  EXPECT_EQ(g.settingsText(), before);
  // The folder is checked before the backup is made, so a refused switch leaves no trace on disk.
  EXPECT_EQ(g.backups(), 0);
  EXPECT_EQ(g.error([&] { mpSwitch(g.game, "Zips"); }), "");
}

TEST(MpCreate, CopyEmptyAndMissingNames) {
  Game g;
  Game::zip(g.mods, "a.zip", 100);
  Game::folderMod(g.mods, "FolderMod");
  // Names that aren't in the mods folder are dropped, and here none is left to copy.
  EXPECT_EQ(g.error([&] { mpCreate(g.game, nullptr, "P", "copy", {"nope.zip", "gone"}, ""); }), "pick at least one mod");
  // An empty profile needs no mods, so the same unknown name does no harm here.
  EXPECT_EQ(mpCreate(g.game, nullptr, "P", "empty", {"nope.zip"}, ""),
            "Made the \"P\" profile (empty). Put mods in it, then switch to it.");
  std::vector<std::tuple<int64_t, int64_t, std::string>> seen;
  // The name given twice is copied once and the unknown one is passed over, which leaves two mods.
  auto msg = mpCreate(
      g.game, [&](int64_t d, int64_t t, const std::string& f) { seen.emplace_back(d, t, f); }, " Q ", "copy",
      {"FolderMod", "a.zip", "a.zip", "nope"}, "");
  // a.zip with 100 bytes, then modDesc.xml with 10 and a.lua with 5: 115 in all, which the last
  // report has to reach.
  const int64_t total = 100 + 10 + 5;
  EXPECT_EQ(msg, "Copied 2 mods (1 KB) into \" Q \". Your mods folder wasn't changed.");
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(std::get<0>(seen.back()), total);
  EXPECT_EQ(std::get<1>(seen.back()), total);
  EXPECT_EQ(std::get<2>(seen.back()), "a.zip");
  // The folder is called Q without the blanks, though the message quotes the name as it was typed.
  EXPECT_EQ(*readFile(g.game / "mods_profiles" / "Q" / "FolderMod" / "sub" / "a.lua"), "x = 1");
  EXPECT_TRUE(fs::exists(g.mods / "a.zip"));  // a copy leaves the source alone
  EXPECT_TRUE(mpLoadState().incomplete.empty()) << "a copy that ended well is no incomplete profile";
  for (const auto& r : g.list().rows) EXPECT_FALSE(r.incomplete) << r.name;
}

TEST(MpCreate, CopyIntoOwnFolderWhereTheModIsAlready) {
  Game g;
  Game::zip(g.mods, "a.zip", 100);
  const fs::path own = g.tmp.path() / "own";
  // A different size from the one in the mods folder, so the check below can tell which of the two
  // files is there.
  Game::zip(own, "a.zip", 3);
  EXPECT_EQ(mpCreate(g.game, nullptr, "Own", "copy", {"a.zip"}, own.string()),
            "Copied 0 mods (1 KB) into \"Own\". Your mods folder wasn't changed. 1 was already there.");
  // Still 3 bytes: a copy doesn't write over a mod the folder already has.
  EXPECT_EQ(fs::file_size(own / "a.zip"), 3u);
  // The folder is registered although no mod was copied, since the profile itself was made.
  ASSERT_EQ(mpLoadState().folders.size(), 1u);
  EXPECT_EQ(mpLoadState().folders[0].dir, own.string());
}

TEST(MpCreate, TooLittleFreeSpaceStopsBeforeAnything) {
  Game g;
  Game::zip(g.mods, "a.zip", 100);
  // Exactly 256 * 1048576 bytes. The mod has only 100, so the refusal shows that the copy asks for
  // a reserve on top of the mods' own size.
  mpDiskFree = [](const fs::path&) -> uint64_t { return 268435456; };
  EXPECT_EQ(g.error([&] { mpCreate(g.game, nullptr, "P", "copy", {"a.zip"}, ""); }),
            "not enough free space: the copy needs 256 MB and the drive has 256 MB free");
  // The space is checked before the profile's folder is made, so nothing has to be cleared away.
  EXPECT_FALSE(fs::exists(g.game / "mods_profiles" / "P"));
}

TEST(MpCreate, MoveStopsAtAFailedRenameAndUndoPutsBack) {
  Game g;
  for (const char* n : {"a.zip", "b.zip", "c.zip"}) Game::zip(g.mods, n);
  // Fails on the second of three mods and passes the others to the real move, so the move stops
  // half way and the undo can still work.
  mpMoveEntry = [](const fs::path& from, const fs::path& to) {
    if (from.filename() == "b.zip") throw Error("move: invalid cross-device link");
    moveNoReplace(from, to);
  };
  EXPECT_EQ(g.error([&] { mpCreate(g.game, nullptr, "M", "move", {"a.zip", "b.zip", "c.zip"}, ""); }),
            "b.zip couldn't be moved (another drive, or open somewhere?). Use Copy instead. 1 mod was moved before "
            "that; Undo puts them back.");
  ASSERT_TRUE(mpLoadState().lastMove);
  // The record names only what really moved, so the undo won't look for b.zip or c.zip in the
  // profile.
  EXPECT_EQ(mpLoadState().lastMove->mods, std::vector<std::string>{"a.zip"});
  EXPECT_TRUE(fs::exists(g.game / "mods_profiles" / "M" / "a.zip"));
  // The move stops at the first failure; the mods after it stay where they are.
  EXPECT_TRUE(fs::exists(g.mods / "c.zip"));
  // Moving and putting back are both refused while the game runs, each with its own wording, and
  // the record stays for the undo below.
  g.running = true;
  EXPECT_EQ(g.error([] { mpUndoMove(); }), "close Farming Simulator 25 first");
  EXPECT_EQ(g.error([&] { mpCreate(g.game, nullptr, "N", "move", {"c.zip"}, ""); }), "close Farming Simulator 25 first to move mods");
  g.running = false;
  EXPECT_EQ(mpUndoMove(), "Put 1 mod back.");
  EXPECT_TRUE(fs::exists(g.mods / "a.zip"));
  // With all mods back the record is cleared, so a second undo finds nothing to do.
  EXPECT_FALSE(mpLoadState().lastMove);
  EXPECT_EQ(g.error([] { mpUndoMove(); }), "there's no move to undo");
}

TEST(MpCreate, UndoKeepsWhatCannotGoBackAndAnEmptyMoveClearsTheRecord) {
  Game g;
  for (const char* n : {"a.zip", "b.zip"}) Game::zip(g.mods, n);
  EXPECT_EQ(mpCreate(g.game, nullptr, "M", "move", {"a.zip", "b.zip"}, ""), "Moved 2 mods into \"M\". Undo puts them back.");
  // Now both folders have a b.zip. The undo must not write over the one in the mods folder, so it
  // leaves the other in the profile.
  Game::zip(g.mods, "b.zip");  // put back by hand
  EXPECT_EQ(mpUndoMove(), "Put 1 mod back. 1 couldn't go back (already there, or not in the profile any more).");
  // The record shrinks to what is still in the profile, so the undo can be tried again later.
  EXPECT_EQ(mpLoadState().lastMove->mods, std::vector<std::string>{"b.zip"});

  // Every chosen name already in the target: nothing moves and the record is empty.
  fs::create_directories(g.tmp.path() / "own");
  Game::zip(g.tmp.path() / "own", "a.zip");
  EXPECT_EQ(mpCreate(g.game, nullptr, "Own", "move", {"a.zip"}, (g.tmp.path() / "own").string()),
            "Moved 0 mods into \"Own\". Undo puts them back.");
  // The empty move replaced the record of b.zip, and a record without names counts as none.
  EXPECT_EQ(g.error([] { mpUndoMove(); }), "there's no move to undo");

  // A record naming something that is not one entry of the folder is dropped.
  MpState s = mpLoadState();
  // b.zip is still in the profile from the undo that couldn't finish; the other two names would
  // lead out of the folder.
  s.lastMove = MpMove{g.mods.string(), (g.game / "mods_profiles" / "M").string(), {"../x.zip", "..", "b.zip"}, 1};
  mpSaveState(s);
  // Makes room, so the one good name can go back.
  fs::remove(g.mods / "b.zip");
  // The dropped names don't show up in the message as mods that couldn't go back.
  EXPECT_EQ(mpUndoMove(), "Put 1 mod back.");
  EXPECT_TRUE(fs::exists(g.mods / "b.zip"));
}
// A copy that stops: said in words, the part of the mod it was writing taken away, and the
// profile listed as incomplete with what the copy put in it, until Remove takes that away
// (a folder of mods_profiles whole, into the trash; of the user's own folder only what the
// copy made, the folder staying and no profile any more).
TEST(MpCreate, ACopyThatStopsLeavesAnIncompleteProfileThatRemoveTakesAway) {
  Game g;
  Game::zip(g.mods, "a.zip", 10);
  Game::zip(g.mods, "b.zip", 10);
  std::vector<fs::path> trashed;
  // The fixture doesn't save this hook, so the test has to put it back itself, on the way out
  // through the skip as well.
  const auto savedRecycle = shell::recycleFiles;
  shell::recycleFiles = [&](const std::vector<fs::path>& paths) {
    for (const auto& p : paths) {
      trashed.push_back(p);
      // Deletes for real, so the checks that follow find the paths gone, as they would be after a
      // move to the trash.
      fs::remove_all(p);
    }
  };
  // The folder takes no more writes once a.zip is in: b.zip can't be written.
  std::unique_ptr<testtools::Locked> lock;
  // Makes a progress callback for mpCreate. dir is captured by value because the callback runs
  // after this lambda has returned.
  auto lockAfterA = [&](const fs::path& dir) {
    return [&, dir](int64_t, int64_t, const std::string& file) {
      // Waits for the full 10 bytes, since a.zip may be reported before it is complete, and locks
      // only once.
      if (file == "a.zip" && fs::exists(dir / "a.zip") && fs::file_size(dir / "a.zip") == 10 && !lock)
        lock = std::make_unique<testtools::Locked>(dir);
    };
  };
  const fs::path half = g.game / "mods_profiles" / "Half";
  const std::string err = g.error([&] { mpCreate(g.game, lockAfterA(half), "Half", "copy", {"a.zip", "b.zip"}, ""); });
  // Some accounts, such as root, can write to a read-only folder; the copy wouldn't stop there, so
  // the test has nothing to check.
  if (!lock || !lock->ok()) {
    shell::recycleFiles = savedRecycle;
    GTEST_SKIP() << "no folder can be made read-only here";
  }
  EXPECT_EQ(err, "the copy stopped at b.zip: the folder " + half.string() +
                     " is read-only. The new profile holds the 1 mod copied before it and is incomplete; your mods "
                     "folder wasn't changed");
  // Unlocked only after the copy has failed; the switches and the removal below need a folder that
  // can be changed.
  lock.reset();
  EXPECT_FALSE(fs::exists(half / "b.zip"));
  ASSERT_EQ(mpLoadState().incomplete.size(), 1u);
  EXPECT_EQ(mpLoadState().incomplete[0].dir, half.string());
  // b.zip is in the record though its file was taken away, so a removal has to cope with names
  // that aren't on disk.
  EXPECT_EQ(mpLoadState().incomplete[0].made, (std::vector<std::string>{"a.zip", "b.zip"}));
  // Returns a copy of the row because the list it comes from is gone after the call.
  auto row = [&](const std::string& name) -> std::optional<MpProfile> {
    for (const auto& r : g.list().rows)
      if (r.name == name) return r;
    return std::nullopt;
  };
  ASSERT_TRUE(row("Half"));
  EXPECT_TRUE(row("Half")->incomplete);
  EXPECT_FALSE(row("Default")->incomplete);
  EXPECT_EQ(row("Half")->toJSON().value("incomplete", false), true);
  EXPECT_FALSE(row("Default")->toJSON().contains("incomplete"));

  // Refusals: another profile, a name that isn't one, the one in use, the game running.
  EXPECT_EQ(g.error([&] { mpRemoveIncomplete(g.game, "Default"); }), "only a profile whose copy stopped half way can be removed here");
  EXPECT_EQ(g.error([&] { mpRemoveIncomplete(g.game, "Nope"); }), "there's no profile of that name");
  // An incomplete profile can still be switched to; while in use it can't be removed.
  mpSwitch(g.game, "Half");
  EXPECT_EQ(g.error([&] { mpRemoveIncomplete(g.game, "Half"); }), "that profile is in use: switch to another one first");
  mpSwitch(g.game, "Default");
  g.running = true;
  EXPECT_EQ(g.error([&] { mpRemoveIncomplete(g.game, "half"); }), "close Farming Simulator 25 first");
  g.running = false;
  // Trimmed and compared without case, while the message gives the name as the list has it.
  EXPECT_EQ(mpRemoveIncomplete(g.game, " half "), "Removed the \"Half\" profile: its folder is in the trash.");
  // The folder goes to the trash as one path, not mod by mod.
  EXPECT_EQ(trashed, std::vector<fs::path>{half});
  EXPECT_FALSE(row("Half"));
  EXPECT_TRUE(mpLoadState().incomplete.empty());

  // The user's own folder with a mod of theirs: only what the copy put there goes.
  const fs::path own = g.tmp.path() / "own";
  // Puts a mod in the folder before the copy, which the removal must leave alone.
  Game::zip(own, "mine.zip", 4);
  trashed.clear();
  EXPECT_EQ(g.error([&] { mpCreate(g.game, lockAfterA(own), "Own", "copy", {"a.zip", "b.zip"}, own.string()); }),
            "the copy stopped at b.zip: the folder " + own.string() +
                " is read-only. The new profile holds the 1 mod copied before it and is incomplete; your mods folder "
                "wasn't changed");
  lock.reset();
  EXPECT_TRUE(row("Own") && row("Own")->incomplete);
  EXPECT_EQ(mpRemoveIncomplete(g.game, "Own"), "Removed the \"Own\" profile. What the copy put in " + own.string() +
                                                   " is in the trash; the folder itself stays.");
  // Only a.zip: the record also names b.zip, but that isn't on disk, and mine.zip isn't in the
  // record.
  EXPECT_EQ(trashed, std::vector<fs::path>{own / "a.zip"});
  EXPECT_TRUE(fs::exists(own / "mine.zip"));
  EXPECT_FALSE(row("Own"));
  // The folder stays on disk but is no longer registered, so it has dropped off the list.
  EXPECT_TRUE(mpLoadState().folders.empty());

  // A folder that takes nothing at all: nothing copied, said so; Remove leaves it as it was.
  {
    // Lives only in this block, so the folder can be written again before the removal below.
    testtools::Locked ro(own);
    EXPECT_EQ(g.error([&] { mpCreate(g.game, nullptr, "Ro", "copy", {"a.zip"}, own.string()); }),
              "the copy stopped at a.zip: the folder " + own.string() +
                  " is read-only. Nothing was copied into the new profile; your mods folder wasn't changed");
  }
  EXPECT_EQ(mpRemoveIncomplete(g.game, "Ro"),
            "Removed the \"Ro\" profile. The copy left nothing in " + own.string() + ", which stays as it was.");

  // A program that ended during a copy left the mark: the profile is said incomplete.
  MpState s = mpLoadState();
  // Writes the mark by hand, as if a copy had begun and the program had ended before clearing it.
  // The folder is empty, so the mark alone makes the row incomplete.
  s.incomplete.push_back({g.profile("Cut").string(), {"a.zip"}});
  mpSaveState(s);
  EXPECT_TRUE(row("Cut") && row("Cut")->incomplete);
  shell::recycleFiles = savedRecycle;
}
}  // namespace
}  // namespace ov::mods
