#include "platform/folder_watch.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/files.h"
#include "platform/test_env.h"
namespace ov::platform {
namespace {
using testing::TempDir;
// Each step changes the folder (or not) and says whether the next look finds it quiet.
TEST(FolderWatch, QuietOnlyWhileNothingThatCountsChanges) {
  TempDir t;
  const fs::path d = t.path() / "shots";
  fs::create_directories(d);
  FolderWatch w([](std::string_view n) { return n.ends_with(".png"); });
  EXPECT_FALSE(w.unchanged(d));  // first look starts the watch
  EXPECT_TRUE(w.unchanged(d));
  struct Step {
    const char* what;
    std::function<void()> change;
    bool quietAfter;
  };
  const Step steps[] = {
      {"nothing", [] {}, true},
      {"a new picture", [&] { writeFileAtomic(d / "a.png", "x"); }, false},
      {"an unrelated file", [&] { writeFileAtomic(d / "notes.txt", "x"); }, true},
      {"a picture's time", [&] { fs::last_write_time(d / "a.png", fs::file_time_type::clock::now() - std::chrono::hours(1)); }, false},
      {"a picture written in place", [&] { std::ofstream(d / "a.png", std::ios::app) << "more"; }, false},
      {"a rename into a picture name", [&] { fs::rename(d / "notes.txt", d / "b.png"); }, false},
      {"a picture removed", [&] { fs::remove(d / "b.png"); }, false},
      {"the folder's own time", [&] { fs::last_write_time(d, fs::file_time_type::clock::now()); }, false},
  };
  for (const Step& s : steps) {
    s.change();
    EXPECT_EQ(w.unchanged(d), s.quietAfter) << s.what;
    EXPECT_TRUE(w.unchanged(d)) << "after " << s.what;  // a false answer renews the watch
  }
}

// A folder whose own names count by a test of their own, and a folder inside it asked
// after it: each step changes something and says what the next looks find.
TEST(FolderWatch, FolderInsideAQuietFolder) {
  TempDir t;
  const fs::path d = t.path() / "exchange", box = d / "box";
  fs::create_directories(box);
  FolderWatch w;
  const FolderWatch::NameTest kept = [](std::string_view n) { return n == "box"; };
  EXPECT_FALSE(w.unchanged(d, kept));  // first looks start the watches
  EXPECT_FALSE(w.unchangedInside(box));
  struct Step {
    const char* what;
    std::function<void()> change;
    bool outerQuiet, innerQuiet;
  };
  const Step steps[] = {
      {"nothing", [] {}, true, true},
      {"a file rewritten beside the box", [&] { writeFileAtomic(d / "status.xml", "x"); }, true, true},
      {"a file in the box", [&] { writeFileAtomic(box / "r.xml", "x"); }, true, false},
      {"the file in the box removed", [&] { fs::remove(box / "r.xml"); }, true, false},
      {"the box made again", [&] { fs::remove_all(box), fs::create_directories(box); }, false, false},
      {"the box moved away and another put there", [&] {
         fs::rename(box, d / "old"), fs::create_directories(box);
       }, false, false},
  };
  for (const Step& s : steps) {
    s.change();
    const bool outer = w.unchanged(d, kept);
    EXPECT_EQ(outer, s.outerQuiet) << s.what;
    // Inside a folder that was not quiet, the box is looked up again.
    EXPECT_EQ(outer ? w.unchangedInside(box) : w.unchanged(box), s.innerQuiet) << s.what;
    EXPECT_TRUE(w.unchanged(d, kept)) << "after " << s.what;
    EXPECT_TRUE(w.unchangedInside(box)) << "after " << s.what;
  }
}

TEST(FolderWatch, FolderGoneMadeAgainOrLinkMoved) {
  TempDir t;
  const fs::path d = t.path() / "shots", other = t.path() / "other", link = t.path() / "link";
  fs::create_directories(d);
  fs::create_directories(other);
  FolderWatch w;
  EXPECT_FALSE(w.unchanged(t.path() / "missing"));
  EXPECT_FALSE(w.unchanged(t.path() / "missing"));  // a missing folder is never quiet

  EXPECT_FALSE(w.unchanged(d));
  fs::remove_all(d);
  EXPECT_FALSE(w.unchanged(d));
  fs::create_directories(d);  // may even get the old inode back
  EXPECT_FALSE(w.unchanged(d));
  EXPECT_TRUE(w.unchanged(d));
  writeFileAtomic(d / "a.png", "x");
  EXPECT_FALSE(w.unchanged(d));

  fs::create_directory_symlink(d, link);
  EXPECT_FALSE(w.unchanged(link));
  EXPECT_TRUE(w.unchanged(link));
  EXPECT_TRUE(w.unchanged(d));  // one folder, two paths, one watch
  fs::remove(link);
  fs::create_directory_symlink(other, link);
  EXPECT_FALSE(w.unchanged(link));  // now names another folder
  EXPECT_TRUE(w.unchanged(d));
  writeFileAtomic(other / "b.png", "x");
  EXPECT_FALSE(w.unchanged(link));
  EXPECT_TRUE(w.unchanged(d));
}

// A wait ends at a change that wakes, and what it read still counts for the looks after
// it, whether it woke or not. Each change is made before the wait starts, so it is queued
// then: a wait that missed it would run out its minute and answer false, however busy
// the machine is.
TEST(FolderWatch, WaitEndsAtAChangeThatWakesAndWhatItReadStillCounts) {
  using namespace std::chrono_literals;
  TempDir t;
  const fs::path d = t.path() / "exchange", box = d / "box", replies = d / "replies";
  fs::create_directories(box);
  fs::create_directories(replies);
  FolderWatch w;
  const FolderWatch::NameTest kept = [](std::string_view n) { return n == "box" || n == "replies"; };
  // The box and the exchange folder's own entries wake, but the file rewritten there and
  // temporary names; the replies never do.
  const FolderWatch::WakeTest wakes = [&](const std::string& dir, std::string_view name) {
    if (dir == box.native()) return true;
    return dir == d.native() && name != "status.xml" && !isAtomicTempName(name);
  };
  const auto startWatches = [&] {
    w.unchanged(d, kept);
    w.unchangedInside(box), w.unchangedInside(replies);
  };
  startWatches();
  struct Case {
    const char* what;
    std::function<void()> change;
    bool wakes, outerQuiet, boxQuiet, repliesQuiet;
  };
  const Case cases[] = {
      {"a request in the box", [&] { writeFileAtomic(box / "r.xml", "x"); }, true, true, false, true},
      {"a watch file beside the box", [&] { writeFileAtomic(d / "watch.xml", "x"); }, true, true, true, true},
      {"the box made again", [&] { fs::remove_all(box), fs::create_directories(box); }, true, false, false, true},
      {"a reply", [&] { writeFileAtomic(replies / "r.xml", "x"); }, false, true, true, false},
      {"the file rewritten beside the box", [&] { writeFileAtomic(d / "status.xml", "x"); }, false, true, true, true},
  };
  for (const Case& c : cases) {
    startWatches();
    c.change();
    EXPECT_EQ(w.waitForChange(c.wakes ? 60s : 50ms, wakes), c.wakes) << c.what;
    const bool outer = w.unchanged(d, kept);
    EXPECT_EQ(outer, c.outerQuiet) << c.what;
    EXPECT_EQ(outer ? w.unchangedInside(box) : w.unchanged(box), c.boxQuiet) << c.what;
    EXPECT_EQ(outer ? w.unchangedInside(replies) : w.unchanged(replies), c.repliesQuiet) << c.what;
  }
  // Nothing changed: the wait runs out.
  startWatches();
  EXPECT_FALSE(w.waitForChange(50ms, wakes));
  EXPECT_TRUE(w.unchanged(d, kept));
}

TEST(FolderWatch, NotAFolderIsNeverQuiet) {
  TempDir t;
  writeFileAtomic(t.path() / "f", "x");
  FolderWatch w;
  EXPECT_FALSE(w.unchanged(t.path() / "f"));
  EXPECT_FALSE(w.unchanged(t.path() / "f"));
}
}  // namespace
}  // namespace ov::platform
