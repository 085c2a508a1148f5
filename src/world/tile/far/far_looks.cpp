/*
 * Recolours a far tile's ground picture in place and derives its winter and snow looks from the
 * result. wfNatural works on colour alone, while wfClimate also needs the height grid and the
 * tile's place on the globe. In wfClimate each pixel passes through dry, tundra, rock and snow
 * tints in that order, and each step mixes into the colour left by the one before. The small text
 * helpers write and read attribute values of the description.
 */
#include "world/tile/far/far_looks.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/text.h"
#include "world/tile/far/far_tile.h"
#include "world/tile/far/far_view.h"
#include "world/tile/kit/climate.h"
#include "world/tile/kit/image_kit.h"

namespace ov::tile {
namespace {
constexpr w3RGB kWfDryLight{150, 144, 108}, kWfDryFull{194, 168, 128}, kWfRedSoil{158, 102, 74};
constexpr w3RGB kWfTundraLow{116, 114, 76}, kWfTundraFull{106, 100, 74}, kWfRock{120, 116, 110};
constexpr w3RGB kWfSnow{236, 240, 246};
constexpr w3RGB kWfGreenBase{86, 95, 61}, kWfGreenLush{100, 100, 67}, kWfGreenDark{78 * 0.8, 83 * 0.8, 55 * 0.8};

// Mixing a toward b by w.
w3RGB wflMix(w3RGB a, w3RGB b, double w) { return {a.r + (b.r - a.r) * w, a.g + (b.g - a.g) * w, a.b + (b.b - a.b) * w}; }
w3RGB wflScale(w3RGB a, double k) { return {a.r * k, a.g * k, a.b * k}; }
double wflNoise(int64_t seed, double x, double y, double feature) {
  return m3F(3, seed, x, y, 16777216, 16777216, feature);
}
// Alpha is left alone: the ground picture keeps its own, and the callers set it on the new looks.
void wflPut(uint8_t* px, w3RGB c) {
  px[0] = clampU8(c.r);
  px[1] = clampU8(c.g);
  px[2] = clampU8(c.b);
}
}  // namespace

void wfNatural(ddsImage* pic, int64_t x, int64_t y) {
  if (!pic) return;
  const double W = pic->W, H = pic->H;
  for (int i = 0; i < pic->H; ++i)
    for (int j = 0; j < pic->W; ++j) {
      uint8_t* px = pic->at(j, i);
      double R = px[0], G = px[1], B = px[2];
      // Strength of the effect: the lead of green over the stronger of red and blue, complete at
      // 14. Grey and brown pixels get 0 and are skipped.
      double g = m3Clamp((G - std::max(R, B)) / 14, 0, 1);
      if (g == 0) continue;
      double s = w3Smooth(0.68, 0.82, R / std::max(G, 1.0));
      // Carries the pixel's brightness over to the target colour, limited so that very dark or
      // bright greens stay near the palette. With s = 0 a green of 110 gives 110 / 82, about 1.34.
      double b = m3Clamp(G / (52 * s + 82), 0.5, 1.4);
      // Pixels are counted across tiles of equal size, not from this tile's corner, so the pattern
      // runs on over tile borders.
      double t = w3Smooth(0.3, 0.7, wflNoise(3301, (j + double(x) * W) * 16, (i + double(y) * H) * 16, 900));
      double e = 0.45 * t + 0.1;
      w3RGB lush = wflMix(kWfGreenBase, kWfGreenLush, e);
      w3RGB target = wflScale(wflMix(kWfGreenDark, lush, s), b);
      wflPut(px, wflMix({R, G, B}, target, g));
    }
}

std::pair<std::optional<ddsImage>, std::optional<ddsImage>> wfClimate(ddsImage* pic, const wfTileIn* in,
                                                                      const std::vector<double>& hs, double S) {
  // With fewer than two samples a side the cell size below would divide by zero, and a grid of
  // another size would be read out of bounds.
  if (!pic || !in || in->n < 2 || hs.size() != size_t(in->n) * size_t(in->n)) return {};
  const int W = pic->W, H = pic->H;
  ddsImage winter(W, H), snow(W, H);
  const int64_t n = in->n;
  const double c = S / double(n - 1);
  auto height = [&](double u, double v) {
    // The cell index stops at n - 2 because the sample after it is read too. The clamped fractions
    // make points outside the grid repeat the edge height, which the slope samples at the border
    // rely on.
    int64_t i = std::clamp<int64_t>(w3TruncI(u / c), 0, n - 2);
    int64_t j = std::clamp<int64_t>(w3TruncI(v / c), 0, n - 2);
    double fu = m3Clamp(u / c - double(i), 0, 1), fv = m3Clamp(v / c - double(j), 0, 1);
    double a = hs[size_t(j * n + i)], b = hs[size_t(j * n + i + 1)];
    double d = hs[size_t((j + 1) * n + i)], e = hs[size_t((j + 1) * n + i + 1)];
    double top = a + (b - a) * fu, bot = d + (e - d) * fu;
    return top + (bot - top) * fv;
  };
  // Tile centre to degrees by the inverse Web Mercator formula; x = 2161 at zoom 12 gives 2161.5 /
  // 4096 * 360 - 180, about 9.98° east. One place stands for the whole tile, and only the altitude
  // varies by pixel.
  const double k = std::ldexp(1.0, int(std::clamp<int64_t>(in->z, 0, 30)));
  const double lon = (double(in->x) + 0.5) / k * 360 - 180;
  const double lat =
      std::atan(std::sinh(std::numbers::pi * (1 - 2 * (double(in->y) + 0.5) / k))) * 180 / std::numbers::pi;
  const lx3Clim K = lx3ClimAt(lon, lat);
  const double hmin = in->hmin;
  const double tx = double(in->x) * S, ty = double(in->y) * S;
  // Each task writes just its own row of the three pictures and reads shared data that does not
  // change, so the result does not depend on the number of workers.
  m3Par(0, H, [&](int64_t a) {
    for (int i = 0; i < W; ++i) {
      uint8_t* px = pic->at(i, int(a));
      uint8_t* wp = winter.at(i, int(a));
      uint8_t* sp = snow.at(i, int(a));
      double R = px[0], G = px[1], B = px[2];
      // Clearly blue pixels count as water and go unchanged into both looks. (40, 60, 90) passes,
      // but (40, 84, 90) does not, as 90 is not above 84 + 6.
      if (B > G + 6 && B > R + 14) {
        wp[0] = sp[0] = px[0], wp[1] = sp[1] = px[1], wp[2] = sp[2] = px[2];
        wp[3] = sp[3] = 255;
        continue;
      }
      double u = (i + 0.5) / W * S, v = (double(a) + 0.5) / H * S;
      double A = height(u, v) + hmin;
      double dx = (height(u + c, v) - height(u - c, v)) / (2 * c);
      double dz = (height(u, v + c) - height(u, v - c)) / (2 * c);
      double L = std::sqrt(dx * dx + 1 + dz * dz);
      // Light from a fixed direction on the surface normal; level ground has L = 1 and gets 0.5 *
      // 0.8 + 0.55 = 0.95.
      double shade = m3Clamp(0.5 * (0.45 * dx + 0.8 + 0.4 * dz) / L + 0.55, 0.72, 1.06);
      double wu = tx + u, wv = ty + v;
      double F = wflNoise(3601, wu, wv, 900), G2 = wflNoise(3602, wu, wv, 200);
      double g = m3Clamp((G - std::max(R, B)) / 10, 0, 1);
      w3RGB col{R, G, B};
      double d = lx3Dry(lon, lat, A);
      if (d > 0.05) {
        w3RGB base = wflMix(kWfDryLight, kWfDryFull, w3Smooth(0.5, 0.9, d));
        w3RGB tint = wflMix(base, kWfRedSoil, w3Smooth(0.5, 0.8, F) * K.red * 0.25);
        tint = wflScale(tint, 0.12 * G2 + 0.92);
        // Bare ground takes at least half of the tint, full green all of it.
        col = wflMix(col, tint, 0.9 * d * std::max(g, 0.5));
      }
      // Tundra comes from the climate or from height, whichever is stronger, so high ground above
      // the tree line gets it in mild regions too.
      double q = std::max(K.tundra, w3Smooth(K.tree - 60, K.tree + 140, A));
      if (q > 0) col = wflMix(col, wflScale(wflMix(kWfTundraLow, kWfTundraFull, K.tundra), 0.1 * G2 + 0.94), 0.85 * q);
      // One minus the cosine of the slope angle. Without the noise term rock starts at 0.09, about
      // 24°, and is complete at 0.16, about 33°.
      double e = 1 - 1 / L;
      double r = w3Smooth(0.09, 0.16, 0.03 * (G2 - 0.5) + e);
      if (r > 0) col = wflMix(col, wflScale(wflMix(kWfRock, kWfRedSoil, K.red), (0.26 * G2 + 0.84) * shade), r);
      double ice = lx3IceCap(lon, lat, A);
      // Steep faces hold as little as 40% of the seasonal snow; the ice cap is not reduced.
      double f = 1 - 0.6 * w3Smooth(0.2, 0.35, e);
      // Snow is judged by a shifted altitude: the slope's facing and the noise raise or lower it,
      // which breaks up an even snow line.
      double A2 = A + lx3SnowShift(-dx / L, -dz / L, lat, 0) + (F - 0.5) * 240;
      w3RGB snowCol = wflScale(kWfSnow, m3Clamp((shade - 0.89) * 0.35 + 0.93, 0.86, 1));
      // Summer snow goes into col before the looks are made. Both mix col further toward the same
      // snow colour, so neither shows less snow than the ground picture.
      col = wflMix(col, snowCol, std::max(w3Smooth(K.snowS - 150, K.snowS + 250, A2) * f, ice));
      wflPut(px, col);
      wflPut(wp, wflMix(col, snowCol, std::max(w3Smooth(K.snowW - 150, K.snowW + 250, A2) * f, ice)));
      wp[3] = 255;
      // Dark green ground keeps more of its own colour under snow. g is from the pixel as it
      // arrived, col.g from after the tints.
      wflPut(sp, wflMix(col, snowCol, col.g < 70 && g > 0.2 ? 0.6 : 0.9));
      sp[3] = 255;
    }
  });
  return {std::move(winter), std::move(snow)};
}

std::string wfLooksAttr(const std::optional<ddsImage>& winter, const std::optional<ddsImage>& snow) {
  std::string s;
  if (winter) s = "winter";
  if (snow) s += s.empty() ? "snow" : ",snow";
  return s;
}

int64_t wfRevOf(std::string_view xml) {
  // The leading space stops a longer name that ends in fv from matching. A value without its
  // closing quote counts as missing and gives 1, while a closed value that does not parse gives 0.
  auto at = xml.find(" fv=\"");
  if (at == std::string_view::npos) return 1;
  at += 5;
  auto end = xml.find('"', at);
  if (end == std::string_view::npos) return 1;
  int64_t v = 0;
  if (!parseInt(xml.substr(at, end - at), v)) return 0;
  return v;
}

}  // namespace ov::tile
