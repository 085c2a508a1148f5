// Light lines read back from tile.xml lines, and minimap outlines of hostile points.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "world/tile/finish/minimap.h"
#include "world/tile/kit/lights.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string s(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  for (size_t a = 0; a <= s.size();) {
    size_t b = s.find('\n', a);
    if (b == std::string::npos) b = s.size();
    lines.push_back(s.substr(a, b - a));
    a = b + 1;
  }
  for (auto& l : ov::tile::wlpLights(lines))
    if (!(l.r > 0) || !std::isfinite(l.x) || !std::isfinite(l.y) || !std::isfinite(l.z)) std::abort();
  // The same bytes as points: every outline is "x,z" pairs or empty.
  ov::tile::wtPts pts;
  for (size_t i = 0; i + 16 <= size && pts.size() < 4096; i += 16) {
    double x, z;
    std::memcpy(&x, data + i, 8);
    std::memcpy(&z, data + i + 8, 8);
    pts.push_back({x, z});
  }
  for (bool closed : {true, false}) {
    auto o = ov::tile::lxMiniPoly(pts, closed, 0.5, 1.5, 10);
    for (char c : o)
      if (!(c == ' ' || c == ',' || c == '-' || (c >= '0' && c <= '9'))) std::abort();
  }
  return 0;
}
