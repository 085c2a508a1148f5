// Trees found in the ground photo.
#include <gtest/gtest.h>

#include <cmath>

#include "world/tile/ground/ground_test_util.h"
#include "world/tile/ground/stages.h"
namespace ov::tile {
namespace {
using testutil::flatPicture;

// A 256 m tile (one unit a metre) whose 1024-px photo is grey with a dark-green block of
// `rows` pixel rows across the first 10 m cell (40 px per cell).
wtTileIn photoTile(int rows, int w = 1024, int h = 1024) {
  wtTileIn t;
  t.V = 2, t.Units = 256;
  t.Aer = flatPicture(w, h, 128, 128, 128);
  for (int y = 0; y < rows && y < h; ++y)
    for (int x = 0; x < 40; ++x) {
      uint8_t* p = t.Aer.at(x, y);
      p[0] = 40, p[1] = 60, p[2] = 30;
    }
  return t;
}

TEST(GroundPhotoTrees, ByCase) {
  struct Case {
    const char* what;
    int rows, w, h;
    std::vector<std::vector<double>> trees;
    int want;
  } cases[] = {
      {"45 % of the cell", 18, 1024, 1024, {}, 1},
      {"40 % of the cell", 16, 1024, 1024, {}, 0},
      {"63 px photo", 63, 63, 63, {}, 0},
      {"not square", 18, 1024, 512, {}, 0},
      {"a tree in the neighbour cell", 18, 1024, 1024, {{7, 3, 9}}, 0},
      {"a tree two cells away", 18, 1024, 1024, {{17, 3, 9}}, 1},
  };
  for (const auto& c : cases) {
    wtTileIn t = photoTile(c.rows, c.w, c.h);
    t.Trees = c.trees;
    EXPECT_EQ(wta3Trees(t, 1), c.want) << c.what;
    EXPECT_EQ(t.Trees.size(), c.trees.size() + size_t(c.want)) << c.what;
    if (c.want == 1) {
      const auto& r = t.Trees.back();
      ASSERT_EQ(r.size(), 4u);
      EXPECT_NEAR(r[0], 5, 0.01) << c.what;
      EXPECT_NEAR(r[1], 2.25, 0.01) << c.what;
      EXPECT_GE(r[2], 6);  // the crown reaches past 1.5 m: (3 + 3 F)(0.9 + 0.2 D)
      EXPECT_LE(r[2], 24);
      EXPECT_NEAR(r[2] * 10, std::round(r[2] * 10), 1e-9);
      EXPECT_EQ(r[3], 0);
    }
  }
  wtTileIn masked = photoTile(18);
  masked.Roads.push_back({});
  masked.Roads.back().Pts = {{0, 2}, {10, 2}};
  masked.Roads.back().Width = 2;
  EXPECT_EQ(wta3Trees(masked, 1), 0);  // the dark pixels lie on the masked road
}

TEST(GroundPhotoTrees, CapAndHeights) {
  wtTileIn t;
  t.V = 2, t.Units = 300;
  t.Aer = flatPicture(1024, 1024, 40, 60, 30);  // dark green everywhere: 900 cells
  EXPECT_EQ(wta3Trees(t, 1), 700);
  ASSERT_EQ(t.Trees.size(), 700u);
  for (const auto& r : t.Trees) {
    EXPECT_NEAR(r[2] * 10, std::round(r[2] * 10), 1e-9);
    EXPECT_LE(r[2], 24);
    EXPECT_GE(r[2], 6);
  }
  EXPECT_LE(t.Trees[0][1], t.Trees[1][1]);  // equal shares: by z, then x
}

}  // namespace
}  // namespace ov::tile
