/*
 * Checks the snapshot and path helpers against real files in a temporary folder. The fixture
 * builds a small save, and the probe passed to stableSnapshot changes it at a chosen step, so each
 * consistency check can be made to fail on its own. The remaining tests cover copyFile's target
 * handling and the path comparison in isUnder.
 */
#include "saves/export/snapshot.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "base/error.h"
#include "saves/export/export_test_util.h"
#include "saves/services.h"

namespace ov::saves {
namespace {
using testutil::put;

// SetUp clears the folder first, so it can also be called in mid-test to start over with a fresh
// save. The process id in the path keeps parallel test processes apart.
class Snapshot : public testing::Test {
 protected:
  fs::path dir = fs::path(testing::TempDir()) / ("snapshot_" + std::to_string(::getpid()));
  fs::path save = dir / "savegame1";
  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(save / "sub");
    put(save / "careerSavegame.xml", "<careerSavegame/>");
    put(save / "placeables.xml", std::string(3 << 20, 'p'));  // more than one copy buffer
    put(save / "empty.bin", "");
    put(save / "sub" / "inner.xml", "x");
  }
  void TearDown() override { fs::remove_all(dir); }
  // Returns the Error text, or an empty string when the snapshot succeeds. The "snap" folder may
  // be left behind, so a second call in the same folder fails for that reason unless SetUp runs in
  // between.
  std::string failure(const SnapshotProbe& probe) {
    try {
      stableSnapshot(save, dir / "snap", probe);
    } catch (const Error& e) {
      return e.what();
    }
    return "";
  }
};

TEST_F(Snapshot, CopiesTheTopFilesWithTheirDigests) {
  auto got = stableSnapshot(save, dir / "snap");
  ASSERT_EQ(got.size(), 3u);  // the subfolder is neither listed nor copied
  EXPECT_FALSE(fs::exists(dir / "snap" / "sub"));
  // An empty file ends copyFile's loop at the first read, yet must still get an entry and a
  // finished digest.
  EXPECT_EQ(got["empty.bin"].Size, 0);
  EXPECT_EQ(got["empty.bin"].SHA256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(got["placeables.xml"].Size, 3 << 20);
  for (const auto& [name, info] : got) {
    EXPECT_EQ(info.SHA256, fileSHA(save / name)) << name;
    EXPECT_EQ(fs::last_write_time(dir / "snap" / name), fs::last_write_time(save / name)) << name;
  }
  // The snapshot made above is still there, which is what this call trips over.
  EXPECT_EQ(failure({}), "snapshot folder already exists");
}

TEST_F(Snapshot, RefusesWhatIsNotOneMomentOfASave) {
  struct Case {
    const char* what;
    std::function<void()> before;
    SnapshotProbe probe;
    std::string error;
  } cases[] = {
      {"no career file", [&] { fs::remove(save / "careerSavegame.xml"); }, {},
       "The selected folder is not an FS25 savegame."},
      {"a link in the save", [&] { fs::create_symlink("/etc/passwd", save / "link.xml"); }, {},
       "Symbolic links inside a savegame are not supported."},
      {"rewritten between copy and check", {},
       [&](SnapshotStep s) {
         if (s == SnapshotStep::copied) put(save / "placeables.xml", "<saved again/>");
       },
       "The save changed during export. Wait for saving to finish and retry."},
      {"same size and time, other bytes", {},
       [&](SnapshotStep s) {
         // The new text has the same 17 bytes in length and the old time is put back, so the size
         // and time comparison passes and only the digest can tell.
         if (s != SnapshotStep::copied) return;
         auto t = fs::last_write_time(save / "careerSavegame.xml");
         put(save / "careerSavegame.xml", "<careerSavegamX/>");
         fs::last_write_time(save / "careerSavegame.xml", t);
       },
       "The save changed during export. Wait for saving to finish and retry."},
      {"removed after the copy", {},
       [&](SnapshotStep s) {
         if (s == SnapshotStep::copied) fs::remove(save / "empty.bin");
       },
       "The save changed during export. Wait for saving to finish and retry."},
      {"a file added after the check", {},
       [&](SnapshotStep s) {
         // The per-file checks are over at this step, so the second listing has to notice the new
         // name.
         if (s == SnapshotStep::checked) put(save / "new.xml", "n");
       },
       "Save files changed during export; retry when saving is finished."},
      {"a file touched after the check", {},
       [&](SnapshotStep s) {
         if (s == SnapshotStep::checked)
           fs::last_write_time(save / "empty.bin", fs::last_write_time(save / "empty.bin") - std::chrono::seconds(5));
       },
       "Save files changed during export; retry when saving is finished."},
  };
  for (auto& c : cases) {
    // Also removes the "snap" folder of the previous case, which would otherwise hide the expected
    // error.
    SetUp();
    if (c.before) c.before();
    EXPECT_EQ(failure(c.probe), c.error) << c.what;
  }
}

TEST_F(Snapshot, CopyFileReplacesAndKeepsTheTime) {
  // Longer than the 17-byte source, so a target that was not truncated would show leftover bytes.
  put(dir / "target", std::string(5000, 't'));
  auto source = save / "careerSavegame.xml";
  // Moved well into the past so that a copy stamped with the current time cannot match by chance.
  fs::last_write_time(source, fs::last_write_time(source) - std::chrono::hours(30));
  copyFile(source, dir / "target");
  std::ifstream in(dir / "target");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "<careerSavegame/>");
  EXPECT_EQ(fs::last_write_time(dir / "target"), fs::last_write_time(source));
  // Neither "made" nor "below" exists yet; copyFile has to create both.
  copyFile(source, dir / "made" / "below" / "x");
  EXPECT_TRUE(fs::exists(dir / "made" / "below" / "x"));
  EXPECT_THROW(copyFile(save / "missing", dir / "y"), Error);
  EXPECT_THROW(fileSHA(save / "missing"), Error);
}

TEST_F(Snapshot, IsUnderComparesCanonicalPaths) {
  fs::create_directories(dir / "Games" / "FS");
  fs::create_directories(dir / "GamesX");
  fs::create_directories(dir / "out");
  // The name begins with two dots but is an ordinary folder, not a step up.
  fs::create_directories(dir / "Games" / "..data");
  fs::create_directory_symlink(dir / "out", dir / "Games" / "escape");
  struct Case {
    fs::path path, folder;
    bool under;
  } cases[] = {
      {dir / "Games" / "FS", dir / "Games", true},
      {dir / "Games", dir / "Games", true},
      {dir / "Games/", dir / "Games", true},
      {dir / "GamesX", dir / "Games", false},
      {dir / "Games" / ".." / "GamesX", dir / "Games", false},
      {dir / "Games" / "..data", dir / "Games", true},
      {dir / "Games" / "escape", dir / "Games", false},  // a link leads out
      {dir / "Games" / "escape" / "x", dir / "out", true},
      {dir / "games" / "FS", dir / "Games", false},  // letter case counts here
      {"/", dir, false},
      {dir, "/", true},
  };
  // The "escape" rows rely on links being resolved before comparing: the link lies in Games by
  // name but leads to "out", and "escape/x" counts as under "out" although x does not exist.
  for (const auto& c : cases) EXPECT_EQ(isUnder(c.path, c.folder), c.under) << c.path << " in " << c.folder;
  // The empty last part adds a trailing slash, which has to go along with the "." step.
  EXPECT_EQ(absClean(dir / "Games" / "." / "FS" / ""), dir / "Games" / "FS");
}

}  // namespace
}  // namespace ov::saves
