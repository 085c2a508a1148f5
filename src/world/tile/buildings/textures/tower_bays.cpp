// Tower bays (one storey of a tall façade: curtain walls and masonry with two windows)
// and the sixteen small wall patches of the parts sheet.
#include <cmath>

#include "world/tile/buildings/textures/building_sheets.h"
#include "world/tile/buildings/textures/parts_sheet.h"
namespace ov::tile {

namespace {
constexpr w3RGB kBayBlinds5[5] = {{214, 210, 198}, {200, 190, 168}, {168, 168, 170}, {226, 222, 212}, {150, 148, 142}};
constexpr w3RGB kBayBlinds3[3] = {{212, 204, 186}, {196, 196, 192}, {184, 170, 146}};
// Each entry is the share of the glass that a blind covers, counted from gv = 0. The entry 0 means
// no blind, because gv < 0 cannot hold inside an opening.
constexpr double kBayBlindDepth[5] = {0, 0.3, 0.55, 0.42, 0.75};
constexpr w3RGB kPatchColours[7] = {{236, 234, 228}, {226, 214, 186}, {34, 34, 36},   {62, 54, 46},
                                    {178, 180, 182}, {212, 204, 186}, {176, 174, 168}};
constexpr w3RGB kPatchLouvres[3] = {{38, 40, 42}, {40, 70, 52}, {38, 50, 76}};

w3RGB bayCurtainWall(int64_t style, w3RGB G, double W, double Hh, double u, double v) {
  const double a = W * u, b = Hh * v;
  if (v > 0.76) {
    const w3RGB S = v > 0.985 || v < 0.77 ? w3RGB{62, 66, 70} : w3Mul(0.78, G);
    return w3Add(5 * (w3Fbm(4, 2, 2, 83, 3 * u, v) - 0.5), S);
  }
  // a and b are in pixels of the cell, so frame widths stay in pixels whatever the cell size. With
  // W = 256 a column is 85.33 wide, and the upright covers m below 1.6 and above 84.13.
  const double cw = W / 3, m = std::fmod(a, cw);
  const int64_t col = w3TruncI(a / cw);
  if (m < 1.6 || m > cw - 1.2) return {64, 68, 73};
  if (b < 1.6) return {70, 74, 79};
  w3RGB E = style == 4 ? w3Mix(0.5, w3Mul(1.08, G), {168, 188, 208}) : w3Mix(0.28, w3Mul(1.18, G), {150, 170, 188});
  E = w3Mul(1 + 0.07 * (w3Hash1(col, style, 85) - 0.5), E);
  // D rescales v so that it runs from 0 to 1 over the glass alone. The blind, lamp and reflection
  // limits below are shares of the glass, not of the cell.
  const double D = v / 0.76;
  w3RGB R = w3Mix(w3Smooth(0, 1, D), w3Mul(1.12, E), w3Mul(0.86, E));
  const double T = 0.5 + 0.07 * std::floor(4 * w3Hash1(w3TruncI(4 * u), style, 92));
  if (D > T) R = w3Mix(0.55, R, w3Mul(0.62, G));
  w3RGB I = w3Room(col + 84, u, D, {150, 150, 144});
  if (D < 0.08) I = 0.045 < D && D < 0.065 ? w3RGB{236, 236, 230} : w3RGB{196, 196, 190};
  const double hb = w3Hash1(col, style, 93);
  if (hb > 0.25) {
    // The same draw decides whether there is a blind and how long it is. A draw of 0.25 or less
    // leaves the pane bare, while 0.65 gives r = 0.48, a blind over the first 48% of the glass.
    const double r = 0.08 + (hb - 0.25);
    if (D < r) {
      const w3RGB P = kBayBlinds5[w3Mod(w3TruncI(5 * w3Hash1(col, style, 94)), 5)];
      I = r - D < 0.02 ? w3Mul(0.7, P) : w3Mul(0.86 + 0.14 * std::fmod(0.25 * b, 1), P);
    }
  }
  const w3RGB mix = w3Mix(0.6 + 0.12 * D, I, R);
  // The sheen peaks where 0.8u + 0.25v = 0.45, so at u = 0.5625 when v = 0, and it leans toward
  // smaller u as v grows.
  const double q = 2.2 * (0.8 * u + 0.25 * v - 0.45), e = std::exp(-(q * q));
  const double n = w3Fbm(2, 2, 2, style + 87, u, v);
  return w3Add(4 * (n - 0.5) + 7.2 * e, mix);
}

// Returns the window part under the point, or the plain wall colour when neither window covers it.
// The window index i seeds the room, blind and glass, so the two windows of one bay can differ.
w3RGB bayMasonry(int64_t style, const w3BandPainter& wall, double Hh, double u, double v) {
  const w3RGB W = style == 2 ? wall(4 * u, 1 - v) : wall(4 * u, 3.6 * (1 - v));
  for (int64_t i = 0; i < 2; i++) {
    const double c = i == 0 ? 0.27 : 0.73, x0 = c - 0.15, x1 = c + 0.15;
    // The sill reaches 0.02 past the opening on both sides, so it has to be tested before the
    // check that skips points outside the opening.
    if (x0 - 0.02 < u && u < x1 + 0.02 && 0.72 < v && v < 0.77) return {214, 208, 192};
    if (!(x0 < u && u < x1 && 0.18 < v && v < 0.72)) continue;
    // 0.3 and 0.54 are the opening's width and height (0.72 - 0.18). They must change together
    // with the limits above for gu and gv to keep running from 0 to 1.
    const double gu = (u - x0) / 0.3, gv = (v - 0.18) / 0.54;
    if (gv < 0.07 || gu < 0.07) return w3Mul(0.45, W);
    if (gu > 0.93) return w3Mul(0.75, W);
    if (gu < 0.12 || gu > 0.88 || gv < 0.12 || gv > 0.94 || std::fabs(gv - 0.5) < 0.025) return {60, 58, 54};
    w3RGB I = w3Room(i + 88, gu, gv, {170, 160, 140});
    const double d = kBayBlindDepth[w3Mod(w3TruncI(5 * w3Hash1(i, style, 89)), 5)];
    if (gv < d)
      I = w3Mul(0.8 + 0.2 * std::fmod(0.25 * Hh * gv, 1), kBayBlinds3[w3Mod(w3TruncI(3 * w3Hash1(i, style, 95)), 3)]);
    return w3Glass(i + 90, gu, gv, 0.35, I);
  }
  return W;
}
}  // namespace

void w3DrawTowerBay(w3Img& img, int64_t x, int64_t y, int64_t w, int64_t h, int64_t style) {
  const double W = double(w), Hh = double(h);
  if (style == 0 || style == 1 || style == 4) {
    const w3RGB G = style == 0 ? w3RGB{70, 104, 130} : style == 1 ? w3RGB{78, 112, 104} : w3RGB{120, 130, 138};
    img.fill(x, y, w, h, [style, G, W, Hh](double u, double v) { return bayCurtainWall(style, G, W, Hh, u, v); });
    return;
  }
  // Any other style becomes 3 before painting. The style also seeds the hashes, so an unknown
  // value gives exactly the picture of style 3.
  if (style != 2) style = 3;
  const w3BandPainter wall =
      style == 2 ? w3Stone(82, {208, 200, 182}) : w3Brick(false, 81, {186, 178, 164}, {140, 72, 54});
  // wall is a local captured by reference, so fill has to be done with the lambda before this
  // function returns.
  img.fill(x, y, w, h, [style, &wall, Hh](double u, double v) { return bayMasonry(style, wall, Hh, u, v); });
}

// Patches are 64 pixels square in one row at y = 960, so patch 5 lies at x = 320. Building pieces
// address them by these pixel positions, so renumbering a case changes the material they show.
void w3DrawPatch(w3Img& img, int64_t i) {
  img.fill(64 * w3Mod(i, 16), 960, 64, 64, [i](double u, double v) -> w3RGB {
    const double n = w3Fbm(4, 4, 3, i + 90, u, v) - 0.5;
    if (i >= 0 && i <= 6) return w3Mul(1 + 0.08 * n, kPatchColours[i]);
    switch (i) {
      case 7: {
        const int64_t k = w3TruncI(10 * v);
        const w3RGB C = w3Mul(0.9 + 0.15 * w3Hash1(k, 0, 91) + 0.2 * n, {150, 118, 84});
        return std::fmod(10 * v, 1) < 0.08 ? w3Mul(0.5, C) : C;
      }
      case 8:
      case 9:
      case 10: {
        const w3RGB C = kPatchLouvres[i - 8];
        if (u < 0.12 || u > 0.88 || v < 0.05 || v > 0.95 || std::fabs(v - 0.5) < 0.03) return w3Mul(1.1, C);
        return w3Mul(0.75 + 0.35 * std::fmod(24 * v, 1), C);
      }
      case 11: {
        const double d = std::hypot(u - 0.5, v - 0.5);
        const w3RGB C = d >= 0.4 ? w3RGB{170, 172, 172}
                        : std::fmod(40 * d, 1) < 0.3 ? w3RGB{150, 152, 152}
                                                     : w3RGB{40, 42, 44};
        return w3Mul(1 + 0.1 * n, C);
      }
      case 12: return w3Mul(0.7 + 0.35 * std::fmod(16 * v, 1) + 0.1 * n, {164, 166, 166});
      case 13: {
        const w3RGB C = 0.1 < u && u < 0.9 && 0.18 < v && v < 0.82 ? w3RGB{60, 65, 70} : w3RGB{48, 52, 56};
        return w3Mul(1 + 0.1 * n, C);
      }
      case 14: return std::fmod(8 * u, 1) < 0.08 ? w3Mul(0.82, {232, 230, 224}) : w3RGB{232, 230, 224};
      default:
        // The + 2 keeps the second argument positive, since u - v can reach -1 and std::fmod keeps
        // the sign of its dividend, which would make every negative value pass the < 0.2 test.
        if (std::fmod(6 * (u + v), 1) < 0.2 || std::fmod(6 * (u - v + 2), 1) < 0.2) return {226, 224, 216};
        return {36, 34, 30};
    }
  });
}

}  // namespace ov::tile
