#include "world/tile/driver/tile_sweep.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "world/tile/driver/bus_handlers.h"
#include "world/tile/tile_build_test_util.h"
#include "world/tile/driver/tile_cache.h"

namespace ov::tile {
namespace {
namespace fs = std::filesystem;
using testutil::TempDir;

// A tile folder of `bytes` bytes whose modification time lies `age` in the past.
void folder(const fs::path& p, size_t bytes, std::chrono::seconds age) {
  fs::create_directories(p);
  testutil::writeBytes(p / "tile.i3d", std::string(bytes, 'x'));
  fs::last_write_time(p, fs::file_time_type::clock::now() - age);
}

TEST(TileSweep, OldestFirstUntilNineTenths) {
  TempDir game;
  auto s = worldTilesRoot(game.path) / "s10000";
  using std::chrono::hours;
  folder(s / "15_1_1", 400, hours(50));
  folder(s / "15_1_2", 400, hours(40));
  folder(s / "g2" / "15_1_3", 400, hours(30));
  folder(s / "g3" / "15_1_4", 400, hours(20));
  folder(s / "15_1_5", 400, hours(10));
  // Shared sets never count, whatever their size; this one is named by a tile and stays.
  folder(s / "g3" / "_s3_big", 100000, hours(60));
  testutil::writeBytes(s / "g3" / "15_1_4" / "tile.xml", "<tile shared=\"_s3_big\">");
  // 2025 bytes against a budget of 1500: down to 1350 removes the two oldest.
  EXPECT_EQ(worldTileSweep(game.path, 1500), 2);
  EXPECT_FALSE(fs::exists(s / "15_1_1"));
  EXPECT_FALSE(fs::exists(s / "15_1_2"));
  EXPECT_TRUE(fs::exists(s / "g2" / "15_1_3"));
  EXPECT_TRUE(fs::exists(s / "g3" / "15_1_4"));
  EXPECT_TRUE(fs::exists(s / "15_1_5"));
  EXPECT_TRUE(fs::exists(s / "g3" / "_s3_big" / "tile.i3d"));
}

TEST(TileSweep, SparesInUseAndYoungBuilds) {
  TempDir game;
  auto s = worldTilesRoot(game.path) / "s2500";
  using std::chrono::hours;
  using std::chrono::minutes;
  folder(s / "15_2_1", 500, hours(100));  // oldest, but served a moment ago
  wtInUseMark(s / "15_2_1");
  folder(s / "15_2_2.build123", 500, minutes(30));  // a build in progress: not even counted
  folder(s / "15_2_3.build456", 500, hours(2));     // left behind by a stopped process
  folder(s / "15_2_4", 500, hours(1));
  // Counted: 1500 bytes against 1000 → down to 900.
  EXPECT_EQ(worldTileSweep(game.path, 1000), 2);
  EXPECT_TRUE(fs::exists(s / "15_2_1"));
  EXPECT_TRUE(fs::exists(s / "15_2_2.build123"));
  EXPECT_FALSE(fs::exists(s / "15_2_3.build456"));
  EXPECT_FALSE(fs::exists(s / "15_2_4"));
}

// Build folders below the tiles root made in this place (this boot, this PID namespace)
// go when their writer is gone, however young, and stay while it runs; one of another
// place (a PC sharing the folder, a run before a restart, another PID namespace), or of
// an older program that names none, is judged by its hour whatever its pid; nothing is
// reached through a link.
TEST(TileSweep, BuildFoldersOfWritersGoneGo) {
  TempDir game, outside;
  const fs::path root = worldTilesRoot(game.path), s = root / "s2500";
  using std::chrono::minutes;
  const auto now = std::chrono::system_clock::now();
  // 1001 runs no more; 1002 has run since long before; 1003 started a moment ago, after
  // its folders were written: the id was given out again.
  const ProcessStartFn started = [now](int64_t pid) -> std::optional<std::chrono::system_clock::time_point> {
    if (pid == 1002) return now - std::chrono::hours(48);
    if (pid == 1003) return now;
    return std::nullopt;
  };
  const std::string here = "-" + wtBuildPlace();
  ASSERT_NE(here, "-");
  const std::string bootHere = wtBuildPlace().substr(0, 32), nsHere = wtBuildPlace().substr(33);
  const std::string otherBoot = std::string("-") + (bootHere[0] == '0' ? "1" : "0") + bootHere.substr(1) + "-" + nsHere;
  const std::string otherNS = "-" + bootHere + "-" + nsHere + "7";
  struct Case {
    fs::path folder;
    std::chrono::seconds age;
    bool stays;
  } cases[] = {
      {s / ("15_5_1.build1001-1" + here), minutes(0), false},
      {s / "g3" / ("15_5_2.build1001-2" + here), minutes(0), false},
      {s / "g3" / ("_s3_abc.build1001-3" + here), minutes(0), false},  // a set's
      {s / "g2" / ("15_5_3.build1001-4" + here), minutes(0), false},
      {s / "far" / ("15_5_4.build1001-5" + here), minutes(0), false},
      {s / "g3" / ("15_5_5.build1002-6" + here), minutes(300), true},
      {s / "g3" / ("15_5_6.build1003-7" + here), minutes(10), false},
      {s / "g3" / "15_5_7.build1001", minutes(0), true},  // of no writer
      {s / "g3" / "15_5_8.build123", minutes(0), true},   // an older program's
      {s / "g3" / "15_5_9", minutes(0), true},
      // Another place's pid says nothing of a process here: its hour counts.
      {s / "g3" / ("15_7_1.build1001-9" + otherBoot), minutes(10), true},
      {s / "g3" / ("15_7_2.build1001-10" + otherBoot), minutes(70), false},
      {s / "g3" / ("15_7_3.build1002-11" + otherBoot), minutes(70), false},
      {s / "g3" / ("15_7_4.build1001-12" + otherNS), minutes(10), true},
      {s / "g3" / ("15_7_5.build1001-13" + otherNS), minutes(70), false},
      {s / "g3" / "15_7_6.build1001-14", minutes(10), true},  // an older program's, naming no place
      {s / "g3" / "15_7_7.build1001-15", minutes(70), false},
  };
  for (const Case& c : cases) folder(c.folder, 10, c.age);
  folder(outside / ("15_6_1.build1001-8" + here), 10, minutes(0));
  fs::create_directory_symlink(outside / ("15_6_1.build1001-8" + here), s / "g3" / ("15_6_1.build1001-8" + here));
  EXPECT_EQ(wtSweepDeadBuilds(root, started), 10);
  for (const Case& c : cases) EXPECT_EQ(fs::exists(c.folder), c.stays) << c.folder;
  EXPECT_TRUE(fs::is_symlink(s / "g3" / ("15_6_1.build1001-8" + here)));
  EXPECT_TRUE(fs::exists(outside / ("15_6_1.build1001-8" + here) / "tile.i3d"));
}

TEST(TileSweep, BuildFolderNamesNameTheirWriterAndPlace) {
  const fs::path a = wtBuildFolder("/t/g3/15_1_1"), b = wtBuildFolder("/t/g3/15_1_1");
  EXPECT_NE(a, b);
  EXPECT_EQ(a.parent_path(), fs::path("/t/g3"));
  EXPECT_EQ(a.filename().string().rfind("15_1_1.build" + std::to_string(::getpid()) + "-", 0), 0u) << a;
  // The place is this boot's id and this PID namespace's.
  std::string boot;
  for (char c : readFile("/proc/sys/kernel/random/boot_id").value_or(""))
    if (c != '-' && c != '\n') boot += c;
  const std::string here = wtBuildPlace();
  EXPECT_EQ(here.substr(0, 33), boot + "-");
  EXPECT_TRUE(a.filename().string().ends_with("-" + here)) << a;
  EXPECT_EQ(wtBuildWriter(a.filename().string()), ::getpid());
  const std::string elsewhere = "0123456789abcdef0123456789abcdef-4026531836";
  struct Case {
    std::string name;
    std::optional<int64_t> pid;
  } cases[] = {
      {"15_1_1.build42-7-" + here, 42}, {"_s3_x.build42-1-" + here, 42},
      {"15_1_1.build42-7-" + elsewhere, std::nullopt}, {"15_1_1.build42-7", std::nullopt},  // another place, none
      {"15_1_1.build42-7-" + here.substr(0, 32), std::nullopt}, {"15_1_1.build42-7-" + here + "x", std::nullopt},
      {"15_1_1.build123", std::nullopt}, {"15_1_1.build-7-" + here, std::nullopt}, {"15_1_1.build42--" + here, std::nullopt},
      {"15_1_1.build0-1-" + here, std::nullopt}, {"15_1_1.build99999999999-1-" + here, std::nullopt},
      {"15_1_1.build4x-1-" + here, std::nullopt}, {"15_1_1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(wtBuildWriter(c.name), c.pid) << c.name;
}

TEST(TileSweep, UnderBudgetRemovesNothing) {
  TempDir game;
  auto s = worldTilesRoot(game.path) / "s2500";
  folder(s / "15_3_1", 100, std::chrono::hours(99));
  EXPECT_EQ(worldTileSweep(game.path, 1000), 0);
  EXPECT_TRUE(fs::exists(s / "15_3_1"));
  EXPECT_EQ(worldTileSweep(TempDir().path / "missing", 10), 0);
}

TEST(TileSweep, NeverFollowsALink) {
  TempDir game, outside;
  auto s = worldTilesRoot(game.path) / "s2500";
  folder(outside / "precious", 5000, std::chrono::hours(500));
  folder(outside / "scale" / "15_9_9", 5000, std::chrono::hours(500));
  fs::create_directories(s);
  // A link as a tile folder, as the g2 folder and as a whole scale folder.
  fs::create_directory_symlink(outside / "precious", s / "15_4_1");
  fs::create_directory_symlink(outside / "scale", s / "g2");
  fs::create_directory_symlink(outside / "scale", worldTilesRoot(game.path) / "s1");
  // A real tile holding a link to a file outside.
  folder(s / "15_4_2", 10, std::chrono::hours(400));
  fs::create_symlink(outside / "precious" / "tile.i3d", s / "15_4_2" / "big.dds");
  EXPECT_EQ(worldTileSweep(game.path, 1), 1);
  EXPECT_FALSE(fs::exists(s / "15_4_2"));
  EXPECT_TRUE(fs::exists(outside / "precious" / "tile.i3d"));
  EXPECT_TRUE(fs::exists(outside / "scale" / "15_9_9" / "tile.i3d"));
  EXPECT_TRUE(fs::is_symlink(s / "15_4_1"));
}

TEST(TileSweep, InUseMarksAreCleanPaths) {
  wtInUseMark("/a/b/../c//15_1_1");
  EXPECT_TRUE(wtInUse("/a/c/15_1_1"));
  wtInUseMarkAt("/a/c/15_1_2", std::chrono::system_clock::now() - std::chrono::hours(7));
  EXPECT_FALSE(wtInUse("/a/c/15_1_2"));
  EXPECT_FALSE(wtInUse("/a/c/never"));
}

TEST(OneDrive, RootOfAPath) {
  unsetenv("OneDrive");
  unsetenv("OneDriveConsumer");
  unsetenv("OneDriveCommercial");
  struct Case {
    const char* path;
    const char* root;
  } cases[] = {
      {"", ""},
      {"C:\\Users\\ann\\OneDrive - Firm\\Documents\\My Games", "C:\\Users\\ann\\OneDrive - Firm"},
      {"/home/ann/onedrive/docs", "home\\ann\\onedrive"},  // parts joined, empty ones dropped
      {"/home/ann/Documents", ""},
  };
  for (auto& c : cases) EXPECT_EQ(oneDriveRoot(c.path), c.root) << c.path;
  setenv("OneDrive", "C:\\Users\\Ann\\Cloud", 1);
  EXPECT_EQ(oneDriveRoot("c:\\users\\ann\\cloud\\Documents"), "C:\\Users\\Ann\\Cloud");
  EXPECT_EQ(oneDriveRoot("c:\\users\\ann\\cloudy\\Documents"), "");
  unsetenv("OneDrive");
}

TEST(OneDrive, NoteForTilesInside) {
  unsetenv("OneDrive");
  TempDir d;
  auto [note, dir] = oneDriveNote(d / "OneDriveX" / "FarmingSimulator2025");
  EXPECT_NE(note.find("Always keep on this device"), std::string::npos);
  EXPECT_EQ(dir, worldTilesRoot(d / "OneDriveX" / "FarmingSimulator2025").string());
  EXPECT_EQ(oneDriveNote(d / "Documents").first, "");
  EXPECT_EQ(oneDriveNote("").first, "");
}
}  // namespace
}  // namespace ov::tile
