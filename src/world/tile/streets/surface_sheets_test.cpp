// The surface sheet's painters at the places their features sit, and the three shared
// files: sizes, formats, rows stored upside down, painted once, the same on any workers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "world/tile/kit/dds.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/streets/sheets.h"
#include "world/tile/streets/surfaces.h"
namespace ov::tile {
namespace {

constexpr int64_t seedOf(int kind) { return 37 * kind + 700; }
// The centre of the cell pixel nearest (x, y) metres.
std::pair<double, double> pixelAt(int kind, double x, double y) {
  const ws3Kind& k = ws3Kinds()[size_t(kind)];
  const double pu = 256 / k.across, pv = 1024 / k.along;
  return {(std::floor(x * pu) + 0.5) / pu, (std::floor(y * pv) + 0.5) / pv};
}

TEST(StreetSurfaceSheets, PaintersAtTheirFeatures) {
  // A sett joint: 2 mm from a row line.
  const m3Px joint = ws3Units(ws3UnitOf(5), seedOf(5), 1.0, 0.125 * 5 + 0.002, 6, 24);
  EXPECT_DOUBLE_EQ(joint.h, -0.006);
  EXPECT_DOUBLE_EQ(joint.s, 0.08);
  // The middle of a sett unit is crowned, not a joint.
  const m3Px stone = ws3Units(ws3UnitOf(5), seedOf(5), 1.0, 0.125 * 5 + 0.0625, 6, 24);
  EXPECT_GT(stone.s, 0.3);
  // The first pothole of worn asphalt.
  const auto [hx, hy] = pixelAt(0, 1.15, 3.9);
  EXPECT_DOUBLE_EQ(ws3AsphaltBad(seedOf(0), hx, hy, 6.8, 27.2).h, -0.05);
  // Worn concrete: the crack across near 7.2 m and the asphalt patch; sound concrete has neither.
  auto lowest = [](bool worn, double y0, double y1) {
    double lo = 1;
    for (double y = y0; y < y1; y += 0.001) lo = std::min(lo, ws3Concrete(seedOf(2), 2.0, y, 7.2, 28.8, worn).h);
    return lo;
  };
  EXPECT_LT(lowest(true, 6.9, 7.5), -0.003);
  EXPECT_GT(lowest(false, 6.9, 7.5), -0.002);
  const m3Px patch = ws3Concrete(seedOf(2), 2.85, 11.25, 7.2, 28.8, true);
  EXPECT_DOUBLE_EQ(patch.h, 0.002);
  EXPECT_DOUBLE_EQ(patch.s, 0.22);
  EXPECT_NE(ws3Concrete(seedOf(1), 2.85, 11.25, 7.2, 28.8, false).s, 0.22);
}

TEST(StreetSurfaceSheets, UnpavedRutsAreLighterAndOnlyDirtsAreLowered) {
  for (bool dirt : {false, true}) {
    const int kind = dirt ? 7 : 6;
    double rutL = 0, midL = 0, rutH = 0, midH = 0;
    const int n = 400;
    for (int i = 0; i < n; i++) {
      const double y = (i + 0.5) * 20.0 / n;
      const m3Px r = ws3Unpaved(seedOf(kind), 0.28 * 5, y, 5, 20, dirt);
      const m3Px m = ws3Unpaved(seedOf(kind), 0.4 * 5 + 0.3, y, 5, 20, dirt);
      rutL += r.c.r + r.c.g + r.c.b, midL += m.c.r + m.c.g + m.c.b;
      rutH += r.h, midH += m.h;
    }
    EXPECT_GT(rutL, midL) << dirt;
    if (dirt) EXPECT_LT((rutH - midH) / n, -0.015);
    else EXPECT_GT((rutH - midH) / n, -0.005);
  }
}

TEST(StreetSurfaceSheets, BlitClipsToTheDestination) {
  ddsImage dst(4, 2), src(3, 3);
  for (auto& b : src.Pix) b = 7;
  ws3Blit(dst, src, 2);
  EXPECT_EQ(dst.at(1, 0)[0], 0);
  EXPECT_EQ(dst.at(2, 1)[0], 7);
  EXPECT_EQ(dst.at(3, 1)[3], 7);
  ws3Blit(dst, src, 4);  // past the right edge: nothing
  ws3Blit(dst, src, -1);
  EXPECT_EQ(dst.at(0, 0)[0], 0);
  // The flipped copy puts src's top row at the bottom, clipped the same way.
  for (int x = 0; x < 3; x++) src.at(x, 0)[0] = 9;
  std::vector<uint8_t> pix(4 * 2 * 4, 0);
  ws3BlitFlipped(pix.data(), 4, 2, src, 2);
  EXPECT_EQ(pix[(1 * 4 + 2) * 4], 9);  // row 1 (the bottom) holds src's row 0
  EXPECT_EQ(pix[(0 * 4 + 3) * 4], 7);
  EXPECT_EQ(pix[(1 * 4 + 1) * 4], 0);
  ws3BlitFlipped(pix.data(), 4, 2, src, 4);
  ws3BlitFlipped(pix.data(), 4, 2, src, -1);
  EXPECT_EQ(pix[0], 0);
}

uint32_t word(const std::string& b, size_t at) {
  uint32_t w = 0;
  std::memcpy(&w, b.data() + at, 4);
  return w;
}

TEST(StreetSurfaceSheets, SharedFilesAreTheThreeSheetsStoredUpsideDown) {
  const wtFiles& f = ws3SharedFiles();
  EXPECT_EQ(&f, &ws3SharedFiles());  // painted once
  struct Want {
    const char* name;
    uint32_t w, h;
    const char* four;
  } want[] = {{"m3_surf", 2048, 1024, "DXT1"}, {"m3_surf_n", 2048, 1024, "DX10"}, {"m3_surf_g", 1024, 512, "DXT1"}};
  ASSERT_EQ(f.size(), 3u);
  for (const auto& w : want) {
    ASSERT_TRUE(f.count(w.name)) << w.name;
    const std::string& b = f.at(w.name);
    ASSERT_GT(b.size(), 128u);
    EXPECT_EQ(b.substr(0, 4), "DDS ");
    EXPECT_EQ(word(b, 16), w.w) << w.name;
    EXPECT_EQ(word(b, 12), w.h) << w.name;
    EXPECT_EQ(b.substr(84, 4), w.four) << w.name;
  }
  EXPECT_EQ(word(f.at("m3_surf_n"), 128), 83u);  // BC5
  // The stored rows run bottom to top: the row of the first pothole (3.9 m along the worn
  // asphalt cell) is found counted from the bottom.
  const ddsImage got = decodeDDS(f.at("m3_surf"));
  const ddsImage cell = ws3Draw(0, 256, 1024).diffuse();
  auto diff = [&](int gotRow, int cellRow) {
    double d = 0;
    for (int x = 0; x < 256; x++)
      for (int c = 0; c < 3; c++) d += std::fabs(double(got.at(x, gotRow)[c]) - cell.at(x, cellRow)[c]);
    return d / 768;
  };
  const int row = int(3.9 * 1024 / 27.2);
  EXPECT_LT(diff(1023 - row, row), 12);
  EXPECT_LT(2 * diff(1023 - row, row), diff(row, row));
  wtFiles set;
  auto names = ws3AddShared(set);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"m3_surf", "m3_surf_g", "m3_surf_n"}));
  EXPECT_EQ(set.at("m3_surf"), f.at("m3_surf"));
}

// The kinds paint side by side on their own rows and the files encode side by side: one
// worker and four must still give the same bytes.
TEST(StreetSurfaceSheets, SameBytesOnOneAndFourWorkers) {
  wtSetWorkers(1);
  const wtFiles one = ws3PaintSharedFiles();
  wtSetWorkers(4);
  const wtFiles four = ws3PaintSharedFiles();
  wtSetWorkers(0);
  ASSERT_EQ(one.size(), 3u);
  for (const auto& [name, bytes] : one) EXPECT_TRUE(four.count(name) && four.at(name) == bytes) << name;
}

}  // namespace
}  // namespace ov::tile
