/*
 * Checks the name rules with tables, then unpacks small archives built on the spot into a scratch
 * folder. The fixture turns entries into archive bytes and reduces each unpacking to its error
 * text and whether anything was left in the target. Refusals made by the checking pass must leave
 * the target empty, while a false size comes to light only during the copy.
 */
#include "content/wheel_pack_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>
#include "base/error.h"
#include "base/files.h"
#include "mod_builder.h"
namespace ov::content {
namespace {
using testmod::RawEntry;

// An empty want means refused. The length limit counts the type: 156 letters plus ".dds" make 160
// bytes and pass, 157 make 161 and fail. "com9" and "lpt0" are refused whatever type follows, but
// "com10" and "console" are ordinary names. Bytes from 128 up pass even when they aren't valid
// UTF-8.
TEST(WheelPackNames, SafePathTable) {
  // Named by their slashes: six is the deepest name allowed, seven is one level too deep.
  const std::string six = "a/b/c/d/e/f/g.dds", seven = "a/b/c/d/e/f/g/h.dds";
  struct Case {
    std::string name, want;
  } cases[] = {
      {"rims/a.dds", "rims/a.dds"},
      {"./a.dds", "a.dds"},  // safe once cleaned, but not equal to itself: the unpacker refuses it
      {"a//b.dds", "a/b.dds"},
      {"x/../a.dds", "a.dds"},
      {"../a.dds", ""},
      {"a/../../b.dds", ""},
      {"..", ""},
      {".", ""},
      {"/a.dds", ""},
      {"a\\b.dds", ""},
      {"c:a.dds", ""},
      {"a*.dds", ""},
      {"a?.dds", ""},
      {"a<b>.dds", ""},
      {"a|b.dds", ""},
      {std::string("a\0b.dds", 7), ""},
      {"a\tb.dds", ""},
      {"a\x7f.dds", ""},
      {"caf\xc3\xa9.dds", "caf\xc3\xa9.dds"},
      {"bad\xff.dds", "bad\xff.dds"},
      {"con.xml", ""},
      {"x/Aux .dds", ""},
      {"lpt0.png", ""},
      {"com9.txt", ""},
      {"name.", ""},
      {"name ", ""},
      {"console.xml", "console.xml"},
      {"com10.txt", "com10.txt"},
      {six, six},
      {seven, ""},
      {std::string(156, 'a') + ".dds", std::string(156, 'a') + ".dds"},
      {std::string(157, 'a') + ".dds", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(gySafePath(c.name), c.want) << '"' << c.name << '"';
}

// Upper-case types come out in lower case and are allowed. Of "a.tar.gz" only ".gz" counts;
// ".i3d.shapes" is the one type kept with two dots.
TEST(WheelPackNames, ExtTable) {
  struct Case {
    const char* name;
    const char* ext;
    bool allowed;
  } cases[] = {
      {"textures/rim.DDS", ".dds", true}, {"a.I3D.SHAPES", ".i3d.shapes", true}, {"README", "", false},
      {"dir.v2/README", "", false},       {"a.i3d", ".i3d", true},               {"notes.md", ".md", true},
      {"run.exe", ".exe", false},         {"a.tar.gz", ".gz", false},           {"x.PNG", ".png", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gyExt(c.name), c.ext) << c.name;
    EXPECT_EQ(gyAllowedExt(gyExt(c.name)), c.allowed) << c.name;
  }
}

struct WheelPackUnpack : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so the text must be a writable string and is
    // copied to dir only afterwards.
    std::string tmpl = ::testing::TempDir() + "ovgyXXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
  }
  void TearDown() override { fs::remove_all(dir); }
  // The same p.zip is written anew for each archive; the bytes are read back at once, so archives
  // built earlier in a table stay intact.
  std::string zipOf(const std::vector<RawEntry>& entries) {
    testmod::writeRawZip(dir / "p.zip", entries);
    return *readFile(dir / "p.zip");
  }
  // The error of unpacking into a fresh folder, and whether anything was written there.
  std::pair<std::string, bool> unpack(const std::string& bytes) {
    // A subfolder of its own, emptied each time, so that p.zip beside it doesn't count as
    // something written.
    fs::path t = dir / "t";
    fs::remove_all(t);
    fs::create_directories(t);
    std::string err;
    // Only ov::Error is turned into text; another exception would fail the test. An empty text
    // means the pack was accepted.
    try {
      gyUnpack(bytes, t);
    } catch (const Error& e) {
      err = e.what();
    }
    // A folder made for a file counts as written too, not just files.
    return {err, !fs::is_empty(t)};
  }
};

// Four entries but three files, since "rims/" is a folder entry. The Unix mode sits in the upper
// 16 bits of the attributes: one file carries a regular-file mode and the others give none, and
// both kinds are accepted.
TEST_F(WheelPackUnpack, WritesAPack) {
  std::string bytes = zipOf({{.name = "wheelpack.xml", .data = "<pack/>"},
                             {.name = "rims/", .data = "", .externalAttr = 040755u << 16},
                             {.name = "rims/a.dds", .data = std::string(100000, 'd'), .deflate = true},
                             {.name = "rims/a.i3d.shapes", .data = "s", .externalAttr = 0100644u << 16}});
  fs::path t = dir / "out";
  fs::create_directories(t);
  EXPECT_EQ(gyUnpack(bytes, t), 3u);
  EXPECT_EQ(*readFile(t / "wheelpack.xml"), "<pack/>");
  EXPECT_EQ(readFile(t / "rims" / "a.dds")->size(), 100000u);
  // Expects the full 0644, which needs a umask that takes none of those bits: 022 leaves 0644, 077
  // would leave 0600.
  EXPECT_EQ((fs::status(t / "rims" / "a.dds").permissions() & fs::perms::all), fs::perms(0644) & ~fs::perms(0));
}

TEST_F(WheelPackUnpack, RefusedPacksWriteNothing) {
  // Put into most of the archives below so that a missing description can't be the reason they are
  // refused.
  const RawEntry desc{.name = "wheelpack.xml", .data = "<pack/>"};
  // With the description in place of the first file there are 301 entries, one over the limit; the
  // first 300 of them form the largest pack allowed.
  std::vector<RawEntry> many(301, RawEntry{.name = "", .data = "x"});
  for (size_t i = 0; i < many.size(); ++i) many[i].name = "f" + std::to_string(i) + ".txt";
  many[0] = desc;
  std::vector<RawEntry> most(many.begin(), many.begin() + 300);
  const std::string deep7 = "a/b/c/d/e/f/g/h.dds";
  struct Case {
    const char* what;
    // A size given in an entry replaces the declared one while the data stays a single byte, so
    // the limits are tested without large files. Two files at kGyMaxFile fill the total exactly
    // and the one-byte third goes over. In the flags 0x0801 the lowest bit marks an entry as
    // encrypted.
    std::string bytes;
    // The text names the entry at which the check stopped: for a duplicate that is the second
    // spelling, and a backslash name is shown with "/".
    std::string err;
  } cases[] = {
      {"not a zip", "just some text, no archive", "the download isn't a zip"},
      {"empty", "", "the download isn't a zip"},
      {"301 entries", zipOf(many), "too many files in the pack"},
      {"no type", zipOf({desc, {.name = "README", .data = "r"}}), "file type not allowed in a pack: \"README\""},
      {"twice", zipOf({desc, {.name = "Rims/A.dds", .data = "1"}, {.name = "rims/a.dds", .data = "2"}}),
       "the same file twice: \"rims/a.dds\""},
      {"dot part", zipOf({desc, {.name = "./a.dds", .data = "1"}}), "unsafe file name in the pack: \"./a.dds\""},
      {"climb", zipOf({desc, {.name = "x/../a.dds", .data = "1"}}), "unsafe file name in the pack: \"x/../a.dds\""},
      {"device", zipOf({desc, {.name = "con.xml", .data = "1"}}), "unsafe file name in the pack: \"con.xml\""},
      {"device blank", zipOf({desc, {.name = "Aux .dds", .data = "1"}}), "unsafe file name in the pack: \"Aux .dds\""},
      {"backslash", zipOf({desc, {.name = "rims\\a.dds", .data = "1"}}), "unsafe file name in the pack: \"rims/a.dds\""},
      {"link", zipOf({desc, {.name = "a.dds", .data = "/etc/passwd", .externalAttr = 0120777u << 16}}),
       "unsafe file name in the pack: \"a.dds\""},
      {"fifo", zipOf({desc, {.name = "a.dds", .data = "", .externalAttr = 010644u << 16}}),
       "unsafe file name in the pack: \"a.dds\""},
      {"encrypted", zipOf({desc, {.name = "a.dds", .data = "1", .flags = 0x0801}}), "unsafe file name in the pack: \"a.dds\""},
      {"seven slashes", zipOf({desc, {.name = deep7, .data = "1"}}), "unsafe file name in the pack: \"" + deep7 + "\""},
      {"upper-case description", zipOf({{.name = "WheelPack.xml", .data = "<pack/>"}}), "the pack has no wheelpack.xml"},
      {"description in a folder", zipOf({{.name = "x/wheelpack.xml", .data = "<pack/>"}}), "the pack has no wheelpack.xml"},
      {"declared too big", zipOf({desc, {.name = "a.dds", .data = "1", .size = uint32_t(kGyMaxFile + 1)}}),
       "file too big: \"a.dds\""},
      {"declared total", zipOf({desc, {.name = "a.dds", .data = "1", .size = uint32_t(kGyMaxFile)},
                               {.name = "b.dds", .data = "1", .size = uint32_t(kGyMaxFile)},
                               {.name = "c.dds", .data = "1", .size = 1}}),
       "the pack is too big unpacked"},
  };
  for (const auto& c : cases) {
    // Compares the error text and the empty target together, so a refusal that comes only after
    // writing has begun fails here.
    auto [err, wrote] = unpack(c.bytes);
    EXPECT_EQ(err, c.err) << c.what;
    EXPECT_FALSE(wrote) << c.what;
  }
  // The limits themselves pass.
  EXPECT_EQ(unpack(zipOf(most)).first, "");
  EXPECT_EQ(unpack(zipOf({desc, {.name = "a/b/c/d/e/f/g.dds", .data = "1"}})).first, "");
  EXPECT_EQ(unpack(zipOf({desc, {.name = std::string(156, 'a') + ".dds", .data = "1"}})).first, "");
  // Only the first 29 characters are compared, the fixed part of the message, which leaves out the
  // long quoted name.
  EXPECT_EQ(unpack(zipOf({desc, {.name = std::string(157, 'a') + ".dds", .data = "1"}})).first.substr(0, 29),
            "unsafe file name in the pack:");
}

// The first archive declares 100 bytes but holds 5000, which only the copy can find out. By then
// wheelpack.xml has been written, so just the error is checked there and not an empty folder.
TEST_F(WheelPackUnpack, LyingSizesAreCaughtWhileCopying) {
  const RawEntry desc{.name = "wheelpack.xml", .data = "<pack/>"};
  // Declared small, really larger: the copy stops and the pack fails.
  EXPECT_EQ(unpack(zipOf({desc, {.name = "a.dds", .data = std::string(5000, 'a'), .deflate = true, .size = 100}})).first,
            "couldn't unpack \"a.dds\"");
  // A bomb that declares its true size is refused before writing.
  testmod::bombZip(dir / "bomb.zip", "wheelpack.xml", kGyMaxFile + (1 << 20));
  // The declared size is 201 MiB against a limit of 200. The entry is wheelpack.xml itself, so the
  // size is the one thing wrong with the pack.
  auto [err2, wrote2] = unpack(*readFile(dir / "bomb.zip"));
  EXPECT_EQ(err2, "file too big: \"wheelpack.xml\"");
  EXPECT_FALSE(wrote2);
}
}  // namespace
}  // namespace ov::content
