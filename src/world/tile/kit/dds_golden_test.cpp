// The block encoders against expected bytes worked out by an independent
// reference (tests/tools/bc_reference.py), through the block steps and through
// the three writers. The table holds blocks whose bytes change under a slip in
// the fit (power iterations, start axis, mean), the rounding or the tie rules.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "world/tile/kit/dds.h"
#include "world/tile/kit/dds_golden_table.h"

namespace ov::tile {
namespace {

std::string hex(const uint8_t* p, size_t n) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) s += {d[p[i] >> 4], d[p[i] & 15], ' '};
  return s;
}

std::string hex(const std::string& f, size_t off, size_t n) {
  return hex(reinterpret_cast<const uint8_t*>(f.data()) + off, n);
}

TEST(DDSGolden, BlockSteps) {
  for (const auto& b : golden::kBlocks) {
    SCOPED_TRACE(b.name);
    uint32_t w[16], opaque[16], red[16], green[16];
    for (int k = 0; k < 16; ++k) {
      const uint8_t* p = b.px[k];
      w[k] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
      opaque[k] = w[k] | 0xff000000u;
      red[k] = uint32_t(p[0]) << 24;
      green[k] = uint32_t(p[1]) << 24;
    }
    uint8_t bc1[8], bc3[16], bc5[16];
    bcColor(bc1, opaque);
    bcAlpha(bc3, w);
    bcColor(bc3 + 8, w);
    bcAlpha(bc5, red);
    bcAlpha(bc5 + 8, green);
    EXPECT_EQ(hex(bc1, 8), hex(b.bc1, 8));
    EXPECT_EQ(hex(bc3, 16), hex(b.bc3, 16));
    EXPECT_EQ(hex(bc5, 16), hex(b.bc5, 16));
  }
}

// A 4 × 4 picture is one block on the top level, right after the header.
TEST(DDSGolden, Writers) {
  for (const auto& b : golden::kBlocks) {
    SCOPED_TRACE(b.name);
    ddsImage im(4, 4);
    std::memcpy(im.Pix.data(), b.px, 64);
    for (int workers : {1, 3}) {
      EXPECT_EQ(hex(encodeDDSBC1(im, workers), 128, 8), hex(b.bc1, 8));
      EXPECT_EQ(hex(encodeDDS(im, workers), 128, 16), hex(b.bc3, 16));
      EXPECT_EQ(hex(encodeDDSBC5(im, workers), 148, 16), hex(b.bc5, 16));
    }
    // The same block in the middle of a larger level, with other blocks around it.
    ddsImage big(12, 8);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 12; ++x) {
        uint8_t* p = big.at(x, y);
        p[0] = uint8_t(x * 20), p[1] = uint8_t(y * 30), p[2] = uint8_t(x * y), p[3] = uint8_t(255 - x - y);
      }
    for (int r = 0; r < 4; ++r) std::memcpy(big.at(4, 4 + r), b.px[4 * r], 16);
    // Block (1, 1) of a 3 × 2 level is the fifth.
    EXPECT_EQ(hex(encodeDDSBC1(big), 128 + 4 * 8, 8), hex(b.bc1, 8));
    EXPECT_EQ(hex(encodeDDS(big), 128 + 4 * 16, 16), hex(b.bc3, 16));
    EXPECT_EQ(hex(encodeDDSBC5(big), 148 + 4 * 16, 16), hex(b.bc5, 16));
  }
}

// Endpoint quantisation at and next to exact halves (from the same reference):
// the value is divided by 255 before it is scaled, and halves go away from zero.
TEST(DDSGolden, To565AtHalves) {
  struct Case {
    double r, g, b;
    uint16_t want;
  } cases[] = {
      {0, 42.5, 0, 11 << 5},                 // 10.5: away from zero, not to even
      {0, 212.5, 0, 53 << 5},                // 52.5
      {127.5, 127.5, 127.5, 16 << 11 | 32 << 5 | 16},
      {4.112903225806451, 0, 0, 1 << 11},    // /255 × 31 rounds up to 0.5, × 31 / 255 stays below
      {69.91935483870967, 0, 0, 9 << 11},
      {0, 0, 119.27419354838709, 15},
      {0, 42.49999999999999, 0, 10 << 5},
  };
  for (auto& c : cases) EXPECT_EQ(to565(c.r, c.g, c.b), c.want) << std::hexfloat << c.r << " " << c.g << " " << c.b;
}

// Whole files, every mip level included, against digests of this writer's own output:
// a change in the halving, the chain or the hand-out that moves any byte shows here.
// Alphas vary (0 included), so the alpha-weighted halving meets every weight sum.
TEST(DDSGolden, WholeFiles) {
  auto picture = [](int w, int h) {
    ddsImage im(w, h);
    uint32_t s = 99;
    for (auto& v : im.Pix) {
      s = s * 1664525u + 1013904223u;
      v = uint8_t(s >> 24);
    }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if ((x / 7 + y / 5) % 4 == 0) im.at(x, y)[3] = 0;
    return im;
  };
  auto fnv = [](const std::string& f) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : f) h = (h ^ c) * 1099511628211ull;
    return h;
  };
  struct Case {
    int w, h;
    uint64_t bc3, bc1, bc5, sign;
  } cases[] = {
      {515, 301, 4879253704033743659ull, 4685694886606443692ull, 10170711302902409501ull, 5493262977204277309ull},
      {256, 256, 3291569467964845967ull, 2293024054452521550ull, 2977388450079921600ull, 12856728734340086982ull},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    const ddsImage im = picture(c.w, c.h);
    for (int workers : {1, 4}) {
      EXPECT_EQ(fnv(encodeDDS(im, workers)), c.bc3);
      EXPECT_EQ(fnv(encodeDDSBC1(im, workers)), c.bc1);
      EXPECT_EQ(fnv(encodeDDSBC5(im, workers)), c.bc5);
      EXPECT_EQ(fnv(encodeDDSSign(im, workers)), c.sign);
    }
  }
}

}  // namespace
}  // namespace ov::tile
