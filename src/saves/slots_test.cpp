/*
 * Checks the slot functions against folders and files in a temporary directory, and the XML
 * reader, name cleaner and escaper on strings in memory. Many tests are tables: a loop runs each
 * row and compares the result with the expected fields. makeSlot, careerXML and putFile build the
 * slots, so a test names just the fields it is about and takes defaults for the rest. Tests on the
 * Slots fixture each get a folder of their own, so they don't depend on each other's order; within
 * a test, later checks often build on the files made before them.
 */
#include "saves/slots.h"

#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "platform/test_env.h"
#include "saves/test_saves.h"
namespace ov::saves {
namespace {
using namespace ov::saves::testing;

// An undeclared entity stays in the text as written. The byte E9 becomes U+FFFD although the
// document declares ISO-8859-1, because the declaration is ignored and the byte alone is not valid
// UTF-8. The last row also shows that a mod nested in another element isn't counted, while the
// second row's mod directly under the root is.
TEST(SgXMLDecode, LenientCareerFiles) {
  struct Case {
    const char* what;
    std::string xml;
    std::string name, map;
    size_t mods;
  } cases[] = {
      {"plain", careerXML({.name = "A & B"}), "A & B", "Riverbend Springs", 0},
      {"unquoted and valueless attributes, undeclared entity",
       "<c rev=2 x><settings><savegameName>Tom&nbsp;s farm</savegameName><mapTitle a=b>M</mapTitle></settings>"
       "<mod modName=FS25_A title='T' version=1.0 required/></c>",
       "Tom&nbsp;s farm", "M", 1},
      {"declared ISO-8859-1 read as bytes", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><c><settings><savegameName>Caf\xE9</savegameName></settings></c>",
       "Caf\xEF\xBF\xBD", "", 0},
      {"two names: the first counts", "<c><settings><savegameName>One</savegameName><savegameName>Two</savegameName></settings></c>", "One", "", 0},
      {"CDATA and references", "<c><settings><savegameName><![CDATA[<x>]]>&#65;&#x42;</savegameName></settings></c>", "<x>AB", "", 0},
      {"a name in a child of the element is not its text",
       "<c><settings><savegameName>A<b>hidden</b>B</savegameName></settings><other><mod modName=\"no\"/></other></c>", "AB", "", 0},
  };
  for (const auto& c : cases) {
    sgCareer out;
    ASSERT_NO_THROW(sgXMLDecode(c.xml, out)) << c.what;
    EXPECT_EQ(out.Settings.Name, c.name) << c.what;
    EXPECT_EQ(out.Settings.MapTitle, c.map) << c.what;
    EXPECT_EQ(out.Mods.size(), c.mods) << c.what;
  }
}

TEST(SgXMLDecode, BrokenDocumentsFail) {
  std::string deep;
  // These 10,000 elements are never closed, which is why the document must fail. The same depth
  // with its end tags parses further down, so depth itself is no error and must not exhaust the
  // stack.
  for (int i = 0; i < 10000; i++) deep += "<a>";
  std::string utf16;
  // The length is given because the text holds NUL bytes: a plain C string would stop after the
  // first three bytes. It is a small UTF-16 document with its byte order mark, two bytes and then
  // seven characters of two bytes each, 16 in all.
  utf16.assign("\xFF\xFE<\0c\0>\0<\0/\0c\0>\0", 16);
  const std::string cases[] = {"", "no tags", "<c><settings></c>", "<c>", "<c a=\"x></c>", deep, utf16, "<c><!-- open", "< c></c>"};
  for (const auto& xml : cases) {
    sgCareer out;
    // The message shows only the first 40 bytes, as the deep document is 30,000 bytes long.
    EXPECT_THROW(sgXMLDecode(xml, out), Error) << xml.substr(0, 40);
  }
  // Deep but closed nesting and a large attribute are fine.
  std::string closed = deep;
  for (int i = 0; i < 10000; i++) closed += "</a>";
  sgCareer out;
  EXPECT_NO_THROW(sgXMLDecode(closed, out));
  std::string bigAttr = "<c><mod modName=\"" + std::string(8 << 20, 'x') + "\"/></c>";
  EXPECT_NO_THROW(sgXMLDecode(bigAttr, out));
  ASSERT_EQ(out.Mods.size(), 1u);
  // The reader passes the whole value of 8,388,608 bytes on; shortening texts is left to sgRead.
  EXPECT_EQ(out.Mods[0].Name.size(), size_t(8 << 20));
}

// GoogleTest builds a new fixture object for each test, so the game folder starts without slots.
struct Slots : ::testing::Test {
  platform::testing::TempDir dir;
  fs::path game() const { return dir.path(); }
};

TEST_F(Slots, ListNamesCutsFarmsAndOrder) {
  makeSlot(game(), 4, {.name = ""});
  // Each text is one character over its limit of 60, 120 or 40, the smallest length that must be
  // cut.
  makeSlot(game(), 2, {.name = std::string(61, 'n'), .mapId = std::string(121, 'm'), .savedText = std::string(41, 'd')});
  auto s7 = makeSlot(game(), 7, {.name = "Seven", .money = "abc", .playTime = " 75.5 "});
  // Farm 1 stands second on purpose: the reader has to go past Alpha and replace it.
  putFile(s7 / "farms.xml", R"(<farms><farm farmId="2" name="Alpha"/><farm farmId="1" name=" Home "/></farms>)");
  auto s9 = makeSlot(game(), 9, {.name = "Nine"});
  putFile(s9 / "farms.xml", R"(<farms><farm farmId="2" name=""/><farm farmId="3" name="Beta"/></farms>)");
  auto s11 = makeSlot(game(), 11, {.name = "Junk farms"});
  putFile(s11 / "farms.xml", "<farms><farm");
  fs::create_directories(game() / "savegame5");  // no career file
  auto big = makeSlot(game(), 6);
  std::string career = readAll(big / "careerSavegame.xml");
  // Spaces after the root element keep the XML well formed, so one byte over the cap is the only
  // reason this slot is rejected.
  career.resize(kCareerCap + 1, ' ');
  putFile(big / "careerSavegame.xml", career);
  auto exact = makeSlot(game(), 8, {.name = "Exactly 8 MiB"});
  career = readAll(exact / "careerSavegame.xml");
  career.resize(kCareerCap, ' ');
  putFile(exact / "careerSavegame.xml", career);
  std::string farms = R"(<farms><farm farmId="1" name="Big"/></farms>)";
  // The same size that is still accepted for the career file above is already too long for
  // farms.xml.
  farms.resize(kCareerCap, ' ');
  putFile(exact / "farms.xml", farms);
  // Equal times leave the slot number to decide the order. Slot 9 then gets a time 100 seconds
  // later and has to move to the front, which gives 9, 2, 4, 7, 8, 11.
  for (int slot : {2, 4, 7, 8, 9, 11}) setModTime(sgDir(game(), slot) / "careerSavegame.xml", 1700000000);
  setModTime(s9 / "careerSavegame.xml", 1700000100);

  auto list = sgList(game());
  std::vector<int> order;
  for (const auto& s : list) order.push_back(s.Slot);
  EXPECT_EQ(order, (std::vector<int>{9, 2, 4, 7, 8, 11}));
  auto find = [&](int slot) {
    for (const auto& s : list)
      if (s.Slot == slot) return s;
    // A slot that isn't listed yields an empty save, which would satisfy checks for an empty farm;
    // the order check above is what proves that each slot is there.
    return sgSave{};
  };
  EXPECT_EQ(find(4).Name, "Savegame 4");
  EXPECT_EQ(find(2).Name, std::string(59, 'n') + "\u2026");
  EXPECT_EQ(find(2).MapID, std::string(119, 'm') + "\u2026");
  EXPECT_EQ(find(2).Saved, std::string(39, 'd') + "\u2026");
  EXPECT_EQ(find(7).Farm, "Home");
  EXPECT_EQ(find(7).Money, 0);
  EXPECT_EQ(find(7).Minutes, 75.5);
  // 75.5 minutes are one hour and 15.5 minutes; the half minute is dropped from the text but kept
  // in Minutes.
  EXPECT_EQ(find(7).PlayTime, "1 h 15 min");
  EXPECT_EQ(find(9).Farm, "Beta");
  EXPECT_EQ(find(11).Farm, "");
  EXPECT_EQ(find(8).Farm, "");  // farms.xml of exactly 8 MiB is ignored
  EXPECT_EQ(find(2).Money, 125000.5);
  EXPECT_EQ(find(2).SavedAt, 1700000000);
  EXPECT_TRUE(find(2).Pic);  // a map id
  EXPECT_GT(find(2).Size, 0);
  // The size is the sum of the files in the folder, here the two that makeSlot wrote.
  EXPECT_EQ(find(2).Size, int64_t(fs::file_size(sgDir(game(), 2) / "careerSavegame.xml") +
                                   fs::file_size(sgDir(game(), 2) / "farms.xml")));
  // The oversized and the empty slot are not listed, and not free either.
  EXPECT_EQ(sgFreeSlot(game(), 6), 1);
  // Slot 1 is the lowest number without an entry, so it is the answer whenever the wanted slot is
  // taken.
  EXPECT_EQ(sgFreeSlot(game(), 5), 1);
  EXPECT_THROW(sgCheckSlot(game(), 6), BadErr);

  auto j = nlohmann::json(find(7).toJSON());
  for (const char* k : {"slot", "name", "map", "mapId", "farm", "money", "minutes", "playTime", "saved", "savedAt", "mods",
                        "size", "pic"})
    EXPECT_TRUE(j.contains(k)) << k;
  // An empty path returns early, while a missing folder simply yields no names; neither throws.
  EXPECT_TRUE(sgList("").empty());
  EXPECT_TRUE(sgList(game() / "missing").empty());
}

TEST_F(Slots, RemovedSavesNewestFirst) {
  const fs::path root = game() / "savegames_removed";
  makeSlot(root / "x", 1);  // a folder of another name
  // makeSlot only makes folders with slot names, so the slot is built aside and renamed to the
  // removed form. The emptied folders x and y stay behind and must not be listed.
  fs::rename(root / "x" / "savegame1", root / "savegame4_20250101-120000");
  putFile(root / "savegame4_20250101-120000" / "careerSavegame.xml", careerXML({.name = "", .mapTitle = "Hills"}));
  makeSlot(root / "y", 1, {.name = "Later"});
  fs::rename(root / "y" / "savegame1", root / "savegame12_20250102-080000");
  // The digits fit the pattern, but month 13, day 99 and hour 25 don't exist. The entry is kept
  // with time 0 and therefore sorts last.
  fs::create_directories(root / "savegame3_20251399-250000");  // no valid time, no save
  fs::create_directories(root / "savegame123_20250101-120000");  // three digits: not ours

  auto list = sgRemovedList(game());
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].ID, "savegame12_20250102-080000");
  EXPECT_EQ(list[0].Name, "Later");
  EXPECT_EQ(list[0].Slot, 12);
  EXPECT_EQ(list[1].Name, "Savegame 4");
  EXPECT_EQ(list[1].Map, "Hills");
  std::tm tm{};
  // tm_year counts from 1900, so 125 is 2025, and January is month 0. With tm_isdst at -1, mktime
  // works out daylight saving itself, so the expected value follows the local time zone just as
  // the stamp does.
  tm.tm_year = 125;
  tm.tm_mon = 0;
  tm.tm_mday = 1;
  tm.tm_hour = 12;
  tm.tm_isdst = -1;
  EXPECT_EQ(list[1].RemovedAt, int64_t(std::mktime(&tm)));
  EXPECT_EQ(list[2].Name, "Savegame 3");
  EXPECT_EQ(list[2].RemovedAt, 0);
  EXPECT_EQ(list[2].Map, "");
}

TEST_F(Slots, OwnPreview) {
  struct Case {
    std::vector<std::string> files;
    std::string want;
  } cases[] = {
      {{"savegame_thumb.jpg", "Preview.PNG"}, "Preview.PNG"},
      {{"preview.bmp"}, ""},
      {{"preview" + std::string(61, 'x') + ".png"}, ""},
      {{"preview" + std::string(60, 'x') + ".png"}, "preview" + std::string(60, 'x') + ".png"},
      {{"screenshot 1.JPEG", "thumbnail.dds"}, "screenshot 1.JPEG"},
      {{"mypreview.png"}, ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Each row gets its own folder, since a picture left from an earlier row could win the byte
    // order.
    fs::path d = game() / ("case" + std::to_string(n++));
    for (const auto& f : c.files) putFile(d / f, "x");
    fs::path got = sgOwnPreview(d);
    EXPECT_EQ(got.empty() ? "" : got.filename().string(), c.want);
  }
  fs::path d = game() / "folder";
  fs::create_directories(d / "preview.png");
  // The link points to a regular picture that exists, so it is refused for being a link and not
  // for a missing target. The entry beside it has a fitting name but is a folder.
  fs::create_symlink(game() / "case0" / "Preview.PNG", d / "preview1.png");
  EXPECT_TRUE(sgOwnPreview(d).empty());
}

TEST_F(Slots, FreeSlotAndCheck) {
  makeSlot(game(), 1);
  EXPECT_EQ(sgFreeSlot(game(), 5), 5);
  // A wanted slot that is taken, or outside 1 to 20 as in the next two lines, falls back to the
  // lowest free one.
  EXPECT_EQ(sgFreeSlot(game(), 1), 2);
  EXPECT_EQ(sgFreeSlot(game(), 0), 2);
  EXPECT_EQ(sgFreeSlot(game(), 21), 2);
  putFile(game() / "savegame2", "a file");
  fs::create_symlink(game() / "nowhere", game() / "savegame3");  // a dangling link is used
  // Slot 1 is a folder, 2 a plain file and 3 a dangling link; all three names exist, so 4 is next.
  EXPECT_EQ(sgFreeSlot(game(), 0), 4);
  for (int s = 4; s <= 20; s++) fs::create_directories(sgDir(game(), s));
  // With 4 to 20 filled as well, no slot is left and 0 says so.
  EXPECT_EQ(sgFreeSlot(game(), 7), 0);

  // 99999999999 doesn't fit an int, so it shows that the range is tested before narrowing. Slot 4
  // exists by now but is an empty folder, which counts as no save.
  struct Case {
    int64_t slot;
    const char* error;
  } cases[] = {{0, "that isn't a save slot"}, {-1, "that isn't a save slot"}, {21, "that isn't a save slot"},
               {99999999999, "that isn't a save slot"}, {4, "that save isn't there any more"}, {1, nullptr}};
  for (const auto& c : cases) {
    try {
      fs::path p = sgCheckSlot(game(), c.slot);
      // Reached only when nothing was thrown, so a row that expects an error fails here.
      EXPECT_EQ(c.error, nullptr) << c.slot;
      EXPECT_EQ(p, sgDir(game(), 1));
    } catch (const BadErr& e) {
      EXPECT_STREQ(e.what(), c.error ? c.error : "") << c.slot;
    }
  }
  try {
    sgCheckSlot("", 1);
    ADD_FAILURE();
  } catch (const BadErr& e) {
    EXPECT_STREQ(e.what(), "Ostrevane Vorn hasn't found your game folder yet");
  }
}

// A slot whose save can't be read still takes its slot: it is listed apart, by number,
// so the page can show it, and it can be taken out of its slot.
TEST_F(Slots, UnreadableSavesKeepTheirSlot) {
  const std::string career = careerXML({.name = "Whole"});
  struct Case {
    const char* what;
    int slot;
    // Gets the path of a slot folder that doesn't exist yet; each row creates it along with its
    // content.
    std::function<void(const fs::path&)> make;  // fills the slot folder
    bool listed, unreadable;
  } cases[] = {
      {"a whole save", 1, [&](const fs::path& d) { putFile(d / "careerSavegame.xml", career); }, true, false},
      {"its career file cut short", 7, [&](const fs::path& d) { putFile(d / "careerSavegame.xml", career.substr(0, career.size() / 2)); }, false, true},
      {"no career file", 3, [](const fs::path& d) { putFile(d / "farms.xml", "<farms/>"); }, false, true},
      {"an empty folder", 4, [](const fs::path& d) { fs::create_directories(d); }, false, true},
      {"the career file is a folder", 12, [](const fs::path& d) { fs::create_directories(d / "careerSavegame.xml"); }, false, true},
      {"the career file over 8 MiB", 6, [&](const fs::path& d) { putFile(d / "careerSavegame.xml", career + std::string(kCareerCap, ' ')); }, false, true},
      {"bytes that are no XML", 14, [](const fs::path& d) { putFile(d / "careerSavegame.xml", std::string("\x00\x01PK\x03", 5)); }, false, true},
      {"a whole save past slot 20", 25, [&](const fs::path& d) { putFile(d / "careerSavegame.xml", career); }, true, false},
  };
  std::vector<int> wantSaves, wantUnreadable;
  for (const auto& c : cases) {
    c.make(sgDir(game(), c.slot));
    if (c.listed) wantSaves.push_back(c.slot);
    if (c.unreadable) wantUnreadable.push_back(c.slot);
  }
  putFile(game() / "savegame5", "a file, not a folder");
  // The target is the whole save of slot 1, so following the link would list it a second time as
  // slot 9.
  fs::create_symlink(sgDir(game(), 1), game() / "savegame9");  // a link is no slot folder
  std::sort(wantSaves.begin(), wantSaves.end());
  // The listing's unreadable numbers are compared without sorting them first, which tests their
  // order too: 3, 4, 6, 7, 12, 14, where byte order would begin with 12.
  std::sort(wantUnreadable.begin(), wantUnreadable.end());

  const sgSlotList got = sgListSlots(game());
  std::vector<int> saves;
  for (const auto& s : got.saves) saves.push_back(s.Slot);
  // The saves come newest first, and these file times aren't set by the test, so only the set of
  // slots is compared.
  std::sort(saves.begin(), saves.end());
  EXPECT_EQ(saves, wantSaves);
  EXPECT_EQ(got.unreadable, wantUnreadable);
  EXPECT_EQ(sgList(game()).size(), wantSaves.size());
  for (const auto& c : cases) {
    if (!c.unreadable) continue;
    EXPECT_NE(sgFreeSlot(game(), c.slot), c.slot) << c.what;  // never offered as free
    EXPECT_EQ(errorOf([&] { sgCheckSlot(game(), c.slot); }), "that save isn't there any more") << c.what;
    // The folder check accepts what sgCheckSlot has just refused, which is how an unreadable save
    // can still be taken out of its slot.
    if (c.slot <= kSlots) EXPECT_EQ(sgCheckSlotFolder(game(), c.slot), sgDir(game(), c.slot)) << c.what;
  }
  // Slot 5 is a plain file, 9 a link and 2 has no entry: all three give the same message. Slot 25
  // is listed as a save, yet is refused by its number.
  EXPECT_EQ(errorOf([&] { sgCheckSlotFolder(game(), 5); }), "that save isn't there any more");
  EXPECT_EQ(errorOf([&] { sgCheckSlotFolder(game(), 9); }), "that save isn't there any more");
  EXPECT_EQ(errorOf([&] { sgCheckSlotFolder(game(), 2); }), "that save isn't there any more");
  EXPECT_EQ(errorOf([&] { sgCheckSlotFolder(game(), 25); }), "that isn't a save slot");
  EXPECT_EQ(errorOf([&] { sgCheckSlotFolder("", 7); }), "Ostrevane Vorn hasn't found your game folder yet");
  EXPECT_TRUE(sgListSlots("").unreadable.empty());
}

// A folder lists under slot N only when its name is the one the slot's operations use:
// no leading zeros, no slot 0, any number of digits past 20 (a folder made by hand).
TEST_F(Slots, OnlyTheSlotsOwnFolderNameLists) {
  const std::string whole = careerXML({.name = "Whole"});
  const std::string broken = whole.substr(0, whole.size() / 2);
  const struct {
    const char* name;
    // A reference, so that a row can be told apart by the address of the string it uses; both
    // strings must outlive the table.
    const std::string& career;
    int listedAs;  // 0: not listed, as a save or as unreadable
  } cases[] = {
      {"savegame7", whole, 7},  {"savegame07", broken, 0}, {"savegame007", whole, 0}, {"savegame0", whole, 0},
      {"savegame00", broken, 0}, {"savegame25", whole, 25}, {"savegame3", broken, 3}, {"savegame03", whole, 0},
  };
  std::vector<int> wantSaves, wantUnreadable;
  for (const auto& c : cases) {
    putFile(game() / c.name / "careerSavegame.xml", c.career);
    // Rows built on the whole text are expected among the saves, the others among the unreadable.
    // A 0 belongs in neither list: savegame07 with a broken career must not even show up as
    // unreadable slot 7.
    if (c.listedAs) (&c.career == &whole ? wantSaves : wantUnreadable).push_back(c.listedAs);
  }
  std::sort(wantSaves.begin(), wantSaves.end());
  const sgSlotList got = sgListSlots(game());
  std::vector<int> saves;
  for (const auto& s : got.saves) saves.push_back(s.Slot);
  std::sort(saves.begin(), saves.end());
  EXPECT_EQ(saves, wantSaves);
  EXPECT_EQ(got.unreadable, wantUnreadable);
}

// Trimming comes before control characters are removed, so the space behind a leading \x01
// survives. The literal is split after \x7F because the B that follows is a hex digit and would be
// read as part of the escape.
TEST(SgText, CleanNameAndEscape) {
  struct Case {
    std::string in, clean;
  } names[] = {
      {"  Big farm\n", "Big farm"},
      {std::string(40, 'a'), std::string(29, 'a') + "\u2026"},
      {"   ", ""},
      {"\x01 Name", " Name"},
      {"A\x7F" "B\tC", "ABC"},
  };
  for (const auto& c : names) EXPECT_EQ(sgCleanName(c.in), c.clean) << c.in;
  // Tab, line feed and carriage return become character references, because an XML parser turns
  // raw ones inside an attribute value into spaces. Letters beyond ASCII pass unchanged.
  EXPECT_EQ(sgXMLEscape("Tom's <farm> & \"co\"\t\n\r Ünïcödé 農場 42"),
            "Tom&#39;s &lt;farm&gt; &amp; &#34;co&#34;&#x9;&#xA;&#xD; Ünïcödé 農場 42");
  // The length 4 covers a, \x01, b and \xFF. The control character and the invalid UTF-8 byte are
  // each replaced by U+FFFD.
  EXPECT_EQ(sgXMLEscape(std::string("a\x01" "b\xFF", 4)), "a\uFFFDb\uFFFD");
}

TEST(SgWriteAtomic, ReplacesAndLeavesNothingOnFailure) {
  platform::testing::TempDir dir;
  const fs::path f = dir.path() / "careerSavegame.xml";
  putFile(f, "old");
  sgWriteAtomic(f, "new");
  EXPECT_EQ(readAll(f), "new");
  EXPECT_EQ(fs::status(f).permissions() & fs::perms::all, fs::perms(0644));
  // The write must fail because the parent folder is missing, and the next check makes sure that
  // it wasn't created on the way.
  EXPECT_THROW(sgWriteAtomic(dir.path() / "missing" / "x.xml", "x"), Error);
  EXPECT_FALSE(fs::exists(dir.path() / "missing"));
  size_t n = 0;
  // Counts whatever lies beside the target, so a temporary file left over from the write would
  // show up here.
  for (auto& e : fs::directory_iterator(dir.path())) n += e.path() != f;
  EXPECT_EQ(n, 0u);
}
}  // namespace
}  // namespace ov::saves
