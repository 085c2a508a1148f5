#include "world/tile/kit/stroke_font.h"

#include <cmath>

#include <gtest/gtest.h>

#include "world/tile/kit/glyphs.h"

namespace ov::tile {
namespace {

TEST(StrokeFont, ArcAndSegmentDistance) {
  auto a = w3Arc(4, 0, 0, 1, 1, 0, 90);
  ASSERT_EQ(a.size(), 5u);
  EXPECT_NEAR(a[0][0], 1, 1e-12);
  EXPECT_NEAR(a[0][1], 0, 1e-12);
  EXPECT_NEAR(a[2][0], std::sqrt(0.5), 1e-12);
  EXPECT_NEAR(a[4][0], 0, 1e-12);
  EXPECT_NEAR(a[4][1], 1, 1e-12);
  struct Case {
    double px, py, ax, ay, bx, by, want;
  } cases[] = {
      {3, 4, 0, 0, 0, 0, 5},     // a segment of one point
      {5, 1, 0, 0, 2, 0, std::sqrt(10)},  // beyond the far end
      {-3, 4, 0, 0, 2, 0, 5},    // before the near end
      {1, 2, 0, 0, 2, 0, 2},     // above the middle
  };
  for (auto& c : cases) EXPECT_NEAR(w3SegDist(c.px, c.py, c.ax, c.ay, c.bx, c.by), c.want, 1e-12);
}

TEST(StrokeFont, Glyphs) {
  EXPECT_TRUE(w3Glyph('a').empty());
  EXPECT_TRUE(w3Glyph(' ').empty());
  EXPECT_TRUE(w3Glyph(0x00C9).empty());
  EXPECT_EQ(w3Glyph('0'), w3Glyph('O')) << "the digit is the ellipse of the letter";
  EXPECT_EQ(w3Glyph('O')[0].size(), 25u);
  EXPECT_EQ(l3Glyph('7').size(), 1u);
  EXPECT_EQ(l3Glyph('7')[0].size(), 3u);
  ASSERT_EQ(l3Glyph('8').size(), 2u);
  EXPECT_EQ(l3Glyph('8')[0].size(), 17u);
  EXPECT_EQ(l3Glyph('8')[1].size(), 17u);
  EXPECT_TRUE(l3Glyph('A').empty());
  // B: three strokes, the bowls made of arc pieces joined to straight ones.
  auto b = w3Glyph('B');
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(b[1].size(), 2u + 9u + 2u);
  // Every glyph point lies in or near the cell.
  for (uint32_t c : std::u32string(U"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789&'-."))
    for (auto& s : w3Glyph(c))
      for (auto& p : s) {
        EXPECT_GE(p[0], -0.01) << char(c);
        EXPECT_LE(p[0], 4.11) << char(c);
        EXPECT_GE(p[1], -0.01) << char(c);
        EXPECT_LE(p[1], 6.31) << char(c);
      }
}

// Columns of the picture that the text changed.
std::pair<int64_t, int64_t> inkColumns(const w3Img& im, double base) {
  int64_t lo = im.w, hi = -1;
  for (int64_t y = 0; y < im.h; ++y)
    for (int64_t x = 0; x < im.w; ++x)
      if (im.p[size_t(y * im.w + x) * 3] != base) lo = std::min(lo, x), hi = std::max(hi, x);
  return {lo, hi};
}

w3Img canvas(int64_t w, int64_t h, double v) {
  auto im = newW3Img(w, h);
  for (auto& x : im.p) x = v;
  return im;
}

TEST(StrokeFont, TextPlacement) {
  // "AB" in 100 × 20: s = 2.0667, the block from x0 + 40.29 over 19.43 pixels.
  auto im = canvas(120, 30, 128);
  w3Text(im, 10, 5, 100, 20, "AB", {255, 255, 255});
  auto [lo, hi] = inkColumns(im, 128);
  double s = 0.62 * 20 / 6, X = 10 + (100 - 9.4 * s) / 2;
  EXPECT_NEAR(X, 50.287, 0.001);
  // Ink reaches about half a stroke (0.98 px) plus the fade beyond the strokes; the
  // shadow adds its 1-pixel offset on the right.
  EXPECT_GE(lo, int64_t(X - 2));
  EXPECT_LE(lo, int64_t(X));
  EXPECT_GE(hi, int64_t(X + 9.4 * s));
  EXPECT_LE(hi, int64_t(X + 9.4 * s + 3));
  // The left foot of "A" at glyph (0, 6) is ink; the box's corner is not.
  double fx = X + 0.2 * s, fy = 5 + 3.8 + 5.9 * s;
  EXPECT_GT(im.p[size_t(int64_t(fy) * 120 + int64_t(fx)) * 3], 200);
  EXPECT_EQ(im.p[size_t(6 * 120 + 11) * 3], 128);
  // A dark shadow pixel sits one pixel down-right of the stem's outer edge somewhere.
  bool shadow = false;
  for (double v : im.p) shadow |= v < 128;
  EXPECT_TRUE(shadow);
}

TEST(StrokeFont, TextEdges) {
  auto im = canvas(40, 20, 100);
  auto before = im.p;
  w3Text(im, 0, 0, 40, 20, "", {255, 0, 0});
  EXPECT_EQ(im.p, before) << "empty text";
  w3Text(im, 0, 0, 0, 20, "A", {255, 0, 0});
  w3Text(im, 0, 0, -5, -5, "A", {255, 0, 0});
  w3Text(im, 500, 500, 40, 20, "A", {255, 0, 0});
  EXPECT_EQ(im.p, before) << "boxes of no size or off the picture";
  w3Text(im, 0, 0, 40, 20, "a b", {255, 0, 0});
  EXPECT_EQ(im.p, before) << "characters outside the font leave their cells empty";
  // Half the box off the picture: the visible half draws as it would in a larger picture.
  auto big = canvas(80, 20, 100);
  w3Text(big, 0, 0, 80, 20, "HH", {255, 0, 0});
  auto part = canvas(40, 20, 100);
  w3Text(part, 0, 0, 80, 20, "HH", {255, 0, 0});
  for (int64_t y = 0; y < 20; ++y)
    for (int64_t x = 0; x < 40; ++x) EXPECT_EQ(part.p[size_t(y * 40 + x) * 3], big.p[size_t(y * 80 + x) * 3]);
  auto left = canvas(40, 20, 100);
  w3Text(left, -40, 0, 80, 20, "HH", {255, 0, 0});
  // Off the left edge the strokes sit 40 pixels further left, which rounds the last bits
  // of the distances differently; the shadow still reaches in from its source off the picture.
  for (int64_t y = 0; y < 20; ++y)
    for (int64_t x = 0; x < 40; ++x) EXPECT_NEAR(left.p[size_t(y * 40 + x) * 3], big.p[size_t(y * 80 + x + 40) * 3], 1e-9);
  // A long text fits by shrinking; huge texts and hostile boxes finish without a field
  // the size of the box.
  auto wide = canvas(64, 16, 0);
  w3Text(wide, 0, 0, 64, 16, std::string(5000, 'W'), {255, 255, 255});
  auto hostile = canvas(40, 20, 100);
  w3Text(hostile, INT64_MIN / 2, INT64_MIN / 2, INT64_MAX, INT64_MAX, "I", {255, 0, 0});
  bool inked = false;
  for (double v : hostile.p) inked |= v == 255;
  EXPECT_TRUE(inked) << "the picture lies inside the stem of a giant I";
  auto far = canvas(40, 20, 100);
  w3Text(far, INT64_MAX - 10, 0, INT64_MAX, 20, "I", {255, 0, 0});
  w3Text(far, INT64_MIN / 2, INT64_MIN / 2, INT64_MAX / 2, INT64_MAX / 2, "X", {255, 0, 0});
  EXPECT_EQ(far.p, before) << "boxes that end before the picture, or whose far edge would overflow";
}

// A fixed rendering: the same bytes everywhere (no fused multiply-add, no fast math).
TEST(StrokeFont, GoldenSample) {
  auto im = canvas(48, 12, 40);
  w3Text(im, 0, 0, 48, 12, "OV-12", {250, 220, 60});
  auto px = im.nrgba().Pix;
  uint64_t h = 1469598103934665603ull;
  for (uint8_t b : px) h = (h ^ b) * 1099511628211ull;
  std::string art;
  for (int64_t y = 0; y < 12; ++y) {
    for (int64_t x = 0; x < 48; ++x) {
      double v = im.p[size_t(y * 48 + x) * 3];
      art += v > 150 ? '#' : v < 35 ? '.' : ' ';
    }
    art += '|';
  }
  // s = 1.24, the block from x 8.128 over 31.74 pixels and from y 2.28 over 7.44; the
  // shadow offset rounds to 0, so the shadow only darkens under the ink.
  const char* want =
      "                                                |"
      "                                                |"
      "         ###  #    #          #    ####         |"
      "        #   #  #   #         ##    #   #        |"
      "        #   #  #  ##          #        #        |"
      "        #   ## #  #           #        #        |"
      "        #   ##  # #   ####    #       #         |"
      "        #   #   ###           #      #          |"
      "        #   #   ##            #    ##           |"
      "         ###     #           #### ######        |"
      "                                                |"
      "                                                |";
  EXPECT_EQ(art, want);
  // The exact bytes, as an independent rendering from the same rules gives them.
  EXPECT_EQ(h, 0x21f7a7096824c5d3ull) << std::hex << h;
}

}  // namespace
}  // namespace ov::tile
