// Snow and dust looks of the shared asphalt and walk sheets.
#include "world/tile/ground/road_look.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/noise_octaves.h"
namespace ov::tile {

// Blends each pixel of a sheet towards a pale target colour, with noise and the wheel tracks
// setting how far. Each row draws its noise first, then each pixel gets a track strength, a target
// and a weight, and is mixed. Rows run through m3Par, share only data that is read, and write
// their own pixels of out, so their order does not change the bytes.
ddsImage lx3RoadLook(const ddsImage& src, const std::string& look, bool road, int64_t seed) {
  if (src.W <= 0 || src.H <= 0 || src.Pix.size() < size_t(src.W) * size_t(src.H) * 4) return {};
  const bool snow = look == "snow";
  const double W = src.W, H = src.H;
  constexpr double kSnow[3] = {206, 208, 212}, kTrack[3] = {88, 86, 86};
  ddsImage out(src.W, src.H);
  const size_t n = size_t(src.W);
  std::vector<double> us(n);
  for (size_t x = 0; x < n; ++x) us[x] = (double(x) + 0.5) / W;
  m3Par(0, src.H, [&](int64_t y) {
    const double v = (double(y) + 0.5) / H;
    // The tracks wander with v only, the same across the row.
    const double o = road ? w3Fbm(1, 8, 2, seed + 2, 0.5, v) : 0;
    // Both noise fields a row at a time (w3Fbm's values bit for bit).
    std::vector<double> broads(n), fines(n);
    w3FbmRow(6, 24, 3, seed, us.data(), n, v, broads.data());
    w3FbmRow(24, 96, 2, seed + 1, us.data(), n, v, fines.data());
    for (int x = 0; x < src.W; ++x) {
      const double u = us[size_t(x)];
      const double broad = broads[size_t(x)], fine = fines[size_t(x)];
      // Track strength: 1 along a track's middle, falling to 0 beside it, and 0 throughout on a
      // walk.
      double m = 0;
      if (road)
        for (double p : {0.125, 0.375, 0.625, 0.875})
          m = std::max(m, 1 - w3Smooth(0.025, 0.05 + 0.01 * fine, std::abs(u - p - (o - 0.5) * 0.03)));
      const uint8_t* s = src.at(x, int(y));
      double source[3] = {double(s[0]), double(s[1]), double(s[2])}, target[3], weight;
      if (snow) {
        weight = 0.92 - 0.25 * m;
        for (int c = 0; c < 3; ++c) {
          target[c] = kSnow[c] * (0.94 + 0.08 * broad);
          // In a track's middle the target is one fifth snow and four fifths the halfway mix of
          // source and kTrack. A red of 100 with broad 0.5 gets the target 115.6 and, at weight
          // 0.67, ends near 110.
          if (m > 0) target[c] += (source[c] + (kTrack[c] - source[c]) * 0.5 - target[c]) * (0.8 * m);
        }
      } else {
        // The source is darkened before the mix, so sparsely dusted parts end up darker than src.
        for (int c = 0; c < 3; ++c) target[c] = kSnow[c] * (0.96 + 0.06 * broad), source[c] *= 0.82;
        // In a track's middle at most 0.05 × 0.85 = 0.0425 of the dust remains.
        weight = road ? (1 - 0.95 * m) * (0.25 + 0.6 * w3Smooth(0.38, 0.62, broad + 0.15 * fine))
                      : 0.2 + 0.55 * w3Smooth(0.4, 0.62, broad);
      }
      uint8_t* d = out.at(x, int(y));
      for (int c = 0; c < 3; ++c) d[c] = clampU8(source[c] + (target[c] - source[c]) * weight);
      d[3] = s[3];
    }
  });
  return out;
}

}  // namespace ov::tile
