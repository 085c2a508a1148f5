/*
 * Runs generated pictures through the DDS writers, then reads the header words directly and
 * decodes the blocks with libsquish, so a slip shared by the writers and decodeDDS still shows.
 * The steps underneath (block fetch, alpha and colour fit, halving, sharpening) are held to values
 * worked out by hand or to a second, plainer calculation kept here. Other tests pin the bytes
 * themselves: across worker counts, across concurrent calls, and against one digest table that the
 * build without SSE2 must meet too. The reader gets hand-built blocks, truncated files and damaged
 * headers, and must return a picture or throw Error.
 */
#include "world/tile/kit/dds.h"

#include <squish.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "base/error.h"
#include "world/tile/kit/dds_digests_test_util.h"
#include "world/tile/test_util.h"

namespace ov::tile {
// The digest table of the encoder compiled without its SSE2 paths (dds_plain_test.cpp).
std::map<std::string, std::string> plainDDSDigests();
namespace {

using testutil::TempDir;

// Word i counts from just after the 4-byte magic, so word 0 is at byte 4 and word 31 is at byte
// 128, where the extension of a BC5 file begins. The caller must make sure the string reaches that
// far. The copy avoids an unaligned read and takes the bytes in the machine's own order.
uint32_t word(const std::string& f, int i) {
  uint32_t v;
  std::memcpy(&v, f.data() + 4 + 4 * i, 4);
  return v;
}

uint32_t hash(uint32_t x) { return ddsdigests::mix(x); }

// The callback gets each pixel's coordinates and a pointer to its four bytes, and must set all it
// cares about; the rest stay 0 from the ddsImage constructor.
ddsImage picture(int w, int h, const std::function<void(int, int, uint8_t*)>& f) {
  ddsImage im(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) f(x, y, im.at(x, y));
  return im;
}

// A smooth picture with some noise and an alpha ramp: an ordinary texture.
ddsImage smooth(int w, int h) {
  // The bounds keep every channel from wrapping: blue stays within 68 to 195 (128 ± 60, plus up to
  // 7), and alpha runs from 64 to 255, so no pixel is clear and the halving always has a weight.
  return picture(w, h, [&](int x, int y, uint8_t* p) {
    uint32_t n = hash(uint32_t(y * 7919 + x)) & 7;
    // The max keeps a picture one pixel wide from dividing by zero; the next line does the same
    // for the height.
    p[0] = uint8_t((x * 255) / std::max(1, w - 1));
    p[1] = uint8_t((y * 255) / std::max(1, h - 1));
    p[2] = uint8_t(128 + 60 * std::sin(x * 0.05) * std::cos(y * 0.07) + n);
    p[3] = uint8_t(std::min(255, 64 + (x + y) % 256));
  });
}

// Every channel within a span of 8 values: BC5 and BC3 alpha store it without loss.
ddsImage narrow(int w, int h) {
  // With endpoints at most 7 apart, the eight palette entries can hit each whole value between
  // them. A mean of such values stays inside the same span, so the smaller levels are stored as
  // exactly as the first. Blue is plain noise and is not meant to survive.
  return picture(w, h, [&](int x, int y, uint8_t* p) {
    uint32_t n = hash(uint32_t(y * 131 + x));
    p[0] = uint8_t(100 + (n & 7));
    p[1] = uint8_t(40 + ((n >> 3) & 7));
    p[2] = uint8_t(n >> 8);
    p[3] = uint8_t(248 + ((n >> 16) & 7));
  });
}

// One opaque colour in transparent patches of another colour: the mips must
// turn the patches black (alpha weighting), and every block is exact in BC1/BC3.
ddsImage patches(int w, int h) {
  // Holes are blue with alpha 0, the rest is yellow with alpha 60 to 255. Blue has no weight in
  // the halving, so any blue in a smaller level means the weighting is wrong. A level then holds
  // just yellow and black, whose channels are 0 or 255 and fit 5:6:5 endpoints exactly.
  return picture(w, h, [&](int x, int y, uint8_t* p) {
    bool hole = ((x / 3) + (y / 5)) % 4 == 0;
    p[0] = hole ? 0 : 255;
    p[1] = hole ? 0 : 255;
    p[2] = hole ? 255 : 0;
    p[3] = hole ? 0 : uint8_t(60 + (x * 7 + y) % 196);
  });
}

// An independent 2x2 reduction: weighted by alpha, transparent areas black.
ddsImage reduce(const ddsImage& s) {
  // A side of 1 stays 1 while the other goes on halving; an odd side rounds down, so 5 × 3 becomes
  // 2 × 1.
  ddsImage d(std::max(1, s.W / 2), std::max(1, s.H / 2));
  for (int y = 0; y < d.H; ++y)
    for (int x = 0; x < d.W; ++x) {
      uint64_t a = 0, c[3] = {0, 0, 0};
      for (int k = 0; k < 4; ++k) {
        // Clamping matters for a side of 1, where 2 * x + 1 would lie outside: the single column
        // or row is then taken twice.
        const uint8_t* p = s.at(std::min(s.W - 1, 2 * x + (k & 1)), std::min(s.H - 1, 2 * y + (k >> 1)));
        a += p[3];
        for (int i = 0; i < 3; ++i) c[i] += uint64_t(p[i]) * p[3];
      }
      uint8_t* o = d.at(x, y);
      // Four clear pixels have no weight to divide by and become black. Otherwise the quotient is
      // cut, not rounded: one pixel of red 200 and alpha 255 beside three clear ones gives 200 *
      // 255 / 255 = 200, with alpha 255 / 4 = 63.
      for (int i = 0; i < 3; ++i) o[i] = a ? uint8_t(c[i] / a) : 0;
      o[3] = uint8_t(a / 4);
    }
  return d;
}

enum Kind { BC3, BC1, BC5 };

// Decodes level `lv` of one of our files with libsquish.
ddsImage squishLevel(const std::string& f, Kind kind, int lv) {
  // Bytes per block: BC1 has the colour half alone, BC3 adds an alpha half before it, and BC5 is
  // two alpha-style halves.
  const int bb = kind == BC1 ? 8 : 16;
  const int flags = kind == BC3 ? squish::kDxt5 : squish::kDxt1;
  // Block data starts after the magic and the 124-byte header; BC5 has five more words in between,
  // so its data starts at 148.
  size_t off = 128 + (kind == BC5 ? 20 : 0);
  int w = int(word(f, 3)), h = int(word(f, 2));
  // Levels lie one after another without padding, so the offset is found by adding up the larger
  // ones. For a 5 × 3 BC3 file, level 0 takes 2 blocks (32 bytes) and level 1 takes 1 (16 bytes),
  // which puts level 2 at 128 + 48 = 176.
  for (int i = 0; i < lv; ++i) {
    off += size_t(std::max(1, (w + 3) / 4) * std::max(1, (h + 3) / 4) * bb);
    w = std::max(1, w / 2);
    h = std::max(1, h / 2);
  }
  ddsImage im(w, h);
  const int bw = std::max(1, (w + 3) / 4), bh = std::max(1, (h + 3) / 4);
  EXPECT_LE(off + size_t(bw * bh * bb), f.size());
  for (int by = 0; by < bh; ++by)
    for (int bx = 0; bx < bw; ++bx) {
      uint8_t px[64];
      const char* blk = f.data() + off + size_t((by * bw + bx) * bb);
      if (kind == BC5) {
        // This libsquish decodes BC5 wrongly; each half is a DXT5 alpha block, so
        // its DXT5 alpha decoder reads them.
        uint8_t half[16] = {}, tmp[64];
        for (int ch = 0; ch < 2; ++ch) {
          // The second eight bytes of half, the colour part of a DXT5 block, stay zero; the
          // colours decoded from them are ignored and just tmp's alpha is taken.
          std::memcpy(half, blk + 8 * ch, 8);
          squish::Decompress(tmp, half, squish::kDxt5);
          for (int k = 0; k < 16; ++k) px[4 * k + ch] = tmp[4 * k + 3];
        }
        // BC5 stores two channels, so blue and alpha get fixed filler values.
        for (int k = 0; k < 16; ++k) px[4 * k + 2] = 0, px[4 * k + 3] = 255;
      } else {
        squish::Decompress(px, blk, flags);
      }
      for (int k = 0; k < 16; ++k) {
        int x = bx * 4 + k % 4, y = by * 4 + k / 4;
        // Blocks at the right and bottom edge carry pixels beyond the picture, which are dropped
        // here. In a level 5 pixels wide, the second block supplies column 4 and nothing else.
        if (x < w && y < h) std::memcpy(im.at(x, y), px + 4 * k, 4);
      }
    }
  return im;
}

std::string encode(Kind k, const ddsImage& im, int workers = 0) {
  return k == BC3 ? encodeDDS(im, workers) : k == BC1 ? encodeDDSBC1(im, workers) : encodeDDSBC5(im, workers);
}

TEST(DDSFiles, SizesAndHeaders) {
  // The byte count is the header plus the blocks of all levels, and linear is the size of level 0
  // alone. For 33 × 17 the levels hold 9 * 5 = 45, then 8, 2, 1, 1 and 1 blocks, hence 6 levels.
  // Even a level of one pixel costs a whole block.
  struct Case {
    int w, h;
    Kind kind;
    size_t bytes;
    uint32_t levels, linear;
  } cases[] = {
      {1, 1, BC3, 144, 1, 16},          {1, 1, BC1, 136, 1, 8},           {1, 1, BC5, 164, 1, 16},
      {5, 3, BC3, 192, 3, 32},          {5, 3, BC1, 160, 3, 16},          {5, 3, BC5, 212, 3, 32},
      {1, 9, BC1, 128 + 8 * 6, 4, 24},  {7, 1, BC3, 128 + 16 * 4, 3, 32}, {33, 17, BC5, 148 + 16 * (45 + 8 + 2 + 1 + 1 + 1), 6, 16 * 45},
      {2048, 2048, BC3, 5592560, 12, 16 * 512 * 512},
      {2048, 2048, BC1, 2796344, 12, 8 * 512 * 512},
      {2048, 2048, BC5, 5592580, 12, 16 * 512 * 512},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " kind " << c.kind);
    auto f = encode(c.kind, smooth(c.w, c.h));
    // This has to stop the test on a mismatch, since the reads below rely on the file being long
    // enough.
    ASSERT_EQ(f.size(), c.bytes);
    EXPECT_EQ(f.substr(0, 4), "DDS ");
    EXPECT_EQ(word(f, 0), 124u);
    EXPECT_EQ(word(f, 1), 0xA1007u);
    // Height comes before width in the header; pictures that aren't square catch a swap.
    EXPECT_EQ(word(f, 2), uint32_t(c.h));
    EXPECT_EQ(word(f, 3), uint32_t(c.w));
    EXPECT_EQ(word(f, 4), c.linear);
    EXPECT_EQ(word(f, 6), c.levels);
    EXPECT_EQ(f.substr(4 + 28, 4), "LCVO") << "tag written as a little-endian word";
    EXPECT_EQ(word(f, 8), c.kind == BC3 ? 2u : 0u);
    // Forty bytes are just enough: the magic and words 0 to 8, the last of which is the stamp.
    EXPECT_EQ(ddsStamp(f.substr(0, 40)), c.kind == BC3 ? 2u : 0u);
    EXPECT_EQ(word(f, 18), 32u);
    EXPECT_EQ(word(f, 19), 4u);
    EXPECT_EQ(f.substr(4 + 80, 4), c.kind == BC3 ? "DXT5" : c.kind == BC1 ? "DXT1" : "DX10");
    EXPECT_EQ(word(f, 26), 0x401008u);
    // These words must be written as zeros, not left out, or the later ones would shift.
    for (int i : {5, 9, 17, 21, 25, 27, 30}) EXPECT_EQ(word(f, i), 0u) << i;
    if (c.kind == BC5)
      for (int i = 0; i < 5; ++i) {
        const uint32_t ext[5] = {83, 3, 0, 1, 0};
        EXPECT_EQ(word(f, 31 + i), ext[i]);
      }
  }
  // Input too short to hold the stamp gives 0 and no exception.
  EXPECT_EQ(ddsStamp("DDS short"), 0u);
}

// Every level decoded by libsquish matches an independent reduction of the one above.
TEST(DDSFiles, EveryMipLevelDecodes) {
  // Each format is compared just on the channels its picture lets it store almost exactly: narrow
  // has noisy blue, so its colours are not checked as a whole, and patches has alphas too far
  // apart for BC3's alpha palette, so its alpha is not checked.
  struct Case {
    Kind kind;
    ddsImage (*make)(int, int);
    bool rgb, alpha, rg;
  } cases[] = {
      {BC5, narrow, false, false, true},
      {BC3, narrow, false, true, false},
      {BC3, patches, true, false, false},
      {BC1, patches, true, false, false},
  };
  // An odd size, a power of two, and a single column whose width stays 1 while its height shrinks
  // from 5 to 2 to 1.
  for (auto [w, h] : {std::pair{37, 23}, std::pair{64, 64}, std::pair{1, 5}}) {
    for (auto& c : cases) {
      SCOPED_TRACE(testing::Message() << w << "x" << h << " kind " << c.kind);
      ddsImage ref = c.make(w, h);
      auto f = encode(c.kind, ref);
      for (int lv = 0; lv < int(word(f, 6)); ++lv) {
        // The reference is reduced from the previous uncompressed reference, not from a decoded
        // level, so losses of the block format don't add up from level to level.
        if (lv > 0) ref = reduce(ref);
        ddsImage got = squishLevel(f, c.kind, lv);
        ASSERT_EQ(got.W, ref.W);
        ASSERT_EQ(got.H, ref.H);
        int worst = 0;
        for (int y = 0; y < ref.H; ++y)
          for (int x = 0; x < ref.W; ++x) {
            const uint8_t *g = got.at(x, y), *r = ref.at(x, y);
            auto diff = [&](int i) { worst = std::max(worst, std::abs(int(g[i]) - int(r[i]))); };
            if (c.rg) diff(0), diff(1);
            if (c.alpha) diff(3);
            // BC1 has no alpha: the reduction's transparent black is stored as black.
            if (c.rgb && (c.kind == BC1 || r[3] > 0)) diff(0), diff(1), diff(2);
          }
        // A difference of 1 leaves room for the decoder's rounding of interpolated values.
        EXPECT_LE(worst, 1) << "level " << lv;
      }
    }
  }
}

TEST(DDSFiles, SmoothPictureQuality) {
  ddsImage im = smooth(96, 80);
  for (Kind k : {BC3, BC1}) {
    auto f = encode(k, im);
    ddsImage got = squishLevel(f, k, 0);
    double se = 0;
    for (int y = 0; y < im.H; ++y)
      for (int x = 0; x < im.W; ++x)
        for (int i = 0; i < 3; ++i) se += std::pow(double(got.at(x, y)[i]) - im.at(x, y)[i], 2);
    // This is the root of the mean squared error over red, green and blue, in steps of 0 to 255.
    // It bounds the average loss; a single pixel may be further off.
    EXPECT_LT(std::sqrt(se / (im.W * im.H * 3)), 4.0) << k;
  }
}

// One large picture, and one with odd sides whose rows don't divide evenly among workers. The last
// check repeats the same call, so leftover state or uninitialised bytes in the output would show
// too.
TEST(DDSFiles, SameBytesForAnyWorkerCount) {
  ddsImage big = smooth(2048, 2048);
  std::string one = encodeDDSBC1(big, 1);
  EXPECT_EQ(one, encodeDDSBC1(big, 8));
  EXPECT_EQ(one, encodeDDSBC1(big, 3));
  ddsImage odd = smooth(515, 301);
  for (Kind k : {BC3, BC1, BC5}) EXPECT_EQ(encode(k, odd, 1), encode(k, odd, 7)) << k;
  EXPECT_EQ(encodeDDSSign(odd, 1), encodeDDSSign(odd, 5));
  EXPECT_EQ(encode(BC3, odd, 1), encode(BC3, odd, 1));
}

// Several pictures encoded at once, each asking for several workers of the shared
// pool (as the shared-set builder does): every file is the one-worker file.
TEST(DDSFiles, ConcurrentEncodesShareTheWorkers) {
  ddsImage a = smooth(600, 520), b = patches(333, 700);
  // The expected files are made on one worker before any thread starts, so they don't depend on
  // the concurrency under test.
  const std::string wantA = encodeDDS(a, 1), wantB = encodeDDSBC1(b, 1), wantC = encodeDDSBC5(a, 1);
  std::vector<std::string> got(12);
  {
    // Leaving this scope joins the threads, and that has to happen before got is read. The vector
    // already has its final size and each thread writes its own element, so no lock is needed.
    std::vector<std::jthread> ts;
    for (size_t i = 0; i < got.size(); ++i)
      ts.emplace_back([&, i] {
        // Worker counts run from 2 to 8, and calls of the same writer get different ones.
        int w = 2 + int(i % 7);
        got[i] = i % 3 == 0 ? encodeDDS(a, w) : i % 3 == 1 ? encodeDDSBC1(b, w) : encodeDDSBC5(a, w);
      });
  }
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_TRUE(got[i] == (i % 3 == 0 ? wantA : i % 3 == 1 ? wantB : wantC)) << i;
}

TEST(DDSFiles, ViewWithStride) {
  // The picture is 9 wide, so the last block of each row has one real column and repeats it.
  // Reading on into the 12 bytes of 0xee after each row, instead of repeating, would change the
  // file.
  ddsImage im = smooth(9, 6);
  std::vector<uint8_t> wide(size_t(9 * 4 + 12) * 6, 0xee);
  for (int y = 0; y < 6; ++y) std::memcpy(wide.data() + size_t(y) * (9 * 4 + 12), im.at(0, y), 9 * 4);
  ddsView v(wide.data(), 9, 6, 9 * 4 + 12, wide.size());
  EXPECT_EQ(encodeDDS(v), encodeDDS(im));
}

TEST(DDSFiles, RefusesBadPictures) {
  // The buffer holds exactly one 4 × 4 picture. Thus 4 × 5 at stride 16 needs 80 bytes and is
  // refused, and a stride of 8 is refused because a row of 4 pixels takes 16.
  std::vector<uint8_t> px(64);
  struct Case {
    const char* what;
    ddsView v;
  } cases[] = {
      {"zero width", ddsView(px.data(), 0, 4, 0, px.size())},
      {"zero height", ddsView(px.data(), 4, 0, 16, px.size())},
      {"negative", ddsView(px.data(), -3, 4, 16, px.size())},
      {"buffer short", ddsView(px.data(), 4, 5, 16, px.size())},
      {"stride short", ddsView(px.data(), 4, 2, 8, px.size())},
      {"no pixels", ddsView(nullptr, 1, 1, 4, 4)},
      {"too wide", ddsView(px.data(), kDDSMaxEncodeSide + 1, 1, size_t(kDDSMaxEncodeSide + 1) * 4, px.size())},
  };
  for (auto& c : cases) {
    EXPECT_THROW(encodeDDS(c.v), Error) << c.what;
    EXPECT_THROW(encodeDDSBC1(c.v), Error) << c.what;
    EXPECT_THROW(encodeDDSBC5(c.v), Error) << c.what;
    EXPECT_THROW(encodeDDSSign(c.v), Error) << c.what;
  }
}

TEST(DDSBlocks, EdgeBlocksRepeatLastColumnAndRow) {
  // Red holds the column and green the row, so each fetched word tells which source pixel it came
  // from.
  ddsImage im = picture(5, 3, [](int x, int y, uint8_t* p) { p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = 0, p[3] = 255; });
  uint32_t w[16];
  // Block (1, 0) spans columns 4 to 7, of which just column 4 exists, so red is 4 throughout; its
  // rows read 0, 1, 2, 2.
  ddsBlock(im, 1, 0, w);
  for (int k = 0; k < 16; ++k) {
    EXPECT_EQ(w[k] & 0xff, 4u) << k;
    EXPECT_EQ((w[k] >> 8) & 0xff, uint32_t(std::min(2, k / 4))) << k;
  }
  ddsBlock(im, 0, 0, w);
  // Word 15 is the block's bottom right pixel: column 3 is real, row 3 is past the edge and
  // repeats row 2.
  EXPECT_EQ(w[15] & 0xffff, 3u | (2u << 8));
}

TEST(DDSBlocks, FlatBlock) {
  uint32_t w[16];
  // Read as a little-endian pixel this is red 0x99, green 0x66, blue 0x33 and alpha 0x80.
  for (auto& x : w) x = 0x80336699u;
  uint8_t a[8], c[8];
  bcAlpha(a, w);
  bcColor(c, w);
  EXPECT_EQ(a[0], 0x80);
  EXPECT_EQ(a[1], 0x80);
  // With both endpoints equal, any index would decode to the same value; the encoder must settle
  // on 0 so that the bytes are fixed.
  for (int i = 2; i < 8; ++i) EXPECT_EQ(a[i], 0);
  uint16_t c0 = uint16_t(c[0] | c[1] << 8), c1 = uint16_t(c[2] | c[3] << 8);
  EXPECT_EQ(c0, c1);
  EXPECT_EQ(c0, to565(0x99, 0x66, 0x33));
  for (int i = 4; i < 8; ++i) EXPECT_EQ(c[i], 0);
}

TEST(DDSBlocks, AlphaPalette) {
  // The endpoints are 255 and 0, and the values between them are cut to 218, 182, 145, 109, 72 and
  // 36, as indices 2 to 7. The ties: 200 is 18 from both 218 and 182 and takes 2, 18 is equally
  // far from 0 and 36 and takes 1, and 127 is equally far from 145 and 109 and takes 4.
  const int vals[16] = {255, 0, 218, 182, 145, 109, 72, 36, 254, 200, 1, 19, 18, 91, 127, 128};
  const int want[16] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 2, 1, 7, 1, 5, 4, 4};  // ties go to the lower index
  uint32_t w[16];
  for (int k = 0; k < 16; ++k) w[k] = uint32_t(vals[k]) << 24;
  uint8_t a[8];
  bcAlpha(a, w);
  EXPECT_EQ(a[0], 255);
  EXPECT_EQ(a[1], 0);
  uint64_t bits = 0;
  // The six bytes form one 48-bit little-endian number with 3 bits per pixel, pixel 0 lowest, so
  // an index can straddle two bytes.
  for (int i = 0; i < 6; ++i) bits |= uint64_t(a[2 + i]) << (8 * i);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(int((bits >> (3 * k)) & 7), want[k]) << k;
}

TEST(DDSBlocks, TransparentBC3BlockStillGetsColours) {
  uint32_t w[16];
  // Alpha must not weigh in the colour fit, unlike in the halving: with weights of 0 there would
  // be nothing to fit and the red would be lost.
  for (int k = 0; k < 16; ++k) w[k] = k < 8 ? 0x000000ffu : 0x00000000u;  // red and black, all alpha 0
  uint8_t c[8];
  bcColor(c, w);
  uint16_t c0 = uint16_t(c[0] | c[1] << 8), c1 = uint16_t(c[2] | c[3] << 8);
  EXPECT_EQ(c0, 0xf800);
  EXPECT_EQ(c1, 0x0000);
  uint32_t idx = uint32_t(c[4]) | uint32_t(c[5]) << 8 | uint32_t(c[6]) << 16 | uint32_t(c[7]) << 24;
  // Two bits per pixel, pixel 0 lowest: the eight red pixels take index 0 (c0), the eight black
  // ones index 1 (c1), and eight times 01 makes 0x5555.
  EXPECT_EQ(idx, 0x55550000u);
}

// The files every writer makes of a few pictures (dds_digests_test_util.h), by their
// FNV-1a 64: the same on one worker and on four. Worked out with the encoder as it stood
// when the table was made; a change of any writer's bytes changes a row.
const std::map<std::string, std::string> kDDSDigests = {
    {"flat and noise 64x40 bc1", "0c48af4748985306"},
    {"flat and noise 64x40 bc3", "b25dd2c08c6c461d"},
    {"flat and noise 64x40 bc5", "c1b676e5b211373c"},
    {"flat and noise 64x40 sign", "ecf857f0f899a942"},
    {"noise 3x5 bc1", "670b794b5432ef3e"},
    {"noise 3x5 bc3", "1f6214f3919e1338"},
    {"noise 3x5 bc5", "0733393f59a52b98"},
    {"noise 3x5 sign", "670b794b5432ef3e"},
    {"noise opaque 17x9 bc1", "f651df992e0bd0f4"},
    {"noise opaque 17x9 bc3", "83c2a3255318672a"},
    {"noise opaque 17x9 bc5", "6dac2e196e75fd8f"},
    {"noise opaque 17x9 sign", "f651df992e0bd0f4"},
    {"one pixel bc1", "834c4b0c6bc7f9b7"},
    {"one pixel bc3", "c3cc169f9deea14b"},
    {"one pixel bc5", "2bcdf84f07be6b7e"},
    {"one pixel sign", "834c4b0c6bc7f9b7"},
    {"ramps 130x66 bc1", "3c23a19473d587db"},
    {"ramps 130x66 bc3", "32a893396fd560ec"},
    {"ramps 130x66 bc5", "b5cf8116dafcd367"},
    {"ramps 130x66 sign", "1f7cbaa6b120d578"},
    {"soft alpha 96x96 bc1", "599f17f45a92ebbc"},
    {"soft alpha 96x96 bc3", "68c789e34ec2f1bb"},
    {"soft alpha 96x96 bc5", "ef474611cd7de68f"},
    {"soft alpha 96x96 sign", "9f233424832ef98b"},
};

// The files' top-level blocks against the one-block encoder, for rows of one to five
// blocks (the writer takes several blocks at a time, and a row's last step may be short)
// where flat blocks (one word, transparent or not) sit between blocks of noise in every
// arrangement of a row; and every writer's whole files against one digest table, which
// the encoder compiled without its SSE2 paths (dds_plain_test.cpp) meets as well, so the
// plain path a machine without SSE2 runs writes the same bytes.
TEST(DDSBlocks, FileBlocksMatchTheOneBlockEncoder) {
  const auto own = ddsdigests::digests([](ddsdigests::Writer w, const ddsdigests::Picture& p, int workers) {
    const ddsView view(p.rgba.data(), p.w, p.h, size_t(p.w) * 4, p.rgba.size());
    switch (w) {
      case ddsdigests::Writer::bc3: return encodeDDS(view, workers);
      case ddsdigests::Writer::bc1: return encodeDDSBC1(view, workers);
      case ddsdigests::Writer::bc5: return encodeDDSBC5(view, workers);
      case ddsdigests::Writer::sign: return encodeDDSSign(view, workers);
    }
    // Reached for no Writer value that digests passes; it gives the lambda a result on every path.
    return std::string();
  });
  EXPECT_EQ(own, kDDSDigests) << "this build's writers";
  // Both builds are compared with the table and not just with each other, so a change that moves
  // both in the same way is caught as well.
  EXPECT_EQ(plainDDSDigests(), kDDSDigests) << "the writers compiled without SSE2";
  struct Case {
    const char* what;
    uint32_t flat;  // the flat blocks' word
    int flatEvery;  // block bx is flat when (bx + by) % flatEvery == 0; 1: all flat, 0: none
  } cases[] = {
      {"all noise", 0, 0},           {"all flat", 0xff336699u, 1},         {"every other flat", 0xff102030u, 2},
      {"one in three flat", 0x80fedcbau, 3}, {"flat and transparent", 0x00ffffffu, 2}, {"flat black", 0x00000000u, 4},
  };
  for (const auto& c : cases)
    for (int across = 1; across <= 5; ++across) {
      SCOPED_TRACE(testing::Message() << c.what << ", " << across << " blocks across");
      const int w = 4 * across, h = 12;
      const ddsImage im = picture(w, h, [&](int x, int y, uint8_t* p) {
        const int bx = x / 4, by = y / 4;
        // The row width goes into the seed, so each width gets noise of its own.
        uint32_t v = hash(uint32_t(y * 977 + x + 31 * across));
        // Adding by shifts the flat blocks one place per block row. With one in three flat, the
        // three rows begin with a flat block, then have it at bx = 2, then at bx = 1.
        if (c.flatEvery > 0 && (bx + by) % c.flatEvery == 0) v = c.flat;
        std::memcpy(p, &v, 4);
      });
      const std::string bc1 = encodeDDSBC1(im, 1), bc3 = encodeDDS(im, 1);
      for (int by = 0; by < h / 4; ++by)
        for (int bx = 0; bx < across; ++bx) {
          uint32_t words[16];
          ddsBlock(im, bx, by, words);
          uint8_t alpha[8], colour[8];
          bcAlpha(alpha, words);
          bcColor(colour, words);
          // Blocks are stored row by row and level 0 comes first, so the block's number times its
          // size, added to 128, is its place in the file.
          const size_t at = size_t(by * across + bx);
          EXPECT_EQ(std::memcmp(bc3.data() + 128 + 16 * at, alpha, 8), 0) << bx << "," << by;
          EXPECT_EQ(std::memcmp(bc3.data() + 128 + 16 * at + 8, colour, 8), 0) << bx << "," << by;
          // This has to come after the BC3 comparison, which needs the words with their own alpha.
          for (auto& word : words) word |= 0xff000000u;  // BC1 ignores alpha
          bcColor(colour, words);
          EXPECT_EQ(std::memcmp(bc1.data() + 128 + 8 * at, colour, 8), 0) << bx << "," << by;
        }
    }
}

TEST(DDSBlocks, To565RoundsAndClamps) {
  // The scaled value is rounded to the nearest step: 4.12 / 255 * 31 is about 0.501 and gives 1,
  // 4.1 gives about 0.498 and so 0. Values out of range are clamped to 0 or 255 per channel, which
  // turns (300, -5, 1e300) into full red and blue, and NaN counts as 0.
  struct Case {
    double r, g, b;
    uint16_t want;
  } cases[] = {
      {0, 0, 0, 0},       {255, 255, 255, 0xffff}, {300, -5, 1e300, 0xf81f}, {4.12, 0, 0, 0x0800},
      {4.1, 0, 0, 0},     {0, 2.03, 0, 0x0020},    {std::nan(""), 0, 0, 0},  {-1e300, 128, 0, 0x0400},
  };
  for (auto& c : cases) EXPECT_EQ(to565(c.r, c.g, c.b), c.want) << c.r << " " << c.g << " " << c.b;
}

TEST(DDSMips, HalfWeightsByAlpha) {
  ddsImage im(2, 2);
  // The clear pixels have a colour of their own, which must not leak: a plain mean would give red
  // (200 + 3 * 90) / 4 = 117 instead of 200.
  uint8_t red[4] = {200, 10, 20, 255}, clear[4] = {90, 90, 90, 0};
  std::memcpy(im.at(0, 0), red, 4);
  for (auto [x, y] : {std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 1}}) std::memcpy(im.at(x, y), clear, 4);
  ddsImage h = ddsHalf(im);
  ASSERT_EQ(h.W, 1);
  ASSERT_EQ(h.H, 1);
  EXPECT_EQ(h.at(0, 0)[0], 200);
  EXPECT_EQ(h.at(0, 0)[1], 10);
  EXPECT_EQ(h.at(0, 0)[3], 63);
  auto m = ddsMips(smooth(5, 3));
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[1].W, 2);
  EXPECT_EQ(m[1].H, 1);
  EXPECT_EQ(m[2].W, 1);
}

// Each pixel of the half is the alpha-weighted mean of its 2 × 2 source pixels (a picture
// one pixel wide takes its column twice), rounded down, with a quarter of their alpha: on
// wide rows of opaque pixels, rows where some are translucent or clear, and odd sizes.
TEST(DDSMips, HalfIsTheAlphaWeightedMeanAtEveryPixel) {
  // The single clear or translucent pixel sits in a row that is otherwise opaque, so a shortcut
  // for opaque runs must notice one exception in the middle of a row.
  struct Case {
    const char* name;
    int w, h;
    std::function<uint8_t(int, int)> alpha;
  } cases[] = {
      {"opaque", 37, 5, [](int, int) { return uint8_t(255); }},
      {"one clear", 24, 4, [](int x, int y) { return uint8_t(x == 9 && y == 2 ? 0 : 255); }},
      {"one translucent", 24, 4, [](int x, int y) { return uint8_t(x == 14 && y == 1 ? 254 : 255); }},
      {"stripes", 33, 7, [](int x, int) { return uint8_t(x % 5 == 0 ? 90 : 255); }},
      {"mixed", 19, 3, [](int x, int y) { return uint8_t((x * 37 + y * 11) % 7 == 0 ? (x * 13) % 256 : 255); }},
      {"narrow", 3, 9, [](int, int) { return uint8_t(255); }},
      {"one column", 1, 4, [](int, int) { return uint8_t(255); }},
  };
  for (const Case& c : cases) {
    ddsImage im = picture(c.w, c.h, [&](int x, int y, uint8_t* p) {
      p[0] = uint8_t(x * 29 + y * 7), p[1] = uint8_t(255 - x * 3 - y * 41), p[2] = uint8_t((x ^ y) * 17);
      p[3] = c.alpha(x, y);
    });
    const ddsImage h = ddsHalf(im);
    ASSERT_EQ(h.W, std::max(1, c.w / 2)) << c.name;
    ASSERT_EQ(h.H, std::max(1, c.h / 2)) << c.name;
    for (int y = 0; y < h.H; ++y)
      for (int x = 0; x < h.W; ++x) {
        // The sums fit in 32 bits with ease: four pixels give at most 4 * 255 * 255 = 260100.
        uint32_t s[4] = {}, sa = 0;
        for (int j : {2 * y, 2 * y + 1})
          for (int i : {2 * x, 2 * x + 1}) {
            // For sides of 2 or more the clamp changes nothing, since an odd last column or row is
            // left out of the half: 37 columns give 18, and column 36 is unused.
            const uint8_t* q = im.at(std::min(c.w - 1, i), std::min(c.h - 1, j));
            for (int k = 0; k < 3; ++k) s[k] += uint32_t(q[k]) * q[3];
            sa += q[3];
          }
        for (int k = 0; k < 3; ++k)
          ASSERT_EQ(h.at(x, y)[k], sa ? s[k] / sa : 0) << c.name << " " << x << " " << y << " " << k;
        ASSERT_EQ(h.at(x, y)[3], sa / 4) << c.name << " " << x << " " << y;
      }
  }
}

TEST(DDSSign, SharpenValues) {
  // Sharpening moves the centre away from its neighbours, 200 among 100s to 234. Where there is no
  // room left it clamps (255 stays 255, 0 stays 0), and a flat area is unchanged. Alpha passes
  // through as it was.
  struct Case {
    uint8_t centre, other, want;
  } cases[] = {{200, 100, 234}, {255, 0, 255}, {0, 255, 0}, {77, 77, 77}};
  for (auto& c : cases) {
    ddsImage im = picture(3, 3, [&](int x, int y, uint8_t* p) {
      uint8_t v = (x == 1 && y == 1) ? c.centre : c.other;
      p[0] = p[1] = p[2] = v;
      p[3] = 17;
    });
    ddsImage s = signSharpen(im, 0.45);
    EXPECT_EQ(s.at(1, 1)[0], c.want);
    EXPECT_EQ(s.at(1, 1)[2], c.want);
    EXPECT_EQ(s.at(1, 1)[3], 17);
  }
}

TEST(DDSSign, SharpensOnlyLevelsAboveFour) {
  ddsImage im = smooth(64, 64);
  auto m = signMips(im);
  ASSERT_EQ(m.size(), 7u);
  EXPECT_EQ(m[0].Pix, im.Pix);
  ddsImage prev = im;
  for (size_t i = 1; i < m.size(); ++i) {
    ddsImage half = ddsHalf(prev);
    bool sharp = half.W > 4 && half.H > 4;
    // From 64 the halves are 32, 16 and 8 for i = 1 to 3, which are sharpened, then 4, 2 and 1,
    // which are not.
    EXPECT_EQ(sharp, i <= 3) << i;
    EXPECT_EQ(m[i].Pix, sharp ? signSharpen(half, 0.45).Pix : half.Pix) << i;
    // The chain goes on from the plain half, not the sharpened one; otherwise the sharpening would
    // build up with each level.
    prev = half;
  }
}

TEST(DDSSign, OpaqueChoiceByName) {
  ddsImage im = smooth(64, 64);
  std::string sign = encodeDDSSign(im), bc1 = encodeDDSBC1(im);
  // The two files must differ, or the table below could not tell which writer a name picked.
  ASSERT_NE(sign, bc1);
  // A 64 × 64 top level has 16 * 16 = 256 blocks of 8 bytes.
  EXPECT_EQ(sign.substr(0, 128 + 8 * 256), bc1.substr(0, 128 + 8 * 256)) << "level 0 is not sharpened";
  struct Case {
    // The match is strict: a file extension or a capital letter is enough to make the name an
    // ordinary one.
    const char* name;
    bool sign;
  } cases[] = {{"names3_atlas", true}, {"signs_atlas", true}, {"shopnames3p", true}, {"names3_atlas.dds", false},
               {"ground", false},      {"", false},           {"Signs_atlas", false}};
  for (auto& c : cases) EXPECT_EQ(wl3EncodeOpaque(c.name, im), c.sign ? sign : bc1) << c.name;
}

std::string header(uint32_t w, uint32_t h, const char* code) {
  std::string f;
  ddsHeader(f, int(w), int(h), 1, code, 8);
  return f;
}

TEST(DDSRead, Errors) {
  // 8 × 8 pixels are four blocks of 8 bytes, so this file has exactly the length it needs, and
  // cutting one byte makes it short.
  std::string dxt1 = header(8, 8, "DXT1") + std::string(4 * 8, '\0');
  // All 1025 blocks of the row are present, so the size is the one thing wrong.
  std::string wide = header(4097, 4, "DXT1") + std::string(8 * 1025, '\0');
  std::string tall = dxt1;
  // Bytes 12 to 15 are the height, low byte first: 0x1001 = 4097. The data is far too short for
  // that height, yet "bad size" is expected, so the size must be checked before the length.
  tall[12] = 1, tall[13] = 0x10;  // height 4097
  std::string zero = dxt1;
  // Byte 16 is the low byte of the width, which was 8, so the width becomes 0.
  zero[16] = 0;
  std::string notMagic = dxt1;
  notMagic[0] = 'X';
  std::string weird = header(4, 4, "DXT\x01") + std::string(8, '\0');
  struct Case {
    const char* what;
    std::string bytes;
    const char* err;
  } cases[] = {
      {"empty", "", "not a dds"},
      {"127 bytes", dxt1.substr(0, 127), "not a dds"},
      {"no magic", notMagic, "not a dds"},
      {"too wide", wide, "bad size"},
      {"too tall", tall, "bad size"},
      {"zero width", zero, "bad size"},
      {"bc5", encodeDDSBC5(smooth(4, 4)), "format \"DX10\" not shown"},
      {"unprintable code", weird, "format \"DXT\\x01\" not shown"},
      {"cut in top level", dxt1.substr(0, dxt1.size() - 1), "short dds"},
      {"header only", dxt1.substr(0, 128), "short dds"},
  };
  for (auto& c : cases) {
    try {
      decodeDDS(c.bytes);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const Error& e) {
      // The whole message is compared, so rewording an error in the reader breaks this test.
      EXPECT_STREQ(e.what(), c.err) << c.what;
    }
  }
  EXPECT_NO_THROW(decodeDDS(dxt1));
  // A side of exactly 4096 is still accepted, and a height of 1 still takes a full row of 1024
  // blocks.
  EXPECT_NO_THROW(decodeDDS(header(4096, 1, "DXT1") + std::string(8 * 1024, '\0')));
}

TEST(DDSRead, HandBuiltBlocks) {
  auto block = [](const char* code, std::vector<uint8_t> b) {
    std::string f;
    // The block's length, 8 for DXT1 or 16 for DXT5, doubles as the block size in the header.
    ddsHeader(f, 4, 4, 1, code, int(b.size()));
    f.append(reinterpret_cast<const char*>(b.data()), b.size());
    return decodeDDS(f);
  };
  // c0 = c1, index 0: all c0, opaque.
  auto a = block("DXT1", {0x1f, 0xf8, 0x1f, 0xf8, 0, 0, 0, 0});
  for (int k = 0; k < 16; ++k) EXPECT_EQ(std::memcmp(a.at(k % 4, k / 4), "\xff\x00\xff\xff", 4), 0) << k;
  // c0 < c1: three colours and transparent black. Pixels take indices 0,1,2,3 in turn.
  auto b = block("DXT1", {0x00, 0x00, 0x1f, 0x00, 0xe4, 0xe4, 0xe4, 0xe4});
  // 0xe4 is 11 10 01 00 in binary, which gives the four pixels of a row the indices 0 to 3. Entry
  // 2 is the mean of blue 0 and 255, cut to 127.
  const uint8_t want3[4][4] = {{0, 0, 0, 255}, {0, 0, 255, 255}, {0, 0, 127, 255}, {0, 0, 0, 0}};
  for (int k = 0; k < 16; ++k) EXPECT_EQ(std::memcmp(b.at(k % 4, k / 4), want3[k & 3], 4), 0) << k;
  // c0 > c1: four colours; entries 2 and 3 at a third and two thirds.
  auto c = block("DXT1", {0x1f, 0x00, 0x00, 0x00, 0xe4, 0xe4, 0xe4, 0xe4});
  const uint8_t want4[4] = {255, 0, 170, 85};
  for (int k = 0; k < 16; ++k) EXPECT_EQ(c.at(k % 4, k / 4)[2], want4[k & 3]) << k;
  // DXT5 with a0 <= a1: six-value palette with 0 and 255; indices 0..7 then 7..0.
  uint64_t bits = 0;
  for (int k = 0; k < 16; ++k) bits |= uint64_t(k < 8 ? k : 15 - k) << (3 * k);
  std::vector<uint8_t> d5 = {10, 60};
  for (int i = 0; i < 6; ++i) d5.push_back(uint8_t(bits >> (8 * i)));
  // Here c0 < c1 again, as in the second DXT1 block, but a DXT5 colour block always has four
  // colours: entries 2 and 3 are blue 85 and 170, not the mean and transparent black.
  for (uint8_t x : {0x00, 0x00, 0x1f, 0x00, 0xe4, 0xe4, 0xe4, 0xe4}) d5.push_back(x);
  auto d = block("DXT5", d5);
  // Entries 2 to 5 divide the way from 10 to 60 into five steps of 10; the last two are fixed at 0
  // and 255.
  const int alpha6[8] = {10, 60, 20, 30, 40, 50, 0, 255};
  for (int k = 0; k < 16; ++k) {
    EXPECT_EQ(d.at(k % 4, k / 4)[3], alpha6[k < 8 ? k : 15 - k]) << k;
    EXPECT_EQ(d.at(k % 4, k / 4)[2], (k & 3) == 0 ? 0 : (k & 3) == 1 ? 255 : (k & 3) == 2 ? 85 : 170) << k;
  }
}

TEST(DDSRead, RoundTripMatchesLibsquish) {
  for (auto [w, h] : {std::pair{1, 1}, std::pair{37, 23}, std::pair{64, 8}}) {
    ddsImage im = smooth(w, h);
    for (Kind k : {BC3, BC1}) {
      auto f = encode(k, im);
      // The file carries its whole mip chain; decodeDDS must stop after level 0 and ignore the
      // rest.
      ddsImage ours = decodeDDS(f), theirs = squishLevel(f, k, 0);
      ASSERT_EQ(ours.W, w);
      ASSERT_EQ(ours.H, h);
      for (size_t i = 0; i < ours.Pix.size(); ++i)
        ASSERT_LE(std::abs(int(ours.Pix[i]) - int(theirs.Pix[i])), 1) << w << "x" << h << " kind " << k << " byte " << i;
    }
  }
}

// Outside readers: Pillow opens all three formats, ImageMagick BC1 and BC3.
TEST(DDSFiles, OutsideReadersOpenThem) {
  if (!testutil::haveTool("/usr/bin/python3")) GTEST_SKIP() << "no python3";
  TempDir dir;
  ddsImage im = smooth(37, 23);
  struct Case {
    Kind kind;
    const char* name;
  } cases[] = {{BC3, "a.dds"}, {BC1, "b.dds"}, {BC5, "c.dds"}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string f = encode(c.kind, im);
    testutil::writeBytes(dir / c.name, f);
    // The script prints the size as Pillow read it and dumps the decoded pixels as raw RGBA to the
    // second path, for the comparison by byte below. It needs Pillow in that Python; without it
    // the status is not 0.
    auto r = testutil::runCmd("/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
                              "im.load(); print(im.size[0], im.size[1]); "
                              "open(sys.argv[2], 'wb').write(im.convert('RGBA').tobytes())\" '" +
                              (dir / c.name).string() + "' '" + (dir / "raw").string() + "'");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "37 23\n");
    std::string raw = testutil::readBytes(dir / "raw");
    ddsImage ref = squishLevel(f, c.kind, 0);
    ASSERT_EQ(raw.size(), ref.Pix.size());
    // Just the channels the format stores are compared, as readers may fill the others
    // differently: two for BC5, three for BC1, four for BC3.
    int channels = c.kind == BC5 ? 2 : c.kind == BC1 ? 3 : 4;
    for (size_t i = 0; i < raw.size(); ++i) {
      if (int(i % 4) < channels) {
        ASSERT_LE(std::abs(int(uint8_t(raw[i])) - int(ref.Pix[i])), 2) << "byte " << i;
      }
    }
    // ImageMagick is optional, and its absence skips just this part, not the Pillow checks already
    // done.
    if (c.kind == BC5 || !testutil::haveTool("/usr/bin/identify")) continue;
    {
      auto id = testutil::runCmd("/usr/bin/identify -format '%w %h' '" + (dir / c.name).string() + "'");
      EXPECT_EQ(id.status, 0) << id.out;
      EXPECT_EQ(id.out, "37 23");
      auto conv = testutil::runCmd("/usr/bin/convert '" + (dir / c.name).string() + "' '" + (dir / "x.png").string() + "'");
      EXPECT_EQ(conv.status, 0) << conv.out;
    }
  }
}

}  // namespace
}  // namespace ov::tile

namespace ov::tile {
namespace {

// Every prefix and many corrupted copies of a real file: an error or a picture, never a crash.
TEST(DDSRead, HostileInput) {
  std::string f = encodeDDS(smooth(37, 23));
  // 37 × 23 pixels are 10 × 6 blocks of 16 bytes, so level 0 ends at byte 1088. A file cut
  // anywhere after that still decodes, because the smaller levels are not read; one cut before it
  // must throw.
  const size_t top = 128 + 10 * 6 * 16;
  for (size_t n = 0; n <= f.size(); ++n) {
    std::string_view cut(f.data(), n);
    if (n >= top) {
      EXPECT_NO_THROW(decodeDDS(cut)) << n;
    } else {
      EXPECT_THROW(decodeDDS(cut), Error) << n;
    }
  }
  // The fixed seed gives the same 2000 damaged files on every run, so a failure can be repeated.
  uint32_t s = 99;
  for (int i = 0; i < 2000; ++i) {
    std::string g = f.substr(0, top);
    for (int k = 0; k < 3; ++k) {
      s = s * 1664525u + 1013904223u;
      // The damage stays within the 128 header bytes, where sizes and format are read. The
      // position comes from the middle bits of s and the new value from its top byte.
      g[(s >> 8) % 128] = char(s >> 24);
    }
    try {
      ddsImage im = decodeDDS(g);
      // A damaged header may still describe a valid picture; then the buffer must match the size
      // it reports. An exception of a type other than Error is not caught here and fails the test.
      EXPECT_EQ(im.Pix.size(), size_t(im.W) * size_t(im.H) * 4);
    } catch (const Error&) {
    }
  }
}

}  // namespace
}  // namespace ov::tile
