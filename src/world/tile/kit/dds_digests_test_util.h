// The pictures the DDS writers' digest table is made of, and its rows: the FNV-1a 64 of
// each writer's file of each picture. Every build of the encoder must meet the one table:
// the build of the tests (its SSE2 paths, where the compiler has them) and the build of
// dds_plain_test.cpp, the same source compiled without them, as a machine without SSE2
// would run it. Free of the encoder's types, so both builds include it.
#pragma once
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/fnv.h"

namespace ov::tile::ddsdigests {

struct Picture {
  std::string name;
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;  // rows top to bottom
};

inline uint32_t mix(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  x ^= x >> 16;
  return x;
}

// Pictures that reach each path of the writers: noise and flat blocks (opaque, clear and
// half clear), smooth ramps, sizes of one pixel, of a short last block and of odd mip
// levels, and rows wider than the writers take at once.
inline std::vector<Picture> pictures() {
  std::vector<Picture> out;
  const auto add = [&](std::string name, int w, int h, const std::function<uint32_t(int, int)>& px) {
    Picture p{std::move(name), w, h, std::vector<uint8_t>(size_t(w) * size_t(h) * 4)};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t v = px(x, y);
        std::memcpy(p.rgba.data() + (size_t(y) * size_t(w) + size_t(x)) * 4, &v, 4);
      }
    out.push_back(std::move(p));
  };
  add("one pixel", 1, 1, [](int, int) { return 0xff336699u; });
  add("noise 3x5", 3, 5, [](int x, int y) { return mix(uint32_t(y * 31 + x)); });
  add("noise opaque 17x9", 17, 9, [](int x, int y) { return mix(uint32_t(y * 977 + x)) | 0xff000000u; });
  add("flat and noise 64x40", 64, 40, [](int x, int y) {
    const int b = (x / 4 + y / 4) % 5;
    if (b == 0) return 0xff102030u;
    if (b == 1) return 0x00ffffffu;
    if (b == 2) return 0x80fedcbau;
    return mix(uint32_t(y * 131 + x * 7));
  });
  add("ramps 130x66", 130, 66, [](int x, int y) {
    return uint32_t(x * 2) | uint32_t(y * 3) << 8 | uint32_t((x + y) & 255) << 16 | uint32_t(255 - (x & 127)) << 24;
  });
  add("soft alpha 96x96", 96, 96, [](int x, int y) {
    const uint32_t a = uint32_t(((x - 48) * (x - 48) + (y - 48) * (y - 48)) / 10) & 255;
    return (mix(uint32_t(x / 3 + y * 41)) & 0x00ffffffu) | a << 24;
  });
  return out;
}

enum class Writer { bc3, bc1, bc5, sign };
inline const char* writerName(Writer w) {
  switch (w) {
    case Writer::bc3: return "bc3";
    case Writer::bc1: return "bc1";
    case Writer::bc5: return "bc5";
    case Writer::sign: return "sign";
  }
  return "?";
}
// One build's writer of a picture, on `workers` workers: the file's bytes.
using Encode = std::function<std::string(Writer, const Picture&, int workers)>;

// "<picture> <writer>" → the file's FNV-1a 64 in hex, on one worker and on four (the
// same bytes, or the row is "<hex> / <hex>").
inline std::map<std::string, std::string> digests(const Encode& encode) {
  std::map<std::string, std::string> out;
  for (const Picture& p : pictures())
    for (Writer w : {Writer::bc3, Writer::bc1, Writer::bc5, Writer::sign}) {
      const auto hex = [](uint64_t v) {
        char b[17];
        std::snprintf(b, sizeof b, "%016llx", static_cast<unsigned long long>(v));
        return std::string(b);
      };
      const std::string one = hex(fnv1a64(encode(w, p, 1))), four = hex(fnv1a64(encode(w, p, 4)));
      out[p.name + " " + writerName(w)] = one == four ? one : one + " / " + four;
    }
  return out;
}
}  // namespace ov::tile::ddsdigests
