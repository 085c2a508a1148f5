/*
 * Shrinks RGBA pictures by averaging boxes of source pixels. sgFit picks a size that keeps the
 * proportions and hands it to scaleNRGBA, which sums premultiplied 16-bit samples and divides the
 * alpha back out, so transparent pixels don't tint the result.
 */
#include "shell/picture_fit.h"

#include <algorithm>
#include <cstdint>
namespace ov::shell {
shell::Picture sgFit(const shell::Picture& pic, int n) {
  const int w = pic.width, h = pic.height;
  if (w <= n && h <= n) return pic;
  int nw, nh;
  if (w >= h) {
    nw = n;
    nh = int(int64_t(h) * n / w);
  } else {
    nw = int(int64_t(w) * n / h);
    nh = n;
  }
  // 4000 × 1 at n = 100 gives a height of 0 by integer division, hence the floor of 1.
  return scaleNRGBA(pic, std::max(nw, 1), std::max(nh, 1));
}

shell::Picture scaleNRGBA(const shell::Picture& src, int width, int height) {
  shell::Picture out;
  out.width = width;
  out.height = height;
  out.rgba.assign(size_t(width) * size_t(height) * 4, 0);
  const int sw = src.width, sh = src.height;
  // Missing samples give a fully transparent picture, not an error.
  if (sw <= 0 || sh <= 0 || src.rgba.size() < size_t(sw) * size_t(sh) * 4) return out;
  for (int i = 0; i < height; ++i) {
    int y0 = int(int64_t(i) * sh / height), y1 = int(int64_t(i + 1) * sh / height);
    if (y1 < y0 + 1) y1 = y0 + 1;
    for (int j = 0; j < width; ++j) {
      int x0 = int(int64_t(j) * sw / width), x1 = int(int64_t(j + 1) * sw / width);
      if (x1 < x0 + 1) x1 = x0 + 1;
      // A 9 × 8 box covers 72 pixels, so it is read at every second row and column: 20 samples.
      const int step = int64_t(y1 - y0) * (x1 - x0) <= 64 ? 1 : 2;
      uint64_t r = 0, g = 0, b = 0, a = 0, count = 0;
      for (int y = y0; y < y1 && y < sh; y += step) {
        const uint8_t* row = src.rgba.data() + size_t(y) * size_t(sw) * 4;
        for (int x = x0; x < x1 && x < sw; x += step) {
          const uint8_t* p = row + size_t(x) * 4;
          // 16-bit premultiplied samples, as the colour model gives them.
          const uint64_t a16 = uint64_t(p[3]) * 0x101;
          auto pm = [&](uint8_t c) { return src.premultiplied ? uint64_t(c) * 0x101 : uint64_t(c) * 0x101 * a16 / 0xffff; };
          r += pm(p[0]), g += pm(p[1]), b += pm(p[2]), a += a16;
          count++;
        }
      }
      if (count == 0) continue;
      const uint64_t avgA = a / count;
      // Leaves the pixel all zero and keeps the divisions below from dividing by zero.
      if (avgA == 0) continue;
      uint8_t* q = out.rgba.data() + (size_t(i) * size_t(width) + size_t(j)) * 4;
      q[0] = uint8_t(std::min<uint64_t>(r / count * 255 / avgA, 255));
      q[1] = uint8_t(std::min<uint64_t>(g / count * 255 / avgA, 255));
      q[2] = uint8_t(std::min<uint64_t>(b / count * 255 / avgA, 255));
      q[3] = uint8_t(avgA / 256);
    }
  }
  return out;
}
}  // namespace ov::shell
