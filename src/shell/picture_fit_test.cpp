#include "shell/picture_fit.h"

#include <gtest/gtest.h>
namespace ov::shell {
namespace {
shell::Picture solid(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  shell::Picture p;
  p.width = w, p.height = h;
  for (int i = 0; i < w * h; ++i) p.rgba.insert(p.rgba.end(), {r, g, b, a});
  return p;
}

TEST(SgFit, SizesAndAverages) {
  auto small = solid(100, 50, 1, 2, 3, 255);
  EXPECT_EQ(sgFit(small, 100).rgba, small.rgba);  // fits: unchanged, never enlarged
  auto wide = sgFit(solid(3200, 1000, 200, 100, 50, 255), 1600);
  EXPECT_EQ(wide.width, 1600);
  EXPECT_EQ(wide.height, 500);
  EXPECT_EQ(std::vector<uint8_t>(wide.rgba.begin(), wide.rgba.begin() + 4), (std::vector<uint8_t>{200, 100, 50, 255}));
  auto tall = sgFit(solid(10, 4000, 0, 0, 0, 255), 1600);
  EXPECT_EQ(tall.width, 4);
  EXPECT_EQ(tall.height, 1600);
  EXPECT_EQ(sgFit(solid(4000, 1, 0, 0, 0, 255), 100).height, 1);  // each side at least 1
  // Half black, half white in one box: the average; a transparent box stays transparent.
  shell::Picture two = solid(2, 1, 0, 0, 0, 255);
  two.rgba[4] = two.rgba[5] = two.rgba[6] = 255;
  auto one = scaleNRGBA(two, 1, 1);
  EXPECT_EQ(one.rgba, (std::vector<uint8_t>{127, 127, 127, 255}));
  EXPECT_EQ(scaleNRGBA(solid(4, 4, 9, 9, 9, 0), 2, 2).rgba, std::vector<uint8_t>(16, 0));
}
}  // namespace
}  // namespace ov::shell
