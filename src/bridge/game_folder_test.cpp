/*
 * Checks the choice of the game folder on real directories under a temporary root: candidates are
 * listed, beacons are read, one folder is picked, and the watch pass stores the pick in the shared
 * state. The pick and beacon tests call the functions directly with a fixed time, while the watch
 * tests go through the program's own caches and shell::state(). The watch tests therefore swap the
 * candidate source and set the state before they ask for a look.
 */
#include "bridge/game_folder.h"

#include <gtest/gtest.h>

#include "bridge/bridge_test_env.h"
#include "shell/state.h"

namespace ov::bridge {
namespace {
using namespace std::chrono_literals;
using testing::setMTime;

// The time is read once, so a file dated now - age gives back exactly that age when the same now
// is passed on. env has to stay declared above root: members are initialised in declaration order,
// and root reads env.dir.
struct FolderFixture {
  testing::BridgeEnv env;
  Clock::time_point now = Clock::now();
  fs::path root = env.dir.path();
  std::string folder(const std::string& name) {
    fs::path p = root / name;
    fs::create_directories(p);
    return p.string();
  }
  // Leaves a game.xml of the given age in dir's vorn folder. The date is set after the write,
  // since writing stamps the file with the present time. A negative age dates the file in the
  // future.
  void beacon(const std::string& dir, Clock::duration age, const std::string& body =
                  "<game time=\"x\" seq=\"42\" profile=\"Farmer\" modVersion=\"1.2\" gameVersion=\"1.5\"></game>") {
    fs::path f = shell::vornFolder(dir) / "game.xml";
    env.write(f, body);
    setMTime(f, now - age);
  }
};

TEST(Candidates, OrderAndDuplicates) {
  FolderFixture f;
  std::string home = f.folder("home");
  f.folder("home/OneDrive - Work");
  f.folder("home/OneDriveX");
  FolderEnv e;
  // The second entry cleans to the first and the empty one names no place, so these three give one
  // candidate.
  e.documents = {home + "/Documents", home + "/Documents/", ""};
  e.home = home;
  // USERPROFILE names the same folder as home, so it must add nothing to the list.
  e.env = [&](const std::string& n) -> std::optional<std::string> {
    if (n == "OneDrive") return home + "/od";
    if (n == "USERPROFILE") return home;
    return std::nullopt;
  };
  e.match = listMatches;
  e.protonDocuments = {"/steam/steamapps/compatdata/2300320/pfx/drive_c/users/steamuser/Documents"};
  auto c = candidateDirs(e);
  // Known Documents come first, then the Proton prefix, the OneDrive variable and the OneDrive*
  // folders by name, where a space sorts before X. Some of these, such as home/od, were never
  // created: a candidate need not exist.
  std::vector<std::string> want = {
      home + "/Documents/My Games/FarmingSimulator2025",
      "/steam/steamapps/compatdata/2300320/pfx/drive_c/users/steamuser/Documents/My Games/FarmingSimulator2025",
      home + "/od/Documents/My Games/FarmingSimulator2025",
      home + "/OneDrive - Work/Documents/My Games/FarmingSimulator2025",
      home + "/OneDriveX/Documents/My Games/FarmingSimulator2025",
  };
  EXPECT_EQ(c, want);
}

TEST(Candidates, DriveUsersSkipShared) {
  FolderFixture f;
  std::string r = f.folder("C");
  for (auto u : {"Users/Public", "Users/Default", "Users/anna", "Users/anna/OneDrive"}) f.folder("C/" + std::string(u));
  FolderEnv e;
  e.driveRoots = {r};
  e.match = listMatches;
  auto c = candidateDirs(e);
  // Public and Default are real folders here too, so letting either in would push the count past
  // three.
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[1], r + "/Users/anna/Documents/My Games/FarmingSimulator2025");
  EXPECT_EQ(c[2], r + "/Users/anna/OneDrive/Documents/My Games/FarmingSimulator2025");
}

TEST(Pick, Rules) {
  FolderFixture f;
  std::string a = f.folder("a"), b = f.folder("b"), custom = f.folder("custom");

  // Without a beacon the setting wins, although a and b exist as well.
  auto p = pickGameFolder(custom, {a, b}, f.now);
  EXPECT_EQ(p.Why, "custom");
  EXPECT_TRUE(p.OK);
  EXPECT_TRUE(p.Beacons.empty());

  // A setting that names a missing folder is still reported as custom, only with OK false.
  p = pickGameFolder(f.root.string() + "/missing", {}, f.now);
  EXPECT_EQ(p.Why, "custom");
  EXPECT_FALSE(p.OK);

  // A beacon 10 s old is fresh and outranks the setting; CustomIgnored records that the user's
  // folder was passed over.
  f.beacon(b, 10s);
  p = pickGameFolder("  " + custom + "  ", {a, b}, f.now);
  EXPECT_EQ(p.Why, "beacon");
  EXPECT_EQ(p.Dir, b);
  EXPECT_TRUE(p.CustomIgnored);
  ASSERT_TRUE(p.beacon);
  EXPECT_EQ(p.beacon->Seq, 42);
  EXPECT_EQ(p.beacon->Profile, "Farmer");

  p = pickGameFolder(b + "/", {a, b}, f.now);  // the same folder written with a trailing separator
  EXPECT_EQ(p.Why, "beacon");
  EXPECT_FALSE(p.CustomIgnored);
  EXPECT_EQ(p.Beacons.size(), 1u);
  // The same folder through a link: one beacon, and the custom folder is not ignored.
  fs::create_directory_symlink(b, f.root / "b-link");
  std::string link = (f.root / "b-link").string();
  p = pickGameFolder(link, {a, b}, f.now);
  EXPECT_EQ(p.Why, "beacon");
  EXPECT_FALSE(p.CustomIgnored);
  EXPECT_EQ(p.Beacons.size(), 1u);
}

TEST(Pick, OldBeaconsAndFallbacks) {
  FolderFixture f;
  std::string a = f.folder("a"), b = f.folder("b");
  // Beacons hours old are no longer fresh but still tell where the game last ran. The one in b is
  // newer, so b wins although a stands first in the list.
  f.beacon(a, 2h);
  f.beacon(b, 1h);
  auto p = pickGameFolder("", {a, b}, f.now);
  EXPECT_EQ(p.Why, "lastBeacon");
  EXPECT_EQ(p.Dir, b);
  ASSERT_EQ(p.Beacons.size(), 2u);
  EXPECT_EQ(p.Beacons[0].Dir, b);  // newest first

  // 61 days is too old even for lastBeacon. Both folders still hold mod data, so the list order
  // decides and a is taken.
  f.beacon(a, 61 * 24h);
  f.beacon(b, 61 * 24h);
  p = pickGameFolder("", {a, b}, f.now);
  EXPECT_EQ(p.Why, "modData");  // the beacon's own folder holds the mod's settings
  EXPECT_EQ(p.Dir, a);

  // The modSettings folder lifts d above c, which exists and stands earlier but is empty.
  std::string c = f.folder("c"), d = f.folder("d");
  f.folder("d/modSettings");
  EXPECT_EQ(pickGameFolder("", {f.root.string() + "/none", c, d}, f.now).Dir, d);
  p = pickGameFolder("", {f.root.string() + "/none", c}, f.now);
  EXPECT_EQ(p.Why, "guess");
  EXPECT_EQ(p.Dir, c);
  // When no candidate exists, Dir still carries the first one, so OK has to be looked at before
  // Dir is used.
  p = pickGameFolder("", {f.root.string() + "/none"}, f.now);
  EXPECT_EQ(p.Why, "none");
  EXPECT_FALSE(p.OK);
  EXPECT_EQ(p.Dir, f.root.string() + "/none");
  p = pickGameFolder("", {}, f.now);
  EXPECT_EQ(p.Dir, "");
}

TEST(Beacon, OddFiles) {
  FolderFixture f;
  // The file and its date are enough for a beacon: contents that cannot be used leave the profile
  // empty, but the age still counts. 5 s is fresh and 50 s is not, and a date one hour ahead gives
  // age 0, not -3600.
  struct Case {
    const char* name;
    std::string body;
    Clock::duration age;
    bool fresh;
    double wantAge;
  } cases[] = {
      {"big", "<game profile=\"x\">" + std::string(70000, ' ') + "</game>", 5s, true, 5},
      {"root", "<other profile=\"x\"/>", 50s, false, 50},
      {"junk", "\xff\xfe not xml", 1s, true, 1},
      {"future", "<game profile=\"x\"/>", -1h, true, 0},
  };
  for (auto& c : cases) {
    std::string d = f.folder(c.name);
    f.beacon(d, c.age, c.body);
    auto b = readBeacon(d, f.now);
    ASSERT_TRUE(b) << c.name;
    EXPECT_EQ(b->Fresh, c.fresh) << c.name;
    EXPECT_NEAR(b->Age, c.wantAge, 0.01) << c.name;
    // The future row is left out because its body is well formed and does carry a profile.
    if (std::string(c.name) != "future") EXPECT_EQ(b->Profile, "") << c.name;
  }
  std::string long_ = f.folder("long");
  f.beacon(long_, 1s, "<game profile=\"" + std::string(400, 'p') + "\" modVersion=\"" + std::string(50, 'v') + "\"/>");
  auto b = readBeacon(long_, f.now);
  // The ellipsis counts towards the limit: 299 letters and the sign make 300 for the profile, 39
  // and the sign make 40 for the version.
  EXPECT_EQ(b->Profile, std::string(299, 'p') + "…");
  EXPECT_EQ(b->ModVersion, std::string(39, 'v') + "…");
  EXPECT_FALSE(readBeacon(f.folder("empty"), f.now));
}

TEST(FolderWatch, LogsAndStoresTheBeaconFolder) {
  FolderFixture f;
  std::string g = f.folder("g");
  f.beacon(g, 1s);
  // This environment offers no places at all, so g can only come in through the GameFolder setting
  // below.
  setFolderEnvSource([g] {
    FolderEnv e;
    e.protonDocuments = {};
    return e;
  });
  {
    auto& st = shell::state();
    std::scoped_lock l(st.mu);
    st.cfg.GameFolder = g;
    st.gameOK = false;
  }
  // Picks are cached, so an answer kept from before this setup could otherwise be served.
  resetFolderCaches();
  EXPECT_TRUE(folderWatchPass());
  // The second pass finds the same folder and must report no change.
  EXPECT_FALSE(folderWatchPass());
  auto& st = shell::state();
  std::scoped_lock l(st.mu);
  EXPECT_EQ(st.game, g);
  EXPECT_TRUE(st.gameOK);
  bool logged = false;
  for (auto& line : st.log) logged |= line.find("the game is using " + g + " - connecting there") != std::string::npos;
  EXPECT_TRUE(logged);
}

// The game makes its folder while the program runs: the last look (kept a moment) said
// none, and a look asked for afresh finds it and takes it up at once.
TEST(FolderWatch, LookingAgainTakesUpAFolderMadeSince) {
  FolderFixture f;
  const fs::path docs = f.root / "Documents";
  setFolderEnvSource([docs] {
    FolderEnv e;
    e.documents = {docs.string()};
    return e;
  });
  {
    auto& st = shell::state();
    std::scoped_lock l(st.mu);
    st.cfg.GameFolder = "";
    st.game.clear();
    st.gameOK = false;
  }
  shell::Config c = shell::c0();
  // This look leaves a kept failure behind, which the folder made next has to overcome.
  ASSERT_FALSE(folderStatus(c)["ok"].get<bool>());
  const std::string made = f.folder("Documents/My Games/FarmingSimulator2025");
  // There is no resetFolderCaches before this: the call itself has to get past the kept answer.
  lookForGameFolder();
  EXPECT_EQ(folderStatus(c)["ok"], true);
  auto& st = shell::state();
  std::scoped_lock l(st.mu);
  EXPECT_TRUE(st.gameOK);
  EXPECT_EQ(st.game, made);
}

TEST(WriteRecord, HintsAndStatus) {
  struct Case {
    const char* err;
    const char* start;
  } cases[] = {
      {"", ""},
      {"open x: Permission denied", "Windows blocked"},
      {"The process cannot access the file because it is being used by another process", "Another program"},
      {"no such file", "Check that this folder"},
      {"Read-only file system", "The folder is read-only"},
  };
  for (auto& c : cases) EXPECT_TRUE(writeHint(c.err).starts_with(c.start)) << c.err;

  FolderFixture f;
  // The write record is separate from the pick: /x/vorn does not lie under gg, yet the status for
  // gg shows its error.
  noteWrite("/x/vorn", std::string("Permission denied"));
  shell::Config c;
  c.GameFolder = f.folder("gg");
  auto j = folderStatus(c);
  EXPECT_EQ(j["writeError"], "Permission denied");
  EXPECT_EQ(j["why"], "custom");
  EXPECT_TRUE(j["beacons"].is_null());
  // nullopt clears the record, and the key then disappears from the status instead of staying
  // empty.
  noteWrite("/x/vorn", std::nullopt);
  EXPECT_FALSE(folderStatus(c).contains("writeError"));
}

TEST(SamePath, Table) {
  FolderFixture f;
  std::string a = f.folder("x");
  // The link and the /../ detour both resolve to the real folder, so they must compare equal to
  // it.
  fs::create_directory_symlink(a, f.root / "link");
  struct Case {
    std::string a, b;
    bool same;
  } cases[] = {
      {a, a + "/", true},
      {a, a + "/../x", true},
      {a, (f.root / "link").string(), true},
      {a, f.root.string() + "/X", false},  // case-sensitive here
      {a, "", false},
  };
  for (auto& c : cases) EXPECT_EQ(samePath(c.a, c.b), c.same) << c.a << " vs " << c.b;
}

}  // namespace
}  // namespace ov::bridge
