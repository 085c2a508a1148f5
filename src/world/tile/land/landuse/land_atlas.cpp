/*
 * Gives each pixel of the land atlas its colour through laCell, which picks a painter by cell
 * number and works in cell-local u and v. lx3DrawAtlas runs it over the 34 painted cells of a
 * fresh picture. lx3AtlasImg does so once, lets lx3PalmAlpha cut the frond out and only then
 * stores the rows, because the cut addresses pixels as drawn. Painting and cut both ask lx3FrondAt
 * for the frond's shape, so a change there moves both.
 */
#include "world/tile/land/landuse/land_atlas.h"

#include <cmath>
#include <mutex>
#include <numbers>

#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/shared_sets.h"
#include "world/tile/kit/texture_rows.h"
namespace ov::tile {
namespace {
double laN(int64_t p, int64_t s, double u, double v) { return w3Fbm(p, p, 3, s, u, v); }
// Keeps the sign of x: laRem(2.3) is 0.3 but laRem(-0.3) stays -0.3, so a test such as laRem(x) <
// 0.18 also holds for negative fractions.
double laRem(double x) { return x - std::trunc(x); }

// Splits u into eight boards of 16 pixels. The board number k shades a board as a whole, and the
// shift by 0.13 * kf takes each board to another stretch of noise, so the grain breaks at the
// joints.
w3RGB laBoard(w3RGB C, int64_t s, double e, double u, double v) {
  const double kf = std::floor(8 * u);
  const int64_t k = int64_t(kf);
  w3RGB c = w3Mul(0.9 + 0.12 * laN(4, s, 0.2 * u + 0.13 * kf, v) + 0.06 * wtNoise(k, 0, s), C);
  c = w3Mul(0.94 + 0.08 * laN(2, s + 5, 8 * u, 2 * v), c);
  if (8 * u - kf < 0.06) c = w3Mul(0.55, c);
  if (e > 0) c = w3Mix(e * w3Smooth(0.55, 0.8, laN(3, s + 9, u, v)), c, {150, 144, 136});
  return c;
}
// The absolute sine makes 16 humps of 8 pixels and comes back to zero at both u edges, so
// neighbouring repeats meet in a groove.
w3RGB laRib(w3RGB C, int64_t s, double u, double v) {
  return w3Mul((0.94 + 0.1 * laN(3, s, u, v)) * (0.85 + 0.2 * std::abs(std::sin(16 * std::numbers::pi * u))), C);
}
// With noise between 0 and 1 the factor spans 1 - d/2 to 1 + d/2: d sets the contrast and leaves
// the middle brightness alone. A d of 0.14 gives 0.93 to 1.07.
w3RGB laPlain(w3RGB C, double d, int64_t s, double u, double v) {
  return w3Mul(1 - 0.5 * d + d * laN(4, s, u, v), C);
}

w3RGB laCell(int cell, double u, double v) {
  switch (cell) {
    case 0: return laBoard({140, 40, 34}, 11, 0.12, u, v);
    case 1: return laPlain({226, 224, 216}, 0.08, 12, u, v);
    case 2: return laBoard({128, 120, 108}, 13, 0.3, u, v);
    case 3: return laRib({170, 174, 176}, 14, u, v);
    case 4: {
      w3RGB c = w3Mul(0.92 + 0.1 * laN(4, 15, u, v), {176, 172, 162});
      // Odd courses shift by half a block: course 0 has its upright joints at u = 0, 0.25 and so
      // on, course 1 at 0.125, 0.375.
      if (laRem(8 * v) < 0.06 || laRem(4 * u + 0.5 * std::floor(8 * v)) < 0.03) c = w3Mul(0.8, c);
      if (v > 0.85) c = w3Mix(w3Smooth(0.88, 0.9, v) * (1 - w3Smooth(0.94, 0.96, v)), c, {90, 92, 94});
      return c;
    }
    case 5: return laPlain({172, 168, 160}, 0.14, 16, u, v);
    case 6: return laRib({82, 86, 90}, 17, u, v);
    case 7: {
      const double r = std::floor(10 * v);
      const double x = 6 * u + (int64_t(r) % 2 != 0 ? 0.5 : 0);
      w3RGB c = w3Mul(0.86 + 0.2 * wtNoise(int64_t(std::trunc(x)), int64_t(r), 18), {64, 60, 58});
      if (laRem(10 * v) < 0.1) c = w3Mul(0.7, c);
      return c;
    }
    case 8: return laPlain({232, 234, 234}, 0.04, 19, u, v);
    case 9: return laPlain({132, 136, 140}, 0.1, 20, u, v);
    case 10: return laBoard({92, 62, 40}, 21, 0, u, v);
    case 11: {
      const m3CellOut m = m3Cell(22, 4 * u, 4 * v, 4, 4, 1);
      w3RGB c = w3Mul(0.9 + 0.15 * laN(4, 23, u, v), w3Mix(m.id, {128, 120, 108}, {158, 150, 132}));
      if (m.f2 - m.f1 < 0.06) c = w3Mul(0.55, c);
      return c;
    }
    case 12: return laPlain({206, 32, 36}, 0.06, 24, u, v);
    case 13: return laPlain({24, 24, 26}, 0.05, 25, u, v);
    case 14: return w3Mul(0.9 + 0.3 * v, {30, 36, 42});
    case 15: return laPlain({180, 184, 186}, 0.1, 26, u, v);
    case 16: {
      w3RGB c = w3Mul(0.88 + 0.14 * laN(4, 27, u, v), {118, 98, 74});
      if (laRem(0.3 * std::sin(6.28 * u) + 6 * v) < 0.18) c = w3Mul(0.72, c);
      return c;
    }
    case 17: {
      const double a = std::abs(u - 0.5);
      w3RGB c = w3Mul(0.85 + 0.25 * laN(4, 28, u, v), {70, 104, 52});
      if (a < 0.03) c = {120, 128, 80};
      if (laRem(14 * a + 3 * v) < 0.25) c = w3Mul(0.78, c);
      return c;
    }
    case 18: return w3Mul((0.94 + 0.1 * laN(3, 29, u, v)) * (0.8 + 0.25 * std::abs(std::sin(10 * std::numbers::pi * u))), {86, 112, 70});
    case 19: return w3Mul(0.8 + 0.3 * laN(4, 30, 2 * u, 2 * v), {108, 96, 80});
    case 20:
      if (laRem(12 * u + 4 * v) < 0.5) return w3Mul(0.9 + 0.2 * laN(4, 31, u, v), {86, 108, 66});
      return {62, 76, 48};
    case 21: return w3Mul(0.75 + 0.45 * laN(4, 32, 2 * u, 2 * v), {98, 102, 74});
    case 22: return laBoard({150, 132, 104}, 33, 0.1, u, v);
    case 23: {
      const m3CellOut m = m3Cell(34, 6 * u, 6 * v, 6, 6, 1);
      w3RGB c = w3Mul(0.85 + 0.2 * laN(4, 35, u, v), {56, 60, 44});
      if (m.f2 - m.f1 < 0.08) c = w3Mul(0.6, c);
      return c;
    }
    case 24: return laPlain({196, 110, 40}, 0.2, 36, u, v);
    case 25: return laRib({120, 48, 40}, 37, u, v);
    case 26: return laPlain({232, 220, 186}, 0.04, 38, u, v);
    case 27: return laPlain({236, 240, 246}, 0.05, 39, u, v);
    case 28: return laRem(4 * v) < 0.5 ? w3RGB{196, 40, 36} : w3RGB{232, 234, 234};
    case 29: return laPlain({110, 112, 114}, 0.08, 40, u, v);
    case 30: {
      w3RGB c = w3Mul(0.9 + 0.15 * laN(4, 41, u, v), {132, 96, 64});
      if (v > 0.8) c = w3Mix(0.8, c, {214, 200, 180});
      return c;
    }
    case 31: return v < 0.35 ? w3RGB{150, 156, 162} : w3RGB{236, 236, 232};
    case 32: {
      w3RGB c = w3Mul(0.86 + 0.2 * laN(6, 61, u, v), {124, 112, 96});
      // The sine can take y below zero near v = 0; floor, unlike laRem, still leaves f between 0
      // and 1 there.
      const double y = 14 * v + 0.08 * std::sin(2 * 6.28 * u), f = y - std::floor(y);
      if (f < 0.16)
        c = w3Mul(0.68, c);
      else if (f < 0.3)
        c = w3Mul(1.1, c);
      return w3Mul(0.92 + 0.1 * std::abs(std::sin(3 * 6.28 * u)), c);
    }
    case 33: {
      const lx3Frond f = lx3FrondAt(u, v);
      if (f.rib) return w3Mul(0.92 + 0.1 * laN(4, 62, u, v), {150, 152, 96});
      if (f.leaf) return w3Mul(0.88 + 0.22 * laN(4, 63, 3 * u, 0.5 * v), w3Mix(f.t, {52, 92, 40}, {92, 132, 58}));
      // lx3PalmAlpha clears only the alpha of these pixels, so this dark green remains in their
      // colour channels.
      return {34, 58, 28};
    }
    default: return {0, 0, 0};
  }
}
}  // namespace

lx3Frond lx3FrondAt(double u, double v) {
  const double a = 2 * std::abs(u - 0.5), c = 1 - v;
  // The rib comes before the outline test because the outline has no width for c up to 0.08; the
  // bare stalk there exists only through this line.
  if (a < 0.035 + 0.03 * v) return {false, true, 0};
  const double w = w3Smooth(0.08, 0.3, c) * (1 - 0.7 * w3Smooth(0.55, 1, c));
  if (a > w) return {};
  // Numbers 26 leaflets along the frond, slanted by the share of a. Beside the rib a leaflet fills
  // up to 72 % of its spacing (2 * 0.36), at the outline 18 % (2 * 0.36 * 0.25), so the leaflets
  // taper outwards.
  const double k = 26 * (c + 0.22 * a);
  if (std::abs(k - std::floor(k) - 0.5) > 0.36 * (1 - 0.75 * a / std::max(0.01, w))) return {};
  return {true, false, a / std::max(0.01, w)};
}

void lx3PalmAlpha(ddsImage& img) {
  // Cell 33 is column 1, row 4, so its pixels start at (128, 512) and end before (256, 640); a
  // smaller picture is left unchanged.
  if (img.W < 256 || img.H < 640) return;
  for (int i = 0; i < 128; ++i)
    for (int j = 0; j < 128; ++j) {
      const lx3Frond f = lx3FrondAt((j + 0.5) / 128, (i + 0.5) / 128);
      if (!f.leaf && !f.rib) img.at(128 + j, 512 + i)[3] = 0;
    }
}

ddsImage lx3DrawAtlas() {
  w3Img im = newW3Img(1024, 1024);
  for (int cell = 0; cell < 34; ++cell)
    im.fill(128 * (cell % 8), 128 * (cell / 8), 128, 128, [cell](double u, double v) { return laCell(cell, u, v); });
  return im.nrgba();
}

const ddsImage& lx3AtlasImg() {
  static std::once_flag once;
  static ddsImage atlas;
  // Threads that arrive during the first call wait here until the atlas is complete. The returned
  // reference is to a static, so callers do not own it.
  std::call_once(once, [] {
    ddsImage drawn = lx3DrawAtlas();
    lx3PalmAlpha(drawn);
    atlas = wtStoredRows(wtTex::painterSheet, drawn);
  });
  return atlas;
}

}  // namespace ov::tile
