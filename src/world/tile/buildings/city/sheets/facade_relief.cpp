// The relief of every facade kind, laid out on the same frame and window rectangles as
// its colour so that grooves and recesses line up with what is painted.
#include "world/tile/buildings/city/sheets/facade_relief.h"

#include <algorithm>
#include <cmath>

#include "world/tile/buildings/city/sheets/facade_painters.h"
#include "world/tile/kit/image_kit.h"
namespace ov::tile {

namespace {
// Kinds 0 and 2: mullions and transoms stand proud of glass in the wall plane.
ctRel ctGlassTowerRel(const ctAt& a, const ctKind& K) {
  // p is the upper edge of the transom, which spans 0.85 to 0.9 m in kind 0 and 0.27 to 0.32 m in
  // kind 2.
  const double p = a.k == 2 ? 0.32 : 0.9, x = a.x, h = a.h;
  // Tested first, so mullions run unbroken through the transoms; 0.05 m on either side of a bay
  // line makes one bar 0.1 m wide.
  if (x < 0.05 || x > K.bay - 0.05) return {0.05};
  if (ctIn(h, p - 0.05, p) || ctIn(h, K.fh - 0.05, K.fh)) return {0.025};
  if (a.k == 2 && h < p) return h < 0.04 ? ctRel{-0.01, 0.8} : ctRel{0.01};
  return {0};
}

ctRel ctRibbonRel(const ctAt& a, const ctKind& K) {
  const double x = a.x, h = a.h;
  if (h < 1.16 || h >= 3.44) {
    // The spandrel is taken from 3.4 m over the storey line to 1.2 m in the next storey, fh - 2.2
    // in all; the level joint is centred half of that above 3.4.
    if (x < 0.02 || std::abs(h - (3.4 + (K.fh - 2.2) / 2)) < 0.015) return {-0.008, 0.8};
    return {0};
  }
  // Whatever fails this test is frame: h = 1.18 has left the wall at 1.16 but not reached the
  // glass at 1.2, so it gets -0.02.
  if (ctIn(h, 1.2, 3.4) && x >= 0.035 && x <= K.bay - 0.035) return {-0.035, 0.9};
  return {-0.02, 0.9};
}

ctRel ctPunchedRel(const ctAt& a, const ctKind& K) {
  const ctWin& W = ctWin0(K);
  const double x = a.x, h = a.h;
  if (ctIn(x, W.x0, W.x1) && ctIn(h, W.y0, W.y1)) {
    const double xp = (x - W.x0) / (W.x1 - W.x0), yp = (h - W.y0) / (W.y1 - W.y0);
    if (xp >= 0.03 && xp <= 0.97 && yp >= 0.04 && yp <= 0.96 && std::abs(xp - 0.5) >= 0.012) return {-0.17, 0.7};
    return {-0.14, 0.75};
  }
  const double g = 0.003 * (m3F(2, 23, a.u, a.v, 32, 4 * K.fh, 0.08) - 0.5);
  if (std::abs(h - 0.02) < 0.02 || x < 0.015) return {g - 0.012, 0.8};
  return {g};
}

// Glass of a double-hung window (x', y' from the top) against its sashes.
bool ctSashGlassAt(double xp, double yp) {
  return xp >= 0.06 && xp <= 0.94 && yp >= 0.06 && yp <= 0.94 && std::abs(yp - 0.5) >= 0.036;
}

ctRel ctLimeRel(const ctAt& a, const ctKind& K) {
  const ctWin& W = ctWin0(K);
  const double x = a.x, h = a.h, ch = K.fh / 6;
  // Six courses fill a storey, an even number, so the half-block shift of odd courses falls the
  // same way on every storey although they are counted from a.v.
  const int64_t course = w3FloorI(a.v / ch);
  double r = 0.004 * (m3F(3, 29, a.u, a.v, 32, 4 * K.fh, 0.1) - 0.5);
  if (w3FMod(a.v, ch) < 0.012 || w3FMod(a.u + (w3Mod(course, 2) == 1 ? 0.6 : 0), 1.2) < 0.012) r -= 0.007;
  // Added to r rather than returned, so block joints still cut this band: 0.035 - 0.007 leaves
  // 0.028 before noise.
  if (ctIn(h, W.y0 - 0.16, W.y0 - 0.04)) r += 0.035;
  if (ctIn(h, W.y0 - 0.04, W.y0) && ctIn(x, W.x0 - 0.08, W.x1 + 0.08)) return {0.05};
  if (ctIn(h, W.y1, W.y1 + 0.32) && ctIn(x, W.x0 - 0.1, W.x1 + 0.1))
    return {std::abs(x - (W.x0 + W.x1) / 2) < 0.09 ? 0.035 : 0.02};
  if (!(ctIn(x, W.x0, W.x1) && ctIn(h, W.y0, W.y1))) return {r};
  const double xp = (x - W.x0) / (W.x1 - W.x0), yp = 1 - (h - W.y0) / (W.y1 - W.y0);
  return ctSashGlassAt(xp, yp) ? ctRel{-0.16, 0.7} : ctRel{-0.12, 0.7};
}

ctRel ctBrickFacadeRel(const ctAt& a, const ctKind& K) {
  const ctWin& W = ctWin0(K);
  const double x = a.x, h = a.h;
  if (a.k == 5) {
    // Lintel and sill win over the fire escape where both lie; the escape in turn is tested before
    // the window, so it stands in front of the glass.
    if (ctIn(x, W.x0 - 0.06, W.x1 + 0.06) && (ctIn(h, W.y1, W.y1 + 0.22) || ctIn(h, W.y0 - 0.08, W.y0))) return {0.03};
    if (ctFireEscape(a.w, a.u, h, K.fh, K.bay).hit) return {0.06};
  }
  if (a.k == 6) {
    if (h < 0.2) return {0.012};
    if (ctIn(x, W.x0 + 0.15, W.x0 + 0.85) && ctIn(h, W.y0 - 0.5, W.y0 - 0.08) && w3Hash1(a.w, a.o, 91) < 0.4) return {0.04};
  }
  const bool inWin = ctIn(x, W.x0, W.x1) && ctIn(h, W.y0, W.y1);
  if (a.k == 7) {
    if (!inWin && ctIn(x, W.x0 - 0.12, W.x1 + 0.12) && ctIn(h, W.y0 - 0.1, W.y1 + 0.28)) return {0.02};
    if (ctIn(h, K.fh - 0.22, K.fh - 0.1)) return {0.015};
  }
  if (!inWin) return {ctBrickRelief(a.u, a.v)};
  const double xp = (x - W.x0) / (W.x1 - W.x0), yp = 1 - (h - W.y0) / (W.y1 - W.y0);
  // Must precede the sash test, or this projecting box would be lost in the recess. yp runs
  // downwards, so 0.62 to 0.9 is the lower part of the window.
  if (a.k != 6 && w3Hash1(a.w, a.o, a.k + 71) < 0.12 && yp > 0.62 && yp < 0.9 && xp > 0.15 && xp < 0.85) return {0.05};
  return ctSashGlassAt(xp, yp) ? ctRel{-0.11, 0.72} : ctRel{-0.07, 0.72};
}
}  // namespace

// Running bond: odd courses shift by 0.1016, half a brick. The mortar shares give joints of about
// 1 cm both ways (0.14 * 0.0677 and 0.05 * 0.2032). At (0, 0.1) the course is 1 with fy = 0.48 and
// fx = 0.5, a brick face.
double ctBrickRelief(double x, double y) {
  const double cy = y / 0.0677, cf = std::floor(cy), fy = cy - cf;
  const int64_t c = w3FloorI(cf);
  const double bx = (x + (w3Mod(c, 2) == 1 ? 0.1016 : 0)) / 0.2032, bf = std::floor(bx), fx = bx - bf;
  if (fy < 0.14 || fx < 0.05) return -0.006;
  // The first hash is constant over a brick and sets its whole face in or out; the second changes
  // every 1/220 m and adds grain.
  return 0.002 * (m3H(w3FloorI(bf), c, 17) - 0.5) + 0.0006 * (m3H(w3FloorI(220 * x), w3FloorI(220 * y), 19) - 0.5);
}

ctRel ctGroundRelief(int64_t kind, int64_t bay, ctBrickReliefFn brick, double u, double h, double x, double fh,
                     double bayW, const ctKind& K) {
  (void)fh;
  switch (kind) {
    case 8:
    case 9: {
      const double P = kind == 8 ? 0.45 : 0.7;
      // The thresholds descend, so each return covers only the strip up to the one before; this
      // top strip also crosses the pier, which is tested next.
      if (h > 4.35) return {0.06};
      if (x < P) return {0.05 + (kind == 8 ? brick(u, h) : 0)};
      if (h > 3.45) return {0.07};
      if (h > 3.12) return {0.12};
      if (h < 0.5) return {0.01};
      // Panes are about 1.6 m wide: a 4.8 m opening gets n = 3. At least one is kept, since n = 0
      // would make the whole front frame.
      const double n = double(std::max<int64_t>(1, w3RoundI((bayW - P) / 1.6)));
      if (w3FMod(n * (x - P) / (bayW - P), 1) < 0.03 || h > 3.06 || h < 0.56) return {-0.02, 0.9};
      return {-0.05, 0.9};
    }
    case 10:
      if (x < 1 || h >= 5.3) return {0.04};
      if (h > 5.2) return {0.03};
      if (w3FMod(x - 1, 1.75) < 0.06 || h < 0.05 || std::abs(h - 2.9) < 0.04) return {0};
      return {-0.03, 0.9};
    case 11:
      if (h < 0.6) return {0.03};
      if (bay % 2 == 1 && ctIn(x, 1.5, 2.5) && ctIn(h, 1.2, 2.8))
        return w3FMod(x - 1.5, 0.125) < 0.02 ? ctRel{-0.02} : ctRel{-0.1, 0.75};
      if (bay % 2 == 0 && ctIn(x, 1.3, 2.7) && ctIn(h, 0.6, 3.05)) return {-0.14, 0.7};
      if (bay % 2 == 0 && ctIn(x, 1.15, 2.85) && ctIn(h, 3.05, 3.3)) return {0.03};
      return {brick(u, h)};
    case 12:
    case 13: {
      const ctWin& W = ctWin0(K);
      // The outer rectangle is 0.1 m larger all round; its rim becomes the casing and only the
      // inside reaches the sash test.
      if (ctIn(x, W.x0 - 0.1, W.x1 + 0.1) && ctIn(h, W.y0 - 0.1, W.y1 + 0.1)) {
        if (!(ctIn(x, W.x0, W.x1) && ctIn(h, W.y0, W.y1))) return {0.02};
        const double xp = (x - W.x0) / (W.x1 - W.x0), yp = 1 - (h - W.y0) / (W.y1 - W.y0);
        return ctSashGlassAt(xp, yp) ? ctRel{-0.06, 0.8} : ctRel{-0.02, 0.8};
      }
      if (ctIn(h, W.y0, W.y1) && (ctIn(x, W.x0 - 0.5, W.x0 - 0.1) || ctIn(x, W.x1 + 0.1, W.x1 + 0.5)))
        return {w3FMod(h, 0.08) < 0.015 ? 0.01 : 0.02};
      // A sawtooth for overlapping boards: the height climbs from 0 to 0.012 over 0.15 m, then
      // drops back; h = 0.075 gives 0.006.
      if (kind == 12) return {0.012 * w3FMod(h, 0.15) / 0.15};
      return {brick(u, h)};
    }
    case 14: return {1.3 * brick(u, h)};
    default: {
      const int64_t course = w3FloorI(h / 0.14);
      double r = 0.006 * w3FMod(h, 0.14) / 0.14;
      if (w3FMod(u + (w3Mod(course, 2) == 1 ? 0.165 : 0), 0.33) < 0.012) r -= 0.004;
      return {r};
    }
  }
}

// The wall noise is switched off because no relief branch reads a.N.
ctRel ctRelief(int64_t kind, double u, double v) { return ctReliefFrame(ctFrameOf(kind, u, v, false)); }

ctRel ctReliefFrame(const ctAt& a) {
  const ctKind& K = ctKindOf(a.k);
  switch (a.k) {
    case 0:
    case 2: return ctGlassTowerRel(a, K);
    case 1: return ctRibbonRel(a, K);
    case 3: return ctPunchedRel(a, K);
    case 4: return ctLimeRel(a, K);
    case 5:
    case 6:
    case 7: return ctBrickFacadeRel(a, K);
    case 18:
      // 0.45 is also where the painter ends its pier tiles, so the recess and the colour change
      // together; move both or neither.
      if (a.x >= 0.45 && ctIn(a.h, 1.1, K.fh - 0.22)) return {-0.9, 0.6};
      return {0};
    default: break;
  }
  // Kind 18 has already returned, so 16, 17 and 19 arrive here, while 8 to 15 fall through to the
  // ground floors.
  if (a.k >= 16) {
    const ctWin& W = ctWin0(K);
    if (ctIn(a.x, W.x0, W.x1) && ctIn(a.h, W.y0, W.y1)) return {-0.12, 0.75};
    return {0};
  }
  return ctGroundRelief(a.k, a.w, ctBrickRelief, a.u, a.h, a.x, K.fh, K.bay, K);
}

}  // namespace ov::tile
