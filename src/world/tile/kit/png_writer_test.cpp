#include "world/tile/kit/png_writer.h"

#include <png.h>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "base/error.h"
namespace ov::tile {
namespace {
// The writer deflates a picture in pieces of rows joined into one stream: every size
// reads back to the same pixels, whether it is one piece, several with a short last
// one, or rows longer than a piece.
TEST(RgbaPNG, ReadsBackTheSamePixels) {
  const std::pair<int, int> sizes[] = {{1, 1}, {3, 2}, {700, 901}, {2048, 300}, {300000, 3}};
  for (auto [w, h] : sizes) {
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
    uint32_t s = 7;
    for (size_t i = 0; i < px.size(); ++i) {
      s = s * 1664525u + 1013904223u;
      // smooth areas and noise, so both filters and both matches and literals occur
      px[i] = (i / 4096) % 2 ? uint8_t(s >> 24) : uint8_t((i / 4) % 61 + (i % 4) * 40);
    }
    const std::string png = rgbaPNG(w, h, px.data());
    png_image pi{};
    pi.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&pi, png.data(), png.size())) << w << "x" << h << ": " << pi.message;
    EXPECT_EQ(pi.width, uint32_t(w));
    EXPECT_EQ(pi.height, uint32_t(h));
    pi.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> back(PNG_IMAGE_SIZE(pi));
    ASSERT_TRUE(png_image_finish_read(&pi, nullptr, back.data(), 0, nullptr)) << w << "x" << h << ": " << pi.message;
    EXPECT_TRUE(back == px) << w << "x" << h;
  }
  EXPECT_THROW(rgbaPNG(0, 5, nullptr), Error);
}
}  // namespace
}  // namespace ov::tile
