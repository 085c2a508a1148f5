/*
 * Runs the colour passes on small pictures of one colour, where a changed pixel can be traced to
 * one rule, and on a varied picture to compare worker counts. The helpers build the picture, a
 * level tile and the tile numbers of a place, so that each test can choose its climate by
 * longitude and latitude. The rest checks the refused inputs, the attribute texts, the gloss
 * picture and the version reader.
 */
#include "world/tile/far/far_looks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "world/tile/far/far_tile.h"
#include "world/tile/far/far_view.h"
#include "world/tile/kit/climate.h"
#include "world/tile/kit/image_kit.h"

namespace ov::tile {
namespace {

// Alpha is 200 rather than 255, so a pass that overwrites it is noticed.
ddsImage solid(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  ddsImage im(w, h);
  for (size_t i = 0; i < im.Pix.size(); i += 4) im.Pix[i] = r, im.Pix[i + 1] = g, im.Pix[i + 2] = b, im.Pix[i + 3] = 200;
  return im;
}

// A level far tile at the tile (x, y) of zoom 12, `alt` metres up.
wfTileIn levelTile(int64_t x, int64_t y, double alt) {
  // Three samples a side go with the nine zero heights used by the tests; the altitude comes from
  // hmin alone.
  wfTileIn in;
  in.v = 2, in.z = 12, in.x = x, in.y = y, in.n = 3, in.hmin = alt, in.units = 1000;
  return in;
}
// Zoom-12 column and row of a place.
std::pair<int64_t, int64_t> tileAt(double lon, double lat) {
  // Forward Web Mercator at 2 to the 12th tiles a side, the inverse of the conversion in
  // wfClimate. Longitude 10 gives 190 / 360 * 4096 = 2161.8, so column 2161.
  double k = 4096;
  double x = (lon + 180) / 360 * k;
  double r = lat * std::numbers::pi / 180;
  double y = (1 - std::log(std::tan(r) + 1 / std::cos(r)) / std::numbers::pi) / 2 * k;
  return {int64_t(x), int64_t(y)};
}

TEST(FarLooks, WaterStaysAsSentAndGreyIsLeftByTheNaturalPass) {
  // The two colours differ in green only and lie on either side of the water rule: 90 is above 60
  // + 6 but not above 84 + 6.
  struct Case {
    uint8_t rgb[3];
    bool water;
  } cases[] = {{{40, 60, 90}, true}, {{40, 84, 90}, false}};
  auto [x, y] = tileAt(10, 47);  // Alps: climate tints everything that is not water
  for (auto& c : cases) {
    auto pic = solid(4, 4, c.rgb[0], c.rgb[1], c.rgb[2]);
    auto in = levelTile(x, y, 3000);
    std::vector<double> hs(9, 0.0);
    auto [winter, snow] = wfClimate(&pic, &in, hs, 1000);
    ASSERT_TRUE(winter && snow);
    for (auto* im : {&pic, &*winter, &*snow}) {
      // Water must stay equal in all three pictures and the other colour must change in all three,
      // so one comparison with the flag covers both cases.
      bool same = im->Pix[0] == c.rgb[0] && im->Pix[1] == c.rgb[1] && im->Pix[2] == c.rgb[2];
      EXPECT_EQ(same, c.water) << int(c.rgb[1]);
    }
    EXPECT_EQ(pic.Pix[3], 200);  // the ground texture keeps its alpha
    EXPECT_EQ(winter->Pix[3], 255);
  }
  // Equal channels give green no lead, so the strength is 0 and not a byte may change.
  auto grey = solid(8, 8, 120, 120, 120);
  auto before = grey.Pix;
  wfNatural(&grey, 5, 5);
  EXPECT_EQ(grey.Pix, before);
  auto green = solid(8, 8, 70, 110, 50);
  wfNatural(&green, 5, 5);
  EXPECT_NE(green.Pix, solid(8, 8, 70, 110, 50).Pix);
  // A null picture must be a quiet no-op.
  wfNatural(nullptr, 0, 0);
}

TEST(FarLooks, IceCapSnowsAndDryLandTints) {
  // lat 80 is ice cap everywhere: the texture and the winter look are snow-coloured.
  auto [ix, iy] = tileAt(20, 80);
  auto pic = solid(4, 4, 70, 110, 50);
  auto in = levelTile(ix, iy, 0);
  std::vector<double> hs(9, 0.0);
  auto [winter, snow] = wfClimate(&pic, &in, hs, 1000);
  // Level ground: shade 0.95, snow colour (224.436, 228.24, 233.946).
  for (auto* im : {&pic, &*winter}) {
    // These values need a snow weight of 1. The blue value 233.946 must come out as 233, which
    // also pins that the fraction is dropped and not rounded.
    EXPECT_EQ(im->Pix[0], 224);
    EXPECT_EQ(im->Pix[1], 228);
    EXPECT_EQ(im->Pix[2], 233);
  }
  // Central Europe at 200 m has no dryness, no tundra and no snow: the colour stays.
  auto [ex, ey] = tileAt(10, 50);
  // 0.05 is the threshold of the dry tint. If the climate data put this place above it, the
  // equality below would fail for a reason other than the pass.
  ASSERT_LE(lx3Dry(10, 50, 200), 0.05);
  auto plain = solid(4, 4, 90, 100, 80);
  auto pin = levelTile(ex, ey, 200);
  wfClimate(&plain, &pin, hs, 1000);
  EXPECT_EQ(plain.Pix, solid(4, 4, 90, 100, 80).Pix);
  // The Sahara tints it.
  auto [sx, sy] = tileAt(10, 24);
  auto sand = solid(4, 4, 90, 100, 80);
  auto sin = levelTile(sx, sy, 200);
  wfClimate(&sand, &sin, hs, 1000);
  // Red starts at 90, so passing 140 takes a strong pull toward the sand colours.
  EXPECT_GT(sand.Pix[0], 140);
}

TEST(FarLooks, ThePassNeedsAPictureAndAGrid) {
  auto pic = solid(2, 2, 1, 2, 3);
  auto in = levelTile(1, 1, 0);
  // A grid of n = 3 needs nine heights; eight must be refused before any sample is read.
  EXPECT_FALSE(wfClimate(&pic, &in, std::vector<double>(8, 0.0), 100).first);
  EXPECT_FALSE(wfClimate(nullptr, &in, std::vector<double>(9, 0.0), 100).first);
  EXPECT_FALSE(wfClimate(&pic, nullptr, std::vector<double>(9, 0.0), 100).first);
  EXPECT_EQ(wfLooksAttr(std::nullopt, std::nullopt), "");
  EXPECT_EQ(wfLooksAttr(pic, pic), "winter,snow");
  EXPECT_EQ(wfLooksAttr(std::nullopt, pic), "snow");
}

TEST(FarLooks, LooksAreTheSameOnAnyNumberOfWorkers) {
  auto [x, y] = tileAt(10, 46.5);
  ddsImage base(64, 48);
  // Uneven colours and heights give neighbouring rows different results, so a row computed from
  // the wrong data would show.
  for (size_t i = 0; i < base.Pix.size(); ++i) base.Pix[i] = uint8_t((i * 37) % 251);
  std::vector<double> hs(17 * 17);
  for (size_t i = 0; i < hs.size(); ++i) hs[i] = double((i * 53) % 900);
  auto in = levelTile(x, y, 1500);
  // Must match the 17 * 17 heights above, or the pass returns no looks and the dereferences below
  // are invalid.
  in.n = 17;
  std::vector<std::vector<uint8_t>> outs;
  for (int w : {1, 4}) {
    wtSetWorkers(w);
    // The pass edits its picture in place, so each run starts from a new copy.
    auto pic = base;
    auto [winter, snow] = wfClimate(&pic, &in, hs, 2000);
    outs.push_back(pic.Pix);
    outs.push_back(winter->Pix);
    outs.push_back(snow->Pix);
  }
  wtSetWorkers(0);
  // Entries 0 to 2 come from one worker and 3 to 5 from four, each in the order ground, winter,
  // snow.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(outs[size_t(k)], outs[size_t(k + 3)]) << k;
}

TEST(FarLooks, GlossIsAConstantOpaquePicture) {
  auto g = decodeDDS(wfGlossDDS());
  ASSERT_EQ(g.W, 4);
  ASSERT_EQ(g.H, 4);
  for (size_t i = 0; i < g.Pix.size(); i += 4) {
    // DXT1 stores its colours in 5, 6 and 5 bits, so the decoded values can only be near the
    // wanted ones.
    EXPECT_NEAR(g.Pix[i], 34, 4);
    EXPECT_NEAR(g.Pix[i + 1], 240, 4);
    EXPECT_NEAR(g.Pix[i + 2], 0, 4);
    EXPECT_EQ(g.Pix[i + 3], 255);
  }
  // In a DDS file the four-character format code stands at byte 84, counted with the 4-byte magic.
  EXPECT_EQ(wfGlossDDS().substr(84, 4), "DXT1");
}

TEST(FarLooks, FormatVersionOfTheDescription) {
  // Covers both fallbacks: no attribute or no closing quote gives 1, while an empty, non-numeric
  // or overflowing value gives 0.
  struct Case {
    const char* xml;
    int64_t rev;
  } cases[] = {{"<far z=\"12\" fv=\"9\"/>", 9},  {"<far fv=\"8\"/>", 8},  {"<far z=\"1\"/>", 1},
               {"<far fv=\"\"/>", 0},           {"<far fv=\"x\"/>", 0}, {"<far fv=\"123456789012345678901234567890\"/>", 0},
               {"<far fv=\"9/>", 1},            {"<farfv=\"9\"/>", 1}};
  for (auto& c : cases) EXPECT_EQ(wfRevOf(c.xml), c.rev) << c.xml;
}
}  // namespace
}  // namespace ov::tile
