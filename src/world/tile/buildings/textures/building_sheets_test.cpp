#include "world/tile/buildings/textures/building_sheets.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

#include "world/tile/buildings/material_ops.h"
#include "world/tile/buildings/sheets.h"
#include "world/tile/kit/shared_sets.h"

namespace ov::tile {
namespace {

TEST(WL3Textures, NeedTestAskedUntilTheFirstYes) {
  struct Case {
    const char* yes;
    size_t asks, added;
  } cases[] = {{"bld3_walls_q3", 12, 4}, {"bld3_roofs", 1, 4}, {"winRooms", 6, 4}, {"", 12, 0}, {"bld3_parts_q0", 12, 0}};
  for (const Case& c : cases) {
    std::map<std::string, ddsImage> texs{{"keep", ddsImage(1, 1)}};
    size_t asks = 0;
    wl3Textures(texs, [&](const std::string& n) {
      asks++;
      return n == c.yes;
    });
    EXPECT_EQ(asks, c.asks) << c.yes;
    EXPECT_EQ(texs.size(), 1 + c.added) << c.yes;
  }
  // Two tiles get the same pictures, and the shared set the same again.
  std::map<std::string, ddsImage> a, b;
  wl3Textures(a, [](const std::string&) { return true; });
  wl3Textures(b, [](const std::string& n) { return n == "bld3_flat"; });
  wtPictures set;
  wl3Textures(set);
  ASSERT_EQ(a.size(), 4u);
  for (const char* n : {"bld3_surf", "bld3_parts", "bld3_signs", "bld3_flat"}) {
    EXPECT_EQ(a[n].Pix, b[n].Pix) << n;
    EXPECT_EQ(a[n].Pix, set[n].Pix) << n;
  }
  EXPECT_EQ(a["bld3_surf"].W, 512);
  EXPECT_EQ(a["bld3_surf"].H, 4096);
  EXPECT_EQ(a["bld3_signs"].W, 512);
  EXPECT_EQ(a["bld3_signs"].H, 2048);
  EXPECT_EQ(a["bld3_flat"].W, 256);
}

TEST(W3SurfImage, BleedRowsAndTheBlackFoot) {
  const ddsImage s = w3SurfImage().nrgba();
  const size_t row = 4 * 512;
  auto same = [&](int r1, int r2) { return std::memcmp(s.at(0, r1), s.at(0, r2), row) == 0; };
  for (int b = 0; b < 28; b++)
    for (int j = 0; j < 4; j++) {
      EXPECT_TRUE(same(128 * b + j, 128 * b + 120 + j)) << b << " " << j;      // rows 0-3 = 120-123
      EXPECT_TRUE(same(128 * b + 124 + j, 128 * b + 4 + j)) << b << " " << j;  // rows 124-127 = 4-7
    }
  for (int y = 3584; y < 4096; y += 37)
    for (int x = 0; x < 512; x += 31) EXPECT_EQ(std::vector<uint8_t>(s.at(x, y), s.at(x, y) + 4), (std::vector<uint8_t>{0, 0, 0, 255}));
  EXPECT_FALSE(same(0, 128));  // bands differ
}

TEST(W3SurfBand, ChooserAndPainterGeometry) {
  // Band 15 (without its picture) and any index outside 0..27 paint the same shingles.
  const auto b15 = w3SurfProcedural(15);
  for (int64_t b : {28, 100, -1})
    for (double u : {0.1, 1.7, 3.9}) EXPECT_EQ(w3SurfBand(b)(u, 0.4).r, b15(u, 0.4).r) << b;
  // Bricks: 19 per course, 38 in header courses; odd courses shifted by half a brick.
  auto joints = [](const w3BandPainter& p, double v) {
    int n = 0;
    bool prev = false;
    for (int i = 0; i < 4000; i++) {
      const w3RGB c = p(4.0 * i / 4000, v);
      const bool mortar = c.g > 150;  // light mortar against red brick
      n += mortar && !prev;
      prev = mortar;
    }
    return n;
  };
  const auto plain = w3Brick(false, 6, {196, 190, 178}, {150, 62, 46});
  const auto heads = w3Brick(true, 6, {196, 190, 178}, {150, 62, 46});
  const double mid0 = (0 + 0.6) / 12, mid1 = (1 + 0.6) / 12;  // inside courses 0 and 1
  EXPECT_NEAR(joints(plain, mid0), 19, 1);
  EXPECT_NEAR(joints(heads, mid0), 38, 1);
  EXPECT_NEAR(joints(heads, mid1), 19, 1);
  // Zinc: eight seams, each a bright strip of 2.56 px and a dark strip of 1.92 px.
  const auto zinc = w3Zinc({126, 134, 142}, 25);
  int bright = 0, dark = 0;
  for (int i = 0; i < 51200; i++) {
    const double u = 4.0 * (i + 0.5) / 51200;
    const w3RGB c = zinc(u, 0.5);
    bright += c.r > 138, dark += c.r < 100;
  }
  EXPECT_NEAR(bright / 100.0, 8 * 2.56, 0.2);
  EXPECT_NEAR(dark / 100.0, 8 * 1.92, 0.2);
}

TEST(W3FlatImage, OpaqueWithSeams) {
  const ddsImage f = w3FlatImage().nrgba();
  for (size_t k = 3; k < f.Pix.size(); k += 4) ASSERT_EQ(f.Pix[k], 255);
  // Row 0 lies on the seam at v = 0, row 10 does not.
  double on = 0, off = 0;
  for (int x = 0; x < 256; x++) on += f.at(x, 0)[0], off += f.at(x, 10)[0];
  EXPECT_LT(on, off * 0.92);
}


// The shared set takes the painted sheets over (their pixels move, no copy stays with the
// painter), and a tile whose lender holds all four gets marks in place of copies; one
// that lacks a sheet lends nothing.
TEST(WL3Textures, TheSetTakesTheSheetsAndTilesBorrowThem) {
  const uint8_t* painted = wl3BuildingSheets().at("bld3_surf").Pix.data();
  wtPictures set;
  wl3Textures(set);
  ASSERT_EQ(set.size(), 4u);
  EXPECT_EQ(set.at("bld3_surf").Pix.data(), painted);
  wl3SharedSet lender;
  for (auto& [n, pic] : set) {
    lender.files[n] = "bytes";
    lender.src[n] = std::move(pic);
  }
  const auto all = [](const std::string&) { return true; };
  std::map<std::string, ddsImage> texs;
  wl3Textures(texs, all, &lender);
  ASSERT_EQ(texs.size(), 4u);
  for (const auto& [n, pic] : texs) EXPECT_TRUE(wl3IsFromSet(pic)) << n;
  lender.src.erase("bld3_flat");
  texs.clear();
  wl3Textures(texs, all, &lender);
  ASSERT_EQ(texs.size(), 4u);
  EXPECT_EQ(texs.at("bld3_surf").Pix, lender.src.at("bld3_surf").Pix);
  EXPECT_EQ(texs.at("bld3_flat").W, 256);
}
}  // namespace
}  // namespace ov::tile
