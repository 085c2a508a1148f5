/*
 * Checks the garment texture functions on small synthetic pictures whose right answer can be
 * worked out by hand. makePic and solid build the input, the function under test draws it, and at
 * or allTexels reads the result back for comparison with exact colours. Exact comparison works
 * because the sampled points lie away from colour borders, where bilinear blending would mix two
 * pixels. The tests share no state, so they can run in any order.
 */
#include "content/garment_textures.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
namespace ov::content {
namespace {

using Px = std::array<uint8_t, 4>;

// Pixels are stored row by row, four bytes each, so pixel (x, y) begins at byte (y · w + x) · 4:
// with w = 4, pixel (1, 2) begins at byte 36. f receives the column first, then the row.
Picture makePic(int w, int h, const std::function<Px(int, int)>& f) {
  Picture p;
  p.width = w;
  p.height = h;
  p.rgba.resize(size_t(w) * size_t(h) * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Px v = f(x, y);
      std::copy(v.begin(), v.end(), p.rgba.begin() + (ptrdiff_t(y) * w + x) * 4);
    }
  return p;
}
Picture solid(int w, int h, Px v) {
  return makePic(w, h, [v](int, int) { return v; });
}
// c is the column and r the row, and both must lie inside the picture, since nothing here checks
// them.
Px at(const Picture& p, int c, int r) {
  const uint8_t* q = p.rgba.data() + (size_t(r) * size_t(p.width) + size_t(c)) * 4;
  return {q[0], q[1], q[2], q[3]};
}
// An empty picture also gives true, so a size that matters needs its own check.
bool allTexels(const Picture& p, Px v) {
  for (int r = 0; r < p.height; ++r)
    for (int c = 0; c < p.width; ++c)
      if (at(p, c, r) != v) return false;
  return true;
}

constexpr Px kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kClear{0, 0, 0, 0};
// The default cwRGB with full alpha, which is what a garment shows wherever nothing is printed.
constexpr Px kGrey{242, 242, 242, 255};

// An empty want stands for the default grey. The last row shows the digit pairs being read as hex:
// 01, 23 and 45 give 1, 35 and 69.
TEST(GarmentColor, Table) {
  struct Case {
    const char* text;
    cwRGB want;
  } cases[] = {
      {"#FFAA00", {255, 170, 0}}, {"#ffaa00", {255, 170, 0}}, {"#ffaa0", {}}, {"ffaa00", {}},
      {"", {}},                   {"#ffaa00 ", {}},           {"#gg0000", {}}, {"#012345", {1, 35, 69}},
  };
  for (const auto& c : cases) EXPECT_EQ(cwParseColor(c.text), c.want) << '"' << c.text << '"';
  // Spells out the grey, because the empty wants in the table would follow along if the defaults
  // of cwRGB changed.
  EXPECT_EQ(cwParseColor(""), (cwRGB{242, 242, 242}));
}

TEST(GarmentSample, TransparentNeighboursDoNotDarkenTheEdge) {
  // Half of the weight falls on red with alpha 1 and half on a clear pixel. Averaging plain
  // colours would give 127.5 for red; weighting by alpha keeps 255 and lets only Cover drop to
  // 0.5.
  Picture p = makePic(2, 1, [](int x, int) { return x == 0 ? kRed : kClear; });
  cwSampled s = cwSample(p, 0.5, 0.5);  // halfway between the two pixels
  EXPECT_DOUBLE_EQ(s.R, 255);
  EXPECT_DOUBLE_EQ(s.G, 0);
  EXPECT_DOUBLE_EQ(s.Cover, 0.5);
  // With no alpha anywhere the weights sum to zero, and the colour must come out as 0 instead of
  // the result of a division by zero.
  cwSampled none = cwSample(solid(3, 3, kClear), 0.5, 0.5);
  EXPECT_EQ(none.Cover, 0);
  EXPECT_EQ(none.R, 0);
  // Far outside the picture the edge pixels are repeated, no overflow.
  EXPECT_DOUBLE_EQ(cwSample(p, -1e30, 1e30).R, 255);
}

TEST(GarmentPlace, IconIsCentredAndKeepsItsShape) {
  // 100 × 50 on 256 × 256 with margin 0.06: 225.28 × 112.64 at (15.36, 71.68).
  Picture tex = cwPlace(solid(100, 50, kRed), 256, 256, 0.06);
  ASSERT_EQ(tex.width, 256);
  ASSERT_EQ(tex.height, 256);
  // A texel belongs to the print when its centre does. The left edge is at 15.36, so column 15
  // (centre 15.5) is red and column 14 (14.5) is clear; the right edge is at 240.64, so 240 is in
  // and 241 is out.
  struct Case {
    int c, r;
    Px want;
  } cases[] = {
      {15, 128, kRed}, {14, 128, kClear}, {240, 128, kRed}, {241, 128, kClear},
      {128, 72, kRed}, {128, 71, kClear}, {128, 183, kRed}, {128, 184, kClear},
  };
  for (const auto& c : cases) EXPECT_EQ(at(tex, c.c, c.r), c.want) << c.c << "," << c.r;
  // Upright: the picture's top row lands at the texture's top.
  Picture twoTone = makePic(100, 50, [](int, int y) { return y < 25 ? kRed : kBlue; });
  // Row 80 lies (80.5 − 71.68) / 112.64 = 0.08 of the way down the print, well inside the red
  // half, and row 175 lies 0.92 down, inside the blue half.
  Picture t2 = cwPlace(twoTone, 256, 256, 0.06);
  EXPECT_EQ(at(t2, 128, 80), kRed);
  EXPECT_EQ(at(t2, 128, 175), kBlue);
}

TEST(GarmentSleeve, ShapeDecidesWhatPartIsUsed) {
  // Stripes across the long side: the outer three sixteenths red or blue, the middle green.
  auto across = [](int x, int) { return x < 3 ? kRed : x > 12 ? kBlue : kGreen; };
  auto down = [](int, int y) { return y < 24 ? kRed : y > 103 ? kBlue : kGreen; };
  // q is the picture's width over height divided by that of the 512 × 1024 sleeve: 16 × 8 gives 2
  // / 0.5 = 4. When only the middle half is used, the first texel samples at a quarter, pixel 4 of
  // 16, which is past the red stripe and therefore green.
  struct Case {
    const char* what;
    Picture pic;
    bool alongRows;
    Px edge;  // the texel at the start of the long side
  } cases[] = {
      {"twice as wide (q = 4): middle half across", makePic(16, 8, across), false, kGreen},
      {"eight times as high (q = 0.25): middle half down", makePic(16, 128, down), true, kGreen},
      {"square (q = 2): whole", makePic(16, 16, across), false, kRed},
      {"twice as high (q = 1): whole", makePic(16, 32, down), true, kRed},
  };
  for (const auto& c : cases) {
    Picture tex = cwSleeve(c.pic, 512, 1024);
    ASSERT_EQ(tex.width, 512);
    ASSERT_EQ(tex.height, 1024);
    Px first = c.alongRows ? at(tex, 256, 0) : at(tex, 0, 512);
    // Red and green are enough to tell the stripes apart. Alpha is left out because the sleeve
    // fades at its edges.
    EXPECT_EQ(first[0], c.edge[0]) << c.what;
    EXPECT_EQ(first[1], c.edge[1]) << c.what;
  }
  // Alpha: full in the middle, 35 % plus the column fade at the outer edge.
  Picture tex = cwSleeve(solid(8, 16, kRed), 512, 1024);
  EXPECT_EQ(at(tex, 256, 512)[3], 255);
  EXPECT_EQ(at(tex, 0, 512)[3], 96);    // (0.35 + 0.65 · 0.5 / 12.8) · 255
  EXPECT_EQ(at(tex, 256, 0)[3], 3);     // 0.5 / 40.96 · 255
  EXPECT_TRUE(allTexels(cwSleeve(solid(8, 8, kClear), 512, 1024), kClear));
}

// The texel whose centre is nearest the model point (x, y) of a panel.
std::array<int, 2> texelOf(const cwPanel& p, double x, double y, int S) {
  // v grows upwards while rows count downwards, hence 1 − v for the row.
  double u = p.Ax * x + p.Cx, v = p.By * y + p.Dy;
  return {int(u * S), int((1 - v) * S)};
}

// Pins the exact texel ranges, so a change to a layout constant or to the rounding shows up here.
// The ranges are half-open: the hat's R1 of 2048 means that row 2047 is the last one.
TEST(GarmentWear, PanelRanges) {
  const cwLayout* tee = cwLayoutFor("teeM");
  const cwLayout* hood = cwLayoutFor("hoodM");
  // Stops the test before the null pointer of a missing layout would be dereferenced below.
  ASSERT_TRUE(tee && hood && cwLayoutFor("teeF"));
  EXPECT_EQ(cwLayoutFor("cap"), nullptr);
  struct Case {
    const char* what;
    cwTexelRange got, want;
  } cases[] = {
      {"teeM front", cwPanelRange(tee->Front, 2048), {406, 724, 1344, 1676}},
      {"teeM back", cwPanelRange(tee->Back, 2048), {344, 786, 314, 759}},
      {"hoodM front", cwPanelRange(hood->Front, 2048), {1421, 1745, 1314, 1639}},
      {"hoodM back", cwPanelRange(hood->Back, 2048), {565, 959, 1349, 1771}},
      {"hat", cwHatRange(2048), {512, 1577, 1515, 2048}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.got.C0, c.want.C0) << c.what;
    EXPECT_EQ(c.got.C1, c.want.C1) << c.what;
    EXPECT_EQ(c.got.R0, c.want.R0) << c.what;
    EXPECT_EQ(c.got.R1, c.want.R1) << c.what;
  }
}

TEST(GarmentWear, PrintsOnlyInsideThePanelsRange) {
  const cwLayout& tee = *cwLayoutFor("teeM");
  Picture tex = cwWear(solid(40, 40, kRed), "both", cwParseColor("#0000ff"), 512, tee);
  cwTexelRange f = cwPanelRange(tee.Front, 512), b = cwPanelRange(tee.Back, 512);
  int printed = 0;
  for (int r = 0; r < 512; ++r)
    for (int c = 0; c < 512; ++c) {
      // The range is only an outer bound. Texels inside it may keep the garment's colour or blend
      // at the print's edge, so the colour is fixed only outside, and the count below proves that
      // something was printed at all.
      bool inside = (c >= f.C0 && c < f.C1 && r >= f.R0 && r < f.R1) || (c >= b.C0 && c < b.C1 && r >= b.R0 && r < b.R1);
      Px px = at(tex, c, r);
      EXPECT_EQ(px[3], 255);
      if (!inside) ASSERT_EQ(px, kBlue) << c << "," << r;
      printed += px == kRed;
    }
  EXPECT_GT(printed, 0);
}

TEST(GarmentWear, PlacementAndMirroring) {
  const cwLayout& tee = *cwLayoutFor("teeM");
  // Left half red, right half blue, 4 × 1: fitted to the full width of each panel.
  Picture pic = makePic(4, 1, [](int x, int) { return x < 2 ? kRed : kBlue; });
  // A 4 × 1 picture fitted to a width of 0.21 is 0.21 / 4 = 0.0525 high. Both test points sit left
  // of the middle and clear of the red and blue seam, so they show one pure colour.
  const int S = 2048;
  // Front: fitted 0.21 × 0.0525 and centred at y 1.285; back: 0.27 × 0.0675 at 1.27.
  auto frontLeft = texelOf(tee.Front, -0.05, 1.285, S);
  auto backLeft = texelOf(tee.Back, -0.07, 1.27, S);
  struct Case {
    const char* placement;
    Px front, back;
  } cases[] = {
      {"both", kRed, kBlue},   // the back is mirrored: its model left shows the picture's right
      {"back", kGrey, kBlue},  // the front stays the plain colour
      {"front", kRed, kGrey},  {"", kRed, kGrey}, {"sideways", kRed, kGrey},
  };
  for (const auto& c : cases) {
    Picture tex = cwWear(pic, c.placement, cwRGB{}, S, tee);
    EXPECT_EQ(at(tex, frontLeft[0], frontLeft[1]), c.front) << c.placement;
    EXPECT_EQ(at(tex, backLeft[0], backLeft[1]), c.back) << c.placement;
  }
  // A fully transparent picture must leave the garment plain, even when both panels are printed.
  EXPECT_TRUE(allTexels(cwWear(solid(10, 10, kClear), "both", cwRGB{}, 256, tee), kGrey));
}

TEST(GarmentHat, PrintsTheFrontWithinItsRegion) {
  Picture tex = cwHat(solid(20, 10, kRed), cwRGB{}, 2048);
  cwTexelRange rg = cwHatRange(2048);
  int printed = 0;
  for (int r = 0; r < 2048; ++r)
    for (int c = 0; c < 2048; ++c) {
      Px px = at(tex, c, r);
      bool inside = c >= rg.C0 && c < rg.C1 && r >= rg.R0 && r < rg.R1;
      // Compares by hand and reports only a mismatch, since the loop passes over more than four
      // million texels.
      if (!inside && px != kGrey) FAIL() << c << "," << r;
      printed += px == kRed;
    }
  EXPECT_GT(printed, 0);
  EXPECT_TRUE(allTexels(cwHat(solid(4, 4, kClear), cwRGB{1, 2, 3}, 256), (Px{1, 2, 3, 255})));
}

TEST(GarmentSheets, SizesAndContent) {
  // The longer side decides the size. A full print goes from 512 to 1024 above 512, while the
  // vinyl sheet stays at 512 up to 699 and becomes 1024 from 700.
  struct Case {
    int w, h, full, vinyl;
  } cases[] = {{512, 300, 512, 512}, {513, 10, 1024, 512}, {699, 699, 1024, 512}, {700, 10, 1024, 1024}, {10, 700, 1024, 1024}};
  for (const auto& c : cases) {
    Picture pic = solid(c.w, c.h, kRed);
    EXPECT_EQ(cwFull(pic, cwRGB{}).width, c.full) << c.w << "x" << c.h;
    Picture v = cwVinylTex(pic);
    EXPECT_EQ(v.width, c.vinyl) << c.w << "x" << c.h;
    EXPECT_EQ(v.height, c.vinyl);
  }
  // Full prints blend over the colour; the vinyl sheet keeps the picture's alpha.
  Picture half = makePic(2, 2, [](int x, int) { return x == 0 ? Px{255, 0, 0, 255} : Px{255, 0, 0, 0}; });
  // On a 512 texture the two source columns have their centres at 128 and 384. Columns 10 and 500
  // lie outside these, so each shows one edge pixel unblended.
  Picture full = cwFull(half, cwRGB{0, 0, 255});
  EXPECT_EQ(at(full, 10, 10), kRed);
  EXPECT_EQ(at(full, 500, 10), kBlue);
  Picture vinyl = cwVinylTex(half);
  EXPECT_EQ(at(vinyl, 10, 10), kRed);
  EXPECT_EQ(at(vinyl, 500, 10)[3], 0);
  EXPECT_TRUE(allTexels(cwVinylTex(solid(5, 5, kClear)), kClear));
  EXPECT_TRUE(allTexels(cwFull(solid(5, 5, kClear), cwRGB{}), kGrey));
}

TEST(GarmentSheets, MirrorSwapsColumns) {
  // Each pixel carries its own coordinates, so a misplaced one can't pass unnoticed. The odd width
  // also covers the middle column, which has to stay where it is.
  Picture p = makePic(3, 2, [](int x, int y) { return Px{uint8_t(x), uint8_t(y), 7, 9}; });
  Picture m = cwMirror(p);
  ASSERT_EQ(m.width, 3);
  ASSERT_EQ(m.height, 2);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(at(m, c, r), at(p, 2 - c, r));
}

}  // namespace
}  // namespace ov::content
