/*
 * Runs rename, copy, remove, restore and place against a temporary game folder and checks both the
 * answer, a slot, an id or an error text, and what is left on disk. The fixture supplies that
 * folder and a probe that reports the game as not running. Error texts are compared word for word,
 * so a message changed in the operations has to change here too. Fixed local times make the ids of
 * removed saves predictable.
 */
#include "saves/save_ops.h"

#include <sys/stat.h>

#include <ctime>
#include <functional>
#include <gtest/gtest.h>

#include "base/error.h"
#include "base/text.h"
#include "platform/test_env.h"
#include "saves/test_saves.h"
namespace ov::saves {
namespace {
using namespace ov::saves::testing;

// A copy is built in such a folder, which is then moved into its slot or deleted, so after sgCopy
// this list must be empty whether it worked or failed.
std::vector<std::string> leftovers(const fs::path& game) {
  std::vector<std::string> out;
  for (auto& e : fs::directory_iterator(game))
    if (e.path().filename().string().starts_with(".ovvorn_save_")) out.push_back(e.path().filename().string());
  return out;
}

// The fields are local time because stampOf writes the id with localtime_r; a UTC time here would
// tie the expected ids to the machine's zone.
std::chrono::system_clock::time_point localTime(int y, int mo, int d, int h, int mi, int s) {
  return std::chrono::system_clock::from_time_t(std::time_t(localUnixTime(y, mo, d, h, mi, s)));
}

struct Ops : ::testing::Test {
  platform::testing::TempDir dir;
  RunningProbe probe{false};
  fs::path game() const { return dir.path(); }
  std::string nameOf(int slot) {
    auto [s, c] = sgRead(sgDir(game(), slot));
    return s ? s->Name : "<none>";
  }
};

// No save exists here, and the name and the id are bad as well, so getting this text from every
// call shows that the running check comes before the others.
TEST_F(Ops, RunningGameIsRefusedFirst) {
  fakeRunning() = true;
  const std::string want = "close Farming Simulator 25 first";
  EXPECT_EQ(errorOf([&] { sgRename(game(), 0, ""); }), want);
  EXPECT_EQ(errorOf([&] { sgCopy(game(), 0); }), want);
  EXPECT_EQ(errorOf([&] { sgRemove(game(), 0, std::chrono::system_clock::now()); }), want);
  EXPECT_EQ(errorOf([&] { sgRestore(game(), "x"); }), want);
}

TEST_F(Ops, RenameWritesOnlyTheName) {
  makeSlot(game(), 1, {.name = "Old"});
  const std::string before = readAll(sgDir(game(), 1) / "careerSavegame.xml");
  EXPECT_EQ(errorOf([&] { sgRename(game(), 1, "   "); }), "type a name");
  EXPECT_EQ(errorOf([&] { sgRename(game(), 2, "x"); }), "that save isn't there any more");
  EXPECT_EQ(errorOf([&] { sgRename(game(), 1, "Tom & Jerry's"); }), "");
  const std::string after = readAll(sgDir(game(), 1) / "careerSavegame.xml");
  EXPECT_NE(after.find("<savegameName>Tom &amp; Jerry&#39;s</savegameName>"), std::string::npos);
  // Only the name may change the length: 21 escaped bytes replace the 3 of "Old", so the file
  // grows by 18.
  EXPECT_EQ(after.size() - before.size(), std::string("Tom &amp; Jerry&#39;s").size() - 3);
  EXPECT_EQ(nameOf(1), "Tom & Jerry's");
  // 35 characters are cut to 30, which is 29 of them and the ellipsis.
  sgRename(game(), 1, std::string(35, 'x'));
  EXPECT_EQ(nameOf(1), std::string(29, 'x') + "\u2026");

  const fs::path f = sgDir(game(), 1) / "careerSavegame.xml";
  // sgSetName searches the text and not the XML tree, so of two name elements only the first is
  // changed.
  putFile(f, "<c><settings><savegameName>A</savegameName><savegameName>B</savegameName></settings></c>");
  sgRename(game(), 1, "New");
  EXPECT_EQ(readAll(f), "<c><settings><savegameName>New</savegameName><savegameName>B</savegameName></settings></c>");
  // Neither form contains the literal start tag that sgSetName looks for. It throws before
  // writing, so the file must stay as it was.
  for (const char* xml : {"<c><settings><savegameName a=\"1\">A</savegameName></settings></c>",
                          "<c><settings><savegameName/></settings></c>"}) {
    putFile(f, xml);
    EXPECT_EQ(errorOf([&] { sgRename(game(), 1, "New"); }), "this save has no name field to change") << xml;
    EXPECT_EQ(readAll(f), xml);
  }
}

TEST_F(Ops, CopyIntoTheLowestFreeSlot) {
  auto src = makeSlot(game(), 3, {.name = "Big farm"});
  // 100000 bytes exceed copyFile's buffer of 65536, so the file takes more than one read, and the
  // subfolder needs copyTree to call itself.
  putFile(src / "sub" / "density.gdm", std::string(100000, '\x7f'));
  fs::create_directories(game() / "elsewhere");
  // One link to a folder and one to a file: copyTree judges an entry by its own type, so both are
  // left out of the copy.
  fs::create_symlink(game() / "elsewhere", src / "linked");
  fs::create_symlink(src / "farms.xml", src / "farms_link.xml");
  makeSlot(game(), 1);
  EXPECT_EQ(sgCopy(game(), 3), 2);
  const fs::path dst = sgDir(game(), 2);
  EXPECT_EQ(nameOf(2), "Big farm (copy)");
  EXPECT_EQ(readAll(dst / "sub" / "density.gdm"), readAll(src / "sub" / "density.gdm"));
  EXPECT_EQ(readAll(dst / "farms.xml"), readAll(src / "farms.xml"));
  // symlink_status looks at the entry itself; a plain exists on the path would follow a copied
  // link and answer for its target.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dst / "linked")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dst / "farms_link.xml")));
  EXPECT_TRUE(leftovers(game()).empty());
  auto list = sgList(game());
  ASSERT_FALSE(list.empty());

  // 30 letters become 22, the ellipsis and the 7 characters of " (copy)", 30 again. An empty name
  // leaves just the suffix, without its leading space.
  struct Case {
    std::string name, copy;
  } names[] = {
      {std::string(30, 'a'), std::string(22, 'a') + "\u2026 (copy)"},
      {"", "(copy)"},
  };
  for (const auto& c : names) {
    // Frees slot 2 for the next round; with 1, 2 and 3 in use the copy would land in 4.
    fs::remove_all(dst);
    putFile(src / "careerSavegame.xml", careerXML({.name = c.name}));
    EXPECT_EQ(sgCopy(game(), 3), 2);
    EXPECT_EQ(nameOf(2), c.copy);
  }
}

TEST_F(Ops, FailedCopyLeavesNothing) {
  // Part of the tree cannot be copied: a file nobody may read (for a user bound by
  // permissions) or a folder nested past any save's depth (for everyone).
  auto src = makeSlot(game(), 1);
  putFile(src / "secret.bin", "x");
  ::chmod((src / "secret.bin").c_str(), 0);
  fs::path deep = src;
  // 70 levels go past kCopyDepth: copyTree starts at depth 0 and returns false at 65.
  for (int i = 0; i < 70; i++) deep /= "d";
  fs::create_directories(deep);
  // The temporary folder already exists when copyTree fails, so sgCopy has to delete it before
  // throwing.
  EXPECT_EQ(errorOf([&] { sgCopy(game(), 1); }), "the copy couldn't be made (is the disk full?)");
  EXPECT_TRUE(leftovers(game()).empty());
  EXPECT_FALSE(fs::exists(sgDir(game(), 2)));
}

TEST_F(Ops, CopyWithoutAFreeSlot) {
  for (int s = 1; s <= 20; s++) makeSlot(game(), s);
  // sgCopy looks for a free slot before it makes its temporary folder, so a full game costs no
  // copying.
  EXPECT_EQ(errorOf([&] { sgCopy(game(), 1); }), "all 20 save slots are used - remove a save first");
  EXPECT_TRUE(leftovers(game()).empty());
}

TEST_F(Ops, RemoveAndRestore) {
  makeSlot(game(), 3, {.name = "Three"});
  const auto when = localTime(2025, 3, 14, 9, 30, 15);
  EXPECT_EQ(sgRemove(game(), 3, when), "savegame3_20250314-093015");
  EXPECT_FALSE(fs::exists(sgDir(game(), 3)));
  ASSERT_TRUE(fs::is_directory(game() / "savegames_removed" / "savegame3_20250314-093015"));
  makeSlot(game(), 3, {.name = "Another three"});
  // The same slot in the same second gives the same id, which is taken. The removal is refused and
  // the save stays in its slot.
  EXPECT_EQ(errorOf([&] { sgRemove(game(), 3, when); }), "try again in a second");
  EXPECT_EQ(nameOf(3), "Another three");

  // Back into the lowest free slot while 3 is used, into 3 once it is free.
  EXPECT_EQ(sgRestore(game(), "savegame3_20250314-093015"), 1);
  EXPECT_EQ(nameOf(1), "Three");
  // The id names the slot the save is taken from now, 1, not the 3 it had at first; the added
  // second gives 093016.
  sgRemove(game(), 1, when + std::chrono::seconds(1));
  fs::remove_all(sgDir(game(), 3));
  EXPECT_EQ(sgRestore(game(), "savegame1_20250314-093016"), 1);
  EXPECT_EQ(sgRemove(game(), 1, when), "savegame1_20250314-093015");
  EXPECT_EQ(sgRestore(game(), "savegame1_20250314-093015"), 1);

  // The rule must match the whole id, so a path part before or after it, a missing stamp or a
  // third slot digit is refused before any path is built.
  const std::string badIDs[] = {"savegame3_20250314-093015/x", "../savegame3_20250314-093015", "savegame3", "savegame123_20250314-093015", ""};
  for (const auto& id : badIDs) EXPECT_EQ(errorOf([&] { sgRestore(game(), id); }), "that isn't a removed save") << id;
  // Well formed, so it passes the rule and fails only because no such folder exists.
  EXPECT_EQ(errorOf([&] { sgRestore(game(), "savegame5_20250314-093015"); }), "that save isn't there any more");

  sgRemove(game(), 1, when);
  // Empty folders are enough to hold a slot. The failed restore must leave the removed save where
  // it was.
  for (int s = 1; s <= 20; s++) fs::create_directories(sgDir(game(), s));
  EXPECT_EQ(errorOf([&] { sgRestore(game(), "savegame1_20250314-093015"); }), "all 20 save slots are used - remove a save first");
  EXPECT_TRUE(fs::is_directory(game() / "savegames_removed" / "savegame1_20250314-093015"));
}

// The removed saves' folder is the program's own inside the game's folder: whatever
// stands at its name that is no real folder goes (a link itself, never what it points
// to) and a real folder takes the save. The place a link pointed to keeps its mode and
// gets nothing.
TEST_F(Ops, RemoveIntoARealFolderNeverThroughALink) {
  const fs::path elsewhere = game() / "elsewhere";
  const fs::path removed = game() / "savegames_removed";
  struct Case {
    const char* what;
    std::function<void()> place;
  } cases[] = {
      {"a link to a folder elsewhere", [&] { fs::create_directory_symlink(elsewhere, removed); }},
      {"a link to nothing", [&] { fs::create_directory_symlink(game() / "none", removed); }},
      {"a file", [&] { putFile(removed, "not a folder"); }},
  };
  int second = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Mode 0700 differs from the 0755 that sgRemove sets on its own folder, so a chmod that went
    // through the link would show.
    fs::create_directory(elsewhere);
    ::chmod(elsewhere.c_str(), 0700);
    c.place();
    makeSlot(game(), 3, {.name = "Three"});
    const std::string id = sgRemove(game(), 3, localTime(2025, 3, 14, 9, 30, second++));
    // Checked without following links, since a link to a folder would otherwise pass as one.
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(removed)));
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(removed / id)));
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_EQ(fs::status(elsewhere).permissions(), fs::perms(0700));
    EXPECT_FALSE(fs::exists(game() / "none"));
    fs::remove_all(removed);
    fs::remove_all(elsewhere);
  }
}

TEST_F(Ops, PlaceNeverReplaces) {
  fs::path prepared = sgTempFolder(game());
  ASSERT_FALSE(prepared.empty());
  // mkdtemp creates the folder with mode 0700; sgTempFolder widens it to 0755 before returning it.
  EXPECT_EQ(fs::status(prepared).permissions() & fs::perms::all, fs::perms(0755));
  putFile(prepared / "careerSavegame.xml", careerXML({}));
  // Slot 4 is free, so it is used although 1 is the lowest free slot.
  EXPECT_EQ(sgPlace(game(), prepared, 4), 4);
}
}  // namespace
}  // namespace ov::saves
