// The regional facade kinds: dressed stone with casements and iron balconies (16),
// ochre render with shutters (17), tile-clad piers with window bands (18) and panels
// with ribbon windows (19).
#include <cmath>
#include <numbers>

#include "world/tile/buildings/city/sheets/facade_painters.h"
namespace ov::tile {

namespace {
// The tests run from the front layer to the back and the first match returns: ledge, balcony,
// surround, window, then bare wall. Testing the window before the balcony would hide the ironwork.
ctPix ctParisPix(const ctAt& a, const ctKind& K) {
  const ctWin& W = ctWin0(K);
  const double x = a.x, h = a.h;
  const int64_t c = w3FloorI(a.v / 0.42);
  // Odd courses slide by half of the 1.1 m block, so upright joints don't line up from course to
  // course. At v = 0.5 and u = 0.6, c is 1 and the shifted u is 1.15, which gives block 1 instead
  // of 0.
  const double shift = w3Mod(c, 2) == 1 ? 0.55 : 0;
  const int64_t b = w3FloorI((a.u + shift) / 1.1);
  w3RGB S = w3Add(34 * (a.N - 0.5) + 9 * (w3Hash1(b, c, 31) - 0.5), {222, 208, 178});
  if (w3FMod(a.v, 0.42) < 0.014 || w3FMod(a.u + shift, 1.1) < 0.01) S = w3Mul(0.86, S);
  if (ctIn(h, K.fh - 0.2, K.fh - 0.06)) {
    const w3RGB m = w3Add(8, S);
    return ctPx(h < K.fh - 0.17 ? w3Mul(0.78, m) : m, 0.12, 0);
  }
  // A 0.16 m slab carries a 0.96 m railing. Where ctIron reports no hit the code falls through, so
  // the window or wall shows between the bars.
  if (a.o == 1) {
    if (ctIn(h, 0, 0.16)) return ctPx(h < 0.05 ? w3Mul(0.62, w3Add(4, S)) : w3Add(4, S), 0.14, 0);
    if (ctIn(h, 0.16, 1.12))
      if (const ctHit r = ctIron(a.u, h - 0.16, 0.96); r.hit) return r.p;
  }
  const bool inWin = ctIn(x, W.x0, W.x1) && ctIn(h, W.y0, W.y1);
  if (!inWin && ctIn(x, W.x0 - 0.14, W.x1 + 0.14) && ctIn(h, W.y0 - 0.06, W.y1 + 0.22)) {
    w3RGB s = w3Add(12, S);
    // A 0.24 m wide block over the window's middle is lightened a second time, which sets a
    // keystone into the surround.
    if (h >= W.y1 && std::abs(x - (W.x0 + W.x1) / 2) < 0.12) s = w3Add(10, s);
    if (h > W.y1 + 0.16 || x < W.x0 - 0.11 || x > W.x1 + 0.11) s = w3Mul(0.84, s);
    return ctPx(s, 0.14, 0);
  }
  if (inWin) {
    // Other floors get a 0.9 m guard inside the opening. It is measured from bay x, while the
    // balcony above uses the running u and so carries on across bays.
    if (a.o != 1 && ctIn(h, W.y0 + 0.05, W.y0 + 0.95))
      if (const ctHit r = ctIron(x, h - W.y0 - 0.05, 0.9); r.hit) return r.p;
    // yp is turned over: 0 at the top of the window and 1 at the sill, as ctCasement needs for a
    // blind that hangs from the top.
    const double xp = (x - W.x0) / (W.x1 - W.x0), yp = 1 - (h - W.y0) / (W.y1 - W.y0);
    const double c2 = w3Hash1(a.w, a.o, 53);
    ctSash s = ctCasement(4, 7 * a.w + 5 * a.o, xp, yp, c2 < 0.4 ? 0.8 * c2 + 0.1 : 0, {226, 222, 210});
    if (s.frame) return ctPx(s.c, 0.3, 0);
    if (xp < 0.1 || yp < 0.08) s.c = w3Mul(0.72, s.c);
    return ctPx(s.c, 0.85, 0.2, s.glass);
  }
  // The wall is darkest right under the sill and returns to full brightness 0.8 m lower: the
  // factor goes from 0.95 to 1.
  if (ctIn(x, W.x0, W.x1) && ctIn(h, W.y0 - 0.8, W.y0)) return ctPx(w3Mul(0.95 + (W.y0 - h) * 0.05 / 0.8, S), 0.12, 0);
  return ctPx(S, 0.12, 0);
}

ctPix ctRenderPix(const ctAt& a, const ctKind& K) {
  const ctWin& W = ctWin0(K);
  const double x = a.x, h = a.h;
  const double f = 30 * (a.N - 0.5) + 16 * (ctF(3, 61, a.u, a.v, 32, 4 * K.fh, 0.5) - 0.5);
  const w3RGB R = w3Add(f, {214, 186, 136});
  if (ctIn(h, K.fh - 0.12, K.fh - 0.02)) return ctPx(w3Mul(0.92, R), 0.1, 0);
  const double r = (W.x1 - W.x0) / 2;
  // Each shutter is half the window's width and stands 4 cm off it, so an open pair would just
  // cover the opening.
  if (ctIn(h, W.y0, W.y1) && (ctIn(x, W.x0 - r - 0.04, W.x0 - 0.04) || ctIn(x, W.x1 + 0.04, W.x1 + r + 0.04))) {
    // The hash leaves out a.o, so shutters with the same a.w share one colour whatever their a.o.
    const w3RGB col = w3Hash1(a.w, 0, 71) < 0.3 ? w3RGB{86, 112, 128} : w3RGB{62, 98, 72};
    const bool centre = std::abs(x - (W.x0 - r / 2 - 0.04)) < 0.02 || std::abs(x - (W.x1 + r / 2 + 0.04)) < 0.02;
    // The slats are a sawtooth of 14 per metre, with brightness climbing from 0.8 to 1.05 and
    // dropping back; the centre line stays at 0.7.
    return ctPx(w3Mul(centre ? 0.7 : 0.8 + 0.25 * w3FMod(14 * (h - W.y0), 1), col), 0.2, 0);
  }
  if (ctIn(h, W.y0 - 0.07, W.y0) && ctIn(x, W.x0 - 0.06, W.x1 + 0.06)) return ctPx({196, 190, 176}, 0.15, 0);
  if (ctIn(x, W.x0, W.x1) && ctIn(h, W.y0, W.y1)) {
    const double t = w3Hash1(a.w, a.o, 59);
    const double xp = (x - W.x0) / (W.x1 - W.x0), yp = 1 - (h - W.y0) / (W.y1 - W.y0);
    const ctSash s = ctCasement(3, 5 * a.w + 3 * a.o, xp, yp, t < 0.35 ? 0.15 + t : 0, {232, 230, 222});
    return s.frame ? ctPx(s.c, 0.3, 0) : ctPx(s.c, 0.85, 0.2, s.glass);
  }
  return ctPx(R, 0.1, 0);
}

ctPix ctJPTilePix(const ctAt& a, const ctKind& K) {
  const double x = a.x, h = a.h, g = a.N - 0.5;
  if (h > K.fh - 0.22) return ctPx(w3Add(24 * g, {226, 226, 222}), 0.2, 0);
  // The 0.45 m left and 0.05 m right of the opening join across neighbouring bays into one 0.5 m
  // pier.
  if (x >= 0.45 && x <= K.bay - 0.05) {
    const double x1 = x - 0.45;
    if (h < 1.1) {
      if (h < 0.06 || h > 1.04 || w3FMod(x1, 0.9) < 0.04) return ctPx({214, 214, 210}, 0.4, 0.3);
      return ctPx(w3Add(12 * g + 20 * (h - 0.5), {176, 182, 186}), 0.55, 0);
    }
    const double yp = 1 - (h - 1.1) / (K.fh - 0.22 - 1.1), xp = x1 / (K.bay - 0.05 - 0.45);
    if (yp < 0.05 || yp > 0.95 || xp < 0.03 || xp > 0.97 || std::abs(xp - 0.5) < 0.02)
      return ctPx({172, 174, 172}, 0.5, 0.6);
    if (std::abs(yp - 0.18) < 0.015 && w3Hash1(a.w, a.o, 83) < 0.4) return ctPx({150, 152, 150}, 0.5, 0.6);
    // Each half of the window draws its own blind. With a.w = 2 and xp = 0.7 the key is 6 + 1 = 7;
    // the factor 3 keeps the keys of neighbouring windows apart.
    if (w3Hash1(3 * a.w + w3FloorI(2 * xp), a.o, 85) < 0.45)
      return ctPx({220 - 25 * yp, 214 - 25 * yp, 196 - 23 * yp}, 0.3, 0);
    return ctPx(ctGlass(a.o + 13 * a.w, 9, xp, yp, 0.5, {66, 78, 88}), 0.85, 0.2, true);
  }
  // Tiles are 10 cm by 5 cm and count along u and v rather than x and h, so the grid doesn't
  // restart with each bay.
  const double tu = a.u / 0.1, tv = a.v / 0.05;
  const double g2 = 26 * g + 16 * (w3Hash1(w3FloorI(tu), w3FloorI(tv), 81) - 0.5);
  const w3RGB tile = w3Add(g2, {206, 192, 166});
  return ctPx(ctFrac(tu) < 0.06 || ctFrac(tv) < 0.1 ? w3Mul(0.9, tile) : tile, 0.35, 0);
}

ctPix ctJPPanelPix(const ctAt& a, const ctKind& K) {
  const ctWin& W = ctWin0(K);
  const double x = a.x, h = a.h;
  if (ctIn(h, W.y0, W.y1)) {
    // There is no test for side walls, because the ribbon fills the whole bay; the 6 cm and 3 cm
    // strips meet at the bay line as one 9 cm mullion.
    if (x < 0.06 || x > K.bay - 0.03 || std::abs(h - W.y0) < 0.04 || std::abs(h - W.y1) < 0.04)
      return ctPx({176, 180, 182}, 0.5, 0.7);
    const double yp = 1 - (h - W.y0) / (W.y1 - W.y0);
    const w3RGB G = ctGlass(a.o + 17 * a.w, 13, x / K.bay, yp, 0.6, {70, 84, 96});
    if (w3Hash1(a.w, a.o, 87) < 0.35 && yp < 0.4) return ctPx(w3Mix(yp, {208, 208, 204}, G), 0.3, 0);
    return ctPx(G, 0.85, 0.3, true);
  }
  const double e = 30 * (a.N - 0.5) + 8 * (w3Hash1(a.w, a.o, 89) - 0.5);
  const w3RGB p = w3Add(e, {196, 198, 196});
  // The upright joint sits at the bay's left edge, and a 16 mm level joint runs half a metre below
  // the sill.
  return ctPx(x < 0.012 || std::abs(h - W.y0 + 0.5) < 0.008 ? w3Mul(0.82, p) : p, 0.25, 0.1);
}
}  // namespace

// x and y are fractions of the window, with y = 0 at the top. Frame and bars are tested before the
// blind, so they stay visible in front of it; a blind of 0 never matches.
ctSash ctCasement(int64_t rows, int64_t seed, double x, double y, double blind, w3RGB frame) {
  if (x < 0.05 || x > 0.95 || y < 0.035 || y > 0.965 || std::abs(x - 0.5) < 0.035) return {true, false, frame};
  // Each leaf is folded onto 0..1, so one set of bar tests serves both: x = 0.25 and x = 0.75 both
  // give 0.5. Since the seed is shared too, both leaves get the same glass.
  const double x2 = x > 0.5 ? 2 * (x - 0.5) : 2 * x, f = ctFrac(double(rows) * y);
  if (f < 0.035 || f > 0.965 || x2 < 0.06 || x2 > 0.94) return {true, false, frame};
  if (y < blind) return {false, false, w3Mix(0.4 * y / std::max(blind, 0.01), {210, 200, 182}, {170, 160, 140})};
  return {false, true, ctGlass(seed, 5, x2, y, 0.55, {60, 70, 80})};
}

ctHit ctIron(double x, double y, double R) {
  bool iron = y > R - 0.05 || y < 0.04 || w3FMod(x, 0.11) < 0.018;
  if (!iron) {
    // The scrollwork fills the middle third of the height, about 0.32 to 0.64 m for R = 0.96. It
    // is a sine that repeats every 0.44 m, the width of four bars, and leans with t.
    const double t = (y / R - 0.33) / 0.34;
    if (t >= 0 && t <= 1) {
      const double pi = std::numbers::pi;
      iron = std::abs(std::sin(2 * pi * w3FMod(x, 0.44) / 0.44 + pi * t) - (2 * t - 1)) < 0.12;
    }
  }
  if (!iron) return {};
  return {true, ctPx({34, 36, 38}, 0.45, 0.4)};
}

ctPix ctPaintC(int64_t k, int64_t o, int64_t w, double u, double v, double h, double x, double N, const ctKind& K) {
  ctAt a;
  a.k = k, a.o = o, a.w = w, a.u = u, a.v = v, a.h = h, a.x = x, a.N = N;
  // Kinds without a case of their own fall to the panel painter, so a new kind needs a case here.
  switch (k) {
    case 16: return ctParisPix(a, K);
    case 17: return ctRenderPix(a, K);
    case 18: return ctJPTilePix(a, K);
    default: return ctJPPanelPix(a, K);
  }
}

}  // namespace ov::tile
