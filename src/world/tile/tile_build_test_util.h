// Small tile inputs for the cache, driver and request tests, built in code so the
// grid size can vary; the ground photo is the 8 × 8 fixture JPEG.
#pragma once
#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "base/base64.h"
#include "world/tile/test_util.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile::testutil {

// Test inputs carry their heights and photo as base64, as the Hub sends them.
inline std::string base64(std::string_view in) { return ov::base64Encode(in); }

inline const std::string& photoB64() {
  static const std::string s =
      base64(readBytes(std::filesystem::path(OV_SOURCE_DIR) / "tests/fixtures/tile/input/photo8.jpg"));
  return s;
}

// A tile of n × n samples rising gently to the east, with two trees.
inline wtTileIn makeTile(int64_t v, int64_t x, int64_t y, int64_t n = 5) {
  wtTileIn t;
  t.V = v;
  t.Z = 15;
  t.X = x;
  t.Y = y;
  t.Units = 256;
  t.MPU = 0.25;
  t.N = n;
  t.HMin = 102.5;
  t.HQ = 0.05;
  std::string h;
  for (int64_t r = 0; r < n; ++r)
    for (int64_t c = 0; c < n; ++c) {
      uint16_t s = uint16_t((c * 7 + r * 3) % 4000);
      h += char(s & 0xFF);
      h += char(s >> 8);
    }
  t.H = base64(h);
  t.Trees = {{100, 100, 12.0, 1}, {150, 90, 8.5}};
  t.Cross = {{10, 20}};
  t.Attr = "Data \u00a9 Map & Co's contributors";
  t.Img = photoB64();
  return t;
}
}  // namespace ov::tile::testutil
