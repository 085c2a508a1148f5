/*
 * Builds small Ogg and WAV files in memory and checks what the song readers make of them: kind,
 * tags, length and cover. Most cases go through readSongInfo, so the choice of format is exercised
 * too; damaged blocks are also handed straight to vorbisTags, flacPictureBlock and oggPackets. Ogg
 * data comes from the testsongs builders, while the WAV builders stand further down, next to their
 * test. The expected values fix the rules for repeated tags, rounding, and lengths that run past
 * the data.
 */
#include "media/song_info.h"

#include <gtest/gtest.h>

#include "base/base64.h"
#include "media/test_songs.h"

namespace ov::media {
namespace {
using namespace testsongs;

TEST(SongInfo, KindsByTheirFirstBytes) {
  struct Case {
    std::string bytes, kind;
  };
  // The m4a case gives its length of 12 explicitly, because its leading zero bytes would otherwise
  // end the string at once.
  const Case cases[] = {
      {"ID3", "mp3"},
      {"\xff\xfb", "mp3"},
      {"\xff\xdf", ""},
      {"fLaC\0\0\0\x22", "flac"},
      {std::string("\0\0\0\x20" "ftypM4A ", 12), "m4a"},
      {"RIFF\x10\0\0\0AVI LIST", ""},
      {"OggS", ""},
      {"Ogg", ""},
      {"", ""},
      {"RIFF", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(readSongInfo(c.bytes).kind, c.kind) << c.bytes;
}

TEST(SongInfo, VorbisTagsOverTwoPagesPastASecondStream) {
  // The empty "title=" must not block the next one, whose control character and extra spaces are
  // cleaned away, and "Title=Second" comes too late. "=skipped" has no key and "novalue" has no
  // equals sign, so both are passed over.
  const std::string comment = "\x03vorbis" + commentBlock({"title=", "TITLE=  First \x01 Title ", "Title=Second",
                                                          "ArTiSt=Band", "=skipped", "novalue", "ALBUM=LP"}) + "\x01";
  auto ours = oggPages({vorbisIdent(44100), comment + std::string(600, 'x'), "audio"}, 7, 1, 441000);
  auto other = oggPages({"other stream packet"}, 9, 4);
  // ident page, the other stream's page, then the comment header over several pages
  std::string file = ours[0] + other[0];
  for (size_t i = 1; i < ours.size(); i++) file += ours[i];
  // The 600 padding bytes need at least three segments. Without this check the test could pass
  // without a packet ever being carried from page to page.
  ASSERT_GT(ours.size(), 3u);
  SongInfo s = readSongInfo(file);
  EXPECT_EQ(s.kind, "vorbis");
  EXPECT_EQ(s.title, "First Title");
  EXPECT_EQ(s.artist, "Band");
  EXPECT_EQ(s.album, "LP");
  EXPECT_DOUBLE_EQ(s.secs, 10.0);
}

TEST(SongInfo, OpusAndOtherOggStreams) {
  std::string opusTags = "OpusTags" + commentBlock({"TITLE=Op"});
  // The ten-byte head holds no sample rate, which is fine because readOggInfo uses a fixed 48000:
  // 146400 / 48000 = 3.05.
  SongInfo s = readSongInfo(join(oggPages({"OpusHead\x01\x02", opusTags}, 1, 10, 48000 * 3 + 2400)));
  EXPECT_EQ(s.kind, "opus");
  EXPECT_EQ(s.title, "Op");
  EXPECT_DOUBLE_EQ(s.secs, 3.1);  // 3.05 rounds away from zero
  EXPECT_EQ(readSongInfo(join(oggPages({"\x7f" "FLAC\x01\x00", "x"}, 1, 10, 1000))).kind, "");
  EXPECT_EQ(readSongInfo(join(oggPages({"Speex   1.2", "x"}, 1, 10, 1000))).kind, "");
}

TEST(SongInfo, GranuleLimits) {
  struct Case {
    int64_t granule;
    double secs;
  };
  // At 44100 Hz, 2205 samples are exactly 0.05 s and round up to 0.1, while 2204 fall just short
  // and round to 0. The value 2^50 is the first one refused at the top.
  const Case cases[] = {{0, 0}, {-1, 0}, {int64_t(1) << 50, 0}, {(int64_t(1) << 50) - 1, 25530610132.5}, {4410, 0.1}, {2205, 0.1}, {2204, 0}};
  for (const auto& c : cases) {
    auto file = join(oggPages({vorbisIdent(44100), "\x03vorbis" + commentBlock({})}, 1, 10, c.granule));
    EXPECT_DOUBLE_EQ(readSongInfo(file).secs, c.secs) << c.granule;
  }
  // a rate of 0 never divides
  EXPECT_EQ(readSongInfo(join(oggPages({vorbisIdent(0)}, 1, 10, 5000))).secs, 0);
}

TEST(SongInfo, PicturesFromComments) {
  // White space is put inside the base64 to show that it is stripped before decoding.
  const std::string cover = "COVERART=" + base64Encode("PNGDATA-coverart").insert(4, " \n ");
  const std::string back = "METADATA_BLOCK_PICTURE=" + base64Encode(pictureBlock(4, "BACK"));
  const std::string front = "METADATA_BLOCK_PICTURE=" + base64Encode(pictureBlock(3, "FRONT"));
  struct Case {
    std::vector<std::string> comments;
    std::string picture;
  };
  // The order within each pair matters: a front cover displaces an earlier COVERART, but a back
  // cover does not, and a COVERART never displaces a picture already found. A front cover without
  // data counts as no picture.
  const Case cases[] = {
      {{cover, back}, "PNGDATA-coverart"},
      {{cover, front}, "FRONT"},
      {{back, cover}, "BACK"},
      {{front, back}, "FRONT"},
      {{"COVERART=not*base64"}, ""},
      {{"METADATA_BLOCK_PICTURE=" + base64Encode(pictureBlock(3, ""))}, ""},
  };
  for (const auto& c : cases) {
    SongInfo s;
    vorbisTags(commentBlock(c.comments), s);
    EXPECT_EQ(s.picture, c.picture);
  }
}

TEST(SongInfo, DamagedBlocksStopWithoutReadingPastTheEnd) {
  SongInfo s;
  // The loop ends on its second round, when fewer than four bytes are left, not by reaching the
  // count.
  vorbisTags(commentBlock({"TITLE=a"}, UINT32_MAX - 1), s);  // a count of 2^32-2 with one comment
  EXPECT_EQ(s.title, "a");
  SongInfo t;
  vorbisTags(le32s(0xFFFFFFF0) + "v", t);
  EXPECT_EQ(t.title, "");
  // The second length, 0xFFFFFFFF, is far more than the 8 bytes that follow, so reading stops
  // there and keeps the title already found.
  vorbisTags(le32s(1) + "v" + le32s(2) + le32s(7) + "TITLE=x" + le32s(0xFFFFFFFF) + "ARTIST=y", t);
  EXPECT_EQ(t.title, "x");
  EXPECT_EQ(t.artist, "");
  // picture lengths that would overflow any sum
  for (std::string block : {be32s(3) + be32s(0xFFFFFFFF), be32s(3) + be32s(0) + be32s(0xFFFFFFFC),
                            be32s(3) + be32s(0) + be32s(0) + std::string(16, '\0') + be32s(0xFFFFFFFF) + "x"})
    EXPECT_FALSE(flacPictureBlock(block)) << block.size();
  // lacing past the end of the file: the packets completed so far
  std::string page = join(oggPages({"abc", std::string(300, 'd')}, 1, 10));
  // The second packet is stored as 255 + 45 bytes. Ten bytes short, its last segment does not fit,
  // so only "abc" is complete.
  EXPECT_EQ(oggPackets(page.substr(0, page.size() - 10), 5).size(), 1u);
  // 28 bytes are the 27-byte fixed header and a single byte of the table.
  EXPECT_EQ(oggPackets(page.substr(0, 28), 5).size(), 0u);  // the segment table itself cut
  EXPECT_EQ(oggPackets(page, 1).size(), 1u);
  // an open packet at the end is dropped
  auto cut = oggPages({std::string(510, 'e')}, 1, 2);
  // 510 is twice 255, so the packet needs a closing segment of length 0, and that lies on the next
  // page.
  EXPECT_EQ(oggPackets(cut[0], 5).size(), 0u);
}

// The default size means "use the real length"; another value writes a false size. UINT32_MAX
// itself therefore cannot be written as a false size, which is why the largest one used below is
// 0xFFFFFFFE. The pad byte after an odd body is not counted in the size.
std::string chunk(const std::string& id, const std::string& body, uint32_t size = UINT32_MAX) {
  std::string c = id + le32s(size == UINT32_MAX ? uint32_t(body.size()) : size) + body;
  if (body.size() & 1) c += '\0';
  return c;
}

std::string wavOf(const std::string& chunks) { return "RIFF" + le32s(uint32_t(chunks.size() + 4)) + "WAVE" + chunks; }

// Gives exactly the 16 bytes that readWavInfo demands, with the byte rate at offset 8 where it is
// read.
std::string fmtChunk(uint16_t tag, uint32_t byteRate) {
  return std::string{char(tag), char(tag >> 8), 2, 0} + le32s(44100) + le32s(byteRate) + std::string{4, 0, 16, 0};
}

TEST(SongInfo, WavChunks) {
  const std::string info = chunk("LIST", "INFO" + chunk("INAM", std::string("Name\0", 5)) + chunk("IART", "Art") +
                                             chunk("IPRD", "Alb") + chunk("INAM", "Later"));
  // The data chunk declares 1764000 bytes but has no body; at 176400 bytes a second that is 10.0
  // s.
  SongInfo s = readSongInfo(wavOf(chunk("fmt ", fmtChunk(1, 176400)) + info + chunk("data", "", 1764000)));
  EXPECT_EQ(s.kind, "wav");
  EXPECT_DOUBLE_EQ(s.secs, 10.0);
  EXPECT_EQ(s.title, "Later");
  EXPECT_EQ(s.artist, "Art");
  EXPECT_EQ(s.album, "Alb");

  EXPECT_EQ(readSongInfo(wavOf(chunk("fmt ", fmtChunk(2, 176400)) + chunk("data", "abcd"))).kind, "");
  EXPECT_EQ(readSongInfo(wavOf(chunk("fmt ", fmtChunk(3, 8)) + chunk("data", "abcd"))).kind, "wav");
  // Four bytes at 8 bytes a second make 0.5 s.
  EXPECT_EQ(readSongInfo(wavOf(chunk("fmt ", fmtChunk(0xFFFE, 8)) + chunk("data", "abcd"))).secs, 0.5);
  // a later fmt replaces an earlier one
  EXPECT_EQ(readSongInfo(wavOf(chunk("fmt ", fmtChunk(1, 8)) + chunk("fmt ", fmtChunk(2, 8)))).kind, "");
  // a list of another type is stepped over; an INFO value past its body ends the list
  s = readSongInfo(wavOf(chunk("fmt ", fmtChunk(1, 8)) + chunk("LIST", "adtl" + chunk("INAM", "no")) +
                       chunk("LIST", "INFO" + chunk("IART", "ok") + "INAM" + le32s(99) + "x")));
  EXPECT_EQ(s.title, "");
  EXPECT_EQ(s.artist, "ok");
  // sizes past the end of the file, and the largest size there is
  EXPECT_EQ(readSongInfo(wavOf(chunk("fmt ", fmtChunk(1, 100)) + chunk("data", "ab", 1000))).secs, 10.0);
  // The huge junk size swallows the rest of the file, so the "fmt " chunk behind it is not seen
  // and the kind stays empty.
  EXPECT_EQ(readSongInfo(wavOf(chunk("junk", "", 0xFFFFFFFE) + chunk("fmt ", fmtChunk(1, 100)))).kind, "");
  EXPECT_EQ(readSongInfo(wavOf(chunk("fmt ", "short"))).kind, "");
}

}  // namespace
}  // namespace ov::media
