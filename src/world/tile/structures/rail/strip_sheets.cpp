/*
 * Fills fixed cells of two pictures from small formulas over u and v, then letters the boards and
 * markers on top. The cell positions are shared knowledge: strips.cpp addresses them by pixel
 * rectangle, by index or by centre, so a moved cell must be moved there too. sl3Textures runs both
 * painters once and hands out one stored result.
 */
#include "world/tile/structures/rail/strip_sheets.h"

#include <cmath>
#include <fmt/format.h>
#include <mutex>

#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/sign_art.h"
namespace ov::tile {
namespace sl3_sheets_impl {
// Colour k falls from 1.15 at the centre to about 0.87 at the rim, r 0.46; beyond the rim lies the
// dark housing.
w3RGB lamp(w3RGB c, double u, double v) {
  const double r = std::hypot(u - 0.5, v - 0.5);
  if (r > 0.46) return {30, 31, 34};
  const double k = 1.15 - 0.6 * r;
  return {c.r * k, c.g * k, c.b * k};
}

ddsImage paintAtlas() {
  w3Img im = newW3Img(512, 512);
  im.fill(0, 0, 128, 128, [](double u, double v) {
    double n = w3Fbm(8, 8, 3, 801, u, v);
    return w3RGB{232 + 14 * n, 232 + 14 * n, 228 + 14 * n};
  });
  im.fill(128, 0, 128, 128, [](double u, double v) {
    double n = w3Fbm(8, 8, 3, 802, u, v);
    return w3RGB{236 + 10 * n, 196 + 10 * n, 52};
  });
  im.fill(256, 0, 128, 128, [](double u, double v) {
    // Eight squares a side make 16 pixels each; an even index sum is light, so the top-left square
    // is light.
    return (w3FloorI(8 * u) + w3FloorI(8 * v)) % 2 == 0 ? w3RGB{236, 236, 232} : w3RGB{24, 24, 26};
  });
  im.fill(384, 0, 128, 128, [](double u, double v) {
    double n = w3Fbm(8, 8, 3, 803, u, v);
    return w3RGB{46 + 10 * n, 48 + 10 * n, 52 + 10 * n};
  });
  const w3RGB lamps[4] = {{120, 84, 26}, {30, 96, 42}, {120, 30, 28}, {150, 150, 140}};
  for (int i = 0; i < 4; ++i) im.fill(128 * i, 128, 128, 128, [c = lamps[i]](double u, double v) { return lamp(c, u, v); });
  for (int i = 0; i < 2; ++i) {
    const int x0 = 256 * i;
    im.fill(x0, 256, 256, 128, [](double u, double v) {
      // Back to pixels, so that frame and windows read as picture coordinates. The window centres,
      // 68 and 188 across and 72 down, fix the readout points in the stripBoard lines.
      const double a = 256 * u, c = 128 * v;
      if (a < 4 || c < 4 || a > 252 || c > 124) return w3RGB{200, 200, 196};
      if (c >= 44 && c <= 100 && ((a >= 12 && a <= 124) || (a >= 132 && a <= 244))) return w3RGB{10, 10, 12};
      return w3RGB{26, 34, 58};
    });
    vfW3Text(im, x0 + 40, 262, 176, 32, fmt::format("LANE {}", i + 1), "hwyb", 240, 240, 236, false);
    vfW3Text(im, x0 + 40, 358, 56, 22, "ET", "hwy", 250, 200, 70, false);
    vfW3Text(im, x0 + 152, 358, 72, 22, "MPH", "hwy", 250, 200, 70, false);
  }
  // The order is the marker index used by the strips: 0 to 4 are distances, 5 to 7 the circuit's
  // signs.
  const char* texts[8] = {"60 FT", "330 FT", "660 FT", "1000 FT", "1320 FT", "S1", "S2", "FINISH"};
  for (int j = 0; j < 8; ++j) {
    const int x = 128 * (j % 4), y = 384 + 64 * (j / 4);
    im.fill(x, y, 128, 64, [](double u, double v) {
      return (u < 0.04 || v < 0.07 || u > 0.96 || v > 0.93) ? w3RGB{30, 30, 32} : w3RGB{238, 238, 232};
    });
    vfW3Text(im, x + 8, y + 8, 112, 48, texts[j], "hwyb", 20, 20, 24, false);
  }
  return im.nrgba();
}

ddsImage paintLit() {
  w3Img im = newW3Img(256, 256);
  // Lit cell order, row by row: amber, green, red, white.
  const w3RGB cols[4] = {{255, 178, 40}, {70, 255, 110}, {255, 50, 40}, {255, 250, 230}};
  for (int l = 0; l < 4; ++l)
    im.fill(128 * (l % 2), 128 * (l / 2), 128, 128, [c = cols[l]](double u, double v) {
      const double k = std::max(0.55, 1 - 0.5 * std::hypot(u - 0.5, v - 0.5));
      return w3RGB{c.r * k, c.g * k, c.b * k};
    });
  return im.nrgba();
}
}  // namespace sl3_sheets_impl

const sl3Sheets& sl3Textures() {
  // Threads that arrive during the painting wait for it, and then read the same object.
  static std::once_flag once;
  static sl3Sheets sheets;
  std::call_once(once, [] { sheets = {sl3_sheets_impl::paintAtlas(), sl3_sheets_impl::paintLit()}; });
  return sheets;
}
}  // namespace ov::tile
