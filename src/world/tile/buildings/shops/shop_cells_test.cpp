// The shop cells of the parts sheet: every pixel of cells 26 to 47 painted and nothing
// else, the checkerboard, the cooler's frame, the bottles and the stone tile's joints.
#include <gtest/gtest.h>

#include <cmath>

#include "world/tile/buildings/shops/sign_painters.h"
#include "world/tile/buildings/textures/building_sheets.h"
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
