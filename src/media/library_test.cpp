/*
 * Tests the library file and its text helpers: writing and reading tags.xml, songs kept from
 * damaged XML, replacement by name, cleaning of tags and file names, and the atomic file write.
 * Tests that touch the disk work in a TempDir of their own; the text helpers are called on strings
 * in memory, largely from tables that name the failing input.
 */
#include "media/library.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "base/error.h"
#include "base/files.h"
#include "media/test_songs.h"

namespace ov::media {
namespace {

using testsongs::TempDir;

TEST(MusicLib, ReadsWritesSortedWithAttributesInOrder) {
  TempDir d;
  MusicLib lib;
  // A version other than 1 shows that the writer puts 1 whatever the struct holds.
  lib.version = 7;
  MusicSong b{.file = "b.ogg", .title = "B", .artist = "X", .secs = 215.3, .from = "vorn", .src = "drop",
              .added = "2025-03-07 14:05", .gain = 1, .lufs = -11.2};
  MusicSong a{.file = "Abc.ogg", .title = "A & \"q\"", .artist = "", .from = ""};
  MusicSong c{.file = "Ölig.wav", .title = "C", .artist = "Y", .album = "Al", .cover = "covers/0a1b2c3d4e5f.png",
              .mix = "mixes/0123456789.xml", .from = "vorn", .src = "folder:x/y.wav", .srcKey = "12_345"};
  // Given out of order. The file sorts by the bytes of the lower-cased name, so ölig, which starts
  // with a byte above ASCII, comes after b.ogg.
  lib.songs = {b, c, a};
  writeMusicLib(d.p, lib);
  const std::string xml = *readFile(d.p / "tags.xml");
  EXPECT_EQ(xml,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<ovMusic version=\"1\">\n"
            "  <song file=\"Abc.ogg\" title=\"A &amp; &#34;q&#34;\" artist=\"\" from=\"\"></song>\n"
            "  <song file=\"b.ogg\" title=\"B\" artist=\"X\" secs=\"215.3\" from=\"vorn\" src=\"drop\" "
            "added=\"2025-03-07 14:05\" gain=\"1\" lufs=\"-11.2\"></song>\n"
            "  <song file=\"Ölig.wav\" title=\"C\" artist=\"Y\" album=\"Al\" cover=\"covers/0a1b2c3d4e5f.png\" "
            "mix=\"mixes/0123456789.xml\" from=\"vorn\" src=\"folder:x/y.wav\" srcKey=\"12_345\"></song>\n"
            "</ovMusic>");
  MusicLib back = readMusicLib(d.p);
  EXPECT_EQ(back.version, 1);
  ASSERT_EQ(back.songs.size(), 3u);
  EXPECT_EQ(back.songs[0].title, "A & \"q\"");
  EXPECT_EQ(back.songs[1].secs, 215.3);
  EXPECT_EQ(back.songs[1].lufs, -11.2);
  EXPECT_EQ(back.songs[2].srcKey, "12_345");
  EXPECT_EQ(back.songs[2].mix, "mixes/0123456789.xml");
}

TEST(MusicLib, DamagedFilesKeepWhatWasReadWhole) {
  struct Case {
    const char* name;
    std::string xml;
    size_t songs;
  };
  // A song counts once its end tag is read. In "cut short" the second start tag is incomplete, and
  // in "cut inside a song" it is whole but never closed, so both keep only a.ogg. The entity
  // declarations stop the parser before the root, which leaves no song.
  const Case cases[] = {
      {"cut short", R"(<ovMusic version="3"><song file="a.ogg" from="vorn"></song><song file="b.ogg" fr)", 1},
      {"cut inside a song", R"(<ovMusic><song file="a.ogg"/><song file="b.ogg">)", 1},
      {"another root", R"(<music><song file="a.ogg"/></music>)", 0},
      {"nested songs are not songs", R"(<ovMusic><x><song file="a.ogg"/></x></ovMusic>)", 0},
      {"not xml", "\x00\xff garbage", 0},
      {"empty", "", 0},
      {"entity bomb", R"(<!DOCTYPE r [<!ENTITY a "aaaa"><!ENTITY b "&a;&a;">]><ovMusic><song file="&b;"/></ovMusic>)", 0},
  };
  for (const auto& c : cases) {
    MusicLib lib = parseMusicLib(c.xml);
    EXPECT_EQ(lib.songs.size(), c.songs) << c.name;
    EXPECT_EQ(lib.version, 1) << c.name;
  }
  TempDir d;
  EXPECT_TRUE(readMusicLib(d.p).songs.empty());  // no file at all
}

// Écho.ogg and éCHO.ogg match, so the case folding reaches beyond ASCII. Zed.ogg stays first in
// the list, as put doesn't sort; musicLibXML does, and writes abc.OGG before it.
TEST(MusicLib, PutReplacesIgnoringCaseInPlace) {
  MusicLib lib;
  lib.put({.file = "Zed.ogg", .title = "1"});
  lib.put({.file = "Abc.ogg", .title = "2"});
  lib.put({.file = "Écho.ogg", .title = "3"});
  lib.put({.file = "abc.OGG", .title = "new"});
  lib.put({.file = "éCHO.ogg", .title = "new3"});
  ASSERT_EQ(lib.songs.size(), 3u);
  EXPECT_EQ(lib.songs[1].file, "abc.OGG");
  EXPECT_EQ(lib.songs[1].title, "new");
  EXPECT_EQ(lib.songs[2].title, "new3");
  const std::string xml = musicLibXML(lib);
  EXPECT_LT(xml.find("abc.OGG"), xml.find("Zed.ogg"));
  EXPECT_LT(xml.find("Zed.ogg"), xml.find("éCHO.ogg"));
}

TEST(MusicText, CleanTag) {
  const std::string s120(120, 'x'), s121(121, 'y');
  struct Case {
    std::string in, out;
  };
  // The limit counts characters: 119 z and two é are 121 characters in 123 bytes, so the last two
  // give way to one ellipsis. Of the broken sequences only the bad bytes go; the ( after 0xc3
  // stays.
  const Case cases[] = {
      {s120, s120},
      {s121, std::string(119, 'y') + "…"},
      {std::string("A\tB\0\0C", 6), "A B C"},
      {"  lead \x7f\x01 trail\n", "lead trail"},
      {"ab\xc3(cd", "ab(cd"},
      {"x\xe2\x82 y", "x y"},
      {"\xe2\x80\x83wide\xe3\x80\x80space\xc2\xa0", "wide space"},
      {std::string(119, 'z') + "éé", std::string(119, 'z') + "…"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(cleanTag(c.in), c.out) << c.in;
}

TEST(MusicText, SplitSongName) {
  struct Case {
    const char *in, *artist, *title;
  };
  // A dash at the very start gives no artist, and only the first one splits, so a - b - c.wav has
  // the title b - c.
  const Case cases[] = {
      {"Artist - Title.ogg", "Artist", "Title"}, {"a - b - c.wav", "a", "b - c"}, {" - Title.ogg", "", "- Title"},
      {"NoDash.ogg", "", "NoDash"},           {"x.y - z", "", "x"},           {"dir.d/a - b", "dir.d/a", "b"},
      {"  A  -  B .ogg", "A", "B"},
  };
  for (const auto& c : cases) {
    SongName n = splitSongName(c.in);
    EXPECT_EQ(n.artist, c.artist) << c.in;
    EXPECT_EQ(n.title, c.title) << c.in;
  }
}

TEST(MusicText, MusicFileName) {
  struct Case {
    std::string artist, title, ext, out;
  };
  // 90 characters fit. This has 91, and its cut ends in a blank that is trimmed, leaving 89. A
  // title of dots alone strips to nothing and becomes Song.
  const std::string long1 = std::string(89, 'a') + " b";
  const Case cases[] = {
      {"AC/DC", "Back?", ".ogg", "AC DC - Back.ogg"},
      {"", "...", ".wav", "Song.wav"},
      {"", "A?", ".ogg", "A.ogg"},
      {"", "A*", ".ogg", "A.ogg"},
      {"", " .. x:\t<y>  . ", ".ogg", "x y.ogg"},
      {"", long1, ".ogg", std::string(89, 'a') + ".ogg"},
  };
  for (const auto& c : cases) EXPECT_EQ(musicFileName(c.artist, c.title, c.ext), c.out) << c.title;
  EXPECT_EQ(musicFileName("", std::string(95, 'e') + "é", ".ogg"), std::string(90, 'e') + ".ogg");
}

TEST(MusicText, SafeMusicRel) {
  for (const char* bad : {"", "../x.png", "/x.png", "covers\\x.png", "C:x.png", "covers/../tags.xml", ".."})
    EXPECT_FALSE(safeMusicRel(bad)) << bad;
  EXPECT_TRUE(safeMusicRel("covers/0a1b2c3d4e5f.png"));
}

TEST(MusicFiles, AtomicWriteLeavesNoPartAndKeepsTheOldFileOnFailure) {
  TempDir d;
  const fs::path f = d.p / "Song.ogg";
  writeFileAtomic(f, "one");
  writeFileAtomic(f, "two");
  EXPECT_EQ(*readFile(f), "two");
  EXPECT_FALSE(fs::exists(d.p / "Song.ogg.part"));
  struct stat st{};
  ASSERT_EQ(::stat(f.c_str(), &st), 0);
  // umask can be read only by setting it, so the next call puts the old mask back. The expected
  // mode is 0644 less the mask's bits.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0644u & ~mask);
  // a target that is a folder: the rename fails, the .part goes, the folder stays
  fs::create_directory(d.p / "dir.ogg");
  // The file in the folder shows that the failed rename left the contents alone.
  fs::path inside = d.p / "dir.ogg" / "x";
  writeFileAtomic(inside, "keep");
  EXPECT_THROW(writeFileAtomic(d.p / "dir.ogg", "bytes"), Error);
  EXPECT_FALSE(fs::exists(d.p / "dir.ogg.part"));
  EXPECT_EQ(*readFile(inside), "keep");
  EXPECT_THROW(writeFileAtomic(d.p / "missing" / "a.ogg", "x"), Error);
}

}  // namespace
}  // namespace ov::media
