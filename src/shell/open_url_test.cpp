/*
 * Checks which addresses reach the desktop's opener and what the errors say, with a fake backend
 * standing in for the real one. One test runs a table of accepted and refused addresses over
 * temporary folders that link into each other. The other makes the backend fail and compares whole
 * messages. The folder registry is global, so a guard object fills it for the first test and
 * empties it afterwards.
 */
#include "shell/open_url.h"
#include <gtest/gtest.h>
#include <fstream>
#include "base/error.h"
#include "platform/fake_platform.h"
#include "platform/test_env.h"
namespace ov::shell {
namespace {

// Registers the given folders as the program's own for one test.
struct OwnFolders {
  // The list is captured by value because the registered source outlives the constructor's
  // argument.
  explicit OwnFolders(std::vector<std::filesystem::path> dirs) {
    addOpenFolders("test", [dirs] { return dirs; });
  }
  // Empties the whole registry, not just this entry, so two of these can't overlap without one
  // cutting off the other.
  ~OwnFolders() { clearOpenFolders(); }
};

// Near misses sit beside accepted forms: slot 999 opens, while 1000 has four digits and 03 a
// leading zero, so both are refused.
TEST(OpenURLNative, OpensOnlyWhatTheProgramMeans) {
  platform::testing::TempDir dir, other;
  platform::FakeBackend fake(dir.path());
  platform::ScopedBackend use(fake);
  std::filesystem::create_directories(dir.path() / "ours" / "mods");
  // Only "ours" is registered, not its parent, which makes beside.txt foreign although it lies in
  // the same temporary folder.
  OwnFolders own({dir.path() / "ours"});
  const std::string file = (dir.path() / "ours" / "clip.mp4").string();
  // The file must exist: resolving a missing path fails, and that counts as not ours.
  std::ofstream(file) << "x";
  std::ofstream(dir.path() / "beside.txt") << "x";
  std::ofstream(other.path() / "secret.txt") << "x";
  // Lies inside "ours" but resolves to secret.txt outside it, so it must be refused.
  std::filesystem::create_symlink(other.path() / "secret.txt", dir.path() / "ours" / "out-link");
  // The reverse: in-link/clip.mp4 is spelled outside "ours" but resolves into it, so it opens.
  std::filesystem::create_directory_symlink(dir.path() / "ours", other.path() / "in-link");
  struct Case {
    std::string addr;
    bool opens;
  } cases[] = {
      {"https://hub.ostrevane.net/mods/x", true},
      {"http://127.0.0.1:47321/#call", true},
      {"HTTPS://Example.org", true},
      {"steam://rungameid/2300320", true},
      {"steam://run/2300320", true},
      {"steam://run/2300320//-skipStartVideos -autoStartSavegameId 3/", true},
      {"steam://run/2300320//-skipStartVideos -autoStartSavegameId 1/", true},
      {"steam://run/2300320//-skipStartVideos -autoStartSavegameId 999/", true},
      {"steam://run/2300320//-skipStartVideos -autoStartSavegameId 0/", false},
      {"steam://run/2300320//-skipStartVideos -autoStartSavegameId 1000/", false},
      {"steam://run/2300320//-skipStartVideos -autoStartSavegameId 03/", false},
      {"steam://run/2300320//-skipStartVideos -autoStartSavegameId -3/", false},
      {"steam://run/2300320//-skipStartVideos -autoStartSavegameId 3", false},
      {"steam://run/2300320//-skipStartVideos -autoStartSavegameId /", false},
      {"steam://run/2300320//-skipStartVideos -autoStartSavegameId 3 -dev/", false},
      {"steam://run/2300320//-dev -autoStartSavegameId 3/", false},
      {"steam://run/2300320//-skipStartVideos/", false},
      {"steam://run/2300320/", false},
      {"steam://run/x//-skipStartVideos -autoStartSavegameId 3/", false},
      {"com.epicgames.launcher://apps/ns1%3Aitem2%3Aapp3?action=launch&silent=true", true},
      {"com.epicgames.launcher://apps/ns1%3Ai&x=1%3Aapp3?action=launch&silent=true", false},
      {"com.epicgames.launcher://apps/?action=launch&silent=true", false},
      {"com.epicgames.launcher://store/x", false},
      {file, true},
      {(dir.path() / "ours").string(), true},  // a folder we chose
      {(dir.path() / "ours" / "mods").string(), true},
      {(dir.path() / "ours" / "mods" / ".." / "clip.mp4").string(), true},
      {(other.path() / "in-link" / "clip.mp4").string(), true},  // ours, reached by a link
      {(dir.path() / "ours" / "out-link").string(), false},      // a link out of our folder
      {(dir.path() / "ours" / ".." / "beside.txt").string(), false},
      {(dir.path() / "beside.txt").string(), false},
      {(other.path() / "secret.txt").string(), false},
      {"/etc/passwd", false},
      {"/", false},
      {"https:///etc/passwd", false},
      {"https://", false},
      {"steam://rungameid/2300320 -dev", false},
      {"steam://install/2300320", false},
      {"steam://rungameid/", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ms-settings:", false},
      {"-e", false},
      {"--help", false},
      {"relative/file.txt", false},
      {(dir.path() / "missing.txt").string(), false},
      {"https://a.example/\nsecond", false},
      {"", false},
  };
  for (const auto& c : cases) {
    // The record grows from case to case, so each one is compared with the count just before it.
    size_t before = fake.opened().size();
    if (c.opens) {
      EXPECT_NO_THROW(openURLNative(c.addr)) << c.addr;
      // Ends the test when nothing was recorded, since back() on an empty list is undefined.
      ASSERT_EQ(fake.opened().size(), before + 1) << c.addr;
      // The address must arrive as written, not resolved; the path with ".." keeps its dots.
      EXPECT_EQ(fake.opened().back(), c.addr);
    } else {
      try {
        openURLNative(c.addr);
        ADD_FAILURE() << "opened " << c.addr;
      } catch (const Error& e) {
        // rfind from position 0 tests only the start; the clipped address after it differs by
        // case.
        EXPECT_EQ(std::string(e.what()).rfind("refusing to open ", 0), 0u) << e.what();
      }
      // A refusal has to come before the backend is asked.
      EXPECT_EQ(fake.opened().size(), before) << c.addr;
    }
  }
}

TEST(OpenURLNative, FailureNamesTheClippedAddress) {
  platform::FakeBackend fake;
  platform::ScopedBackend use(fake);
  fake.failOpen("no handler");
  const std::string base = "https://example.org/";
  struct Case {
    size_t len;
    std::string shown;
  } cases[] = {
      {80, ""},   // whole
      {100, ""},  // 79 characters and "…"
  };
  for (auto& c : cases) {
    // The base has 20 characters, so the two cases add 60 and 80 letters.
    std::string addr = base + std::string(c.len - base.size(), 'a');
    // 80 characters fit whole; 100 become the first 79 plus the ellipsis, 80 in all.
    std::string shown = c.len <= 80 ? addr : addr.substr(0, 79) + "\u2026";
    try {
      openBrowser(addr);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), "couldn't open " + shown + " (no handler)");
    }
  }
  // 109 characters with a scheme no rule accepts: the refusal comes first, so "no handler" doesn't
  // appear.
  std::string longBad = "gopher://" + std::string(100, 'b');
  try {
    openURLNative(longBad);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "refusing to open " + longBad.substr(0, 79) + "\u2026");
  }
}
}  // namespace
}  // namespace ov::shell
