#include "base/pixel_font.h"

#include <gtest/gtest.h>

#include <vector>

namespace ov {
namespace {

struct Pic {
  int w, h;
  std::vector<uint8_t> px;
  Pic(int w_, int h_) : w(w_), h(h_), px(size_t(w_) * size_t(h_) * 4, 7) {}
  bool on(int x, int y) const { return px[(size_t(y) * size_t(w) + size_t(x)) * 4] == 200; }
  int count() const {
    int n = 0;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) n += on(x, y);
    return n;
  }
};

TEST(DrawText, GlyphTableAndLayout) {
  int glyphs = 0;
  for (char32_t c = 0; c < 128; c++) glyphs += beamGlyphOf(c).has_value() && !(c >= 'a' && c <= 'z');
  EXPECT_EQ(glyphs, 54);
  EXPECT_EQ(*beamGlyphOf('A'), (beamGlyph{0x0e, 0x11, 0x11, 0x1f, 0x11, 0x11, 0x11}));
  EXPECT_EQ(*beamGlyphOf('*'), (beamGlyph{0x00, 0x04, 0x15, 0x0e, 0x15, 0x04, 0x00}));
  EXPECT_FALSE(beamGlyphOf('~'));

  Pic p(40, 20);
  drawText(p.px.data(), p.w, p.h, 1, 2, "L", 2, 200, 201, 202, 203);
  // "L": the left column 7 rows high, the bottom row 5 columns wide, cells of 2 × 2.
  EXPECT_TRUE(p.on(1, 2) && p.on(2, 3) && p.on(1, 15));
  EXPECT_FALSE(p.on(3, 2));
  EXPECT_TRUE(p.on(10, 15));
  EXPECT_FALSE(p.on(11, 15));
  EXPECT_EQ(p.count(), (7 + 4) * 4);
  EXPECT_EQ(p.px[(3 * 40 + 1) * 4 + 3], 203);  // replaced, alpha too
  EXPECT_EQ(p.px[0], 7);                       // nothing else changes
}

TEST(DrawText, CaseUnknownsAndClipping) {
  Pic lower(20, 10), upper(20, 10);
  drawText(lower.px.data(), 20, 10, 0, 0, "ab", 1, 200, 0, 0, 255);
  drawText(upper.px.data(), 20, 10, 0, 0, "AB", 1, 200, 0, 0, 255);
  EXPECT_EQ(lower.px, upper.px);
  Pic q(20, 10), unk(20, 10), bad(20, 10);
  drawText(q.px.data(), 20, 10, 0, 0, "??", 1, 200, 0, 0, 255);
  drawText(unk.px.data(), 20, 10, 0, 0, "~\xc3\xa9", 1, 200, 0, 0, 255);  // one code point, two bytes
  EXPECT_EQ(q.px, unk.px);
  drawText(bad.px.data(), 20, 10, 0, 0, "\xff\xc3", 1, 200, 0, 0, 255);  // two invalid bytes: two "?"
  EXPECT_EQ(q.px, bad.px);
  // Drawing past every edge is cut off without touching memory outside the picture.
  Pic s(6, 6);
  drawText(s.px.data(), 6, 6, -3, -4, "W#", 3, 200, 0, 0, 255);
  drawText(s.px.data(), 6, 6, 4, 5, std::string(1000, 'M'), 1 << 20, 200, 0, 0, 255);
  EXPECT_GT(s.count(), 0);
}

}  // namespace
}  // namespace ov
