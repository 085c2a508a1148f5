#include "world/tile/kit/atlas.h"
#include <gtest/gtest.h>
namespace ov::tile {
namespace {

TEST(L3SignText, Table) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"  Café de l'Éden  ", "CAFE DE L'EDEN"},
      {"Saint-Étienne / Gare", "SAINT-ETIENNE GARE"},
      {"Ärzte", "RZTE"},
      {"National Museum of Natural History", "NATIONAL MUSEUM OF NATURAL"},
      {"Abcdefghijabcdefghijabcdefghijabcdefghij", "ABCDEFGHIJABCDEFGHIJABCDEFGH"},
      {"Peña & Sons No. 5", "PENA & SONS NO. 5"},
      {"bad \xff\xfe bytes", "BAD BYTES"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(l3SignText(c.in), c.out) << c.in;
}

// Pixel (x, y) of an RGBA picture counted from the top.
std::array<int, 3> atPx(const ddsImage& im, int x, int y) {
  const size_t o = (size_t(y) * size_t(im.W) + size_t(x)) * 4;
  return {im.Pix[o], im.Pix[o + 1], im.Pix[o + 2]};
}

TEST(L3AtlasImage, PlatesAndTexts) {
  const ddsImage bare = l3AtlasImage({});
  ASSERT_EQ(bare.W, 512);
  ASSERT_EQ(bare.H, 512);
  // Frame, gold line and plate of slot 3 (x 256, y 448).
  EXPECT_EQ(atPx(bare, 256 + 2, 448 + 30), (std::array<int, 3>{150, 122, 62}));
  EXPECT_EQ(atPx(bare, 256 + 100, 448 + 9), (std::array<int, 3>{214, 182, 104}));
  const auto plate = atPx(bare, 256 + 20, 448 + 30);
  EXPECT_LT(plate[0], 40);
  EXPECT_GT(plate[1], plate[0]);
  // Surfaces: red paint in cell 11, concrete in cell 0.
  const auto red = atPx(bare, 3 * 128 + 64, 2 * 128 + 64);
  EXPECT_GT(red[0], red[1] + 80);
  // Only the first four texts are lettered; an empty text leaves its plate bare.
  const ddsImage six = l3AtlasImage({"ONE", "", "THREE", "FOUR", "FIVE", "SIX"});
  auto differs = [&](int slot) {
    const int x0 = 256 * (slot % 2), y0 = 384 + 64 * (slot / 2);
    for (int y = y0; y < y0 + 64; ++y)
      for (int x = x0; x < x0 + 256; ++x)
        if (atPx(six, x, y) != atPx(bare, x, y)) return true;
    return false;
  };
  EXPECT_TRUE(differs(0));
  EXPECT_FALSE(differs(1));
  EXPECT_TRUE(differs(2));
  EXPECT_TRUE(differs(3));
  // The surfaces are the same picture every time.
  EXPECT_EQ(l3AtlasImage({}).Pix, bare.Pix);
}

}  // namespace
}  // namespace ov::tile
