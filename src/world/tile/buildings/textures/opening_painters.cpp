// Windows, doors, shop panes and the garage door of the parts sheet, and the glass and
// room helpers every glazed cell uses.
#include <cmath>

#include "world/tile/buildings/textures/parts_sheet.h"
namespace ov::tile {

namespace {

// Where a sample of a window cell falls: frame, rail between the sashes, a muntin or
// the glass, with the sash limits and the coordinates over the opening.
struct OpenWinAt {
  // The default is kGlass, so a sample that passes each test in openWinAt without a hit is glass.
  enum Part { kFrame, kRail, kMuntinV, kMuntinH, kGlass } part = kGlass;
  bool shade = false;  // inner quarter of the frame, or the rail below the middle
  double top = 0, bottom = 0, t = 0, s = 0;
};
// Tests run from the outside in and the first hit wins: frame, rail, upright bar, cross bar,
// glass. t and s stay 0 for frame and rail, so read them only after those parts are ruled out.
OpenWinAt openWinAt(const w3WinStyle& st, double w, double h, double a, double b) {
  OpenWinAt r;
  // The frame is as thick at top and bottom as at the sides, since both come from the width: 8.96
  // px for a cell 128 wide.
  const double fw = 0.07 * w;
  if (!(fw < a && a < w - fw && fw < b && b < h - fw)) {
    r.part = OpenWinAt::kFrame;
    r.shade = std::min(std::min(a, w - a), std::min(b, h - b)) > 0.75 * fw;
    return r;
  }
  // The rail reaches further above the middle than below it. With h = 192, mid is 96 and m is
  // 6.72, so it spans 89.28 to 100.032.
  const double mid = 0.5 * h, m = 0.035 * h;
  if (!st.hung)
    r.top = fw, r.bottom = h - fw;
  else if (b < mid)
    r.top = fw, r.bottom = mid - m;
  else
    r.top = mid + 0.6 * m, r.bottom = h - fw;
  // Without hung sashes the limits equal the frame's inner edges, so this test can't hit and no
  // rail appears.
  if (b < r.top || b > r.bottom) {
    r.part = OpenWinAt::kRail;
    r.shade = mid < b && b < mid + 0.6 * m;
    return r;
  }
  r.t = (a - fw) / (w - 2 * fw);
  r.s = (b - r.top) / (r.bottom - r.top);
  if (st.cols > 1) {
    // k is the nearest pane boundary and the distance to it is turned back into pixels, so a bar
    // is 2.6 px wide for any pane count. Boundaries 0 and cols are left out because the frame
    // already stands there. With w = 128 and cols = 3 the first bar is centred at 8.96 + 110.08 /
    // 3 = 45.65.
    const double X = double(st.cols) * r.t, k = std::round(X);
    if ((w - 2 * fw) * std::fabs(X - k) / double(st.cols) < 1.3 && k > 0 && k < double(st.cols)) {
      r.part = OpenWinAt::kMuntinV;
      return r;
    }
  }
  if (st.rows > 1) {
    // s restarts in each sash, so rows counts panes per sash: 2 rows in a hung window give four
    // down the opening.
    const double Y = double(st.rows) * r.s, k = std::round(Y);
    if ((r.bottom - r.top) * std::fabs(Y - k) / double(st.rows) < 1.3 && k > 0 && k < double(st.rows)) {
      r.part = OpenWinAt::kMuntinH;
      return r;
    }
  }
  return r;
}

// Within a rectangle (u0, v0)–(u1, v1), exclusive.
bool openIn(double u, double v, double u0, double v0, double u1, double v1) {
  return u0 < u && u < u1 && v0 < v && v < v1;
}
}  // namespace

w3RGB w3Glass(int64_t seed, double u, double v, double amount, w3RGB base) {
  const double s = w3Smooth(0.1, 0.9, v);
  const w3RGB sky = w3Mix(s, {196, 212, 226}, {88, 100, 112});
  // A slanted bright streak with its crest where 0.7 v + u = 0.55: at u = 0.55 on the top edge, at
  // u = 0.2 halfway down. A step of 0.2 sideways makes d = 1 and cuts it to 1/e. On the crest, an
  // amount of 0.32 becomes a sky weight of 0.67.
  const double d = 5 * (0.7 * v + u - 0.55), e = std::exp(-(d * d));
  const double k = amount + 0.35 * e;
  const double n = w3Fbm(3, 3, 3, seed, u, v) - 0.5;
  return w3Add(14 * n, w3Mix(k, base, sky));
}

w3RGB w3Room(int64_t seed, double u, double v, w3RGB base) {
  const double s = w3Smooth(0, 1, v);
  // The room darkens downward, from 0.55 of the base colour at the top to 0.22 at the bottom.
  const w3RGB C = w3Mix(s, w3Mul(0.55, base), w3Mul(0.22, base));
  return w3Add(10 * (w3Fbm(4, 4, 2, seed, u, v) - 0.5), C);
}

// Repeats the curtain and blind limits of w3DrawWindow with the comparisons turned round, so
// change both together or the clear area will no longer match the painted cloth.
bool w3WindowClear(const w3WinStyle& st, double w, double h, double a, double b) {
  const OpenWinAt at = openWinAt(st, w, h, a, b);
  if (at.part != OpenWinAt::kGlass) return false;
  // gv runs over the whole opening, not one sash. With h = 192 and blind = 0.35 the blind ends at
  // 8.96 + 0.35 × 174.08 = 69.89 px.
  const double fw = 0.07 * w, gu = (a - fw) / (w - 2 * fw), gv = (b - fw) / (h - 2 * fw);
  switch (st.inside) {
    case 1: return 0.26 + 0.06 * gv <= std::min(gu, 1 - gu);
    case 2: return gv >= st.blind;
    // A net curtain covers the full opening, so no sample counts as clear.
    case 3: return false;
    default: return true;
  }
}

void w3DrawWindow(w3Img& img, int64_t x, int64_t y, int64_t w, int64_t h, const w3WinStyle& st) {
  const double W = double(w), Hh = double(h);
  img.fill(x, y, w, h, [st, W, Hh](double u, double v) {
    const double a = W * u, b = Hh * v, fw = 0.07 * W;
    const w3RGB F = w3Mul(0.97 + 0.05 * (w3Fbm(8, 8, 2, st.seed, u, v) - 0.5), st.frame);
    const OpenWinAt at = openWinAt(st, W, Hh, a, b);
    switch (at.part) {
      case OpenWinAt::kFrame: return at.shade ? w3Mul(0.82, F) : F;
      case OpenWinAt::kRail: return at.shade ? w3Mul(0.8, F) : F;
      // The upright and cross bars get slightly different shades, which keeps their crossing
      // visible; the upright one runs through because openWinAt tests it first.
      case OpenWinAt::kMuntinV: return w3Mul(0.95, F);
      case OpenWinAt::kMuntinH: return w3Mul(0.93, F);
      case OpenWinAt::kGlass: break;
    }
    // Room, curtains and blind use the height over the whole opening, so they pass behind the rail
    // unbroken; at.s would restart them in the lower sash.
    const double gu = at.t, gv = (b - fw) / (Hh - 2 * fw);
    w3RGB C = w3Room(st.seed, gu, gv, {150, 132, 110});
    if (st.inside == 1) {
      // Each curtain covers 0.26 of the width at the top and widens to 0.32 at the bottom.
      if (0.26 + 0.06 * gv > std::min(gu, 1 - gu))
        C = w3Mul(0.75 + 0.25 * std::sin(0.55 * W * gu), w3Mul(0.8 + 0.2 * (1 - gv), st.curtain));
    } else if (st.inside == 2) {
      // A sawtooth: each slat brightens from 0.82 towards 1 and then drops back. The 5.5 is scaled
      // by the opening's share of the cell, so slats in a cell 192 high are about 5 px apart.
      if (gv < st.blind) C = w3Mul(0.82 + 0.18 * std::fmod(Hh * gv / 5.5, 1), {214, 206, 188});
    } else if (st.inside == 3) {
      const double q = 0.85 + 0.15 * std::sin(0.8 * W * gu);
      C = w3Mix(0.6, C, w3Mul(q, {228, 226, 218}));
    }
    const w3RGB G = w3Glass(st.seed, gu, gv, 0.32, C);
    // A shadow under the top edge of each sash and down the left side only, as if lit from above
    // left.
    return at.s < 0.04 || at.t < 0.03 ? w3Mul(0.8, G) : G;
  });
}

void w3DrawDoor(w3Img& img, int64_t x, int64_t y, int64_t w, int64_t h, int64_t style, int64_t seed, w3RGB colour) {
  const double W = double(w), Hh = double(h);
  // The fully glazed door returns early and never reads colour.
  if (style == 3) {
    img.fill(x, y, w, h, [seed, W, Hh](double u, double v) -> w3RGB {
      // Margins come from the width: in a 128 × 256 cell, 12.8 px at the sides and top and 35.84
      // px at the bottom. The 0.38 W below is the sum of top and bottom margins, so gv runs 0 to 1
      // over the glass.
      const double a = W * u, b = Hh * v, r = 0.1 * W;
      if (a < r || a > 0.9 * W || b < r || b > Hh - 0.28 * W) return w3Mul(0.95 + 0.1 * v, {58, 50, 42});
      if (std::fabs(b - 0.55 * Hh) < 3) return {176, 178, 180};
      const double gu = (a - 0.1 * W) / (0.8 * W), gv = (b - 0.1 * W) / (Hh - 0.38 * W);
      return w3Glass(seed, gu, gv, 0.3, w3Room(seed, gu, gv, {230, 220, 196}));
    });
    return;
  }
  if (style != 0 && style != 1) style = 2;
  struct Rect {
    double u0, v0, u1, v1;
  };
  // Panels are in shares of the door leaf, not the cell. In styles 1 and 2 they start below the
  // glass, which ends at 0.46 and 0.32.
  static constexpr Rect kPanels0[] = {{0.12, 0.05, 0.46, 0.20}, {0.54, 0.05, 0.88, 0.20}, {0.12, 0.25, 0.46, 0.60},
                                      {0.54, 0.25, 0.88, 0.60}, {0.12, 0.66, 0.46, 0.95}, {0.54, 0.66, 0.88, 0.95}};
  static constexpr Rect kPanels1[] = {{0.12, 0.55, 0.46, 0.94}, {0.54, 0.55, 0.88, 0.94}};
  static constexpr Rect kPanels2[] = {{0.12, 0.40, 0.88, 0.62}, {0.12, 0.68, 0.88, 0.94}};
  img.fill(x, y, w, h, [style, seed, colour, W, Hh](double u, double v) -> w3RGB {
    const double a = W * u, b = Hh * v, fw = 0.08 * W;
    // There is no frame at the bottom: the leaf reaches the lower edge, so dv divides by Hh - fw
    // while du takes off both sides.
    if (a < fw || a > W - fw || b < fw) return {232, 230, 224};
    const w3RGB D = w3Mul(0.96 + 0.06 * (w3Fbm(6, 6, 2, seed, u, v) - 0.5), colour);
    const double du = (a - fw) / (W - 2 * fw), dv = (b - fw) / (Hh - fw);
    // Tested before glass and panels so that the knob lies on top; in style 0 it falls inside the
    // right middle panel.
    if (std::hypot((du - 0.85) * W, (dv - 0.55) * Hh) < 3.5) return {196, 164, 92};
    if (style != 0) {
      const Rect g = style == 1 ? Rect{0.14, 0.06, 0.86, 0.46} : Rect{0.20, 0.06, 0.80, 0.32};
      if (openIn(du, dv, g.u0, g.v0, g.u1, g.v1)) {
        const double gu = (du - g.u0) / (g.u1 - g.u0), gv = (dv - g.v0) / (g.v1 - g.v0);
        if (style == 1) {
          // Two bars each way split the glass into 3 × 3 panes, in the door's own colour.
          const double ku = std::round(3 * gu), kv = std::round(3 * gv);
          if ((std::fabs(3 * gu - ku) < 0.06 && ku > 0 && ku < 3) || (std::fabs(3 * gv - kv) < 0.05 && kv > 0 && kv < 3))
            return D;
        }
        return w3Glass(seed, gu, gv, 0.35, w3Room(seed, gu, gv, {200, 180, 150}));
      }
    }
    const Rect* ps = style == 0 ? kPanels0 : style == 1 ? kPanels1 : kPanels2;
    // The pointer carries no length, so these counts must match the panel tables.
    const int np = style == 0 ? 6 : 2;
    for (int i = 0; i < np; i++) {
      const Rect& p = ps[i];
      if (!openIn(du, dv, p.u0, p.v0, p.u1, p.v1)) continue;
      const double dt = (dv - p.v0) * Hh, dl = (du - p.u0) * W, dr = (p.u1 - du) * W, db = (p.v1 - dv) * Hh;
      // Dark top and left edges with light bottom and right ones make the panel look sunken.
      // Comparing distances to neighbouring edges gives each corner to the nearer side, which
      // mitres the bevel.
      if (dt < 3 && dt < dl && dt < dr) return w3Mul(0.78, D);
      if (dl < 3 && dl < db) return w3Mul(0.86, D);
      if (db < 3 && db < dr) return w3Mul(1.12, D);
      if (dr < 3) return w3Mul(1.06, D);
      return w3Mul(1.02, D);
    }
    return D;
  });
}

void w3DrawShopPane(w3Img& img, int64_t x, int64_t y, int64_t w, int64_t h, int64_t kind) {
  const double W = double(w), Hh = double(h);
  img.fill(x, y, w, h, [kind, W, Hh](double u, double v) -> w3RGB {
    const double a = W * u, b = Hh * v;
    w3RGB C;
    // Within each branch later steps paint over earlier ones, so their order decides what stands
    // in front.
    if (kind == 0) {
      if (v < 0.1) {
        C = {236, 236, 232};
        const double fa = std::fmod(a, 64);
        if (12 < fa && fa < 52 && 0.04 < v && v < 0.07) C = {255, 255, 250};
      } else {
        C = {214, 212, 204};
        if (v > 0.86) {
          C = {150, 146, 140};
        } else if (0.18 < v && v < 0.8) {
          // Four shelves: the whole part of o is the shelf number and f the way down it, with the
          // last tenth as its board.
          const double o = 4 * (v - 0.18) / 0.62, f = std::fmod(o, 1);
          if (f > 0.9) {
            C = {120, 116, 110};
          } else {
            // Hashing the 7 px column and shelf number gives all pixels of one article the same
            // draw. Some slots stay empty, and the others start between f = 0.25 and 0.65, so
            // goods vary in height but stand on the board.
            const int64_t c = w3TruncI(a / 7), r = w3TruncI(o);
            const double h1 = w3Hash1(c, r, 61);
            if (h1 < 0.12 || f < 0.25 + 0.4 * w3Hash1(c, r, 62))
              C = {180, 176, 170};
            else
              C = w3Mul(0.85 + 0.2 * w3Hash1(c, r, 63), kW3Goods[w3Mod(w3TruncI(7 * h1), 7)]);
          }
        }
      }
      if (v > 0.7 && 0.55 < u && u < 0.95) C = {110, 84, 62};
    } else {
      C = w3Mix(v, {196, 150, 104}, {110, 74, 52});
      if (0.15 < v && v < 0.42 && 0.1 < u && u < 0.5) {
        C = {40, 44, 40};
        if (std::fmod(b, 9) < 1.5 && 0.14 < u && u < 0.42 && w3Hash1(w3TruncI(b / 9), 1, 64) > 0.2) C = {220, 218, 200};
      }
      for (double lx : {0.2, 0.5, 0.8}) {
        if (std::fabs(u - lx) < 0.004 && v < 0.2) C = {40, 40, 40};
        // The cut at v = 0.22 leaves only the upper half of an ellipse, 9 px to each side.
        if (std::hypot((u - lx) * W, 0.8 * (v - 0.22) * Hh) < 9 && v < 0.22) C = {255, 236, 190};
      }
      // Repeats table top and leg three times across; the floor comes afterwards and covers the
      // foot of each leg.
      const double t3 = std::fmod(3 * u, 1);
      if (0.68 < v && v < 0.71 && 0.15 < t3 && t3 < 0.7) C = {60, 44, 32};
      if (v > 0.71 && 0.4 < t3 && t3 < 0.45) C = {50, 38, 28};
      if (v > 0.9) C = {120, 96, 74};
    }
    C = w3Add(16 * (w3Fbm(6, 6, 2, 65, u, v) - 0.5), C);
    // Tested last, so the frame keeps its flat colour without grain or glass.
    if (a < 3 || a > W - 3 || b < 3 || b > Hh - 3) return {56, 48, 40};
    return w3Glass(kind + 66, u, v, 0.22, C);
  });
}

void w3DrawGarage(w3Img& img, int64_t x, int64_t y, int64_t w, int64_t h) {
  const double W = double(w), Hh = double(h);
  img.fill(x, y, w, h, [W, Hh](double u, double v) -> w3RGB {
    constexpr w3RGB Q{232, 230, 222};
    const double a = W * u, b = Hh * v;
    if (a < 6 || a > W - 6 || b < 6) return {226, 224, 218};
    // Four sections below the 6 px top frame. In a cell 256 high each is 62.5 px, so the joint is
    // 1.875 px.
    const double s = 4 * (b - 6) / (Hh - 6), fs = s - std::floor(s);
    if (fs < 0.03) return w3Mul(0.7, Q);
    const double t = 4 * (a - 6) / (W - 12), ft = t - std::floor(t);
    if (0.08 < ft && ft < 0.92 && 0.16 < fs && fs < 0.88) {
      // Only the top section is glazed. 0.84 and 0.72 are the panel's extents from the test above;
      // change them together.
      if (s < 1) return w3Glass(71, (ft - 0.08) / 0.84, (fs - 0.16) / 0.72, 0.4, {40, 40, 42});
      if (fs < 0.2) return w3Mul(0.86, Q);
      if (fs > 0.84) return w3Mul(1.03, Q);
      if (ft < 0.12) return w3Mul(0.9, Q);
      return w3Mul(0.99, Q);
    }
    return w3Mul(0.96 + 0.04 * (w3Fbm(8, 8, 2, 72, u, v) - 0.5), Q);
  });
}

}  // namespace ov::tile
