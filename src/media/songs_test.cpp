/*
 * Runs importSong, writeMusicCover, folderCover and removeSong against real files below a
 * temporary folder. Song and picture bytes are built in memory by the testsongs helpers, so a test
 * can work out the length, crop offset and file name it expects. Results are checked from several
 * sides: the returned MusicSong, the library read back with readMusicLib, and the files left on
 * disk. Much of it turns on whose song a name belongs to: what may be replaced, what gets a
 * numbered name instead, and what may be removed.
 */
#include "media/songs.h"

#include <gtest/gtest.h>

#include "base/base64.h"
#include "base/error.h"
#include "base/files.h"
#include "media/test_songs.h"
#include "shell/reply.h"

namespace ov::media {
namespace {
using namespace testsongs;

// tmp has to stay the first member: G and dir are built from it in declaration order, and its
// destructor deletes the whole tree at the end of the test.
struct Library {
  TempDir tmp;
  fs::path G = tmp.p / "game";
  fs::path dir = musicDir(G);
  // Returns the text of a BadErr and "" when f ends normally. Another kind of exception is not
  // caught here, so it fails the test instead of passing for a refusal.
  std::string error(const std::function<void()>& f) {
    try {
      f();
    } catch (const BadErr& e) {
      return e.what();
    }
    return "";
  }
  // Imports the way an upload does: the source is "drop" and there is no source key.
  MusicSong drop(std::string_view name, std::string_view bytes) { return importSong(G, name, bytes, "drop", ""); }
};

TEST(SongImport, UploadsReplaceTheSameSongAndNeverAStrangeFile) {
  Library L;
  const std::string song = vorbisSong({});
  MusicSong a = L.drop("Artist - Title.ogg", song);
  EXPECT_EQ(a.file, "Artist - Title.ogg");
  EXPECT_EQ(a.title, "Title");
  EXPECT_EQ(a.artist, "Artist");
  EXPECT_EQ(a.from, "vorn");
  EXPECT_EQ(a.src, "drop");
  // The last page's granule is 44100 at a rate of 44100, so 44100 / 44100 = 1 second.
  EXPECT_EQ(a.secs, 1.0);
  EXPECT_EQ(a.gain, 1);  // headers only: not measured
  // "2025-03-07 14:05" has 10 + 1 + 5 = 16 characters.
  EXPECT_EQ(a.added.size(), 16u);
  L.drop("Artist - Title.ogg", song);
  MusicLib lib = readMusicLib(L.dir);
  ASSERT_EQ(lib.songs.size(), 1u);
  EXPECT_EQ(*readFile(L.dir / "Artist - Title.ogg"), song);

  // "?" and "*" are both dropped from the file name, so both uploads want "A.ogg". The third
  // upload finds its way back to the first song, so the match can't rest on the cleaned name
  // alone.
  EXPECT_EQ(L.drop("A?.ogg", song).file, "A.ogg");
  EXPECT_EQ(L.drop("A*.ogg", song).file, "A (2).ogg");  // same title after cleaning, not the same song
  EXPECT_EQ(L.drop("A?.ogg", song).file, "A.ogg");      // the same song again
  // A file on disk that the library doesn't list also counts as taken.
  writeFileAtomic(L.dir / "X.ogg", "not ours");
  EXPECT_EQ(L.drop("X.ogg", song).file, "X (2).ogg");
  EXPECT_EQ(*readFile(L.dir / "X.ogg"), "not ours");
  EXPECT_FALSE(fs::exists(L.dir / "X (2).ogg.part"));

  // a song somebody else entered under the name is not replaced by an upload
  lib = readMusicLib(L.dir);
  // No "Mine.ogg" is written to disk: the library entry alone, with its empty from, keeps the
  // name.
  lib.put({.file = "Mine.ogg", .title = "Mine", .artist = "", .from = ""});
  writeMusicLib(L.dir, lib);
  EXPECT_EQ(L.drop("Mine.ogg", song).file, "Mine (2).ogg");
}

TEST(SongImport, NinetyNineNamesTaken) {
  Library L;
  fs::create_directories(L.dir);
  writeFileAtomic(L.dir / "X.ogg", "x");
  // "X.ogg" and "X (2).ogg" to "X (99).ogg" make 99 taken names, after which the import gives up
  // instead of trying (100).
  for (int i = 2; i <= 99; i++) writeFileAtomic(L.dir / ("X (" + std::to_string(i) + ").ogg"), "x");
  EXPECT_EQ(L.error([&] { L.drop("X.ogg", vorbisSong({})); }), "too many songs with this name");
  EXPECT_TRUE(readMusicLib(L.dir).songs.empty());
}

TEST(SongImport, KindsAndTags) {
  Library L;
  const std::string shared = std::string(kFormatMessage);
  struct Case {
    std::string bytes, error;
  };
  // The M4A bytes need their explicit length of 12, since a plain literal would end at its first
  // zero byte. The literal is split after \x20 because the hex escape would otherwise swallow the
  // "f" of "ftyp".
  const Case cases[] = {
      {"ID3\x03\0\0\0\0\0\0", "MP3: " + shared},
      {std::string("\0\0\0\x20" "ftypM4A ", 12), "M4A: " + shared},
      {"fLaC\0\0\0\x22", "FLAC: " + shared},
      {join(oggPages({"OpusHead\x01\x02", "OpusTags" + commentBlock({})}, 1, 10, 48000)), "Opus: " + shared},
      {"hello world", "not a song file the game can play (Ogg Vorbis or WAV)"},
  };
  // The cases are all dropped as "s.ogg", so it is the bytes and not the extension that decide the
  // kind.
  for (const auto& c : cases) EXPECT_EQ(L.error([&] { L.drop("s.ogg", c.bytes); }), c.error);
  EXPECT_FALSE(fs::exists(L.dir / "tags.xml"));

  // 44100 frames of 2 channels with 2 bytes a sample are 176400 bytes, one second. The stored name
  // takes the extension of the real kind, .wav.
  MusicSong w = L.drop("Some - Wave.ogg", wavFile(1, 2, 44100, 16, std::string(176400, '\0')));
  EXPECT_EQ(w.file, "Some - Wave.wav");
  EXPECT_EQ(w.secs, 1.0);
  // The TITLE tag wins over the title in the file name, while the missing ARTIST is filled from
  // the part before " - ". The stored name is then made from the two together.
  MusicSong t = L.drop("Band - Something.ogg", vorbisSong({"TITLE=Real Title", "ALBUM=LP"}));
  EXPECT_EQ(t.file, "Band - Real Title.ogg");
  EXPECT_EQ(t.title, "Real Title");
  EXPECT_EQ(t.artist, "Band");
  EXPECT_EQ(t.album, "LP");
  MusicSong u = L.drop("Band - Something.ogg", vorbisSong({"TITLE=T", "ARTIST=Tagged"}));
  EXPECT_EQ(u.artist, "Tagged");

  Library none;
  none.G.clear();
  EXPECT_EQ(none.error([&] { importSong({}, "a.ogg", vorbisSong({}), "drop", ""); }),
            "Farming Simulator 25 folder not found");
}

TEST(SongImport, WatchedSourcesReplaceTheirOwnImport) {
  Library L;
  MusicSong a = importSong(L.G, "a - b.ogg", vorbisSong({}), "folder:x/a - b.ogg", "10_100");
  // Same source with a new key, as when a watched file has changed: the entry is replaced under
  // its old name. The granule 88200 at 44100 gives the 2 seconds expected below.
  MusicSong b = importSong(L.G, "a - b.ogg", vorbisSong({}, 88200), "folder:x/a - b.ogg", "11_200");
  EXPECT_EQ(a.file, b.file);
  MusicLib lib = readMusicLib(L.dir);
  ASSERT_EQ(lib.songs.size(), 1u);
  EXPECT_EQ(lib.songs[0].srcKey, "11_200");
  EXPECT_EQ(lib.songs[0].secs, 2.0);
  // another watched file of the same name gets a name of its own
  EXPECT_EQ(importSong(L.G, "a - b.ogg", vorbisSong({}), "folder:y/a - b.ogg", "1_1").file, "a - b (2).ogg");
}

TEST(SongCovers, CropShrinkShareAndRefuse) {
  Library L;
  fs::create_directories(L.dir);
  // pngOf leaves its scratch file directly in the temporary folder, outside the game folder, and
  // overwrites it on the next call.
  const std::string wide = pngOf(1000, 500, L.tmp.p);
  const std::string name = writeMusicCover(L.dir, wide);
  ASSERT_EQ(name.size(), std::string("covers/0123456789ab.png").size());
  Picture c = decodePicture(*readFile(L.dir / name));
  EXPECT_EQ(c.width, 256);
  EXPECT_EQ(c.height, 256);
  // the centre square starts at x 250: its first pixel is (250, 0)
  EXPECT_EQ(c.rgba[0], 250);
  EXPECT_EQ(c.rgba[1], 0);
  EXPECT_EQ(writeMusicCover(L.dir, wide), name);  // equal pictures share one cover

  // The centre square of 200 × 100 is 100 × 100 and starts at x (200 - 100) / 2 = 50. It is below
  // 256, so it keeps its size instead of being enlarged.
  Picture s = decodePicture(*readFile(L.dir / writeMusicCover(L.dir, pngOf(200, 100, L.tmp.p))));
  EXPECT_EQ(s.width, 100);
  EXPECT_EQ(s.height, 100);
  EXPECT_EQ(s.rgba[0], 50);
  // The square of a 7 × 300 strip would be only 7 × 7, and no cover is made from it.
  EXPECT_EQ(writeMusicCover(L.dir, pngOf(7, 300, L.tmp.p)), "");
  EXPECT_EQ(writeMusicCover(L.dir, "short"), "");
  EXPECT_EQ(writeMusicCover(L.dir, std::string(64, 'x')), "");
  // a header declaring 100000 × 100000 is refused before decoding
  std::string huge = pngOf(8, 8, L.tmp.p);
  // In a PNG the width and height are big-endian numbers at bytes 16 to 23; 0x000186a0 is 100000.
  huge.replace(16, 8, std::string("\x00\x01\x86\xa0\x00\x01\x86\xa0", 8));
  EXPECT_EQ(writeMusicCover(L.dir, huge), "");

  // an embedded cover comes with the song; a folder picture when the song has none
  MusicSong withArt = L.drop("Art.ogg", vorbisSong({"COVERART=" + base64Encode(pngOf(40, 20, L.tmp.p))}));
  EXPECT_TRUE(withArt.cover.starts_with("covers/"));
  EXPECT_TRUE(fs::exists(L.dir / withArt.cover));
  fs::create_directories(L.tmp.p / "album");
  writeFileAtomic(L.tmp.p / "album" / "folder.png", pngOf(30, 30, L.tmp.p));
  auto pic = folderCover(L.tmp.p / "album");
  ASSERT_TRUE(pic);
  MusicSong fromFolder = importSong(L.G, "F.ogg", vorbisSong({}), "folder:album/F.ogg", "1_1", *pic);
  EXPECT_FALSE(fromFolder.cover.empty());
  // A folder that doesn't exist gives no picture and no exception.
  EXPECT_FALSE(folderCover(L.tmp.p / "nothing"));
}

TEST(SongRemove, TakesTheFileAndUnsharedCovers) {
  Library L;
  fs::create_directories(L.dir / "covers");
  fs::create_directories(L.dir / "mixes");
  for (const char* c : {"aaaaaaaaaaaa", "bbbbbbbbbbbb", "cccccccccccc", "dddddddddddd"})
    writeFileAtomic(L.dir / "covers" / (std::string(c) + ".png"), "png");
  // The third cover path climbs out of covers/ to tags.xml; removing this mix must not take the
  // library file with it.
  writeFileAtomic(L.dir / "mixes" / "0000000001.xml",
                  R"(<mix><song cover="covers/aaaaaaaaaaaa.png"/><song cover="covers/bbbbbbbbbbbb.png"/><song cover="covers/../tags.xml"/></mix>)");
  writeFileAtomic(L.dir / "mixes" / "0000000002.xml", R"(<mix><song cover="covers/bbbbbbbbbbbb.png"/></mix>)");
  for (const char* f : {"one.ogg", "two.ogg", "s1.ogg", "s2.ogg", "theirs.ogg"}) writeFileAtomic(L.dir / f, "x");
  MusicLib lib;
  lib.put({.file = "one.ogg", .cover = "covers/cccccccccccc.png", .from = "vorn"});
  lib.put({.file = "two.ogg", .cover = "covers/dddddddddddd.png", .from = "vorn"});
  lib.put({.file = "s1.ogg", .mix = "mixes/0000000001.xml", .from = "vorn"});
  lib.put({.file = "s2.ogg", .mix = "mixes/0000000002.xml", .from = "vorn"});
  lib.put({.file = "theirs.ogg", .from = ""});
  // An entry whose path leaves the music folder: removing it may drop the entry, but the file
  // written outside has to stay.
  lib.put({.file = "../escape.ogg", .from = "vorn"});
  writeMusicLib(L.dir, lib);
  writeFileAtomic(L.dir.parent_path() / "escape.ogg", "keep");

  EXPECT_EQ(L.error([&] { removeSong(L.G, "theirs.ogg"); }), "Ostrevane Vorn only removes songs it added");
  EXPECT_EQ(L.error([&] { removeSong(L.G, "missing.ogg"); }), "Ostrevane Vorn only removes songs it added");
  // Neither refusal has changed the library: the six entries are still there.
  EXPECT_EQ(readMusicLib(L.dir).songs.size(), 6u);

  // The song is found although the case of its name differs.
  removeSong(L.G, "ONE.ogg");
  EXPECT_FALSE(fs::exists(L.dir / "one.ogg"));
  EXPECT_FALSE(fs::exists(L.dir / "covers/cccccccccccc.png"));
  removeSong(L.G, "s1.ogg");
  EXPECT_FALSE(fs::exists(L.dir / "mixes/0000000001.xml"));
  EXPECT_FALSE(fs::exists(L.dir / "covers/aaaaaaaaaaaa.png"));
  EXPECT_TRUE(fs::exists(L.dir / "covers/bbbbbbbbbbbb.png"));  // the other station still uses it
  EXPECT_TRUE(fs::exists(L.dir / "tags.xml"));
  removeSong(L.G, "../escape.ogg");
  EXPECT_TRUE(fs::exists(L.dir.parent_path() / "escape.ogg"));
  MusicLib left = readMusicLib(L.dir);
  ASSERT_EQ(left.songs.size(), 3u);
  // "two.ogg" was put in before "s2.ogg", so the list read back does not follow the order of
  // adding.
  EXPECT_EQ(left.songs[0].file, "s2.ogg");
  EXPECT_TRUE(fs::exists(L.dir / "covers/dddddddddddd.png"));
}

}  // namespace
}  // namespace ov::media
