/*
 * Runs the mod listing, move and version functions against real files in a temporary game folder.
 * A ModsDir fixture builds that folder, fills it with folder mods and zips, and stands in for the
 * check whether the game runs. The listing tests compare what is read with what was written,
 * including entries that must stay out. The move tests go back and forth between the mods folder
 * and removedDir, checking both the words of each refusal and which files are still in place
 * afterwards. The listing cache and the read counter outlive a single test, so the fixture drops
 * the cache and the tests compare counts with a starting value.
 */
#include "mods/set_aside.h"
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include "base/files.h"
#include "platform/test_env.h"
#include "test_zip.h"
namespace ov::mods {
namespace {

// One test's game folder. The members depend on their order: dir must exist before the two paths
// are made from it, and saved must copy the real hook before the constructor body replaces it. The
// hook captures this, so a ModsDir has to stay where it was built.
struct ModsDir {
  platform::testing::TempDir dir;
  fs::path mods = dir.path() / "game" / "mods";
  fs::path game = dir.path() / "game";
  std::function<bool()> saved = setAsideGameRunning;
  bool running = false;
  ModsDir() {
    // Only the mods folder is made here. The folder for mods set aside is left to moveMod, so the
    // first successful move also shows that it creates its target.
    fs::create_directories(mods);
    setAsideGameRunning = [this] { return running; };
    // Without this the first listing could come from the cache, and the read counts below would be
    // off.
    listModsForget();
  }
  ~ModsDir() { setAsideGameRunning = saved; }
  void folderMod(const std::string& name, const std::string& desc) {
    fs::create_directories(mods / name);
    writeFileAtomic(mods / name / "modDesc.xml", desc);
  }
  // Takes the full file name with its extension, so a test can write ".ZIP" or a dotted name and
  // have it kept exactly.
  void zipMod(const std::string& file, const std::string& desc) { testzip::makeZip(mods / file, {{"modDesc.xml", desc}}); }
};

TEST(XmlUnescape, OnePass) {
  struct {
    // "&amp;lt;" gives "&lt;" and not "<", because the "&" just produced is not read again.
    // "&#38;" stays because "&#39;" is the one numeric form that is replaced.
    const char *in, *want;
  } cases[] = {{"A&amp;B", "A&B"},           {"&amp;lt;", "&lt;"},   {"&lt;&gt;&quot;&apos;&#39;", "<>\"''"},
               {"&#38; &copy; &", "&#38; &copy; &"}, {"", ""},  {"plain", "plain"}};
  for (const auto& c : cases) EXPECT_EQ(xmlUnescape(c.in), c.want) << c.in;
}

TEST(MdText, CdataEntitiesAndTrim) {
  // Plain XML would leave "&amp;" inside CDATA alone; here it is decoded too. The trim also covers
  // the blanks inside the CDATA, not just those around it.
  EXPECT_EQ(mdText("  <![CDATA[ Tom &amp; Jerry ]]> "), "Tom & Jerry");
  EXPECT_EQ(mdText(" Fish &lt;3 "), "Fish <3");
}

TEST(ReadListedMod, FieldsAndSkips) {
  ModsDir d;
  // The upper-case extension must still count as a zip and be cut from the name, giving
  // "Tractor_Pack". The author's blanks are there to be trimmed.
  d.zipMod("Tractor_Pack.ZIP",
           "<modDesc><author> Anna </author><version>1.0.0.0</version><title><en><![CDATA[Tractors &amp; more]]></en></title>"
           "<maps><map id=\"x\"/></maps></modDesc>");
  d.folderMod("QM25_Ostrevane_Mod", "<modDesc><title><de>Karte</de><en>Map</en></title><map id=\"a\"/></modDesc>");
  d.folderMod("bare", "<modDesc><title>Bare one</title><map/></modDesc>");
  // This entry, the text file and the empty folder must not be among the mods, so six entries on
  // disk give a list of three.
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
  // A folder's size is reported as 0 and not summed up; a zip has its file size.
  EXPECT_EQ((*list)[1].Size, 0);
  const auto& t = (*list)[2];
  EXPECT_EQ(t.Name, "Tractor_Pack");
  EXPECT_EQ(t.Title, "Tractors & more");
  EXPECT_EQ(t.Author, "Anna");
  EXPECT_EQ(t.Version, "1.0.0.0");
  EXPECT_TRUE(t.Map);
  EXPECT_GT(t.Size, 0);
  // The "folder" key is left out for a zip rather than written as false.
  EXPECT_EQ(t.toJSON().dump().find("\"folder\""), std::string::npos);
}

// A mod whose modDesc.xml doesn't read as XML is listed with why the game doesn't load it
// (the doctor's rule); the others carry no such mark.
TEST(ReadListedMod, SaysWhenTheGameDoesNotLoadIt) {
  ModsDir d;
  // The inner <b> pair alone would be well-formed; the bare "<" before " 3" is what breaks the
  // XML.
  d.folderMod("FS25_HtmlTitle", "<modDesc><title><en>Bold <b>Title</b> < 3</en></title></modDesc>");
  d.folderMod("FS25_Good", "<modDesc><title><en>Good</en></title></modDesc>");
  auto list = listMods(d.mods);
  ASSERT_EQ(list->size(), 2u);
  // The rows are told apart by Name, so the test doesn't depend on which title a broken
  // modDesc.xml yields and hence on the sort order.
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
  // The counter runs on over the whole process, so only the difference from this value means
  // anything.
  const int before = listModsReads();
  auto a = listMods(d.mods);
  auto b = listMods(d.mods);
  EXPECT_EQ(listModsReads(), before + 1);
  // The same pointer, not just equal contents: the second call hands out the cached list itself.
  EXPECT_EQ(a.get(), b.get());
  // The move has to make the cached listing stale. The next call then reads again (before + 2) and
  // no longer finds "One".
  moveMod(d.mods, removedDir(d.game), "One");
  auto c = listMods(d.mods);
  EXPECT_EQ(listModsReads(), before + 2);
  ASSERT_EQ(c->size(), 1u);
  EXPECT_EQ((*c)[0].Name, "Two");
  auto removed = modsRemovedList(d.game);
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0].Name, "One");
  // A missing mods folder is an error, while a missing folder of mods set aside is just an empty
  // list.
  EXPECT_THROW(listMods(d.dir.path() / "nope"), Error);
}

TEST(MoveMod, TextsOfEveryRefusal) {
  ModsDir d;
  d.zipMod("Same.zip", "<modDesc/>");
  d.folderMod("Same", "<modDesc/>");
  const fs::path away = removedDir(d.game);
  // Names are given without ".zip", so any dot is refused, as are both slashes, a leading dash and
  // the empty name. None of these exist on disk, yet the answer is about the name: it is checked
  // before the entry is looked for.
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
  // "Same" is present and its target is free, so the running game is the only thing that can stop
  // this move.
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
  // A regular file stands where a parent folder is needed, so making "sub" under it must fail.
  // "Same" is still in the mods folder, which rules out the refusal for a missing mod.
  writeFileAtomic(d.dir.path() / "file", "x");
  expectErr(d.mods, d.dir.path() / "file" / "sub", "Same", "the folder couldn't be made");
}

// Every zip and folder of the folder is in the listing: a zip beside a folder of its name
// with its own texts, each under its file, and the ones the game doesn't load with the
// doctor's words for why.
TEST(ListMods, EveryZipAndFolderWithItsFileAndWhyNot) {
  ModsDir d;
  d.zipMod("FS25_Big.zip", "<modDesc><version>1.0</version><title><en>Zip copy</en></title></modDesc>");
  d.folderMod("FS25_Big", "<modDesc><version>1.1</version><title><en>Folder copy</en></title></modDesc>");
  writeFileAtomic(d.mods / "FS25_Broken.zip", "PK not a zip");
  testzip::makeZip(d.mods / "FS25_NoDesc.zip", {{"readme.txt", "hello"}});
  d.zipMod("FS25_Plow_v1.2.zip", "<modDesc><title>Plow</title></modDesc>");
  fs::create_directories(d.mods / "FS25_Empty");
  writeFileAtomic(d.mods / ".hidden.zip", "x");
  writeFileAtomic(d.mods / "notes.txt", "x");
  auto listing = listModsFolder(d.mods);
  ASSERT_EQ(listing->mods.size(), 2u);
  // The titles decide the order: "folder copy" sorts before "zip copy". The two entries share a
  // name, so File is what tells them apart.
  EXPECT_EQ(listing->mods[0].File, "FS25_Big");
  EXPECT_EQ(listing->mods[0].Version, "1.1");
  EXPECT_EQ(listing->mods[1].File, "FS25_Big.zip");
  EXPECT_EQ(listing->mods[1].Title, "Zip copy");
  EXPECT_EQ(listing->mods[1].Version, "1.0");
  EXPECT_EQ(listing->mods[1].toJSON()["file"], "FS25_Big.zip");
  std::vector<std::string> rows;
  // Each row is the file name, a "/" for a folder, and the reason up to its first colon. For
  // example "Broken zip: This zip can't..." is cut to "Broken zip"; a reason without a colon would
  // stay whole.
  for (const auto& m : listing->notLoaded) rows.push_back(m.File + (m.Folder ? "/" : "") + " | " + m.Why.substr(0, m.Why.find(':')));
  // The exact list also proves that ".hidden.zip" and "notes.txt" are not reported, not even as
  // entries that don't load.
  EXPECT_EQ(rows, (std::vector<std::string>{"FS25_Broken.zip | Broken zip", "FS25_Empty/ | Not a mod", "FS25_NoDesc.zip | Not a mod",
                                            "FS25_Plow_v1.2.zip | The game won't load this name"}));
  EXPECT_EQ(listing->notLoaded[0].Why,
            "Broken zip: This zip can't be opened. Usually the download didn't finish or the file got damaged. "
            "Download it again from where you got it and replace this file.");
  EXPECT_EQ(listing->notLoaded[0].toJSON()["why"], listing->notLoaded[0].Why);
  EXPECT_EQ(listing->notLoaded[0].Name, "FS25_Broken");
  EXPECT_GT(listing->notLoaded[0].Size, 0);
  EXPECT_EQ(listMods(d.mods)->size(), 2u);
  // set aside, they are listed there the same way
  moveMod(d.mods, removedDir(d.game), "", "FS25_Broken.zip");
  auto aside = modsRemovedListing(d.game);
  ASSERT_EQ(aside.notLoaded.size(), 1u);
  EXPECT_EQ(aside.notLoaded[0].File, "FS25_Broken.zip");
  // The short list holds mods that read, so a broken zip set aside shows up only in the full
  // listing.
  EXPECT_TRUE(modsRemovedList(d.game).empty());
}

// A move by file name takes exactly that entry: the folder of a mod that has a zip too,
// a zip written ".ZIP", or one whose dotted name the game refuses; never a path.
TEST(MoveMod, ByFileName) {
  ModsDir d;
  d.zipMod("Same.zip", "<modDesc/>");
  d.folderMod("Same", "<modDesc/>");
  d.zipMod("Caps.ZIP", "<modDesc/>");
  d.zipMod("FS25_Plow_v1.2.zip", "<modDesc/>");
  // A folder with a zip's name, used below to check that the extension alone doesn't make an entry
  // a zip.
  fs::create_directories(d.mods / "Odd.zip");
  const fs::path away = removedDir(d.game);
  // By name alone the zip would go first; the file argument "Same" without an extension picks the
  // folder.
  moveMod(d.mods, away, "Same", "Same");
  EXPECT_TRUE(fs::is_directory(away / "Same"));
  EXPECT_TRUE(fs::exists(d.mods / "Same.zip"));
  moveMod(d.mods, away, "", "Caps.ZIP");
  moveMod(d.mods, away, "", "FS25_Plow_v1.2.zip");
  EXPECT_TRUE(fs::exists(away / "Caps.ZIP"));
  EXPECT_TRUE(fs::exists(away / "FS25_Plow_v1.2.zip"));
  moveMod(away, d.mods, "", "FS25_Plow_v1.2.zip");
  EXPECT_TRUE(fs::exists(d.mods / "FS25_Plow_v1.2.zip"));
  // The name argument is a valid, existing mod each time. A bad file argument must therefore be
  // refused outright and not fall back to the name.
  for (const char* bad : {"../Same.zip", "a/b.zip", "a\\b.zip", ".hidden.zip", "x..zip", ".", "Same.zip/"}) {
    try {
      moveMod(d.mods, away, "Same", bad);
      ADD_FAILURE() << bad;
    } catch (const BadErr& e) {
      EXPECT_STREQ(e.what(), "that isn't a mod name") << bad;
    }
  }
  // a folder named like a zip is no zip
  for (const char* gone : {"Gone.zip", "Odd.zip", "Gone"}) {
    try {
      moveMod(d.mods, away, "Same", gone);
      ADD_FAILURE() << gone;
    } catch (const BadErr& e) {
      EXPECT_STREQ(e.what(), "that mod isn't there any more") << gone;
    }
  }
  // After all the refusals above, "Same.zip" is still here, so no call moved it by its name
  // instead.
  EXPECT_TRUE(fs::exists(d.mods / "Same.zip"));
  EXPECT_TRUE(fs::is_directory(d.mods / "Odd.zip"));
}

TEST(ModVersionIn, FolderZipAndNeither) {
  ModsDir d;
  d.folderMod("F", "<modDesc><version>  1.2.0.0  </version></modDesc>");
  // The modDesc.xml lies in a subfolder, so its version 9 must not be used. The zip itself opens,
  // which is why its file name comes back with an empty version.
  testzip::makeZip(d.mods / "Z.zip", {{"sub/modDesc.xml", "<modDesc><version>9</version></modDesc>"}});
  testzip::makeModZip(d.mods / "Y.zip", "0.1.9.8.5");
  EXPECT_EQ(modVersionIn(d.mods, "F"), std::make_pair(std::string("F"), std::string("1.2.0.0")));
  EXPECT_EQ(modVersionIn(d.mods, "Z"), std::make_pair(std::string("Z.zip"), std::string()));
  EXPECT_EQ(modVersionIn(d.mods, "Y"), std::make_pair(std::string("Y.zip"), std::string("0.1.9.8.5")));
  EXPECT_EQ(modVersionIn(d.mods, "N"), std::make_pair(std::string(), std::string()));
  // Unlike Z.zip this one can't be opened at all, so the file name stays empty as well.
  writeFileAtomic(d.mods / "Broken.zip", "not a zip");
  EXPECT_EQ(modVersionIn(d.mods, "Broken"), std::make_pair(std::string(), std::string()));
}
}  // namespace
}  // namespace ov::mods
