#include "world/tile/buildings/textures/parts_sheet.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

#include "world/tile/buildings/city/brick.h"
#include "world/tile/buildings/textures/building_sheets.h"

namespace ov::tile {
namespace {

// One cell painted alone into a picture of its own size.
template <typename Fn>
w3Img partsCell(int64_t w, int64_t h, Fn paint, bool alpha = false) {
  w3Img img = newW3Img(w, h);
  if (alpha) img.makeA();
  paint(img);
  return img;
}
w3RGB partsAt(const w3Img& m, int64_t x, int64_t y) {
  const size_t k = 3 * (size_t(y) * size_t(m.w) + size_t(x));
  return {m.p[k], m.p[k + 1], m.p[k + 2]};
}
double partsA(const w3Img& m, int64_t x, int64_t y) { return m.a[size_t(y) * size_t(m.w) + size_t(x)]; }
bool partsNear(w3RGB a, w3RGB b, double e) {
  return std::fabs(a.r - b.r) <= e && std::fabs(a.g - b.g) <= e && std::fabs(a.b - b.b) <= e;
}

TEST(W3PartsImage, UnpaintedBlackSeeThroughOnlyInTheInsideCellsSameBytesOnOneAndManyWorkers) {
  const ddsImage& s = wl3BuildingSheets().at("bld3_parts");
  ASSERT_EQ(s.W, 1024);
  ASSERT_EQ(s.H, 2048);
  auto px = [&](int x, int y) { return std::vector<uint8_t>(s.at(x, y), s.at(x, y) + 4); };
  const std::vector<uint8_t> black{0, 0, 0, 255};
  struct Rect {
    int x, y, w, h;
  };
  for (const Rect& r : {Rect{192, 1344, 64, 64}, Rect{320, 1344, 64, 64}, Rect{0, 1472, 1024, 32},
                        Rect{128, 1952, 896, 64}, Rect{0, 2016, 1024, 32}})
    for (int y = r.y; y < r.y + r.h; y++)
      for (int x = r.x; x < r.x + r.w; x++) ASSERT_EQ(px(x, y), black) << x << " " << y;
  // Alpha below 255 only in the deep windows, deep shop panes, the wreath and the pumpkin.
  auto seeThroughCell = [](int x, int y) {
    return (y >= 1504 && y < 1696 && x < 1024) || (y >= 1696 && y < 1952) || (y >= 1952 && y < 2016 && x < 128);
  };
  for (int y = 0; y < 2048; y++)
    for (int x = 0; x < 1024; x++)
      if (!seeThroughCell(x, y)) ASSERT_EQ(s.at(x, y)[3], 255) << x << " " << y;
  // Deep W2 (bare room): alpha 140 on its glass, 255 on frame and rail; deep W3 (net
  // curtain) solid everywhere and equal to its front picture.
  EXPECT_EQ(s.at(256 + 64, 1504 + 45)[3], 140);
  EXPECT_EQ(s.at(256 + 64, 1504 + 150)[3], 140);
  EXPECT_EQ(s.at(256 + 2, 1504 + 45)[3], 255);
  EXPECT_EQ(s.at(256 + 64, 1504 + 95)[3], 255);
  EXPECT_NE(px(256 + 64, 1504 + 45), px(256 + 64, 45));  // tinted dark glass
  for (int y = 0; y < 192; y++) ASSERT_EQ(std::memcmp(s.at(384, 1504 + y), s.at(384, y), 4 * 128), 0) << y;
  for (int y = 0; y < 256; y++) ASSERT_EQ(std::memcmp(s.at(384, 1696 + y), s.at(384, 192 + y), 4 * 128), 0) << y;
  // Painting all at once on one worker or many gives the same picture.
  const int was = wtWorkers();
  wtSetWorkers(1);
  const ddsImage one = w3PartsImage().nrgba();
  wtSetWorkers(was);
  EXPECT_EQ(one.Pix, s.Pix);
}

TEST(W3PartsPainters, WindowFrameRailAndMuntins) {
  w3WinStyle bare = w3WinStylesW()[2];  // 1 × 1, bare room
  const w3Img w2 = partsCell(128, 192, [&](w3Img& m) { w3DrawWindow(m, 0, 0, 128, 192, bare); });
  // The frame is 8.96 px wide: column 8 is frame, column 9 glass (much darker).
  EXPECT_GT(partsAt(w2, 8, 150).r, 160);
  EXPECT_LT(partsAt(w2, 9, 150).r, 150);
  // Inner quarter of the frame (beyond 6.72 px) shaded 0.82.
  EXPECT_NEAR(partsAt(w2, 7, 150).r / partsAt(w2, 5, 150).r, 0.82, 0.02);
  // The meeting rail spans 89.28 to 100.032; only below 96 is it shaded.
  EXPECT_LT(partsAt(w2, 64, 88).r, 150);
  EXPECT_GT(partsAt(w2, 64, 90).r, 160);
  EXPECT_NEAR(partsAt(w2, 64, 95).r / partsAt(w2, 64, 90).r, 1, 0.02);
  EXPECT_NEAR(partsAt(w2, 64, 96).r / partsAt(w2, 64, 95).r, 0.8, 0.02);
  EXPECT_NEAR(partsAt(w2, 64, 99).r / partsAt(w2, 64, 95).r, 0.8, 0.02);
  EXPECT_LT(partsAt(w2, 64, 100).r, 150);
  // Three panes across: bars at a third and two thirds of the opening in both sashes,
  // none with one pane.
  struct Case {
    int64_t cols;
    int x;
    bool bar;
  } cases[] = {{3, 45, true}, {3, 82, true}, {3, 64, false}, {1, 45, false}, {1, 82, false}};
  for (const Case& c : cases) {
    w3WinStyle st = bare;
    st.cols = c.cols;
    const w3Img m = partsCell(128, 192, [&](w3Img& i) { w3DrawWindow(i, 0, 0, 128, 192, st); });
    for (int y : {40, 150}) EXPECT_EQ(partsAt(m, c.x, y).r > 170, c.bar) << c.cols << " " << c.x << " " << y;
  }
}

TEST(W3PartsPainters, DoorsGarageAndShopPane) {
  // Door 3 ignores its colour.
  const w3Img d0 = partsCell(128, 256, [](w3Img& m) { w3DrawDoor(m, 0, 0, 128, 256, 3, 123, {0, 0, 0}); });
  const w3Img d1 = partsCell(128, 256, [](w3Img& m) { w3DrawDoor(m, 0, 0, 128, 256, 3, 123, {255, 10, 10}); });
  EXPECT_EQ(d0.p, d1.p);
  // A panelled door takes its colour; an unknown style paints style 2.
  const w3Img p2 = partsCell(128, 256, [](w3Img& m) { w3DrawDoor(m, 0, 0, 128, 256, 2, 122, {236, 234, 228}); });
  const w3Img p9 = partsCell(128, 256, [](w3Img& m) { w3DrawDoor(m, 0, 0, 128, 256, 9, 122, {236, 234, 228}); });
  EXPECT_EQ(p2.p, p9.p);
  // Garage: every section begins with a joint about 1.9 px high, the top one included.
  const w3Img g = partsCell(256, 256, [](w3Img& m) { w3DrawGarage(m, 0, 0, 256, 256); });
  const w3RGB joint{232 * 0.7, 230 * 0.7, 222 * 0.7};
  for (int y : {6, 7, 69, 131, 194})
    for (int x : {20, 100, 200}) EXPECT_TRUE(partsNear(partsAt(g, x, y), joint, 1e-9)) << x << " " << y;
  for (int y : {5, 8, 70}) EXPECT_FALSE(partsNear(partsAt(g, 100, y), joint, 1)) << y;
  // Shop pane: a 3-pixel frame.
  const w3Img sp = partsCell(256, 256, [](w3Img& m) { w3DrawShopPane(m, 0, 0, 256, 256, 1); });
  EXPECT_TRUE(partsNear(partsAt(sp, 2, 100), {56, 48, 40}, 1e-9));
  EXPECT_FALSE(partsNear(partsAt(sp, 3, 100), {56, 48, 40}, 1));
}

TEST(W3PartsPainters, TowerBaysAndWallPatches) {
  const w3Img b = partsCell(256, 256, [](w3Img& m) { w3DrawTowerBay(m, 0, 0, 256, 256, 0); });
  // Columns of 85.33 px with mullions over their first 1.6 and last 1.2 px.
  for (int x : {0, 85, 255}) EXPECT_TRUE(partsNear(partsAt(b, x, 100), {64, 68, 73}, 1e-9)) << x;
  for (int x : {2, 83, 88, 253}) EXPECT_FALSE(partsNear(partsAt(b, x, 100), {64, 68, 73}, 1)) << x;
  // The spandrel from row 194.56: dark edges up to 197.12 and from 252.16, the glass
  // colour × 0.78 between.
  for (int y : {195, 196, 253, 255}) EXPECT_TRUE(partsNear(partsAt(b, 40, y), {62, 66, 70}, 2.6)) << y;
  EXPECT_TRUE(partsNear(partsAt(b, 40, 220), {70 * 0.78, 104 * 0.78, 130 * 0.78}, 2.6));
  // Masonry bays and an unknown style (brick) differ from the curtain wall.
  const w3Img br = partsCell(256, 256, [](w3Img& m) { w3DrawTowerBay(m, 0, 0, 256, 256, 3); });
  const w3Img b7 = partsCell(256, 256, [](w3Img& m) { w3DrawTowerBay(m, 0, 0, 256, 256, 7); });
  EXPECT_EQ(br.p, b7.p);
  // Patches 14 and 15 carry no noise: every pixel mixes their two colours by quarters.
  const w3Img pt = partsCell(1024, 1024, [](w3Img& m) {
    w3DrawPatch(m, 14);
    w3DrawPatch(m, 15);
  });
  struct Two {
    int64_t i;
    w3RGB c0, c1;
  } twos[] = {{14, {232, 230, 224}, {232 * 0.82, 230 * 0.82, 224 * 0.82}}, {15, {226, 224, 216}, {36, 34, 30}}};
  for (const Two& t : twos)
    for (int y = 960; y < 1024; y++)
      for (int x = int(64 * t.i); x < 64 * t.i + 64; x++) {
        const w3RGB c = partsAt(pt, x, y);
        bool ok = false;
        for (int k = 0; k <= 4; k++) ok = ok || partsNear(c, w3Mix(k / 4.0, t.c0, t.c1), 1e-9);
        ASSERT_TRUE(ok) << t.i << " " << x << " " << y;
      }
}

TEST(W3PartsInside, DeepWindowsPanesAndTint) {
  // W0: solid under the blind (top 35 % of the opening), see-through below it.
  const auto& W = w3WinStylesW();
  const w3Img w0 = partsCell(128, 192, [&](w3Img& m) { w3DrawWindowDeep(m, 0, 0, 128, 192, W[0]); }, true);
  EXPECT_EQ(partsA(w0, 64, 30), 0);
  EXPECT_EQ(partsA(w0, 64, 80), 1);
  for (int y = 102; y < 182; y += 5) EXPECT_EQ(partsA(w0, 64, y), 1) << y;
  // Net curtains (W3, T3): no see-through pixel, the front picture unchanged.
  for (const w3WinStyle& st : {W[3], w3WinStylesT()[3]}) {
    const int64_t h = st.seed == 104 ? 192 : 256;
    const w3Img deep = partsCell(128, h, [&](w3Img& m) { w3DrawWindowDeep(m, 0, 0, 128, h, st); }, true);
    const w3Img front = partsCell(128, h, [&](w3Img& m) { w3DrawWindow(m, 0, 0, 128, h, st); });
    EXPECT_EQ(deep.p, front.p) << st.seed;
    for (double a : deep.a) ASSERT_EQ(a, 0);
  }
  // Tint: weight 0.5 becomes dark glass, 0.25 keeps its colour; no alpha plane, no change.
  w3Img t = newW3Img(4, 1);
  t.makeA();
  for (int x = 0; x < 4; x++) t.set(x, 0, {200, 200, 200});
  t.a = {0.5, 0.25, 1, 0};
  w3TintClear(t, 0, 0, 4, 1, 7);
  EXPECT_FALSE(partsNear(partsAt(t, 0, 0), {200, 200, 200}, 1));
  EXPECT_TRUE(partsNear(partsAt(t, 1, 0), {200, 200, 200}, 0));
  EXPECT_FALSE(partsNear(partsAt(t, 2, 0), {200, 200, 200}, 1));
  EXPECT_TRUE(partsNear(partsAt(t, 3, 0), {200, 200, 200}, 0));
  w3Img noA = newW3Img(2, 1);
  w3TintClear(noA, 0, 0, 2, 1, 7);
  EXPECT_TRUE(partsNear(partsAt(noA, 0, 0), {0, 0, 0}, 0));
  // Deep shop pane: a solid frame of exactly 4 px.
  const w3Img sp = partsCell(256, 256, [](w3Img& m) { w3DrawShopPaneDeep(m, 0, 0, 256, 256, 0); }, true);
  for (int x : {0, 3, 252, 255}) EXPECT_EQ(partsA(sp, x, 100), 0) << x;
  for (int x : {4, 128, 251}) EXPECT_EQ(partsA(sp, x, 100), 1) << x;
  EXPECT_TRUE(partsNear(partsAt(sp, 3, 100), {40, 40, 42}, 0));
}

TEST(W3PartsInside, RoomShopBacksAndPatches) {
  const w3Img r = partsCell(1024, 128, [](w3Img& m) {
    for (int64_t k = 0; k < 8; k++) w3DrawRoomBack(m, 128 * k, 0, 128, 128, k);
  });
  // Kind 6 has a grey carpet, the others boards; kind 7 a dark wall without furniture.
  EXPECT_TRUE(partsNear(partsAt(r, 6 * 128 + 64, 120), {120, 116, 112}, 1e-9));
  EXPECT_FALSE(partsNear(partsAt(r, 7 * 128 + 64, 120), {120, 116, 112}, 1));
  for (int y = 14; y < 108; y += 4)
    for (int x = 7 * 128; x < 8 * 128; x += 8) {
      ASSERT_NEAR(partsAt(r, x, y).r, 48, 48 * 0.11) << x << " " << y;
      ASSERT_NEAR(partsAt(r, x, y).g / partsAt(r, x, y).b, 48.0 / 50, 1e-9);
    }
  // Shop backs: kinds past 3 paint kind 3; the ceiling is shared by all kinds.
  const w3Img s3 = partsCell(256, 128, [](w3Img& m) { w3DrawShopBack(m, 0, 0, 256, 128, 3); });
  const w3Img s8 = partsCell(256, 128, [](w3Img& m) { w3DrawShopBack(m, 0, 0, 256, 128, 8); });
  EXPECT_EQ(s3.p, s8.p);
  EXPECT_TRUE(partsNear(partsAt(s3, 10, 4), {232, 232, 228}, 1e-9));
  // The wreath and pumpkin paint see-through holes at their own places; their grid
  // places stay unpainted.
  w3Img p = newW3Img(1024, 2048);
  p.makeA();
  for (int64_t c = 0; c < 26; c++) w3DrawPatch2(p, c);
  EXPECT_EQ(partsA(p, 32, 1952 + 32), 1);        // wreath centre
  EXPECT_EQ(partsA(p, 3, 1952 + 3), 1);          // outside the ring
  EXPECT_EQ(partsA(p, 64 + 32, 1952 + 10), 0);   // pumpkin skin
  EXPECT_EQ(partsA(p, 64 + 21, 1952 + 23), 1);   // an eye
  for (int64_t x : {192 + 32, 320 + 32}) EXPECT_TRUE(partsNear(partsAt(p, x, 1344 + 32), {0, 0, 0}, 0));
  EXPECT_FALSE(partsNear(partsAt(p, 64 * 2 + 32, 1280 + 32), {0, 0, 0}, 1));
}

TEST(CtBrick, CoursesRepeatAcrossTheWidth) {
  // 16 m holds 79 bricks: shifted by that many the pattern repeats, only the per-pixel
  // grain differs.
  const double period = 79 * 0.2032;
  for (double y = 0.01; y < 4; y += 0.037)
    for (double x = 0.003; x < 16; x += 0.29) {
      const ctBrickOut a = ctBrick(433, x, y, 0.2, 16, {140, 74, 56}, {160, 150, 136});
      const ctBrickOut b = ctBrick(433, x + period, y, 0.2, 16, {140, 74, 56}, {160, 150, 136});
      ASSERT_EQ(a.mortar, b.mortar) << x << " " << y;
      ASSERT_TRUE(partsNear(a.c, b.c, a.mortar ? 0 : 9)) << x << " " << y;
    }
  // Odd courses are shifted by half a brick.
  EXPECT_TRUE(ctBrick(1, 0.001, 0.03, 0, 16, {140, 74, 56}, {160, 150, 136}).mortar);
  EXPECT_FALSE(ctBrick(1, 0.001, 0.0677 + 0.03, 0, 16, {140, 74, 56}, {160, 150, 136}).mortar);
}

}  // namespace
}  // namespace ov::tile
