/*
 * Checks sizes, colours and repeatability of the picture work on small flat pictures whose results
 * can be worked out by hand. Exact colours are compared through pstAt, and countOf counts the
 * pixels of one colour where position matters less than amount. Most expected values hang on
 * whether a step rounds or cuts, so they change with the arithmetic.
 */
#include "phone/social/photo_looks.h"
#include <gtest/gtest.h>
#include "phone/social/photo_caption.h"
namespace ov::phone::social {
namespace {
// Filled through pstFill, so the alpha is 255 as the working picture needs.
PstPicture flat(int w, int h, PstColour c) {
  PstPicture p;
  p.width = w, p.height = h;
  p.rgba.resize(size_t(w) * h * 4);
  pstFill(p, 0, 0, w, h, c);
  return p;
}

// 3 × 1000 gives a width of 0.6, rounded to 1, and 1000 × 999 gives 199.8, which makes a square.
// 150 × 120 is already small enough and keeps its size.
TEST(PstLooks, FitKeepsTheLongerSideAndRounds) {
  struct Case {
    int w, h, m, ww, wh;
  } cases[] = {{1000, 10, 200, 200, 2}, {10, 1000, 200, 2, 200}, {3, 1000, 200, 1, 200},
               {1000, 999, 200, 200, 200}, {150, 120, 200, 150, 120}, {5000, 3000, 3840, 3840, 2304}};
  for (const Case& c : cases) {
    const PstPicture p = pstFit(flat(c.w, c.h, {1, 2, 3}), c.m);
    EXPECT_EQ(p.width, c.ww) << c.w << "x" << c.h;
    EXPECT_EQ(p.height, c.wh) << c.w << "x" << c.h;
    EXPECT_EQ(pstAt(p, p.width - 1, p.height - 1), (PstColour{1, 2, 3}));
  }
}

TEST(PstLooks, ResizeAveragesTheBoxTruncated) {
  PstPicture p = flat(2, 2, {0, 0, 0});
  pstFill(p, 0, 0, 1, 1, {255, 10, 3});
  const PstPicture one = pstResize(p, 1, 1);
  // 255, 10 and 3 over four pixels are 63.75, 2.5 and 0.75, each cut to the whole number below.
  EXPECT_EQ(pstAt(one, 0, 0), (PstColour{63, 2, 0}));
}

// Covers both rounding and clamping: cool turns 250 into 220, 249.5 rounded up to 250, and 277
// held at 255. The unknown name has to leave the pixel alone.
TEST(PstLooks, FilterTable) {
  struct Case {
    const char* filter;
    PstColour in, want;
  } cases[] = {
      {"none", {12, 200, 77}, {12, 200, 77}},  {"bw", {255, 0, 0}, {68, 68, 68}},
      {"warm", {250, 250, 250}, {255, 255, 215}}, {"cool", {250, 250, 250}, {220, 250, 255}},
      {"vivid", {128, 128, 128}, {128, 128, 128}}, {"unknown", {1, 2, 3}, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    PstPicture p = flat(1, 1, c.in);
    pstFilter(p, c.filter, 7);
    EXPECT_EQ(pstAt(p, 0, 0), c.want) << c.filter;
    EXPECT_EQ(p.rgba[3], 255);
  }
}

TEST(PstLooks, VignetteDarkensOnlyTheCorners) {
  // An odd side gives an exact centre pixel, at 50.
  PstPicture p = flat(101, 101, {200, 200, 200});
  pstFilter(p, "vignette", 0);
  EXPECT_EQ(pstAt(p, 50, 50), (PstColour{200, 200, 200}));
  // A corner keeps 45 % of its light, and 200 × 0.45 is 90.
  for (auto [x, y] : {std::pair{0, 0}, {100, 0}, {0, 100}, {100, 100}}) EXPECT_EQ(pstAt(p, x, y), (PstColour{90, 90, 90}));
}

TEST(PstLooks, GrainIsTheSameForTheSameSeed) {
  PstPicture a = flat(40, 30, {128, 128, 128}), b = a, c = a;
  pstFilter(a, "grain", 42);
  pstFilter(b, "grain", 42);
  pstFilter(c, "grain", 43);
  EXPECT_EQ(a.rgba, b.rgba);
  EXPECT_NE(a.rgba, c.rgba);
  int lo = 255, hi = 0;
  for (size_t i = 0; i < a.rgba.size(); i += 4) {
    EXPECT_TRUE(a.rgba[i] == a.rgba[i + 1] && a.rgba[i] == a.rgba[i + 2]);  // one noise for the three channels
    lo = std::min<int>(lo, a.rgba[i]), hi = std::max<int>(hi, a.rgba[i]);
  }
  // On grey 128 the contrast step changes nothing, so what differs from 128 is the noise alone.
  EXPECT_GE(lo, 128 - 16);
  EXPECT_LE(hi, 128 + 16);
  // Keeps a faint or constant noise from passing the two limits above.
  EXPECT_GT(hi - lo, 20);
}

TEST(PstLooks, RandomMappingIsFixed) {
  // Two generators with one seed are read in the same mixed order, so both mappings must use up
  // the same number of draws.
  PstRandom r(1), again(1);
  for (int i = 0; i < 1000; ++i) {
    const uint64_t v = r.below(4);
    EXPECT_LT(v, 4u);
    EXPECT_EQ(v, again.below(4));
    const double u = r.real();
    EXPECT_TRUE(u >= 0 && u < 1);
    EXPECT_EQ(u, again.real());
  }
}

// With u = 28 the barn has g = 44, which gives 1000 + 88 by 800 + 176; the film has 61 px above
// the photo and 117 below.
TEST(PstLooks, FrameUnitAndSizes) {
  EXPECT_EQ(pstUnit(100, 100), 6);
  EXPECT_EQ(pstUnit(1000, 1200), 35);
  const PstCaption cap{true, "Green Acres", "Riverbend \u00B7 2024-05-01"};
  const PstPicture pic = flat(1000, 800, {10, 20, 30});  // u = 28
  struct Case {
    const char* frame;
    int w, h, x, y;  // size and where the picture sits
  } cases[] = {{"none", 1000, 800, 0, 0},     {"instant", 1056, 968, 28, 28}, {"barn", 1088, 976, 44, 44},
               {"field", 1072, 936, 36, 36}, {"film", 1056, 978, 28, 61},    {"oval", 1000, 800, 0, 0}};
  for (const Case& c : cases) {
    const PstPicture f = pstFrame(pic, c.frame, cap);
    EXPECT_EQ(f.width, c.w) << c.frame;
    EXPECT_EQ(f.height, c.h) << c.frame;
    EXPECT_EQ(pstAt(f, c.x, c.y), (PstColour{10, 20, 30})) << c.frame;
    // Together with the check above, this finds both opposite corners of the photo untouched, so
    // it was neither scaled nor painted over there.
    EXPECT_EQ(pstAt(f, c.x + 999, c.y + 799), (PstColour{10, 20, 30})) << c.frame;
  }
}

// A count of the pixels of colour c in [x0, x1) × [y0, y1).
int countOf(const PstPicture& p, PstColour c, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += pstAt(p, x, y) == c;
  return n;
}

TEST(PstLooks, BarnPlateOnlyWithACaption) {
  const PstPicture pic = flat(200, 100, {0, 0, 0});  // u 6, g 9
  const PstColour plate{238, 228, 204};
  // A caption that is on but has two empty lines gets no plate, the same as one that is off.
  EXPECT_EQ(countOf(pstFrame(pic, "barn", {true, "", ""}), plate, 0, 0, 218, 136), 0);
  EXPECT_EQ(countOf(pstFrame(pic, "barn", {false, "Farm", ""}), plate, 0, 0, 218, 136), 0);
  const PstPicture on = pstFrame(pic, "barn", {true, "Farm", ""});
  EXPECT_GT(countOf(on, plate, 0, 0, 218, 136), 500);
  EXPECT_GT(countOf(on, {92, 26, 20}, 0, 100, 218, 136), 0);  // lettered
  // the speckles are the same every time
  EXPECT_EQ(on.rgba, pstFrame(pic, "barn", {true, "Farm", ""}).rgba);
  // The speckle colour, looked for in the 9 px of boards above the photo.
  EXPECT_GT(countOf(on, {120, 34, 28}, 0, 0, 218, 9), 0);
}

TEST(PstLooks, FilmHolesHaveRoundedCorners) {
  const PstPicture f = pstFrame(flat(100, 100, {0, 0, 0}), "film", {false, "", ""});
  // u 6: pitch 15, hole 6 × 8, t 13, q 2; the first hole at x = 7
  EXPECT_EQ(pstAt(f, 7, 2), (PstColour{14, 14, 14}));
  EXPECT_EQ(pstAt(f, 8, 2), (PstColour{205, 205, 200}));
  // The opposite corner of the same hole, which covers x 7 to 12 and y 2 to 9.
  EXPECT_EQ(pstAt(f, 12, 9), (PstColour{14, 14, 14}));
  EXPECT_EQ(pstAt(f, 11, 9), (PstColour{205, 205, 200}));
}

TEST(PstLooks, WheatAndMix) {
  PstPicture p = flat(40, 40, {0, 0, 0});
  // One pixel under the smallest height that draws anything.
  pstWheat(p, 20, 30, 9, {255, 255, 255});
  EXPECT_EQ(countOf(p, {255, 255, 255}, 0, 0, 40, 40), 0);
  pstWheat(p, 20, 30, 14, {255, 255, 255});
  // stalk 14 + 4 rows × 2 steps × 2 grains + awn 1, each of d = 1 pixel
  EXPECT_EQ(countOf(p, {255, 255, 255}, 0, 0, 40, 40), 14 + 16 + 1);
  EXPECT_EQ(pstMix({142, 42, 34}, {106, 28, 24}, 0.6), (PstColour{120, 34, 28}));
}

TEST(PstLooks, FillSortsAndClips) {
  PstPicture p = flat(4, 4, {0, 0, 0});
  pstFill(p, 10, 10, 2, 2, {9, 9, 9});
  // The corners are given in reverse, and the square from 2 to 10 is clipped to 2 × 2 pixels.
  EXPECT_EQ(countOf(p, {9, 9, 9}, 0, 0, 4, 4), 4);
  pstPaste(p, flat(3, 3, {5, 5, 5}), -1, 3);
  // Only the top source row reaches row 3, and its first column falls off the left side.
  EXPECT_EQ(countOf(p, {5, 5, 5}, 0, 0, 4, 4), 2);
}

TEST(PstLooks, WorkingPictureIsOpaque) {
  Picture d;
  d.width = 2, d.height = 1;
  // A clear pixel and a half-clear one with straight samples: the first loses its colour, the
  // second keeps it unscaled.
  d.rgba = {10, 20, 30, 0, 40, 50, 60, 128};
  const PstPicture p = pstNRGBA(d);
  EXPECT_EQ(pstAt(p, 0, 0), (PstColour{0, 0, 0}));
  EXPECT_EQ(pstAt(p, 1, 0), (PstColour{40, 50, 60}));
  EXPECT_EQ(p.rgba[7], 255);
}
}  // namespace
}  // namespace ov::phone::social
