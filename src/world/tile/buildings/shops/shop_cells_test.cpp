// The shop cells of the parts sheet: every pixel of cells 26 to 47 painted and nothing
// else, the book shelves' rows, the checkerboard, the cooler's frame, the bottles and the
// stone tile's joints; the same bytes on one worker and on four.
#include <gtest/gtest.h>

#include <cmath>

#include "world/tile/buildings/shops/sign_painters.h"
#include "world/tile/buildings/textures/building_sheets.h"
#include "world/tile/kit/work_pool.h"
namespace ov::tile {
namespace {

TEST(W3ShopCells, CellsAndTheirPictures) {
  w3Img s = newW3Img(1024, 2048);
  for (auto& v : s.p) v = NAN;
  w3DrawShopCell(s, 25);
  w3DrawShopCell(s, 48);
  for (int64_t k = 26; k <= 47; k++) w3DrawShopCell(s, k);
  size_t painted = 0, stray = 0;
  for (int64_t y = 0; y < 2048; y++)
    for (int64_t x = 0; x < 1024; x++) {
      const int64_t k = y >= 1280 && y < 1472 ? (y - 1280) / 64 * 16 + x / 64 : -1;
      const bool in = k >= 26 && k <= 47;
      const bool p = !std::isnan(s.p[size_t(y * 1024 + x) * 3]);
      painted += in && p;
      stray += !in && p;
    }
  EXPECT_EQ(painted, 22u * 64 * 64);
  EXPECT_EQ(stray, 0u);
  const ddsImage d = s.nrgba();
  auto px = [&](int x, int y) { return std::array<int, 3>{d.at(x, y)[0], d.at(x, y)[1], d.at(x, y)[2]}; };
  for (int y = 1408; y < 1424; y++) {
    EXPECT_GT(px(260, y)[0], 180);  // cell 36 light square
    EXPECT_LT(px(276, y)[0], 60);   // and dark square
  }
  EXPECT_EQ(px(896, 1344), (std::array<int, 3>{180, 182, 186}));  // cell 30's frame
  // Cell 37's joint runs along its top row and left column only.
  EXPECT_EQ(px(320, 1430), (std::array<int, 3>{110, 110, 108}));
  EXPECT_EQ(px(340, 1408), (std::array<int, 3>{110, 110, 108}));
  EXPECT_NE(px(383, 1430), (std::array<int, 3>{110, 110, 108}));
  // Cell 29 (x 832, y 1344): bottles are 3 pixels wide at the body, their centre lit.
  const int x0 = 832, yb = 1344 + 17;  // low in the first shelf row, where every bottle stands
  EXPECT_NE(px(x0 + 1, yb), px(x0 + 0, yb));
  EXPECT_NE(px(x0 + 2, yb), px(x0 + 1, yb));  // the highlighted centre column
}

// Cell 26: every shelf row is filled from the left with books 2 to 4 pixels wide, one
// after the other, and its last column always falls inside a book (32 books of the
// narrowest width already span the 64 columns).
TEST(W3ShopCells, BookShelfRowsEndInABook) {
  for (int64_t q = 0; q < 5; q++) {
    SCOPED_TRACE(q);
    int64_t book = -1, left = 0, right = 0;
    for (int64_t c = 0; c < 64; c++) {
      const w3ShelfBook b = w3ShelfBookAt(q, c);
      ASSERT_TRUE(b.found) << c;
      ASSERT_LE(b.left, c);
      ASSERT_GT(b.right, c);
      if (b.i != book) {  // the next book starts where the last one ended
        EXPECT_EQ(b.i, book + 1);
        EXPECT_EQ(b.left, right);
        book = b.i, left = b.left, right = b.right;
        EXPECT_EQ(b.right - b.left, 2 + int64_t(3 * w3Hash1(b.i, q, 471)));
      }
      EXPECT_EQ(b.left, left);
      EXPECT_EQ(b.right, right);
    }
    EXPECT_GE(right, 64);
    EXPECT_LT(book, 32);
  }
  // Past the row the 40 books tried run out: there is no book there.
  EXPECT_FALSE(w3ShelfBookAt(0, 1000).found);
}

TEST(W3ShopCells, SameBytesOnOneAndFourWorkers) {
  auto paint = [](int workers) {
    wtSetWorkers(workers);
    w3Img s = newW3Img(1024, 2048);
    auto jobs = w3ShopCellJobs(s);
    EXPECT_EQ(jobs.size(), 22u * 4);
    wtPoolRun(int(jobs.size()), wtWorkers() - 1, [&](int i) { jobs[size_t(i)](); });
    wtSetWorkers(0);
    return s.nrgba().Pix;
  };
  const auto one = paint(1);
  EXPECT_EQ(paint(4), one);
  w3Img seq = newW3Img(1024, 2048);
  for (int64_t k = 26; k <= 47; k++) w3DrawShopCell(seq, k);
  EXPECT_EQ(seq.nrgba().Pix, one);
}

TEST(W3ShopCells, OnTheSharedPartsSheet) {
  const auto& sheets = wl3BuildingSheets();
  const ddsImage& p = sheets.at("bld3_parts");
  for (int y = 1408; y < 1424; y++)
    for (int x = 256; x < 272; x++) EXPECT_GT(p.at(x, y)[0], 180) << x << "," << y;
  EXPECT_EQ(p.at(896, 1344)[0], 180);
  EXPECT_EQ(p.at(896, 1344)[1], 182);
  EXPECT_EQ(p.at(896, 1344)[2], 186);
}

}  // namespace
}  // namespace ov::tile
