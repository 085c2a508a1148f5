/*
 * Tests launchers by writing real files into a temporary folder, reading them back and, for the
 * written form, asking the desktop-file-validate program. The round trip is the main check: target
 * and arguments must come out as they went in, whatever characters they hold. The rest covers
 * files that must be skipped and icon changes that must leave everything else alone.
 */
#include "platform/shortcut.h"
#include <sys/stat.h>
#include <fstream>
#include <gtest/gtest.h>
#include "base/error.h"
#include "base/files.h"
#include "platform/process.h"
#include "platform/test_env.h"
namespace ov::platform {
namespace {
using testing::TempDir;

int validate(const fs::path& p, std::string* out = nullptr) {
  // The validator's complaints may come on either stream, so both are merged for the failure
  // message. runProgram throws when the tool isn't installed, which fails the calling test.
  RunResult r = runProgram({"desktop-file-validate", p.string()}, std::chrono::seconds(20), {.mergeErrors = true});
  if (out) *out = r.out;
  return r.code;
}

// The split needs a whole number after the last comma: "b/icon.ico" isn't one, a comma in front
// leaves no path, and 99999999999 doesn't fit an int. Each of these keeps the full text and index
// 0.
TEST(LnkSplitIcon, Table) {
  struct Case {
    const char* in;
    std::string path;
    int index;
  } cases[] = {
      {"/a/icon.ico,3", "/a/icon.ico", 3},
      {"/a/icon.ico, -2 ", "/a/icon.ico", -2},
      {"/a/icon.ico", "/a/icon.ico", 0},
      {"/a,b/icon.ico", "/a,b/icon.ico", 0},
      {",5", ",5", 0},
      {"/a/icon.ico,", "/a/icon.ico,", 0},
      {"/a/icon.ico,99999999999", "/a/icon.ico,99999999999", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(lnkSplitIcon(c.in), std::make_pair(c.path, c.index)) << c.in;
}

TEST(Launcher, WrittenValidAndReadBack) {
  TempDir dir;
  fs::create_directories(dir.path() / "Desk top");
  struct Case {
    std::string target, args;
  } cases[] = {
      {"/opt/vorn/daderururariz", "--launch-game"},
      {"/home/o'neil/Ostrevane Vorn/daderururariz", "--world"},
      // Characters the Exec rules reserve, a field code and a would-be extra argument.
      {"/srv/100%/$HOME/`x`/a\"b\\c", "--x \"two words\" %f 50%"},
  };
  for (const auto& c : cases) {
    // Each case overwrites the same file, so the checks after the loop see the last one, with the
    // reserved characters.
    fs::path p = dir.path() / "Desk top" / "Ostrevane World.desktop";
    lnkCreate(p, c.target, c.args, "/opt/vorn", "/opt/vorn/icons/vorn_dusk.png,0", "Starts it");
    std::string msg;
    EXPECT_EQ(validate(p, &msg), 0) << msg << *readFile(p);
    struct stat st;
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    auto back = lnkReadOne(p);
    ASSERT_TRUE(back) << *readFile(p);
    EXPECT_EQ(back->Target, c.target);
    // Compared as split lists, since reading may quote the arguments differently from the text
    // that was passed in.
    EXPECT_EQ(splitArgs(back->Args), splitArgs(c.args));
    EXPECT_EQ(back->Icon, "/opt/vorn/icons/vorn_dusk.png");  // the index is dropped
    std::string t = *readFile(p);
    EXPECT_NE(t.find("\nPath=/opt/vorn\n"), std::string::npos) << t;
    EXPECT_NE(t.find("\nComment=Starts it\n"), std::string::npos) << t;
  }
  // A "%" can never become a field code, and a quote can never close the argument early.
  std::string t = *readFile(dir.path() / "Desk top" / "Ostrevane World.desktop");
  EXPECT_NE(t.find("100%%"), std::string::npos) << t;
  // The %f was given as plain text, so it must be stored doubled.
  EXPECT_NE(t.find(" %%f "), std::string::npos) << t;
  EXPECT_THROW(lnkCreate(dir.path() / "x.desktop", "/bin/x\nExec=/bin/evil", "", "", "", ""), Error);
  EXPECT_THROW(lnkCreate(dir.path() / "x.desktop", "", "", "", "", ""), Error);
  // Both refusals come before anything is written, so no file may appear.
  EXPECT_FALSE(fs::exists(dir.path() / "x.desktop"));
}

TEST(Launcher, ReadAllSkipsWhatIsNotALauncher) {
  TempDir dir;
  auto put = [&](const std::string& name, const std::string& text) {
    std::ofstream(dir.path() / name, std::ios::binary) << text;
    return dir.path() / name;
  };
  fs::path good = dir.path() / "good.desktop";
  lnkCreate(good, "/bin/true", "--world", "", "/i.png", "");
  fs::create_directories(dir.path() / "folder.desktop");
  // In order: no file, a folder, no Exec, a repeated Exec, a key before any group, a NUL with
  // invalid UTF-8, and 1 MiB against the 256 KiB cap. The good one comes last, which shows that
  // the earlier ones don't end the loop.
  std::vector<fs::path> paths = {
      dir.path() / "missing.desktop",
      dir.path() / "folder.desktop",
      put("noexec.desktop", "[Desktop Entry]\nType=Application\nName=x\n"),
      put("twice.desktop", "[Desktop Entry]\nType=Application\nExec=/a\nExec=/b\n"),
      put("group.desktop", "Exec=/a\n[Desktop Entry]\nType=Application\nExec=/a\n"),
      put("binary.desktop", std::string("[Desktop Entry]\nType=Application\nExec=/a\n\0\xff", 44)),
      put("long.desktop", "[Desktop Entry]\nType=Application\nExec=/a\nName=" + std::string(1 << 20, 'x') + "\n"),
      good,
  };
  auto list = lnkReadAll(paths);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Path, good.string());
  EXPECT_EQ(list[0].Target, "/bin/true");
  EXPECT_EQ(list[0].Args, "--world");
}

TEST(Launcher, SetIconsOnlyWhileTheTargetMatches) {
  TempDir dir;
  fs::path mine = dir.path() / "mine.desktop", moved = dir.path() / "moved.desktop";
  // With an empty icon no Icon line is written, so the first lnkSetIcons call has to insert one;
  // the later calls replace it.
  lnkCreate(mine, "/opt/vorn/daderururariz", "--world", "", "", "");
  lnkCreate(moved, "/usr/bin/other", "--world", "", "/old.png", "");
  // A line the writer does not know survives the change.
  {
    // The written text ends in a newline inside [Desktop Entry], so X-Custom joins that group,
    // while the second Exec belongs to [X-Other] and must not count as a repeat.
    std::ofstream(mine, std::ios::app) << "X-Custom=kept\n[X-Other]\nExec=/x\n";
  }
  std::string movedBefore = *readFile(moved);
  lnkSetIcons({{mine.string(), "/opt/vorn/daderururariz", "--world", "/new/vorn_golden.png,0"},
               {moved.string(), "/opt/vorn/daderururariz", "--world", "/new/vorn_golden.png,0"}});
  EXPECT_EQ(lnkReadOne(mine)->Icon, "/new/vorn_golden.png");
  EXPECT_NE(readFile(mine)->find("X-Custom=kept\n"), std::string::npos);
  EXPECT_EQ(validate(mine), 0) << *readFile(mine);
  // A launcher with another target isn't rewritten at all, so its bytes stay equal.
  EXPECT_EQ(*readFile(moved), movedBefore);
  // A missing one is an error, after the others were done.
  lnkSetIcons({{mine.string(), "/opt/vorn/daderururariz", "", "/a.png"}});
  EXPECT_THROW(lnkSetIcons({{(dir.path() / "gone.desktop").string(), "/x", "", "/b.png"},
                            {mine.string(), "/opt/vorn/daderururariz", "", "/c.png"}}),
               Error);
  // The failing entry came first in the plan, yet the one after it got its icon.
  EXPECT_EQ(lnkReadOne(mine)->Icon, "/c.png");
}
}  // namespace
}  // namespace ov::platform
