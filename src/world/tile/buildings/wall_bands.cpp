// Mapped wall colours as wall bands, and what a piece sticking out of a wall would
// reach: a street under it, or the clear length of a strip toward the street.
#include <cmath>

#include "world/tile/buildings/building_ctx.h"
#include "world/tile/kit/image_kit.h"
namespace ov::tile {

namespace {
// The row number is the band number that w3WallBandOSM returns, so the rows must not be reordered.
constexpr int kWallPalette[11][3] = {{232, 231, 224}, {228, 212, 160}, {168, 186, 198}, {170, 180, 150},
                                 {150, 150, 144}, {150, 62, 46},   {110, 66, 50},   {196, 160, 118},
                                 {140, 70, 50},   {210, 192, 160}, {226, 218, 198}};

int wallHexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

// Accepts only the form # plus six hex digits; anything else returns the default answer. The
// candidates come from the same group as the current band, and the smallest squared RGB distance
// wins. For band 6, "#96402d" is (150, 64, 45), at distance 5 from row 5, so the answer is 5.
w3BandAns w3WallBandOSM(const std::string& colour, int64_t band) {
  if (colour.size() != 7 || colour[0] != '#') return {};
  int rgb[3];
  for (int k = 0; k < 3; k++) {
    const int hi = wallHexDigit(colour[size_t(1 + 2 * k)]), lo = wallHexDigit(colour[size_t(2 + 2 * k)]);
    if (hi < 0 || lo < 0) return {};
    rgb[k] = hi * 16 + lo;
  }
  static const std::vector<int64_t> brick{5, 6, 7}, stucco{9, 10, 0}, siding{0, 1, 2, 3, 4};
  const auto& cands = band >= 5 && band <= 8 ? brick : band == 9 || band == 10 ? stucco : siding;
  int64_t best = cands[0];
  int64_t bestD = INT64_MAX;
  for (int64_t c : cands) {
    int64_t d = 0;
    for (int k = 0; k < 3; k++) d += int64_t(kWallPalette[c][k] - rgb[k]) * (kWallPalette[c][k] - rgb[k]);
    // The strict comparison keeps the earlier candidate on a tie, so the order inside the lists
    // matters.
    if (d < bestD) bestD = d, best = c;
  }
  return {best, true};
}

bool w3B::overRoad(const w3F& f, double a0, double a1, double off) const {
  if (in.streets.size() != in.streetHW.size() || !(a0 <= a1)) return false;
  // Samples at most 0.75 apart, both ends included: a span of 3 gives c = 4 and five points. The
  // minimum of 1 avoids dividing by zero when a0 equals a1.
  const int64_t c = std::max<int64_t>(w3FloorI(std::ceil((a1 - a0) / 0.75)), 1);
  for (int64_t k = 0; k <= c; k++) {
    const w3V3 p = f.at(a0 + double(k) * (a1 - a0) / double(c), 0, off);
    for (size_t s = 0; s < in.streets.size(); s++)
      if (in.streetHW[s] > 0 && wl2Dist(in.streets[s], p[0], p[2]) < in.streetHW[s]) return true;
  }
  return false;
}

// Shortens L until its end is 0.75 clear of every street edge, in at most four steps, and stops
// once L is 2 or less. With a distance of 5 and a half width of 4.5, 0.25 is lacking and L loses
// 0.27.
double w3B::offStreetL(const w3F& f, double a, double L) const {
  if (in.streets.size() != in.streetHW.size()) return L;
  for (int it = 0; it < 4; it++) {
    if (L <= 2) return L;
    const w3V3 p = f.at(a, 0, L - 0.08);
    double in3 = 0;
    for (size_t s = 0; s < in.streets.size(); s++)
      if (in.streetHW[s] > 0) in3 = std::max(in3, 0.75 - (wl2Dist(in.streets[s], p[0], p[2]) - in.streetHW[s]));
    if (in3 <= 0.001) return L;
    L -= in3 + 0.02;
  }
  return L;
}

}  // namespace ov::tile
