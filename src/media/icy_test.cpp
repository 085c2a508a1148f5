/*
 * Checks title and interval parsing, the metadata cutter, and the playlist and content-type
 * choices, largely with tables of inputs and expected results. makeStream builds a synthetic
 * stream together with the audio it holds, so the cutter's output can be compared byte for byte
 * with what went in.
 */
#include "media/icy.h"

#include <gtest/gtest.h>

namespace ov::media {
namespace {

// The rows cover three ways a title can end: at the first quote and semicolon, at the last quote,
// or at the end of the block. Later ones show cleanTag at work: 200 x come out as 119 and an
// ellipsis.
TEST(IcyTitle, Blocks) {
  struct Case {
    std::string block, title;
  } cases[] = {
      {std::string("StreamTitle='A - B';StreamUrl='x';") + std::string(10, '\0'), "A - B"},
      {"StreamTitle='It''s here';", "It''s here"},
      {"StreamTitle='O'Brien - Song';", "O'Brien - Song"},
      {"StreamTitle='no end quote semicolon'", "no end quote semicolon"},
      {"StreamTitle='all of the rest", "all of the rest"},
      {"StreamTitle='';", ""},
      {"StreamUrl='x';", ""},
      {"StreamTitle='tab\there\x01 and   blanks';", "tab here and blanks"},
      {"StreamTitle='" + std::string(200, 'x') + "';", std::string(119, 'x') + "\u2026"},
      {"StreamTitle='bad \xff byte';", "bad byte"},
  };
  for (const auto& c : cases) EXPECT_EQ(parseICYTitle(c.block), c.title) << c.block;
}

// 1048576 is 1 << 20, the largest interval accepted. The row of twenty nines is refused by its
// length, before the digits could overflow.
TEST(IcyTitle, Metaint) {
  struct Case {
    std::string header;
    int64_t v;
  } cases[] = {{"16000", 16000}, {" 8192 ", 8192}, {"1048576", 1048576}, {"2000000", 0}, {"-5", 0},
               {"", 0},          {"12ab", 0},      {"99999999999999999999", 0}, {"+7", 7}};
  for (const auto& c : cases) EXPECT_EQ(icyMetaint(c.header), c.v) << c.header;
}

// A stream of n audio bytes (a checkable pattern) with a metadata block after every metaint bytes.
struct Stream {
  std::string wire, audio;
};
// Neither metaint nor the number of blocks may be 0, as both are divisors. Each block is padded
// with zeros to a multiple of 16: the 20 bytes of StreamTitle='A - B'; need length byte 2 and 12
// zeros, and an empty block is a lone length byte 0.
Stream makeStream(size_t n, size_t metaint, const std::vector<std::string>& blocks) {
  Stream s;
  size_t b = 0;
  for (size_t i = 0; i < n; i++) {
    const char c = char((i * 7 + i / 251) & 0xff);
    s.audio += c;
    s.wire += c;
    if ((i + 1) % metaint == 0) {
      const std::string& m = blocks[b++ % blocks.size()];
      const size_t len = (m.size() + 15) / 16;
      s.wire += char(len);
      s.wire += m + std::string(len * 16 - m.size(), '\0');
    }
  }
  return s;
}

TEST(IcyReaderTest, CutsMetadataInAnySlices) {
  const Stream s = makeStream(100000, 16000, {"StreamTitle='A - B';", "", "StreamTitle='C';"});
  // Slices of 1 byte split each block and put its length byte in a call of its own; 1 << 20
  // exceeds the wire and feeds it whole.
  for (size_t slice : {size_t(1), size_t(17), size_t(16384), size_t(1) << 20}) {
    std::vector<std::string> titles;
    IcyReader r(16000, [&](const std::string& t) { titles.push_back(t); });
    std::string out;
    for (size_t i = 0; i < s.wire.size(); i += slice) r.feed(std::string_view(s.wire).substr(i, slice), out);
    EXPECT_EQ(out, s.audio) << slice;
    // six blocks: titles, an empty block (length byte 0) that passes nothing, titles again
    EXPECT_EQ(titles, (std::vector<std::string>{"A - B", "C", "A - B", "C"})) << slice;
  }
  // Without an interval the stream passes unchanged, metadata-looking bytes and all.
  IcyReader plain(0, nullptr);
  std::string out;
  plain.feed(s.wire, out);
  EXPECT_EQ(out, s.wire);
}

TEST(IcyReaderTest, ALengthByteAtTheEnd) {
  // FAIL returns from the function it stands in, which must be void, so it fits this callback.
  // Only 12 of the 32 bytes announced arrive.
  IcyReader r(4, [](const std::string&) { FAIL() << "no title from a cut block"; });
  std::string out;
  r.feed("abcd\x02StreamTitle=", out);  // the block is cut off
  EXPECT_EQ(out, "abcd");
}

TEST(Playlists, Picks) {
  struct Case {
    std::string what, body, type, url, error;
  } cases[] = {
      {"PLS", "[playlist]\nNumberOfEntries=2\nFile1=http://a.example/live\nFile2=https://b.example/\n", "audio/x-scpls",
       "http://a.example/live", ""},
      {"PLS in odd case, CRLF", "[playlist]\r\nfile1 = https://a.example/x \r\n", "", "https://a.example/x", ""},
      {"M3U with comments", "#EXTM3U\n#EXTINF:-1,Station\n\nhttps://s.example/stream\nhttp://later.example/\n", "",
       "https://s.example/stream", ""},
      {"an address in other case is no address", "HTTP://A.EXAMPLE/\n", "text/plain", "", "no stream in this playlist"},
      {"HLS", "#EXTM3U\n#EXT-X-VERSION:3\nhttp://a.example/seg1.ts\n", "", "", "this station uses HLS, which Ostrevane Vorn can't play"},
      {"nothing, served as audio", "\xff\xfb\x90junk", "Audio/MPEG", "http://st.example/x.m3u", ""},
      {"nothing", "just text\n", "text/plain", "", "no stream in this playlist"},
      {"an address past 64 KiB", std::string(70000, '#') + "\nhttp://late.example/\n", "", "", "no stream in this playlist"},
  };
  // Every row passes the same address, and only the audio/mpeg row returns it. In the last row
  // 70000 # signs push the http line past 65536 bytes, so it is cut off before the scan.
  for (const auto& c : cases) {
    PlaylistPick p = playlistStream(c.body, c.type, "http://st.example/x.m3u");
    EXPECT_EQ(p.url, c.url) << c.what;
    EXPECT_EQ(p.error, c.error) << c.what;
  }
  EXPECT_TRUE(isPlaylistAddress("http://x.example/LISTEN.PLS?x"));
  EXPECT_TRUE(isPlaylistAddress("http://x.example/a.m3u8"));
  EXPECT_FALSE(isPlaylistAddress("http://x.example/stream.mp3"));
}

TEST(Playlists, ContentTypes) {
  for (const char* t : {"audio/x-mpegurl", "application/vnd.apple.mpegurl", "Text/HTML; charset=utf-8"})
    EXPECT_TRUE(notPlainAudio(t)) << t;
  // An empty type doesn't count as a page or playlist, and relayContentType turns it into
  // audio/mpeg.
  for (const char* t : {"audio/mpeg", "audio/aacp", "application/ogg", ""}) EXPECT_FALSE(notPlainAudio(t)) << t;
  struct Case {
    const char *in, *out;
  } cases[] = {{"audio/aacp", "audio/aacp"}, {"application/ogg", "application/ogg"},
               {"application/octet-stream", "application/octet-stream"}, {"", "audio/mpeg"},
               {"text/javascript", "audio/mpeg"}, {"video/mp4", "audio/mpeg"}, {"image/svg+xml", "audio/mpeg"}};
  for (const auto& c : cases) EXPECT_EQ(relayContentType(c.in), c.out) << c.in;
}
}  // namespace
}  // namespace ov::media
