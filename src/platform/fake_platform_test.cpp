/*
 * Checks the fake backend directly, without putting it in place for the platform functions. Each
 * test builds its own FakeBackend, so records and scripted errors do not carry over. Only the
 * folder creation test writes to disk, below a temporary folder.
 */
#include "platform/fake_platform.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "platform/test_env.h"
namespace ov::platform {
namespace {

TEST(FakeBackend, FixedFoldersUnderHome) {
  FakeBackend f("/h");
  struct Case {
    Folder f;
    const char* want;
  } cases[] = {
      {Folder::Home, "/h"},           {Folder::Config, "/h/.config"},
      {Folder::Data, "/h/.local/share"}, {Folder::Documents, "/h/Documents"},
      {Folder::Desktop, "/h/Desktop"},   {Folder::Pictures, "/h/Pictures"},
      {Folder::Videos, "/h/Videos"},     {Folder::Music, "/h/Music"},
      {Folder::Downloads, "/h/Downloads"},  {Folder::Autostart, "/h/.config/autostart"},
  };
  for (const auto& c : cases) EXPECT_EQ(f.knownFolder(c.f), fs::path(c.want)) << c.want;
  // An empty path replaces the default, and knownFolder then answers as for a folder it has no
  // entry for.
  f.setFolder(Folder::Documents, "");
  EXPECT_EQ(f.knownFolder(Folder::Documents), fs::path());
}

TEST(FakeBackend, CreateFoldersMakesThemOnDisk) {
  testing::TempDir tmp;
  FakeBackend f(tmp.path() / "home");
  // Emptied before createFolders runs, so the default home/Music must not appear.
  f.setFolder(Folder::Music, "");
  f.createFolders();
  EXPECT_TRUE(fs::is_directory(tmp.path() / "home/.config/autostart"));
  EXPECT_TRUE(fs::is_directory(tmp.path() / "home/Documents"));
  EXPECT_FALSE(fs::exists(tmp.path() / "home/Music"));
}

TEST(FakeBackend, ProcessListIsSetOrFails) {
  FakeBackend f;
  EXPECT_TRUE(f.processList().empty());
  f.setProcesses({{42, "FarmingSimulator2025.exe", "/usr/bin/wine64-preloader"}});
  auto list = f.processList();
  // ASSERT stops the test here on a wrong size, before list[0] could read past the end.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].pid, 42);
  EXPECT_EQ(list[0].image, "FarmingSimulator2025.exe");
  f.failProcessList("can't read the process list");
  EXPECT_THROW(f.processList(), Error);
  // Clearing the error brings back the one process set earlier, as failing never touched the list.
  f.failProcessList(std::nullopt);
  EXPECT_EQ(f.processList().size(), 1u);
}

TEST(FakeBackend, RecordsOpenedTargetsAndRefusesLikeTheRealOne) {
  FakeBackend f;
  f.openURL("https://a.example/x y");
  EXPECT_THROW(f.openURL("-x"), Error);
  EXPECT_THROW(f.openURL(""), Error);
  // A valid target now fails too, and must be missing from the record below, as are the two
  // refused ones.
  f.failOpen("couldn't open it");
  EXPECT_THROW(f.openURL("https://b.example"), Error);
  f.failOpen(std::nullopt);
  f.openURL("/tmp/f");
  EXPECT_EQ(f.opened(), (std::vector<std::string>{"https://a.example/x y", "/tmp/f"}));
}

TEST(FakeBackend, SealIsReadableAndReversible) {
  FakeBackend f;
  EXPECT_EQ(f.protect("Ab\n"), "sealed:41620a");
  EXPECT_EQ(f.protect(""), "sealed:");
  // Every byte value once, including NUL and those above 127, which a text-only seal could lose.
  const std::string all = [] {
    std::string s;
    for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
    return s;
  }();
  EXPECT_EQ(f.unprotect(f.protect(all)), all);
  // In order: no prefix, an odd number of digits, letters that are not hex, an upper case digit,
  // and another prefix.
  for (const char* bad : {"41620a", "sealed:4", "sealed:zz", "sealed:41620A", "ovs1:AAAA"})
    EXPECT_THROW(f.unprotect(bad), Error) << bad;
}
}  // namespace
}  // namespace ov::platform
