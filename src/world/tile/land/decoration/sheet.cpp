// Painting of the decoration sheet. Every stroke comes from a fixed xorshift stream
// per band, so the sheets are the same bytes in every process; the five looks are
// painted side by side, each on its own canvases.
#include "world/tile/land/decoration/sheet.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <mutex>
#include <numbers>
#include <thread>
#include <vector>

#include "base/error.h"
#include "world/tile/kit/dds.h"
#include "world/tile/land/pass_seams.h"
#include "world/tile/ground/raster.h"
#include "world/tile/ground/sheets.h"
#include "world/tile/land/stages.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/noise_octaves.h"
#include "world/tile/kit/sheet_memo.h"
#include "world/tile/kit/texture_rows.h"
#include "world/tile/kit/work_pool.h"
namespace ov::tile {
namespace {
constexpr double kSheetPi = std::numbers::pi;
// Eight bands of 128 rows fill a square sheet. The painting code also writes 1024 and 128 as plain
// numbers, so a new size has to be changed there too.
constexpr int kSheetW = 1024, kBandH = 128;

// A xorshift stream. Every call moves the state, so adding, dropping or reordering one draw
// changes all later strokes of that stream. The state must not start at zero, because it would
// then stay zero.
struct wd3Rnd {
  uint64_t x;
  double U() {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    // The shift leaves 53 bits, which a double holds exactly, so the result is at least 0 and
    // below 1.
    return double(x >> 11) * 0x1p-53;
  }
  // Takes one number from the stream. m must not be zero, because of the remainder.
  size_t pick(size_t m) { return size_t(int64_t(double(m) * U())) % m; }
};

// Does not clamp: a factor above 1 may push a channel past 255, and it stays so until the band is
// copied to bytes.
w3RGB sheetMul(w3RGB c, double k) { return {c.r * k, c.g * k, c.b * k}; }

// One band in floating-point colour. Strokes go through put, which wraps columns and cuts rows;
// at() checks nothing and is for loops that stay within the band.
struct wd3Canvas {
  std::vector<w3RGB> pix = std::vector<w3RGB>(size_t(kSheetW) * kBandH);
  // 0 means no limit; from 1 up, put leaves row rowLim and the rows below it untouched.
  int rowLim = 0;
  w3RGB& at(int x, int y) { return pix[size_t(y) * kSheetW + size_t(x)]; }

  // Columns wrap, so a stroke leaving on the right comes back on the left (column 1030 becomes 6)
  // and the sheet repeats without a seam. Rows outside the band are dropped, so strokes cannot
  // spill into a neighbour. The negated test on alpha also turns away NaN.
  void put(int64_t x, int64_t y, double alpha, w3RGB c) {
    if (y < 0 || y >= kBandH || !(alpha > 0) || (rowLim >= 1 && y >= rowLim)) return;
    auto& p = at(int(w3Mod(x, kSheetW)), int(y));
    if (alpha >= 1) {
      p = c;
      return;
    }
    p = {p.r + (c.r - p.r) * alpha, p.g + (c.g - p.g) * alpha, p.b + (c.b - p.b) * alpha};
  }
  // Draws an ellipse with half axes a along ang and b across it. q is 0 at the centre and 1 on the
  // rim; a and b must not be zero, as both divide.
  void leaf(double cx, double cy, double a, double b, double ang, double vein, w3RGB c) {
    double m = std::max(a, b) + 1, co = std::cos(ang), si = std::sin(ang);
    // Inside the leaf (q <= 1) a pixel lies within max(a, b) of the centre: both axes are
    // at most that long. A pixel clearly farther (the margin is far beyond the rounding of
    // q) is passed over without the two divisions.
    const double M = std::max(a, b), far2 = M * M * (1 + 1e-6);
    // The double minus around the floor gives a ceiling, so the box covers every pixel the leaf
    // touches.
    for (int64_t y = w3FloorI(cy - m); y <= -w3FloorI(-(cy + m)); y++)
      for (int64_t x = w3FloorI(cx - m); x <= -w3FloorI(-(cx + m)); x++) {
        double dx = double(x) + 0.5 - cx, dy = double(y) + 0.5 - cy;
        if (dx * dx + dy * dy > far2) continue;
        double s = (dx * co + dy * si) / a, t = (dy * co - dx * si) / b, q = s * s + t * t;
        if (q > 1) continue;
        // Shade falls from 1.08 in the middle to 0.80 at the rim. The vein is a narrow strip along
        // the long axis that stops short of both tips.
        double shade = 1.08 - 0.28 * q;
        if (vein > 0 && std::abs(t) < 0.18 && std::abs(s) < 0.85) shade -= vein;
        // Opaque up to q = 0.75, then fading to nothing at the rim: q = 0.9 gives 0.4.
        put(x, y, std::min(1.0, 4 * (1 - q)), sheetMul(c, shade));
      }
  }
  void dot(double cx, double cy, double r, w3RGB c) {
    for (int64_t y = w3FloorI(cy - r); y <= -w3FloorI(-(cy + r)); y++)
      for (int64_t x = w3FloorI(cx - r); x <= -w3FloorI(-(cx + r)); x++) {
        double dx = double(x) + 0.5 - cx, dy = double(y) + 0.5 - cy, q = (dx * dx + dy * dy) / (r * r);
        if (q > 1) continue;
        // Rows grow downwards, so the dy term lights the top: the upper rim gets 0.95 and the
        // lower 0.65.
        put(x, y, std::min(1.0, 3 * (1 - q)), sheetMul(c, 1.1 - 0.3 * q - 0.15 * dy / r));
      }
  }
  void line(double x0, double y0, double x1, double y1, double w, w3RGB c) {
    double L = std::hypot(x1 - x0, y1 - y0);
    // Stamps the pen at most half a pixel apart: length 10 gives n = 21, a step of 0.48. The added
    // 1 keeps n above zero for a line of no length, where k / n would fail.
    int n = int(2 * L) + 1;
    // A pixel clearly outside the pen (the squares show it; hypot is within an ulp of the
    // true distance, far inside the margin) is passed over without the root.
    const double far2 = w * w * (1 + 1e-6);
    for (int k = 0; k <= n; k++) {
      double px = x0 + double(k) / n * (x1 - x0), py = y0 + double(k) / n * (y1 - y0);
      for (int64_t y = w3FloorI(py - w); y <= -w3FloorI(-(py + w)); y++)
        for (int64_t x = w3FloorI(px - w); x <= -w3FloorI(-(px + w)); x++) {
          const double ex = double(x) + 0.5 - px, ey = double(y) + 0.5 - py;
          if (ex * ex + ey * ey > far2) continue;
          double d = std::hypot(ex, ey);
          // The rim still gets 0.3, so pens thinner than a pixel leave a mark. Stamps overlap, and
          // soft edges build up with each one.
          if (d <= w) put(x, y, std::min(1.0, 1.5 * (w - d) + 0.3), c);
        }
    }
  }
};

// Recipe for a planted band. With twigs set, only seed, twig and twigBg are read; otherwise pal
// must hold a colour, since one is picked for every leaf. With fronds, leafL is the stem's length
// and leafW that of its leaflets.
struct wd3Leafy {
  w3RGB base;
  std::vector<w3RGB> pal;
  double leafL = 0, leafW = 0;
  int count = 0;
  double vein = 0;
  bool fronds = false;
  int seed = 0;
  bool twigs = false;
  w3RGB twig, twigBg;
};

// Sizes are drawn between s0 and s1. A floret of 0 gives five-petalled flowers, a larger one is
// the radius of the dots that fill a round head. margin is the share of the band's height kept
// free of flower centres at the bottom.
struct wd3Blooms {
  int seed = 0, count = 0;
  std::vector<w3RGB> pal;
  double s0 = 0, s1 = 0, floret = 0, margin = 0;
};

// Light falls from above: with the noise at its middle value of 0.5 this gives 1.04 at the top row
// and 0.62 at the bottom.
double wd3Light(int seed, double x, double y) {
  return 0.55 * (w3Fbm(24, 3, 3, seed, x / 1024, y / 128) - 0.5) + 0.62 + 0.42 * (1 - y / 128);
}

// Draws one branch and then two shorter, thinner ones from its tip, until depth runs out. Depth 4
// gives at most 1 + 2 + 4 + 8 + 16 = 31 lines. The sine is subtracted because rows grow downwards.
void sheetTwig(wd3Canvas& cv, wd3Rnd& rnd, const w3RGB& colour, int depth, double px, double py, double th, double len,
               double w) {
  double ex = px + len * std::cos(th), ey = py - len * std::sin(th);
  double k = 0.75 + 0.5 * (1 - ey / 128) + 0.3 * (rnd.U() - 0.5);
  cv.line(px, py, ex, ey, w, sheetMul(colour, k));
  // A branch whose tip is above the band ends here and takes no further numbers, so this test also
  // shapes the twigs drawn after it.
  if (depth < 1 || ey < 0) return;
  for (int c = 0; c < 2; c++) {
    double th2 = th + 1.4 * (rnd.U() - 0.5);
    double len2 = len * (0.6 + 0.25 * rnd.U());
    // From 1.6 the pen goes 1.12, 0.78, 0.55 and then stays at 0.5.
    sheetTwig(cv, rnd, colour, depth - 1, ex, ey, th2, len2, std::max(0.5, 0.7 * w));
  }
}

// Fills the whole band with background first, then lays twigs or leaves over it in stream order,
// so later strokes cover earlier ones.
void wd3DrawLeafy(wd3Canvas& cv, const wd3Leafy& p) {
  w3RGB C = p.twigs ? p.twigBg : p.base;
  std::vector<double> us(kSheetW), n(kSheetW);  // the background's noise a row at a time
  for (int x = 0; x < kSheetW; x++) us[size_t(x)] = x / 1024.0;
  for (int y = 0; y < kBandH; y++) {
    w3FbmRow(64, 8, 3, p.seed + 5, us.data(), us.size(), y / 128.0, n.data());
    for (int x = 0; x < kSheetW; x++)
      cv.at(x, y) = sheetMul(C, 0.85 + 0.25 * (1 - y / 128.0) + 0.5 * (n[size_t(x)] - 0.5));
  }
  // The added constant keeps the state off zero even for seed 0.
  wd3Rnd rnd{uint64_t(int64_t(p.seed)) * 2654435761ull + 12345ull};
  if (p.twigs) {
    for (int i = 0; i < 260; i++) {
      double x = 1024 * rnd.U(), th = kSheetPi / 2 + 1.6 * (rnd.U() - 0.5), len = 18 + 26 * rnd.U();
      // Rooted at row 130, just under the band, so stems rise from the lower edge with no visible
      // start.
      sheetTwig(cv, rnd, p.twig, 4, x, 130, th, len, 1.6);
    }
    return;
  }
  for (int i = 0; i < p.count; i++) {
    double x = 1024 * rnd.U(), y = 128 * rnd.U();
    double L = wd3Light(p.seed, x, y);
    w3RGB c = p.pal[rnd.pick(p.pal.size())];
    // The factor grows from 0.6 for the first leaf to almost 1.1 for the last: early leaves are
    // dark and get covered, which gives the planting depth.
    L = L * (0.6 + 0.5 * double(i) / p.count) * (0.9 + 0.2 * rnd.U());
    c = sheetMul(c, L);
    if (p.fronds) {
      double th = kSheetPi / 2 + 2.2 * (rnd.U() - 0.5), len = p.leafL * (0.7 + 0.6 * rnd.U());
      double dx = len * std::cos(th), dy = -len * std::sin(th);
      cv.line(x, y, x + dx, y + dy, 0.6, sheetMul(c, 0.8));
      // Seven pairs of leaflets sit from 0.15 to 0.99 of the stem and shrink towards the tip, from
      // 1.025 to 0.605 of leafW.
      for (int s = 0; s < 7; s++) {
        double w = 0.15 + 0.14 * s, qx = x + w * dx, qy = y + w * dy;
        for (double phi : {th - 0.9, th + 0.9}) {
          double l = p.leafW * (1.1 - 0.5 * w);
          cv.line(qx, qy, qx + l * std::cos(phi), qy - l * std::sin(phi), 0.55, c);
        }
      }
      continue;
    }
    double s = 0.75 + 0.5 * rnd.U(), ang = kSheetPi * rnd.U();
    cv.leaf(x, y, p.leafL * s, p.leafW * s, ang, p.vein, c);
    // The vein test comes first, so bands without veins take no number for this small highlight.
    if (p.vein > 0 && rnd.U() < 0.1) {
      double gx = x + 0.6 * p.leafL * (rnd.U() - 0.5);
      cv.dot(gx, y - 0.3 * p.leafW, 0.8, sheetMul({150, 172, 150}, 0.6 + 0.4 * (1 - y / 128)));
    }
  }
}

void wd3DrawBlooms(wd3Canvas& cv, const wd3Blooms& b) {
  // Blooms have a stream of their own, so changing them leaves the leaves below as they were.
  wd3Rnd rnd{uint64_t(int64_t(b.seed)) * 2246822519ull + 777ull};
  for (int i = 0; i < b.count; i++) {
    // A margin of 0.3 keeps flower centres above row 89.6; petals may still reach lower.
    double x = 1024 * rnd.U(), y = 128 * (1 - b.margin) * rnd.U(), t = b.s0 + (b.s1 - b.s0) * rnd.U();
    w3RGB c = b.pal[rnd.pick(b.pal.size())];
    double w = 0.75 + 0.35 * (1 - y / 128);
    if (b.floret <= 0) {
      for (int k = 0; k < 5; k++) {
        // Petals stand 72 degrees apart, each turned further by up to one radian so that flowers
        // differ.
        double phi = 2 * kSheetPi * k / 5 + rnd.U();
        cv.leaf(x + 0.55 * t * std::cos(phi), y + 0.55 * t * std::sin(phi), 0.55 * t, 0.38 * t, phi, 0,
                sheetMul(c, w));
      }
      cv.dot(x, y, 0.28 * t, sheetMul({230, 190, 60}, w));
      continue;
    }
    // The number of dots follows the head's area: t = 6 gives 32 and t = 10 gives 90.
    int n = int(0.9 * t * t);
    for (int k = 0; k < n; k++) {
      // The square root spreads the dots evenly over the disc; without it they would crowd at the
      // centre.
      double phi = 2 * kSheetPi * rnd.U(), rho = t * std::sqrt(rnd.U());
      double shade = (0.9 + 0.2 * rnd.U()) * (1.05 - 0.35 * (rho * std::sin(phi) + t) / (2 * t)) * w;
      double r = b.floret * (0.8 + 0.4 * rnd.U());
      cv.dot(x + rho * std::cos(phi), y + rho * std::sin(phi), r, sheetMul(c, shade));
    }
  }
}

// The grate square of band 7's hard half, in pixel columns.
bool sheetGrateCol(int x) { return x >= 640 && x < 704; }

// Paints band 7: mulch in the upper 64 rows, and below it four surfaces side by side, chosen by
// column. Only the fallen leaves depend on fall.
void wd3DrawHard(wd3Canvas& cv, bool fall) {
  for (int y = 0; y < kBandH; y++)
    for (int x = 0; x < kSheetW; x++) {
      // g counts columns in band heights, 0 to 8, and h is the height above the band's bottom,
      // from 0.004 up to 0.496 in the lower half.
      double u = x / 1024.0, v = y / 128.0, h = (127.5 - y) / 128, g = x / 128.0;
      w3RGB c;
      if (y < 64) {
        c = sheetMul({70, 48, 34}, 0.9 + 0.6 * (w3Fbm(128, 16, 3, 7101, u, v) - 0.5));
      } else if (g < 3) {
        double N = w3Fbm(256, 32, 3, 7102, u, v), speck = w3Hash1(x, y, 7103) < 0.04 ? -18 : 0;
        double edge = 0.86 + 0.14 * w3Smooth(0, 0.12, h), k = 0.95 + 0.18 * (N - 0.5);
        c = {(178 * k + speck) * edge, (174 * k + speck) * edge, (166 * k + speck) * edge};
      } else if (g < 5) {
        // Seven courses fit the half band, as h stays under 0.5. Odd courses shift by 0.1, half of
        // a brick's 0.2 length.
        int64_t q = w3FloorI(14 * h);
        double bx = (g - 3 + (q % 2 != 0 ? 0.1 : 0)) / 0.2;
        int64_t k = w3FloorI(bx);
        double fx = bx - double(k), fy = 14 * h - double(q);
        // Both distances are brought back to band heights before they are compared, so upright and
        // level joints come out equally wide.
        if (std::min(0.2 * std::min(fx, 1 - fx), std::min(fy, 1 - fy) / 14) < 0.006) {
          c = sheetMul({168, 160, 146}, 0.95 + 0.15 * (w3Hash1(x, y, 7104) - 0.5));
        } else {
          // Hashing the brick's own numbers gives all its pixels one tint. Forty bricks of 0.2
          // make the sheet's full width of 8.
          double B = 30 * (m3H(w3Mod(k, 40), w3Mod(q, 7), 7105) - 0.5), N = w3Fbm(256, 32, 2, 7106, u, v);
          c = sheetMul({150 + B, 70 + B, 54 + B}, 0.95 + 0.2 * (N - 0.5));
        }
      } else if (g < 5.5) {
        double gx = 2 * (g - 5) - 0.5, gy = 2 * h - 0.5, rho = std::hypot(gx, gy), ring = std::fmod(rho, 0.07);
        // atan2 gives −20 to 20 turns of the pattern; adding 40 keeps the value positive, since
        // fmod keeps the sign of its input.
        double spoke = std::fmod(40 * std::atan2(gy, gx) / (2 * kSheetPi) + 40, 1.0);
        double M = std::max(std::abs(gx), std::abs(gy));
        c = sheetMul({50, 48, 46}, 0.95 + 0.2 * (w3Hash1(x, y, 7107) - 0.5));
        // Order matters: the frame wins over the centre hole, and the hole over the ring of slots.
        if (M > 0.45)
          c = sheetMul(c, 1.15);
        else if (rho < 0.16)
          c = sheetMul({40, 30, 22}, 0.9 + 0.3 * (w3Hash1(x, y, 7108) - 0.5));
        else if (ring > 0.018 && ring < 0.055 && spoke > 0.25 && spoke < 0.75)
          c = {40, 30, 22};
      } else {
        double N = w3Fbm(128, 16, 2, 7109, u, v);
        c = sheetMul({36, 38, 40}, 1 + 0.3 * (N - 0.5) + 0.25 * w3Smooth(0.42, 0.5, h));
      }
      cv.at(x, y) = c;
    }
  cv.rowLim = 64;  // chips and leaves stay on the mulch
  // The fixed seed and the order, chips before leaves, give every look the same chips.
  wd3Rnd rnd{99991};
  static const w3RGB kChips[5] = {{96, 64, 42}, {78, 52, 36}, {112, 80, 54}, {58, 40, 30}, {120, 92, 66}};
  for (int i = 0; i < 22000; i++) {
    double x = 1024 * rnd.U(), y = 64 * rnd.U(), a = kSheetPi * rnd.U(), len = 2 + 5 * rnd.U();
    w3RGB c = kChips[rnd.pick(5)];
    double shade = 0.85 + 0.3 * rnd.U();
    cv.line(x, y, x + len * std::cos(a), y + 0.6 * len * std::sin(a), 0.6, sheetMul(c, shade));
  }
  if (fall) {
    static const w3RGB kFallen[4] = {{196, 120, 40}, {170, 64, 34}, {206, 168, 60}, {130, 90, 50}};
    for (int i = 0; i < 700; i++) {
      double x = 1024 * rnd.U(), y = 64 * rnd.U();
      w3RGB c = kFallen[rnd.pick(4)];
      double a = 3 + 2 * rnd.U(), b = 2 + rnd.U(), ang = kSheetPi * rnd.U();
      cv.leaf(x, y, a, b, ang, 0.15, c);
    }
  }
  // Lifted again so that later strokes on this canvas reach all rows.
  cv.rowLim = 0;
}

// Blends snow over a finished band. Planted bands are covered from the top down; in band 7 the
// noise alone decides for the mulch and the grate, and the other hard surfaces stay bare. Snow and
// dust use the same noise, so dust lies within the snow's patches.
void wd3Snow(wd3Canvas& cv, int band, bool dust) {
  std::vector<double> us(kSheetW), Ns(kSheetW);  // the cover's noise a row at a time
  for (int x = 0; x < kSheetW; x++) us[size_t(x)] = x / 1024.0;
  for (int y = 0; y < kBandH; y++) {
    w3FbmRow(96, 12, 3, band + 7300, us.data(), us.size(), y / 128.0, Ns.data());
    for (int x = 0; x < kSheetW; x++) {
      double N = Ns[size_t(x)], c = 1 - (y + 0.5) / 128, s = 0;
      // With N at 0.5, cover is full where c is 0.8 or more and gone at 0.35.
      if (band < 7)
        s = w3Smooth(0.35, 0.8, c + 0.6 * (N - 0.5));
      else if (y < 64 || sheetGrateCol(x))
        s = w3Smooth(0.3, 0.55, N);
      // Dust reaches at most 0.45 of the snow's strength, and the per-pixel hash breaks up its
      // edges.
      if (dust) s *= 0.45 * w3Smooth(0.45, 0.7, N + 0.3 * w3Hash1(x, y, 7301));
      if (s > 0) {
        auto& p = cv.at(x, y);
        w3RGB snow = sheetMul({236, 240, 246}, 0.9 + 0.12 * c);
        double k = std::min(1.0, s);
        p = {p.r + (snow.r - p.r) * k, p.g + (snow.g - p.g) * k, p.b + (snow.b - p.b) * k};
      }
    }
  }
}

// The planting record of band b in one look (0 summer, 1 fall, 2 the winter look).
wd3Leafy sheetBand(int b, int look) {
  wd3Leafy p;
  // Depends on the band alone: looks with the same leaf settings place their leaves alike and
  // differ only in colour.
  p.seed = 37 * b + 7200;
  const bool winter = look == 2;
  switch (b) {
    case 0:
      p.base = {20, 34, 16}, p.leafL = 3.4, p.leafW = 2.2, p.count = 52000;
      p.pal = look == 0   ? std::vector<w3RGB>{{58, 92, 40}, {72, 106, 46}, {50, 82, 36}, {84, 114, 52}}
              : look == 1 ? std::vector<w3RGB>{{74, 100, 44}, {88, 110, 50}, {70, 90, 42}, {100, 112, 52}}
                          : std::vector<w3RGB>{{78, 90, 46}, {92, 96, 50}, {70, 80, 42}, {104, 98, 56}};
      break;
    case 1:
      p.base = {12, 26, 16}, p.leafL = 7.0, p.leafW = 3.6, p.count = 15000, p.vein = 0.16;
      p.pal = {{38, 74, 42}, {46, 86, 48}, {32, 64, 38}, {54, 92, 52}};
      break;
    case 2:
      p.base = {16, 30, 24}, p.leafL = 9.0, p.leafW = 3.2, p.count = 9000, p.fronds = true;
      p.pal = winter ? std::vector<w3RGB>{{70, 90, 70}, {82, 98, 72}, {66, 82, 64}, {92, 96, 68}}
                     : std::vector<w3RGB>{{62, 98, 80}, {72, 110, 86}, {54, 88, 70}, {80, 112, 78}};
      break;
    case 3:
      // Bare twigs replace the leaves; the leaf settings keep their defaults because they are not
      // read.
      if (winter) return {.seed = p.seed, .twigs = true, .twig = {128, 70, 56}, .twigBg = {52, 42, 34}};
      p.base = {34, 14, 16}, p.leafL = 3.2, p.leafW = 2.0, p.count = 46000;
      p.pal = look == 0 ? std::vector<w3RGB>{{118, 40, 50}, {138, 52, 58}, {96, 34, 44}, {104, 70, 48}}
                        : std::vector<w3RGB>{{206, 44, 32}, {226, 70, 36}, {180, 30, 30}, {232, 120, 40}};
      break;
    case 4:
      if (winter) return {.seed = p.seed, .twigs = true, .twig = {104, 84, 66}, .twigBg = {52, 42, 34}};
      p.base = {18, 32, 16}, p.leafL = 7.5, p.leafW = 5.0, p.count = 15000, p.vein = 0.1;
      p.pal = look == 0 ? std::vector<w3RGB>{{70, 112, 50}, {82, 124, 56}, {62, 100, 46}}
                        : std::vector<w3RGB>{{110, 108, 52}, {126, 96, 50}, {96, 100, 48}};
      break;
    default:  // 5 and 6
      if (winter) return {.seed = p.seed, .twigs = true, .twig = {110, 92, 66}, .twigBg = {62, 44, 32}};
      p.base = {20, 36, 18}, p.leafL = 3.6, p.leafW = 2.4, p.count = 36000;
      p.pal = look == 0 ? std::vector<w3RGB>{{72, 116, 50}, {86, 128, 56}, {64, 104, 46}}
                        : std::vector<w3RGB>{{62, 96, 46}, {74, 104, 50}};
      break;
  }
  return p;
}

// The blooms over band b in one look; count 0 for none.
wd3Blooms sheetBlooms(int b, int look) {
  wd3Blooms m;
  // Values run seed, count, colours, s0, s1, floret, margin. The floret of 0 selects petals.
  if (b == 1 && look != 0) return {37 * b + 7201, 1700, {{196, 24, 30}, {172, 20, 26}}, 1.2, 1.8, 0, 0.15};
  if (b == 4) {
    int s = 37 * b + 7202;
    if (look == 0)
      return {s, 480, {{150, 172, 228}, {226, 162, 196}, {236, 236, 226}, {130, 150, 220}}, 6, 10, 1.3, 0.3};
    if (look == 1) return {s, 420, {{178, 136, 120}, {160, 128, 104}, {190, 160, 132}}, 6, 10, 1.3, 0.3};
    return {s, 260, {{150, 128, 98}, {136, 114, 90}}, 6, 9, 1.3, 0.35};
  }
  if ((b == 5 || b == 6) && look != 2) {
    int s = 37 * b + 7203;
    if (look == 0)
      return {s, 3400,
              b == 5 ? std::vector<w3RGB>{{214, 36, 44}, {244, 110, 92}, {248, 202, 40}, {242, 140, 32}, {240, 238, 230},
                                          {200, 30, 60}}
                     : std::vector<w3RGB>{{132, 66, 176}, {232, 118, 172}, {240, 238, 232}, {170, 150, 224},
                                          {92, 108, 214}, {196, 70, 150}},
              2.8, 4.0, 0, 0.12};
    return {s, 2600,
            b == 5 ? std::vector<w3RGB>{{178, 74, 38}, {226, 166, 40}, {186, 112, 50}, {150, 40, 52}}
                   : std::vector<w3RGB>{{156, 70, 146}, {236, 232, 220}, {232, 204, 64}, {190, 96, 160}},
            3.2, 4.6, 0.9, 0.1};
  }
  return m;
}
}  // namespace

const std::vector<std::string>& wd3Variants() {
  static const std::vector<std::string> v{"", "fall", "winter", "snow", "dust"};
  return v;
}

std::string wd3SheetName(const std::string& variant) { return variant.empty() ? "deco3" : "deco3_" + variant; }

namespace {
// Any name other than the empty one and "fall" gets the winter look, so a new variant with its own
// planting needs a case here.
int wd3LookOf(const std::string& variant) { return variant.empty() ? 0 : variant == "fall" ? 1 : 2; }

// The pictures of variants that share one look (wd3LookOf), in their order: each band of
// the look is painted once, and a variant under snow or dust covers a copy of it. The
// winter, snow and dust sheets are the same planting, so it is painted once for the three.
std::vector<ddsImage> wd3DrawLook(const std::vector<std::string>& variants) {
  // The look is taken from the first variant, so callers must not mix looks in one list. Pictures
  // come back in the order of the names.
  std::vector<ddsImage> outs;
  if (variants.empty()) return outs;
  const int look = wd3LookOf(variants[0]);
  for (size_t i = 0; i < variants.size(); i++) outs.emplace_back(kSheetW, kSheetW);
  const auto put = [](const wd3Canvas& cv, ddsImage& out, int b) {
    for (int y = 0; y < kBandH; y++)
      for (int x = 0; x < kSheetW; x++) {
        const auto& c = cv.pix[size_t(y) * kSheetW + size_t(x)];
        uint8_t* px = out.at(x, b * kBandH + y);
        px[0] = clampU8(c.r), px[1] = clampU8(c.g), px[2] = clampU8(c.b), px[3] = 255;
      }
  };
  for (int b = 0; b < 8; b++) {
    wtPoolCheckStop();  // a painting that was stopped ends between bands
    wd3Canvas cv;
    if (b < 7) {
      wd3DrawLeafy(cv, sheetBand(b, look));
      auto bl = sheetBlooms(b, look);
      if (bl.count > 0) wd3DrawBlooms(cv, bl);
    } else {
      wd3DrawHard(cv, look == 1);
    }
    for (size_t i = 0; i < variants.size(); i++) {
      if (variants[i] != "snow" && variants[i] != "dust") {
        put(cv, outs[i], b);
        continue;
      }
      // The copy leaves cv uncovered for the variants that follow.
      wd3Canvas covered = cv;
      wd3Snow(covered, b, variants[i] == "dust");
      put(covered, outs[i], b);
    }
  }
  return outs;
}
}  // namespace

ddsImage wd3Draw(const std::string& variant) { return std::move(wd3DrawLook({variant})[0]); }

// The five looks side by side, one task per planting (the winter one also gives the snow
// and dust sheets), as raw pixels by sheet name. The tasks take the painting's stop:
// after it they end, not finish their looks.
wtFiles wd3PaintAll() {
  wtFiles m;
  std::mutex mu;
  std::vector<std::vector<std::string>> groups;
  for (const auto& v : wd3Variants()) {
    // Groups keep the list's order: summer alone, fall alone, then winter, snow and dust together.
    auto g = std::find_if(groups.begin(), groups.end(), [&](const auto& gr) { return wd3LookOf(gr[0]) == wd3LookOf(v); });
    if (g == groups.end()) groups.push_back({v});
    else g->push_back(v);
  }
  // One slot per task, sized before any starts, so tasks write without a lock. An exception
  // leaving a thread's function would end the process, so it is carried over here.
  std::vector<std::exception_ptr> errs(groups.size());
  std::vector<std::thread> tasks;
  // Fetched on the calling thread and handed over, so that each task can set it for itself before
  // it paints.
  const std::atomic<bool>* stop = wtPoolStopOf();
  for (size_t i = 0; i < groups.size(); i++)
    tasks.emplace_back([&, i, stop] {
      try {
        wtPoolStopOn(stop);
        auto pics = wd3DrawLook(groups[i]);
        for (size_t k = 0; k < pics.size(); k++) {
          std::string raw(pics[k].Pix.begin(), pics[k].Pix.end());
          // Frees the picture's bytes at once, so that both copies are not held for longer than
          // needed.
          std::vector<uint8_t>().swap(pics[k].Pix);
          std::scoped_lock lk(mu);
          m[wd3SheetName(groups[i][k])] = std::move(raw);
        }
      } catch (...) {
        errs[i] = std::current_exception();
      }
    });
  // All tasks are joined before anything is rethrown, because destroying a running std::thread
  // ends the process and the tasks use these locals. The first error in group order is the one
  // reported.
  for (auto& t : tasks) t.join();
  for (auto& e : errs)
    if (e) std::rethrow_exception(e);
  return m;
}

const std::map<std::string, ddsImage>& wd3Sheets() {
  // Built once; later callers wait for the first and then only read. Test processes
  // share one painting through the memo.
  static const std::map<std::string, ddsImage> sheets = [] {
    std::map<std::string, ddsImage> m;
    for (auto& [name, raw] : wtSheetMemo("deco3", "deco3 sheets 1", wd3PaintAll)) {
      ddsImage pic(kSheetW, kSheetW);
      // Checked before the copy, which would otherwise run past the picture's end on longer data.
      // If this throws, the static stays unset and the next call tries again.
      if (raw.size() != pic.Pix.size()) throw Error("the decoration sheet " + name + " has the wrong size");
      std::copy(raw.begin(), raw.end(), pic.Pix.begin());
      m[name] = std::move(pic);
    }
    return m;
  }();
  return sheets;
}

std::map<std::string, ddsImage> wd3TileSheets(const wtTileIn& in) {
  std::map<std::string, ddsImage> out;
  // A tile that shares nothing gets reduced pictures of its own; the others get copies at full
  // size.
  for (const auto& [name, pic] : wd3Sheets()) out[name] = in.NoShare ? wg3Half(pic, 2) : pic;
  return out;
}

// Stores each sheet twice under one name, encoded in files and as plain pixels in src. The names
// come back in the map's sorted order.
std::vector<std::string> wd3AddShared(wl3SharedSet& set) {
  std::vector<std::string> names;
  for (const auto& [name, pic] : wd3Sheets()) {
    set.files[name] = encodeDDSBC1(wtWrittenRows(name, true, pic));
    set.src[name] = pic;
    names.push_back(name);
  }
  return names;
}

// Empty unless the tile uses deco3. The seasonal names point into the shared set only when the
// tile shares and the set holds deco3_fall, which stands for all the sheets; frost reuses the
// winter one.
std::string wd3SeasonPart(const wtTileIn& t, const wl2Out& out, const wl3SharedSet* set) {
  if (!out.texs.count("deco3")) return "";
  const std::string pre = !t.NoShare && set && set->files.count("deco3_fall") ? "../" + set->name + "/" : "";
  return "<part match=\"^deco3\" fall=\"" + pre + "deco3_fall.dds\" winter=\"" + pre + "deco3_winter.dds\" snow=\"" +
         pre + "deco3_snow.dds\" dust=\"" + pre + "deco3_dust.dds\" frost=\"" + pre + "deco3_winter.dds\"/>";
}

// u is measured in band heights, so 8 spans the sheet. h runs upwards while the texture runs down:
// band 2 at h = 0.5 gives 2.5 / 8. The clamp stays about 2.5 pixels inside the band, so filtering
// does not pick up its neighbour.
std::array<float, 2> wd3UV(int band, double u, double h) {
  return {float(u / 8), float((band + 1 - std::clamp(h, 0.02, 0.98)) / 8)};
}
// Here d runs down from the top of band 7, and the clamp keeps it in the mulch half.
std::array<float, 2> wd3MulchUV(double u, double d) { return {float(u / 8), float((7 + std::clamp(d, 0.01, 0.49)) / 8)}; }
// Measured up from the sheet's bottom edge; the limit of 0.49 stops short of the mulch above.
std::array<float, 2> wd3HardUV(double u, double h) { return {float(u / 8), float((8 - std::clamp(h, 0.01, 0.49)) / 8)}; }

}  // namespace ov::tile
