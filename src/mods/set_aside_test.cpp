#include "mods/set_aside.h"
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include "base/files.h"
#include "platform/test_env.h"
#include "test_zip.h"
namespace ov::mods {
namespace {

struct ModsDir {
  platform::testing::TempDir dir;
  fs::path mods = dir.path() / "game" / "mods";
  fs::path game = dir.path() / "game";
  std::function<bool()> saved = setAsideGameRunning;
  bool running = false;
  ModsDir() {
    fs::create_directories(mods);
    setAsideGameRunning = [this] { return running; };
    listModsForget();
  }
  ~ModsDir() { setAsideGameRunning = saved; }
  void folderMod(const std::string& name, const std::string& desc) {
    fs::create_directories(mods / name);
    writeFileAtomic(mods / name / "modDesc.xml", desc);
  }
  void zipMod(const std::string& file, const std::string& desc) { testzip::makeZip(mods / file, {{"modDesc.xml", desc}}); }
};

TEST(XmlUnescape, OnePass) {
  struct {
    const char *in, *want;
  } cases[] = {{"A&amp;B", "A&B"},           {"&amp;lt;", "&lt;"},   {"&lt;&gt;&quot;&apos;&#39;", "<>\"''"},
               {"&#38; &copy; &", "&#38; &copy; &"}, {"", ""},  {"plain", "plain"}};
  for (const auto& c : cases) EXPECT_EQ(xmlUnescape(c.in), c.want) << c.in;
}

TEST(MdText, CdataEntitiesAndTrim) {
  EXPECT_EQ(mdText("  <![CDATA[ Tom &amp; Jerry ]]> "), "Tom & Jerry");
  EXPECT_EQ(mdText(" Fish &lt;3 "), "Fish <3");
}

TEST(ReadListedMod, FieldsAndSkips) {
  ModsDir d;
  d.zipMod("Tractor_Pack.ZIP",
           "<modDesc><author> Anna </author><version>1.0.0.0</version><title><en><![CDATA[Tractors &amp; more]]></en></title>"
           "<maps><map id=\"x\"/></maps></modDesc>");
  d.folderMod("QM25_Ostrevane_Mod", "<modDesc><title><de>Karte</de><en>Map</en></title><map id=\"a\"/></modDesc>");
  d.folderMod("bare", "<modDesc><title>Bare one</title><map/></modDesc>");
  d.zipMod("dotted.name.zip", "<modDesc/>");
  writeFileAtomic(d.mods / "notes.txt", "x");
  fs::create_directories(d.mods / "emptyfolder");
  auto list = listMods(d.mods);
  ASSERT_EQ(list->size(), 3u);
  // sorted by lower-cased title; a title whose first language is not English gives the name
  EXPECT_EQ((*list)[0].Title, "Bare one");
  EXPECT_FALSE((*list)[0].Map);  // a bare <map/> is no map
  EXPECT_EQ((*list)[1].Title, "QM25_Ostrevane_Mod");
  EXPECT_TRUE((*list)[1].Map);
  EXPECT_TRUE((*list)[1].Ostrevane);
  EXPECT_TRUE((*list)[1].Folder);
  EXPECT_EQ((*list)[1].Size, 0);
  const auto& t = (*list)[2];
  EXPECT_EQ(t.Name, "Tractor_Pack");
  EXPECT_EQ(t.Title, "Tractors & more");
  EXPECT_EQ(t.Author, "Anna");
  EXPECT_EQ(t.Version, "1.0.0.0");
  EXPECT_TRUE(t.Map);
  EXPECT_GT(t.Size, 0);
  EXPECT_EQ(t.toJSON().dump().find("\"folder\""), std::string::npos);
}

// A mod whose modDesc.xml doesn't read as XML is listed with why the game doesn't load it
// (the doctor's rule); the others carry no such mark.
TEST(ReadListedMod, SaysWhenTheGameDoesNotLoadIt) {
  ModsDir d;
  d.folderMod("FS25_HtmlTitle", "<modDesc><title><en>Bold <b>Title</b> < 3</en></title></modDesc>");
  d.folderMod("FS25_Good", "<modDesc><title><en>Good</en></title></modDesc>");
  auto list = listMods(d.mods);
  ASSERT_EQ(list->size(), 2u);
  const auto& bad = (*list)[0].Name == "FS25_HtmlTitle" ? (*list)[0] : (*list)[1];
  const auto& good = (*list)[0].Name == "FS25_HtmlTitle" ? (*list)[1] : (*list)[0];
  EXPECT_NE(bad.NoLoad.find("XML syntax error"), std::string::npos) << bad.NoLoad;
  EXPECT_EQ(bad.toJSON()["noLoad"], bad.NoLoad);
  EXPECT_EQ(good.NoLoad, "");
  EXPECT_FALSE(good.toJSON().contains("noLoad"));
}

TEST(ListMods, CachedUntilAMoveOrAFolderChange) {
  ModsDir d;
  d.zipMod("One.zip", "<modDesc><title>One</title></modDesc>");
  d.zipMod("Two.zip", "<modDesc><title>two</title></modDesc>");
  const int before = listModsReads();
  auto a = listMods(d.mods);
  auto b = listMods(d.mods);
  EXPECT_EQ(listModsReads(), before + 1);
  EXPECT_EQ(a.get(), b.get());
  moveMod(d.mods, removedDir(d.game), "One");
  auto c = listMods(d.mods);
  EXPECT_EQ(listModsReads(), before + 2);
  ASSERT_EQ(c->size(), 1u);
  EXPECT_EQ((*c)[0].Name, "Two");
  auto removed = modsRemovedList(d.game);
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0].Name, "One");
  EXPECT_THROW(listMods(d.dir.path() / "nope"), Error);
}

TEST(MoveMod, TextsOfEveryRefusal) {
  ModsDir d;
  d.zipMod("Same.zip", "<modDesc/>");
  d.folderMod("Same", "<modDesc/>");
  const fs::path away = removedDir(d.game);
  for (const char* bad : {"a.b", "a/b", "a\\b", "-lead", "", "x..y"}) {
    try {
      moveMod(d.mods, away, bad);
      ADD_FAILURE() << bad;
    } catch (const BadErr& e) {
      EXPECT_STREQ(e.what(), "that isn't a mod name") << bad;
    }
  }
  auto expectErr = [&](const fs::path& from, const fs::path& to, const std::string& name, const char* want) {
    try {
      moveMod(from, to, name);
      ADD_FAILURE() << name;
    } catch (const BadErr& e) {
      EXPECT_STREQ(e.what(), want);
    }
  };
  d.running = true;
  expectErr(d.mods, away, "Same", "close Farming Simulator 25 first");
  d.running = false;
  expectErr(d.mods, away, "Gone", "that mod isn't there any more");
  // the zip goes first; the folder of the same name stays
  moveMod(d.mods, away, "Same");
  EXPECT_TRUE(fs::exists(away / "Same.zip"));
  EXPECT_TRUE(fs::is_directory(d.mods / "Same"));
  // back again while one of that file name is in the mods folder: both stay
  d.zipMod("Same.zip", "<modDesc><title>new</title></modDesc>");
  expectErr(away, d.mods, "Same", "a mod with that name is already there");
  EXPECT_TRUE(fs::exists(away / "Same.zip"));
  writeFileAtomic(d.dir.path() / "file", "x");
  expectErr(d.mods, d.dir.path() / "file" / "sub", "Same", "the folder couldn't be made");
}

TEST(ModVersionIn, FolderZipAndNeither) {
  ModsDir d;
  d.folderMod("F", "<modDesc><version>  1.2.0.0  </version></modDesc>");
  testzip::makeZip(d.mods / "Z.zip", {{"sub/modDesc.xml", "<modDesc><version>9</version></modDesc>"}});
  testzip::makeModZip(d.mods / "Y.zip", "0.1.9.8.5");
  EXPECT_EQ(modVersionIn(d.mods, "F"), std::make_pair(std::string("F"), std::string("1.2.0.0")));
  EXPECT_EQ(modVersionIn(d.mods, "Z"), std::make_pair(std::string("Z.zip"), std::string()));
  EXPECT_EQ(modVersionIn(d.mods, "Y"), std::make_pair(std::string("Y.zip"), std::string("0.1.9.8.5")));
  EXPECT_EQ(modVersionIn(d.mods, "N"), std::make_pair(std::string(), std::string()));
  writeFileAtomic(d.mods / "Broken.zip", "not a zip");
  EXPECT_EQ(modVersionIn(d.mods, "Broken"), std::make_pair(std::string(), std::string()));
}
}  // namespace
}  // namespace ov::mods
