// The ground raster's fills and reductions, the grass line, the cover sheet names, the
// placeholder clean-up and the photo colour classes.
#include <gtest/gtest.h>

#include <cmath>

#include "world/tile/ground/cover.h"
#include "world/tile/ground/ground_ops.h"
#include "world/tile/ground/ground_test_util.h"
#include "world/tile/ground/paved.h"
#include "world/tile/ground/raster.h"
namespace ov::tile {
namespace {
using testutil::classRaster;

int bits(const wg3Ground& g, uint8_t bit) {
  int n = 0;
  for (uint8_t m : g.mask) n += (m & bit) != 0;
  return n;
}

TEST(GroundRaster, FillAndLineStayInsideTheRaster) {
  wg3Ground g = wg3Ground::make(64, 64);  // one pixel per metre
  g.fill({{0, 0}, {10, 0}}, kG3Bld);      // two points: nothing
  EXPECT_EQ(bits(g, kG3Bld), 0);
  g.fill({{-20, -20}, {10, -20}, {10, 10}, {-20, 10}}, kG3Bld);  // over the north-west border
  EXPECT_EQ(bits(g, kG3Bld), 100);
  g.fill({{60, 60}, {1e9, 60}, {1e9, 1e9}, {60, 1e9}}, kG3Water);  // far past the south-east corner
  EXPECT_EQ(bits(g, kG3Water), 16);
  wg3Ground l = wg3Ground::make(64, 64);
  l.line({{10, 32}, {50, 32}}, kG3Water, 1);
  EXPECT_EQ(bits(l, kG3Water), 2 * 42);  // rows 31 and 32, columns 9 to 50
  l.line({{-1e9, 5}, {1e9, 5}}, kG3Park, 0.4);  // pixel centres lie 0.5 m away
  EXPECT_EQ(bits(l, kG3Park), 0);
  l.line({{-1e9, 5}, {1e9, 5}}, kG3Park, 0.6);
  EXPECT_EQ(bits(l, kG3Park), 2 * 64);
}

TEST(GroundRaster, HalfAndBilinear) {
  ddsImage big(2048, 2048);
  EXPECT_EQ(wg3Half(big, 2).W, 1024);
  EXPECT_EQ(wg3Half(big, 2).H, 1024);
  ddsImage five = testutil::flatPicture(5, 5, 10, 20, 30);
  five.at(0, 0)[0] = 13;  // (13 + 10 + 10 + 10 + 2) / 4 = 11
  const ddsImage h = wg3Half(five, 2);
  ASSERT_EQ(h.W, 2);
  EXPECT_EQ(h.at(0, 0)[0], 11);
  EXPECT_EQ(h.at(1, 1)[3], 255);
  ddsImage two = testutil::flatPicture(2, 1, 0, 0, 0);
  two.at(1, 0)[0] = 100;
  EXPECT_DOUBLE_EQ(wg3Bilinear(two, 1.0, 0.5).r, 50);
  EXPECT_DOUBLE_EQ(wg3Bilinear(two, -5, 0.5).r, 0);
  EXPECT_DOUBLE_EQ(wg3Bilinear(two, 9, 0.5).r, 100);
}

TEST(GroundGrassLine, RunLengthRows) {
  // 8 m tile at one pixel per metre: row 0 "2,3,1,1", row 1 "0,2", rows 2 and 3 empty,
  // row 4 all grass.
  wg3Ground g = classRaster(8, 8, 0);
  const auto set = [&](int z, std::string row) {
    for (int x = 0; x < 8 && x < int(row.size()); ++x) g.cls[size_t(x + 8 * z)] = row[size_t(x)] == 'g' ? 1 : 0;
  };
  set(0, "..ggg.g.");
  set(1, "gg......");
  set(4, "gggggggg");
  // Each cell's corner samples reach into the neighbours: a 1 m cell is grass only when
  // its samples' pixels are, so make the raster finer than the cells.
  wg3Ground f = classRaster(64, 8, 0);
  for (int j = 0; j < 64; ++j)
    for (int i = 0; i < 64; ++i) f.cls[size_t(i + 64 * j)] = g.cls[size_t(i / 8 + 8 * (j / 8))];
  const std::string line = wg3GrassLine(f);
  EXPECT_EQ(line, "  <grass cell=\"1.00\" n=\"8\" r=\"2,3,1,1;0,2;;;0,8;;;\"/>");
  wg3Ground full = classRaster(600, 300, 3);
  const std::string all = wg3GrassLine(full);
  EXPECT_NE(all.find("n=\"300\" r=\"0,300;0,300;"), std::string::npos);
  wg3Ground odd = classRaster(599, 299.5, 1);  // n 300; the last column and row are not grass
  const std::string o = wg3GrassLine(odd);
  EXPECT_NE(o.find("n=\"300\" r=\"0,299;0,299;"), std::string::npos);
  EXPECT_EQ(o.substr(o.size() - 8), ",299;\"/>");  // the last row is empty
}

TEST(GroundGrassLine, RoadsFeaturesAndPavingAreNotGrass) {
  wg3Ground g = classRaster(40, 4, 1);
  for (int i = 0; i < 40; ++i) g.rd[size_t(i + 40 * 5)] = 0.5;    // row 0: a road edge within 0.75 m
  for (int i = 0; i < 40; ++i) g.mask[size_t(i + 40 * 15)] = 8;   // row 1: a pitch
  g.pv = std::make_shared<wg3Paved>();
  g.pv->add({{2.5, 2.2}, {2.6, 2.2}, {2.5, 2.3}, {2.5, 2.2}, {2.6, 2.3}});  // paving in cell (2, 2)
  EXPECT_EQ(wg3GrassLine(g), "  <grass cell=\"1.00\" n=\"4\" r=\";;0,2,1,1;0,4\"/>");
}

TEST(GroundSheets, SheetNamesTable) {
  const std::pair<const char*, const char*> cases[] = {
      {"lawn3_1", "m3_lawn_a"}, {"lawn3_11", "m3_rockrf"}, {"lawn3_011", "m3_rockrf"}, {"lawn3_+4", "m3_lawn_s"},
      {"lawn3_0", ""},          {"lawn3_12", ""},          {"lawn3_a", ""},           {"lawn3", ""},
      {"lawn3_", ""},           {"lawn3_-1", ""},          {"xlawn3_1", ""},          {"lawn3_1x", ""}};
  for (auto [in, want] : cases) EXPECT_EQ(wg3SheetOf(in), want) << in;
}

TEST(GroundSheets, DropUnusedKeepsUsedPlaceholdersAndOtherTextures) {
  std::vector<wsMaterial> mats(4);
  mats[0].Texture = "lawn3_1.dds";          // used
  mats[1].Texture = "lawn3_2.dds";          // unused placeholder: dropped
  mats[2].Texture = "textures/other.dds";   // unused, not a placeholder: kept
  mats[3].Texture = "../x/lawn3_5.dds";     // used through a path
  std::vector<wsNode> nodes(2);
  nodes[0].Material = 0, nodes[1].Material = 3;
  auto [m, n] = wg3DropUnused(mats, nodes);
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[1].Texture, "textures/other.dds");
  EXPECT_EQ(n[0].Material, 0);
  EXPECT_EQ(n[1].Material, 2);
  auto [m2, n2] = wg3DropUnused({mats[0], mats[2]}, {nodes[0]});
  EXPECT_EQ(m2.size(), 2u);  // nothing to drop: both lists unchanged
}

TEST(GroundSheets, SmallTextureIsOpaqueNearItsTarget) {
  for (int i : {1, 6, 11}) {
    const ddsImage p = wg3SmallTexture(i);
    ASSERT_EQ(p.W, 128);
    ASSERT_EQ(p.H, 128);
    double r = 0;
    for (size_t k = 0; k < p.Pix.size(); k += 4) {
      r += p.Pix[k];
      EXPECT_EQ(p.Pix[k + 3], 255);
    }
    EXPECT_NEAR(r / (128 * 128), wg3Class(i).r, 8) << i;
  }
}

TEST(GroundPhotoColours, ToneKindAndGround) {
  const wta3RGB t = wta3Tone(100, 100, 100);
  EXPECT_NEAR(t.r, 101.08, 1e-9);
  EXPECT_NEAR(t.b, 101.08, 1e-9);
  const wta3RGB grey = wta3Tone(118, 118, 118);
  EXPECT_NEAR(grey.g, 118, 1e-9);
  struct Case {
    double r, g, b;
    int cls;
  } cases[] = {{60, 110, 50, 1}, {40, 60, 30, 4}, {150, 140, 110, 6}, {170, 120, 80, 5}, {120, 120, 120, 0}};
  for (auto c : cases) {
    const wta3RGB k = wta3Tone(c.r, c.g, c.b);
    const wta3Class got = wta3Kind(k.r, k.g, k.b);
    EXPECT_EQ(got.cls, c.cls) << c.r << "," << c.g << "," << c.b;
    if (c.cls == 6) EXPECT_EQ(got.weight, 1);
    if (c.cls == 1 || c.cls == 4) EXPECT_GE(got.weight, 0.5);
  }
  for (auto c : {cases[2], cases[3]}) {  // sand and bare soil of luma 64 or more stay
    const wta3RGB k = wta3Tone(c.r, c.g, c.b);
    const wta3RGB o = wta3Ground(1000, 2000, k);
    EXPECT_EQ(o.r, k.r);
    EXPECT_EQ(o.b, k.b);
  }
}

}  // namespace
}  // namespace ov::tile
