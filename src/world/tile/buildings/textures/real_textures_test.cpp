/*
 * Checks the picture cache, the wrapping sampler, the band painters and the metal wall against the
 * real embedded pictures, so replacing a picture can change the expected numbers. The painter test
 * rebuilds the expected colour from at() and the same noise, while the wall test compares whole
 * pixel buffers. Most lookups are dereferenced directly and rely on the pictures having decoded.
 */
#include "world/tile/buildings/textures/real_textures.h"

#include <gtest/gtest.h>

#include "world/tile/buildings/material_ops.h"

namespace ov::tile {
namespace {

TEST(W3Real, EveryPictureDecodesAtItsSize) {
  struct Size {
    const char* name;
    int W, H;
  } sizes[] = {{"brick_red_modular", 134, 134}, {"brick_tan", 256, 154},     {"brick_red_old", 230, 115},
               {"siding_vinyl_clap_white", 104, 104}, {"stucco_white", 128, 128}, {"shingles_arch_driftwood", 128, 128},
               {"rpanel_hawaiian_blue", 156, 156}};
  for (const Size& s : sizes) {
    const w3RealTex* t = w3RealGet(s.name);
    ASSERT_NE(t, nullptr) << s.name;
    EXPECT_EQ(t->W, s.W) << s.name;
    EXPECT_EQ(t->H, s.H) << s.name;
  }
  EXPECT_EQ(w3RealSources().size(), 20u);
  // The cache skips a picture that fails to decode without reporting it, so this loop is what
  // makes such a failure visible.
  for (const auto& [name, row] : w3RealSources()) EXPECT_NE(w3RealGet(name), nullptr) << name;
  EXPECT_EQ(w3RealGet("no_such_picture"), nullptr);
  EXPECT_DOUBLE_EQ(w3RealGet("rpanel_tan")->tw, 1.2192);
}

TEST(W3Real, SamplingWrapsAndBlendsTheEdge) {
  const w3RealTex& t = *w3RealGet("brick_tan");
  for (double v : {0.1, 0.5, 0.93}) {
    // 0, 1 and -3 all have a fraction of exactly zero, which is why exact equality can be asked
    // for.
    const w3RGB a = t.at(0, v), b = t.at(1, v), c = t.at(-3, v);
    EXPECT_EQ(a.r, b.r);
    EXPECT_EQ(a.g, c.g);
  }
  // At u = 0, v at a pixel centre: half the last column and half the first.
  const double v = 0.5 / t.H;
  // Reads the top row only, matching the v chosen above.
  const auto px = [&](int x, int ch) { return t.p[3 * size_t(x) + size_t(ch)]; };
  EXPECT_DOUBLE_EQ(t.at(0, v).r, px(t.W - 1, 0) + (px(0, 0) - px(t.W - 1, 0)) * 0.5);
}

TEST(W3Real, SurfBandsAndSidingCourses) {
  // The first six lie within the sheet's 0..27 but have no picture; the others lie outside it.
  const int64_t none[] = {11, 12, 20, 21, 24, 27, 28, 100, -1, INT64_MIN};
  for (int64_t b : none) EXPECT_FALSE(w3RealSurf(b).has_value()) << b;
  for (int64_t b : {0, 5, 9, 13, 19, 22, 26}) EXPECT_TRUE(w3RealSurf(b).has_value()) << b;
  // Mode 1 without tint: v 0.79 (course 7) shows the picture's top eighth, v 0.81
  // (course 8) its bottom eighth again.
  const w3RealTex& t = *w3RealGet("siding_vinyl_clap_white");
  // Strength 0 cancels the tint, so the target {1, 2, 3} must have no effect.
  const auto paint = *w3RealBand("siding_vinyl_clap_white", 1, 5, 0, {1, 2, 3});
  for (auto [v, tv] : {std::pair{0.79, 1 - 7.9 / 8}, std::pair{0.81, 1 - 0.1 / 8}, std::pair{0.001, 1 - 0.01 / 8}}) {
    // Repeats the painter's own noise with the same seed, leaving the choice of tv as the thing
    // under test.
    const double m = 1 + 0.08 * (w3Fbm(4, 2, 3, 5, 0.3 / 4, v) - 0.5);
    // The factor 5 is the number of copies across the band, so it depends on the picture's width
    // in metres.
    EXPECT_NEAR(paint(0.3, v).g, t.at(5 * 0.3 / 4, tv).g * m, 1e-9) << v;
  }
  // Full strength moves the mean to the target.
  const auto tint = *w3RealBand("stucco_white", 0, 9, 1, {100, 50, 25});
  // Averages 4096 evenly spread samples; the tolerance of 3 leaves room for the noise and for
  // sampling the picture coarsely.
  double sum = 0;
  for (int i = 0; i < 64; i++)
    for (int j = 0; j < 64; j++) sum += tint(4 * (i + 0.5) / 64, (j + 0.5) / 64).g;
  EXPECT_NEAR(sum / 4096, 50, 3);
}

TEST(W3Real, MetalWallPanelByIndex) {
  const auto a = w3RealMetalWall(0), b = w3RealMetalWall(8), c = w3RealMetalWall(1);
  const auto blue = w3RealMetalWall(-1), blue7 = w3RealMetalWall(7);
  // Stops here if a picture is missing, before the optionals are dereferenced.
  ASSERT_TRUE(a && b && c && blue && blue7);
  EXPECT_EQ(a->W, 256);
  EXPECT_EQ(a->H, 256);
  EXPECT_EQ(a->Pix, b->Pix);
  EXPECT_NE(a->Pix, c->Pix);
  EXPECT_EQ(blue->Pix, blue7->Pix);
  // Starts at byte 3 and steps by 4 to visit just the alpha bytes.
  for (size_t k = 3; k < a->Pix.size(); k += 4) ASSERT_EQ(a->Pix[k], 255);
  EXPECT_GT(int(blue->at(100, 100)[2]), int(blue->at(100, 100)[0]) + 30);  // blue panel
  // Tiles X and X + 8 of one row share the panel, X + 1 does not.
  for (int64_t X : {0, 5, -3})
    EXPECT_EQ(w3RealMetalWall(7 * X + 13 * 2)->Pix, w3RealMetalWall(7 * (X + 8) + 13 * 2)->Pix);
  // Moving X by 8 adds 56, a multiple of the eight panels, while moving it by 1 adds 7. Here the
  // indices are 47 and 54, which wrap to panels 7 and 6.
  EXPECT_NE(w3RealMetalWall(7 * 3 + 13 * 2)->Pix, w3RealMetalWall(7 * 4 + 13 * 2)->Pix);
}

}  // namespace
}  // namespace ov::tile
