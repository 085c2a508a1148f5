/*
 * Checks reading from folder and zip mods that are built on the spot in a fresh temporary folder
 * per test. The path and size tests run the same reads on both kinds, since a caller should get
 * the same answer from either. Other checks cover odd entry names and links that lead out of a
 * mod. The last two tables call modRel and modCleanPath directly and touch no files.
 */
#include "mods/mod_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "base/files.h"
#include "mod_builder.h"

namespace ov::mods {
namespace {

class ModFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "ovmodfilesXXXXXX";
    // mkdtemp writes the unique name over the XXXXXX, so it needs the string's own writable
    // buffer.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    mods = tmpl;
  }
  void TearDown() override { fs::remove_all(mods); }
  fs::path mods;
};

// Returns the message of what f throws, or an empty string if it returns normally, so a missing
// throw fails the comparison.
std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST_F(ModFilesTest, OpensFolderBeforeZipAndRefusesBadNames) {
  // Folder and zip share a name but differ in version, so the text read shows which one was
  // opened.
  testmod::buildFolder(mods / "FS25_X", {.version = "2.0"});
  testmod::buildZip(mods / "FS25_X.zip", {.version = "1.0"});
  testmod::buildZip(mods / "FS25_Z.zip", {.version = "3.0"});
  modFS x = openMod(mods, "FS25_X");
  EXPECT_EQ(x.dir, (mods / "FS25_X").string());
  EXPECT_NE(x.read("modDesc.xml", 4096).find("<version>2.0</version>"), std::string::npos);
  x.Close();
  modFS z = openMod(mods, "FS25_Z");
  ASSERT_TRUE(z.zr);
  EXPECT_NE(z.read("modDesc.xml", 4096).find("<version>3.0</version>"), std::string::npos);
  z.Close();
  EXPECT_FALSE(z.zr);

  for (const char* bad : {"FS25_X.zip", "a/b", "a\\b", "", ".", ".."})
    EXPECT_EQ(errorOf([&] { openMod(mods, bad); }), "bad mod name") << bad;
  EXPECT_NE(errorOf([&] { openMod(mods, "FS25_Missing"); }).find("no such file"), std::string::npos);
  // A broken zip already fails in openMod, not at the first read.
  ov::writeFileAtomic(mods / "FS25_Junk.zip", "not a zip, only some text in a file");
  EXPECT_EQ(errorOf([&] { openMod(mods, "FS25_Junk"); }), "zip: not a valid zip file");
}

// The same paths read the same way from a zip mod and from a folder mod.
TEST_F(ModFilesTest, PathsInsideZipAndFolder) {
  const testmod::Mod m{.files = {{"xml/store.xml", "store"}, {"b", "top b"}, {"a/c.txt", "c"}},
                       .folders = {"xml", "a"}};
  testmod::buildZip(mods / "Zipped.zip", m);
  testmod::Mod slashed = m;
  slashed.backslashes = true;
  testmod::buildZip(mods / "Slashed.zip", slashed);
  testmod::buildFolder(mods / "Folder", m);
  // want is null where a throw is expected. "missing" stands for the type ModFileMissing, because
  // its text differs between zips and folders; other err texts are compared whole.
  struct Case { const char* path; const char* want; const char* err; } cases[] = {
      {"\\xml\\store.xml", "store", nullptr},
      {"xml/store.xml", "store", nullptr},
      {"/xml/store.xml", "store", nullptr},
      {"a/../b", "top b", nullptr},
      {"./a//c.txt", "c", nullptr},
      {"../other/modDesc.xml", nullptr, "outside the mod"},
      {"a/../../b", nullptr, "outside the mod"},
      {"..hidden", nullptr, "outside the mod"},
      {"xml/none.xml", nullptr, "missing"},
  };
  for (const char* name : {"Zipped", "Slashed", "Folder"}) {
    modFS f = openMod(mods, name);
    for (const auto& c : cases) {
      if (c.want) {
        EXPECT_EQ(f.read(c.path, 1 << 20), c.want) << name << " " << c.path;
      } else if (std::string(c.err) == "missing") {
        EXPECT_THROW(f.read(c.path, 100), ModFileMissing) << name << " " << c.path;
      } else {
        EXPECT_EQ(errorOf([&] { f.read(c.path, 100); }), c.err) << name << " " << c.path;
      }
    }
    f.Close();
  }
  // letter case: the zip's names ignore it, also beyond ASCII; the folder's are this system's
  testmod::buildZip(mods / "Cased.zip", {.files = {{"Xml/Ünïcode.XML", "u"}}});
  modFS c = openMod(mods, "Cased");
  // The case differs from the stored name in both directions, so a match needs both sides folded.
  EXPECT_EQ(c.read("XML/üNÏCODE.xml", 10), "u");
  EXPECT_EQ(c.read("xml/ünïcode.xml", 10), "u");
  EXPECT_EQ(errorOf([&] { c.read("xml/x", 1); }), "file does not exist");
}

TEST_F(ModFilesTest, LimitsAndHostileEntries) {
  // 10 MiB lies between the two limits below: 4 MiB cuts the file short, 20 MiB returns it whole.
  const std::string big(10 << 20, 'm');
  testmod::buildZip(mods / "Big.zip", {.files = {{"big.bin", big}}});
  testmod::buildFolder(mods / "BigDir", {.files = {{"big.bin", big}}});
  for (const char* name : {"Big", "BigDir"}) {
    modFS f = openMod(mods, name);
    EXPECT_EQ(f.read("big.bin", 4 << 20), std::string(4 << 20, 'm')) << name;
    EXPECT_EQ(f.read("big.bin", 20 << 20).size(), big.size()) << name;
  }
  // names that are not plain relative names never match a path inside the mod
  testmod::writeRawZip(mods / "Evil.zip", {{.name = "/etc/x", .data = "abs"}, {.name = "C:/x", .data = "drive"},
                                           {.name = "a/../x", .data = "climb"}, {.name = "x", .data = "plain"}});
  // "x" comes last, so matching one of the earlier names by mistake would return other data.
  modFS e = openMod(mods, "Evil");
  EXPECT_EQ(e.read("x", 100), "plain");
  EXPECT_THROW(e.read("C:/x", 100), ModFileMissing);
  // an entry that inflates to gigabytes reads no more than asked
  testmod::bombZip(mods / "Bomb.zip", "modDesc.xml", uint64_t(2048) << 20);
  // Asks for 1 MiB of a 2 GiB entry.
  EXPECT_EQ(openMod(mods, "Bomb").read("modDesc.xml", 1 << 20).size(), size_t(1) << 20);
  // a folder read as a file is a read error
  testmod::buildFolder(mods / "Dirs", {.folders = {"xml"}});
  // Opening a folder for reading works; the check of the file type after it is what refuses.
  EXPECT_THROW(openMod(mods, "Dirs").read("xml", 10), ModReadError);
}

TEST_F(ModFilesTest, FolderLinksLeadingOutReadAsMissing) {
  testmod::buildFolder(mods / "Linked", {.files = {{"in.txt", "inside"}}});
  ov::writeFileAtomic(mods / "secret.txt", "outside");
  fs::create_symlink(mods / "secret.txt", mods / "Linked" / "out.txt");
  fs::create_symlink("in.txt", mods / "Linked" / "alias.txt");
  // Points at the mods folder itself, so here a folder on the way is the link and not the file.
  fs::create_directory_symlink(mods, mods / "Linked" / "up");
  modFS f = openMod(mods, "Linked");
  EXPECT_EQ(f.read("alias.txt", 100), "inside");  // a link that stays inside is read
  EXPECT_THROW(f.read("out.txt", 100), ModFileMissing);
  EXPECT_THROW(f.read("up/secret.txt", 100), ModFileMissing);
}

// The prefix is matched in its exact case, and backslashes come back as "/".
TEST(ModRel, Table) {
  struct Case { const char *in, *mod, *rel; } cases[] = {
      {"$moddir$FS25_Tractor/store/icon.dds", "FS25_Tractor", "store/icon.dds"},
      {"$moddir$FS25_Tractor\\x.xml", "FS25_Tractor", "x.xml"},
      {"$moddir$FS25_Tractor/", "FS25_Tractor", ""},
      {"$data/vehicles/x.xml", "", ""},
      {"$moddir$", "", ""},
      {"$moddir$/x", "", ""},
      {"$MODDIR$A/x", "", ""},
  };
  for (const auto& c : cases) {
    auto [mod, rel] = modRel(c.in);
    EXPECT_EQ(mod, c.mod) << c.in;
    EXPECT_EQ(rel, c.rel) << c.in;
  }
}

// One leading slash is dropped, so "/" gives "." while "//a" stays rooted as "/a"; a rooted path
// loses a ".." at its start.
TEST(ModCleanPath, Table) {
  struct Case { const char *in, *want; } cases[] = {
      {"", "."}, {"/", "."}, {"a/./b//c/", "a/b/c"}, {"a/../..", ".."}, {"..x", "..x"},
      {"//a", "/a"}, {"\\\\..\\a", "/a"}, {"a\\b", "a/b"},
  };
  for (const auto& c : cases) EXPECT_EQ(modCleanPath(c.in), c.want) << c.in;
}
}  // namespace
}  // namespace ov::mods
