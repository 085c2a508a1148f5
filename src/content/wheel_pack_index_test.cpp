/*
 * Checks the index against real files in a throwaway folder: the exact bytes written, the round
 * trip, and the inputs that must read as empty. The last test drives the folder lookup through the
 * shared shell state and resets it at the end, so that other tests in the process don't see a game
 * folder.
 */
#include "content/wheel_pack_index.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include "base/error.h"
#include "base/files.h"
#include "shell/no_game_folder.h"
#include "shell/state.h"
namespace ov::content {
namespace {

// Gives each test its own new folder, removed with its contents afterwards.
struct WheelPackIndex : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "ovgyiXXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    // mkdtemp writes the chosen name over the X's in tmpl itself, so dir can only be taken after
    // it.
    dir = tmpl;
  }
  void TearDown() override { fs::remove_all(dir); }
};

TEST_F(WheelPackIndex, WritesFourSpaceIndentAndReadsBack) {
  const std::vector<gyIndexPack> packs = {
      {"0123456789ab", "Rims & \"Tires\" <1>", "12", std::string(64, 'a'), 4},
      {"ba9876543210", "line\nbreak", "", "", 0},
  };
  gyWriteIndex(dir, packs);
  const std::string text = *readFile(dir / "packs.xml");
  EXPECT_EQ(text.substr(0, 39), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  EXPECT_NE(text.find("\n<packs>\n    <pack id=\"0123456789ab\" name=\"Rims &amp; &#34;Tires&#34; &lt;1&gt;\" version=\"12\" sha256=\"" +
                      std::string(64, 'a') + "\" tires=\"4\"></pack>\n    <pack id=\"ba9876543210\""),
            std::string::npos)
      << text;
  // The line break in the second name survives only because it is written escaped; XML reading
  // turns a raw one in an attribute into a blank.
  EXPECT_EQ(gyReadIndex(dir), packs);
  EXPECT_EQ((fs::status(dir / "packs.xml").permissions() & fs::perms::all), fs::perms(0644));
  // No temporary file of the replacing write may stay behind.
  for (const auto& e : fs::directory_iterator(dir)) EXPECT_EQ(e.path().filename(), "packs.xml");

  gyWriteIndex(dir, {});
  EXPECT_EQ(*readFile(dir / "packs.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<packs></packs>\n");
  EXPECT_TRUE(gyReadIndex(dir).empty());
  // The write doesn't create its folder; callers do that first.
  EXPECT_THROW(gyWriteIndex(dir / "missing", packs), Error);
}

TEST_F(WheelPackIndex, ReadsWhatItCan) {
  struct Case {
    const char* what;
    std::string text;
    size_t n;
  } cases[] = {
      {"broken", "<packs><pack id=\"a\"", 0},
      {"other root", "<list><pack id=\"a\"/></list>", 0},
      {"tires not a number", "<packs><pack id=\"a\" tires=\"4x\"/><pack id=\"b\" tires=\"7\"/></packs>", 2},
  };
  for (const auto& c : cases) {
    writeFileAtomic(dir / "packs.xml", c.text);
    auto got = gyReadIndex(dir);
    EXPECT_EQ(got.size(), c.n) << c.what;
    if (c.n == 2) {
      // A bad count costs only the count: the pack stays in the list.
      EXPECT_EQ(got[0].tires, 0);
      EXPECT_EQ(got[1].tires, 7);
    }
  }
  fs::remove(dir / "packs.xml");
  EXPECT_TRUE(gyReadIndex(dir).empty());
  // Not a regular file: a FIFO is never waited on, a link is not followed.
  ASSERT_EQ(::mkfifo((dir / "packs.xml").c_str(), 0644), 0);
  EXPECT_TRUE(gyReadIndex(dir).empty());
  fs::remove(dir / "packs.xml");
  fs::create_directories(dir / "real");
  gyWriteIndex(dir / "real", {{"0123456789ab", "n", "1", "", 1}});
  fs::create_symlink(dir / "real" / "packs.xml", dir / "packs.xml");
  // The link leads to a valid index with one pack, so an empty result means it wasn't followed.
  EXPECT_TRUE(gyReadIndex(dir).empty());
}

TEST(WheelPackFolder, CommunityDirAndIds) {
  auto set = [](std::string game, bool ok) {
    std::scoped_lock l(shell::state().mu);
    shell::state().game = std::move(game);
    shell::state().gameOK = ok;
  };
  set("", false);
  try {
    gyCommunityDir();
    ADD_FAILURE() << "no folder known";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), shell::kNoGameFolderHelp);
  }
  set("/home/p/game", false);
  EXPECT_THROW(gyCommunityDir(), Error);
  set("/home/p/game", true);
  EXPECT_EQ(gyCommunityDir(), fs::path("/home/p/game/modSettings/QM25_Gyrelle/community"));
  set("", false);
  for (const char* id : {"0123456789ab", "ffffffffffff"}) EXPECT_TRUE(gyPackIdOk(id)) << id;
  // Three of these are 12 characters long, so they fail on their characters and not on length.
  for (const char* id : {"", "0123456789a", "0123456789abc", "0123456789AB", "../../../etc", "0123456789a/"})
    EXPECT_FALSE(gyPackIdOk(id)) << id;
}
}  // namespace
}  // namespace ov::content
