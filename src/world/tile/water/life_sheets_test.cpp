// The water-life atlas and lamp sheet: sizes, opacity, a few painted cells, and one
// shared picture pair for every caller.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "world/tile/kit/image_kit.h"
#include "world/tile/water/life.h"
#include "world/tile/water/models_file.h"
namespace ov::tile {
namespace {

TEST(WaterSheets, AtlasAndLitAreOpaqueAndPaintedByCell) {
  const wa3Sheets& s = wa3Textures();
  ASSERT_EQ(s.atlas.W, 256);
  ASSERT_EQ(s.atlas.H, 256);
  ASSERT_EQ(s.lit.W, 64);
  for (size_t i = 3; i < s.atlas.Pix.size(); i += 4) ASSERT_EQ(s.atlas.Pix[i], 255);
  const auto px = [](const ddsImage& p, int x, int y) {
    const uint8_t* q = p.Pix.data() + 4 * (size_t(y) * size_t(p.W) + size_t(x));
    return std::array<int, 3>{q[0], q[1], q[2]};
  };
  EXPECT_EQ(px(s.atlas, 64, 128), (std::array<int, 3>{230, 230, 226}));   // stripes: white corner
  EXPECT_EQ(px(s.atlas, 128, 192), (std::array<int, 3>{20, 20, 22}));     // grating bar
  EXPECT_EQ(px(s.atlas, 128 + 4, 192), (std::array<int, 3>{88, 88, 86})); // between bars
  EXPECT_EQ(px(s.atlas, 128, 64), (std::array<int, 3>{48, 42, 36}));  // plank joint
  EXPECT_EQ(px(s.lit, 40, 8), (std::array<int, 3>{255, 238, 200}));
  EXPECT_EQ(px(s.lit, 8, 40), (std::array<int, 3>{60, 255, 110}));
}

TEST(WaterSheets, OnePicturePairForEveryCaller) {
  std::vector<const wa3Sheets*> got(4);
  std::vector<std::thread> th;
  for (size_t i = 0; i < got.size(); ++i) th.emplace_back([&, i] { got[i] = &wa3Textures(); });
  for (auto& t : th) t.join();
  for (const auto* g : got) EXPECT_EQ(g, &wa3Textures());
}

// The painters run their cells as jobs: one worker and four give the pictures the
// shared copies hold.
TEST(WaterSheets, SamePixelsOnOneAndFourWorkers) {
  const wa3Sheets& s = wa3Textures();
  const wa3ModSheets& m = wa3ModTextures();
  for (int workers : {1, 4}) {
    wtSetWorkers(workers);
    const wa3Sheets p = wa3PaintSheets();
    const wa3ModSheets q = wa3PaintModSheets();
    EXPECT_EQ(p.atlas.Pix, s.atlas.Pix) << workers;
    EXPECT_EQ(p.lit.Pix, s.lit.Pix) << workers;
    EXPECT_EQ(q.mod.Pix, m.mod.Pix) << workers;
    EXPECT_EQ(q.modlit.Pix, m.modlit.Pix) << workers;
    EXPECT_EQ(q.beam.Pix, m.beam.Pix) << workers;
  }
  wtSetWorkers(0);
}

}  // namespace
}  // namespace ov::tile
