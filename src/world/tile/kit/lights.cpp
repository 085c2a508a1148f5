// Light lines and the light-pool picture.
#include "world/tile/kit/lights.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace ov::tile {
namespace lights_impl {

// Reads like scanf: a blank in the pattern skips any white space, other characters
// must match, and each field takes a number. Stops at the first mismatch.
struct Reader {
  const char* p;
  bool lit(std::string_view s) {
    for (char c : s) {
      if (c == ' ') {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
        continue;
      }
      if (*p != c) return false;
      ++p;
    }
    return true;
  }
  bool num(double& v) {
    char* end = nullptr;
    v = std::strtod(p, &end);
    if (end == p) return false;
    p = end;
    return true;
  }
  bool integer(int& v) {
    char* end = nullptr;
    errno = 0;
    long long x = std::strtoll(p, &end, 10);
    if (end == p) return false;
    v = int(std::clamp<long long>(x, INT_MIN, INT_MAX));
    p = end;
    return true;
  }
};

}  // namespace lights_impl

std::vector<wlpLight> wlpLights(const std::vector<std::string>& lines) {
  std::vector<wlpLight> out;
  for (const auto& line : lines) {
    size_t a = line.find_first_not_of(" \t\r\n");
    if (a == std::string::npos || line.compare(a, 7, "<light ") != 0) continue;
    std::string s = line.substr(a);  // a terminated copy for the number readers
    lights_impl::Reader r{s.c_str()};
    wlpLight l;
    bool ok = r.lit("<light x=\"") && r.num(l.x) && r.lit("\" y=\"") && r.num(l.y) && r.lit("\" z=\"") && r.num(l.z) &&
              r.lit("\" r=\"") && r.num(l.r);
    if (!ok || !(l.r > 0) || !std::isfinite(l.x) || !std::isfinite(l.y) || !std::isfinite(l.z)) continue;
    if (r.lit("\" c=\"")) r.integer(l.c);
    out.push_back(l);
  }
  return out;
}

ddsImage wlpTexture() {
  ddsImage p(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      double dx = (x + 0.5) / 64 - 0.5, dy = (y + 0.5) / 64 - 0.5;
      double t = std::min(1.0, 2 * std::sqrt(dx * dx + dy * dy));
      double a = 255 * 0.32 * (1 - t * t) * (1 - t * t);
      uint8_t* px = p.at(x, y);
      px[0] = 176, px[1] = 140, px[2] = 104, px[3] = uint8_t(std::lround(a));
    }
  return p;
}

}  // namespace ov::tile
