// The painters of the shared sign sheet (512 × 2048): twelve fascia boards, eight blade
// signs, the air-conditioner pictures and swatches, the neon-tube swatches, six awning
// fabrics and four painted wall adverts. Each job paints only its own cells.
#include <algorithm>
#include <cmath>

#include "world/tile/buildings/shops/shop_kinds.h"
#include "world/tile/buildings/shops/sign_icons.h"
#include "world/tile/buildings/shops/sign_painters.h"
namespace ov::tile {

namespace {
// Paints the shared sign sheet cell by cell and hands the work out as jobs. From the top, the rows
// hold fascia boards (0 to 576), blades (to 832), air-conditioner cells (to 960), tube colours (to
// 1024), fabrics (to 1504) and adverts (to 2048). A board gets its frame first, then badges and
// letters, and on fascias and adverts a weathering pass that reads back the painted pixels, so
// that order matters within a cell. The jobs share only the sheet, which they hold by reference,
// so it must outlive them.
w3RGB ssAdd(w3RGB a, w3RGB b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
w3RGB ssSub(w3RGB a, w3RGB b) { return {a.r - b.r, a.g - b.g, a.b - b.b}; }
w3RGB ssMul(w3RGB a, double k) { return {a.r * k, a.g * k, a.b * k}; }
// A blend that gives a at t = 0 and b at t = 1; from 100 to 200 with t = 0.25 it gives 125.
// Nothing clamps t, so callers cap it where it could pass 1.
w3RGB ssToward(w3RGB a, w3RGB b, double t) { return ssAdd(a, ssMul(ssSub(b, a), t)); }

struct SsPal {
  w3RGB board, trim, ink;
};
constexpr SsPal kSsFascia[6] = {{{28, 64, 46}, {196, 170, 104}, {236, 222, 180}},
                            {{22, 22, 24}, {176, 140, 70}, {230, 196, 104}},
                            {{112, 30, 34}, {226, 214, 188}, {242, 232, 206}},
                            {{30, 42, 78}, {208, 200, 180}, {240, 236, 226}},
                            {{226, 216, 190}, {60, 44, 34}, {48, 40, 34}},
                            {{74, 50, 36}, {214, 188, 132}, {238, 220, 176}}};
constexpr SsPal kSsBlade[4] = {{{130, 26, 30}, {236, 226, 200}, {250, 236, 200}},
                           {{22, 50, 92}, {230, 230, 226}, {244, 240, 228}},
                           {{22, 22, 24}, {214, 170, 70}, {240, 200, 96}},
                           {{26, 70, 52}, {220, 206, 160}, {240, 230, 200}}};
const char* const kSsFaces[4] = {"hwyb", "condb", "hwyb", "cond"};
// Runs in step with kSsBladeIcons: entry i of both belongs to blade i, so reorder them together.
const char* const kSsBladeTexts[8] = {"CAFE", "DRUGS", "EAT", "BAR", "BOOKS", "SHOES", "BARBER", "STORE"};
const char* const kSsBladeIcons[8] = {"cup", "cross", "fork", "martini", "book", "boot", "scissors", "star"};
constexpr w3RGB kSsTubes[8] = {{236, 150, 160}, {236, 140, 210}, {150, 220, 236}, {160, 230, 170},
                             {240, 206, 140}, {226, 120, 110}, {150, 170, 236}, {240, 236, 226}};
struct SsFabric {
  w3RGB a, b;
};
// Two equal colours mark a plain fabric. w3DrawFabric tests for that and then paints a straight
// hem with a light band instead of stripes and scallops.
constexpr SsFabric kSsFabrics[6] = {{{168, 34, 40}, {236, 230, 216}}, {{30, 92, 62}, {236, 232, 220}},
                                {{30, 54, 104}, {232, 230, 222}}, {{30, 50, 92}, {30, 50, 92}},
                                {{104, 28, 38}, {104, 28, 38}},   {{26, 70, 52}, {26, 70, 52}}};
struct SsAd {
  w3RGB bg, text, accent;
  const char *line1, *line2, *icon, *face;
};
const SsAd kSsAds[4] = {
    {{214, 204, 172}, {118, 40, 34}, {40, 50, 72}, "FEED & SEED", "FARM SUPPLY - GRAIN - FENCING", "loaf", "condb"},
    {{40, 58, 48}, {224, 214, 184}, {214, 176, 92}, "HARDWARE", "PAINT - TOOLS - NAILS - STOVES", "hammer", "hwyb"},
    {{120, 40, 34}, {230, 220, 196}, {230, 200, 120}, "DRY GOODS", "NOTIONS & SUNDRIES", "hanger", "condb"},
    {{176, 36, 36}, {240, 234, 218}, {240, 234, 218}, "DRINK ICE COLD SODA", "5 CENTS - IN BOTTLES", "star", "hwyb"}};

bool ssSame(w3RGB a, w3RGB b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// Weathering of one cell after its lettering.
template <class F>
void ssPerPixel(w3Img& img, int64_t x, int64_t y, int64_t w, int64_t h, F&& f) {
  // f receives sheet coordinates, so callers subtract the cell's corner themselves. The cell must
  // lie inside the image, as nothing is clipped here.
  for (int64_t py = y; py < y + h; py++)
    for (int64_t px = x; px < x + w; px++) {
      double* q = img.p.data() + (size_t(py) * size_t(img.w) + size_t(px)) * 3;
      w3RGB c{q[0], q[1], q[2]};
      c = f(px, py, c);
      q[0] = c.r, q[1] = c.g, q[2] = c.b;
    }
}
}  // namespace

void w3BoardPaint(w3Img& img, int64_t x, int64_t y, int64_t w, int64_t h, int64_t seed, w3RGB board, w3RGB trim,
                  w3RGB inlay) {
  // The frame is a tenth of the shorter side but at least 3 pixels: 4.8 on a 48-pixel fascia, 6.4
  // on a 64-pixel blade.
  const double W = double(w), H = double(h), mn = std::min(W, H), b = std::max(3.0, 0.1 * mn);
  img.fill(x, y, w, h, [&](double u, double v) {
    const double X = u * W, Y = v * H;
    const double n = w3Fbm(24, 2, 3, seed, u, 0.08 * v) - 0.5;
    const double d = std::min({X, W - X, Y, H - Y});
    // The frame is shaded as a raised moulding lit from above: top 1.18, left 1.04, right 0.86,
    // bottom 0.72, with a dark outer line of 1.2 pixels. Comparing Y and H - Y with the distances
    // to the sides splits the corners along their diagonals, like mitred joints.
    if (d < b) {
      double m;
      if (d < 1.2) m = 0.55;
      else if (Y < b && Y <= X && Y <= W - X) m = 1.18;
      else if (H - Y < b && H - Y <= X && H - Y <= W - X) m = 0.72;
      else if (X < b) m = 1.04;
      else m = 0.86;
      // Darkens the last 1.2 pixels before the board, so the frame seems to drop a shadow line
      // onto it.
      if (d > b - 1.2) m *= 0.8;
      return ssMul(trim, m * (1 + 0.05 * n));
    }
    // A thin line inside the frame. On a 48-pixel board its centre lies 4.8 + 3.36 = 8.16 pixels
    // from the edge and it reaches about 1.06 to either side.
    if (std::fabs((d - b) - 0.07 * mn) < std::max(0.7, 0.022 * mn)) return inlay;
    return ssMul(board, 1 + 0.07 * n + 0.06 * (0.5 - v));
  });
}

w3FasciaLook w3FasciaLookOf(int64_t i, int64_t w, int64_t h) {
  const SsPal& p = kSsFascia[w3Mod(i, 6)];
  w3FasciaLook l;
  l.board = p.board, l.trim = p.trim, l.ink = p.ink;
  l.inlay = ssAdd(p.trim, ssMul(ssSub(p.board, p.trim), 0.3));
  // The light (cream) board takes light outlines round its dark letters.
  l.outline = p.board.r > 150 ? w3RGB{236, 230, 214} : ssMul(p.board, 0.45);
  // Palettes repeat every six boards and faces every four, so boards 1 and 7 share colours but use
  // condb and cond, while boards 0 and 6 match in both and differ by the seeds of their noise.
  l.face = kSsFaces[w3Mod(i, 4)];
  const double H = double(h);
  // For a 512 × 48 cell this is x 59, y 10, width 393, height 26. The badges of w3DrawFascia end
  // at 45.1 on the left and begin at 466.9 on the right, so the letters, ending at 452, clear
  // both. Change the badge size and this box together.
  l.box = {w3TruncI(1.24 * H), w3TruncI(0.22 * H), w - w3TruncI(2.48 * H), w3TruncI(0.56 * H)};
  return l;
}

void w3DrawFascia(w3Img& img, int64_t x, int64_t y, int64_t w, int64_t h, const std::string& text, int64_t i) {
  const w3FasciaLook p = w3FasciaLookOf(i, w, h);
  w3BoardPaint(img, x, y, w, h, 400 + i, p.board, p.trim, p.inlay);
  const double H = double(h), d = 0.7 * H;
  const std::string icon = w3SignIcon(text);
  w3Roundel(img, icon, double(x) + 0.24 * H, double(y) + 0.15 * H, d, p.trim, p.board, p.ink);
  w3Roundel(img, icon, double(x + w) - 0.24 * H - d, double(y) + 0.15 * H, d, p.trim, p.board, p.ink);
  w3Letters(img, x + p.box[0], y + p.box[1], p.box[2], p.box[3], text, p.face, 1.2, 0.07, 0.06, p.ink, p.outline);
  // Runs after the lettering so that badges and letters fade along with the board.
  ssPerPixel(img, x, y, w, h, [&](int64_t px, int64_t py, w3RGB c) {
    const double K = (double(px - x) + 0.5) / double(w), L = (double(py - y) + 0.5) / double(h);
    const double wash = 0.08 + 0.1 * w3Fbm(8, 2, 3, 940 + i, K, L);
    // Many noise cells across and few down draw the pattern out into vertical streaks, and only
    // noise above 0.55 counts. A value of 0.75 darkens the top edge by about 9 percent and the
    // bottom by less than 1, through the factor 1.1 - L.
    const double streak = std::max(0.0, w3Fbm(32, 1, 3, 950 + i, K, 0.3 * L) - 0.55);
    return ssMul(ssToward(c, {176, 172, 162}, wash), 1 - 0.3 * 1.4 * streak * (1.1 - L));
  });
}

void w3DrawBlade(w3Img& img, int64_t x, int64_t y, int64_t w, int64_t h, const std::string& text, int64_t i) {
  const SsPal& p = kSsBlade[w3Mod(i, 4)];
  w3BoardPaint(img, x, y, w, h, 500 + i, p.board, p.trim, ssAdd(p.trim, ssMul(ssSub(p.board, p.trim), 0.35)));
  const double t = 0.62 * double(w);
  w3Roundel(img, kSsBladeIcons[w3Mod(i, 8)], double(x) + (double(w) - t) / 2, double(y + 10), t, p.trim, p.board, p.ink);
  const size_t n = text.size();
  // Leaves a blade with just its badge and avoids the division by zero below.
  if (n == 0) return;
  // The letters share what remains under the badge. For "CAFE" on a 64 × 256 blade t is 39.68 and
  // s = 192.32 / 4 = 48.08, so each letter is 38 pixels high. They are cut out byte by byte, so
  // the text has to be ASCII.
  const double s = (double(h) - 24 - t) / double(n);
  for (size_t k = 0; k < n; k++)
    w3Letters(img, x + 9, w3TruncI(double(y) + 14 + t + double(k) * s + 0.1 * s), w - 18, w3TruncI(0.8 * s),
              text.substr(k, 1), "hwyb", 1, 0.06, 0, p.ink, ssMul(p.board, 0.4));
}

// Repeats the line step worked out in w3DrawBlade, so the constants 24 and 0.62 must change in
// both places.
double w3BladeStep(int64_t w, int64_t h, const std::string& text) {
  return text.empty() ? 0 : (double(h) - 24 - 0.62 * double(w)) / double(text.size());
}

// Paints one part at a fixed place, and nothing for numbers outside 0 to 7. Each part writes only
// its own rectangle, which lets w3SignSheetJobs run them as separate jobs.
void w3DrawACPart(w3Img& img, int64_t part) {
  const w3RGB base{214, 210, 196};
  // Blends toward the rust colour by m, but never past cap, so some of the paint beneath still
  // shows.
  auto stain = [](w3RGB c, double m, w3RGB to, double cap) { return m > 0 ? ssToward(c, to, std::min(cap, m)) : c; };
  if (part == 0) {
    const double W = 192, H = 128;
    img.fill(0, 832, 192, 128, [&](double u, double v) {
      const double X = u * W, Y = v * H, n = w3Fbm(6, 4, 3, 611, u, v) - 0.5;
      w3RGB c = ssMul(base, 0.97 + 0.08 * n);
      if (std::min({X, W - X, Y, H - Y}) < 4) c = ssMul(c, 0.84);
      if (0.3 * W < X && X < W - 10 && 12 < Y && Y < H - 12) {
        // Louvres repeat every 7 rows from Y = 12: 1.4 bright rows, a plain stretch, then dark
        // from 4.6 on.
        const double o = 0.92 + 0.1 * n, r = w3FMod(Y - 12, 7);
        c = ssMul(w3RGB{196, 194, 184}, o);
        if (r < 1.4) c = ssMul(c, 1.12);
        else if (r > 4.6) c = {58, 58, 56};
        // Comes after the louvres because the panel's frame has to cover their ends.
        if (X < 0.3 * W + 3 || X > W - 13 || Y < 15 || Y > H - 15) c = ssMul(base, 0.8);
      } else if (12 < X && X < 0.3 * W - 8) {
        // Two round knobs of radius 8, shaded from 1.1 at their top to 0.7 at their bottom.
        for (double ky : {0.28 * H, 0.5 * H})
          if (std::hypot(X - 0.15 * W, Y - ky) <= 8) c = ssMul(w3RGB{150, 148, 140}, 0.9 + 0.025 * (ky - Y));
        if (0.68 * H < Y && Y < H - 14 && w3FMod(Y, 5) < 2) c = ssMul(c, 0.55);
      }
      // Rust gathers toward the bottom edge through s and in patches where the noise passes 0.68.
      // It is applied last so that it runs over louvres and knobs alike.
      const double s = 0.8 * w3Smooth(0.78, 1, v), m = 2.2 * std::max(0.0, w3Fbm(10, 8, 2, 612, u, v) - 0.68) + s;
      return stain(c, m, {120, 70, 40}, 0.75);
    });
  } else if (part == 1) {
    const double W = 128, H = 128;
    img.fill(192, 832, 128, 128, [&](double u, double v) {
      const double X = u * W, Y = v * H, n = w3Fbm(6, 6, 3, 613, u, v) - 0.5;
      w3RGB c = ssMul(base, 0.93 + 0.08 * n);
      if (0.45 * W < X && X < W - 6 && 10 < Y && Y < H - 10) c = w3FMod(X, 6) < 2.4 ? w3RGB{52, 52, 50} : ssMul(c, 0.9);
      if (std::min({X, W - X, Y, H - Y}) < 3) c = ssMul(c, 0.82);
      const double s = 0.7 * w3Smooth(0.8, 1, v), m = 2 * std::max(0.0, w3Fbm(8, 8, 2, 614, u, v) - 0.7) + s;
      return stain(c, m, {116, 66, 36}, 0.7);
    });
  } else if (part >= 2 && part < 8) {
    const int64_t k = part - 2;
    // Six swatches in three columns and two rows: part 6 has k = 4 and lands at (384, 896).
    img.fill(320 + 64 * (k % 3), 832 + 64 * (k / 3), 64, 64, [&](double u, double v) {
      const double n = w3Fbm(4, 4, 3, 620 + k, u, v) - 0.5;
      switch (k) {
        case 0: return ssMul(base, 0.96 + 0.08 * n);
        case 1: {
          w3RGB c = ssMul(w3RGB{198, 188, 160}, 0.95 + 0.1 * n);
          const double r = w3Fbm(6, 6, 2, 640, u, v);
          return r > 0.6 ? ssToward(c, {124, 72, 40}, std::min(0.8, 3 * (r - 0.6))) : c;
        }
        case 2: return ssMul(w3RGB{30, 30, 32}, 1 + 0.25 * n);
        // The absolute sine has eight humps across the cell, which makes ribs 8 pixels wide.
        case 3: return ssMul(w3RGB{206, 204, 196}, 0.86 + 0.14 * std::fabs(std::sin(8 * M_PI * u)) + 0.05 * n);
        case 4: return ssMul(w3RGB{150, 152, 152}, 0.95 + 0.12 * n);
        default: return ssMul(w3RGB{24, 22, 24}, 1 + 0.2 * n);
      }
    });
  }
}

void w3DrawTubes(w3Img& img) {
  for (int64_t i = 0; i < 8; i++)
    img.fill(64 * i, 960, 64, 64, [&](double, double v) {
      // Brightest at v = 0.4 with a factor of 1.12, falling to about 0.84 at the top edge and 0.82
      // at the bottom, so a flat swatch looks round.
      const double e = 4 * (v - 0.4);
      return ssMul(kSsTubes[i], 0.82 + 0.3 * std::exp(-e * e));
    });
}

void w3DrawFabric(w3Img& img, int64_t i) {
  if (i < 0 || i >= 6) return;
  // Serves direct calls. Jobs running at once must find the plane already made, which
  // w3SignSheetJobs sees to.
  if (!img.hasA()) img.makeA();
  const SsFabric& F = kSsFabrics[i];
  const bool striped = !ssSame(F.a, F.b);
  img.fillA(0, 1024 + 80 * i, 512, 80, [&](double u, double v) -> std::pair<w3RGB, double> {
    const double X = u * 512, Y = v * 80;
    const w3RGB col = striped && w3FMod(X, 128) >= 64 ? F.b : F.a;
    const double shade = (1 + 0.07 * (wtNoise(w3TruncI(2 * X), w3TruncI(2 * Y), 300 + i) - 0.5)) *
                         (1 + 0.1 * (w3Fbm(8, 2, 3, 310 + i, u, v) - 0.5));
    const w3RGB c = ssMul(col, shade);
    // The upper 32 rows are the slope of the awning, with a darker line every 256 columns; the 48
    // rows below are the hanging edge, measured by Yp.
    if (Y < 32) return {w3FMod(X, 256) < 1.5 ? ssMul(c, 0.8) : c, 0};
    const double Yp = Y - 32;
    if (Yp < 2.5) return {ssMul(c, 0.72), 0};
    if (striped) {
      const double q = w3FMod(X, 64), t = 2 * q / 64 - 1;
      // The lower edge is a half ellipse per 64 columns, reaching Yp = 48 in the middle and 39 at
      // the sides. The stripes are 64 wide too, so each scallop has a single colour.
      const double e = 48 - 9 * (1 - std::sqrt(std::max(0.0, 1 - t * t)));
      // Beyond the scallop the fabric colour is kept and only the second value, which goes to the
      // alpha plane, changes.
      if (Yp > e) return {c, 2.3};
      if (e - Yp < 3.5) return {ssAdd(F.a, ssMul(ssSub(w3RGB{20, 20, 20}, F.a), 0.25)), 0};
      return {c, 0};
    }
    if (Yp > 41) return {ssAdd(c, ssMul(ssSub(w3RGB{230, 222, 200}, c), 0.75)), 0};
    if (std::fabs(Yp - 37) < 0.8) return {ssMul(c, 1.25), 0};
    return {c, 0};
  });
}

void w3DrawAd(w3Img& img, int64_t i) {
  if (i < 0 || i >= 4) return;
  if (!img.hasA()) img.makeA();
  const SsAd& A = kSsAds[i];
  const int64_t y0 = 1504 + 136 * i;
  img.fill(0, y0, 512, 136, [&](double u, double v) {
    // The border is measured from the nearest edge: 5 pixels in the text colour, then background,
    // then a 1.5-pixel accent line.
    const double X = u * 512, Y = v * 136, d = std::min({X, 512 - X, Y, 136 - Y});
    if (d < 5) return ssMul(A.text, 0.9);
    if (d >= 7 && d < 8.5) return A.accent;
    return A.bg;
  });
  // The first three adverts share one layout: badges 16 pixels from either side and the headline
  // between them, from 83 to 429. The fourth spreads its words around a disc in the middle, 222 to
  // 290, and takes only its second line from the table.
  if (i < 3) {
    w3Roundel(img, A.icon, 16, double(y0 + 16), 57.12, A.accent, A.bg, A.text);
    w3Roundel(img, A.icon, 438.88, double(y0 + 16), 57.12, A.accent, A.bg, A.text);
    w3Letters(img, 83, y0 + 14, 346, 68, A.line1, A.face, 0, 0.05, 0.05, A.text, A.text);
    w3Letters(img, 30, y0 + 92, 452, 27, A.line2, "condb", 0, 0, 0.08, A.accent, A.accent);
  } else {
    w3DrawShape(img, w3Disc(0, 0, 1), 222, double(y0 + 10), 68, 1, {240, 234, 218});
    w3DrawShape(img, w3Disc(0, 0, 0.86), 222, double(y0 + 10), 68, 1, A.bg);
    w3Letters(img, 230, y0 + 28, 52, 30, "SODA", "condb", 0, 0, 0.02, A.text, A.text);
    w3Letters(img, 14, y0 + 14, 200, 56, "DRINK", "hwyb", 0, 0.05, 0.08, A.text, A.text);
    w3Letters(img, 298, y0 + 14, 200, 56, "ICE COLD", "hwyb", 0, 0.05, 0.04, A.text, A.text);
    w3Letters(img, 40, y0 + 86, 432, 34, A.line2, "condb", 0, 0, 0.06, A.accent, A.accent);
  }
  for (int64_t j = 0; j < 136; j++)
    for (int64_t k = 0; k < 512; k++) {
      // The row length is the literal 512 for both colour and alpha, so this holds only for a
      // sheet of that width.
      const size_t at = size_t(y0 + j) * 512 + size_t(k);
      double* q = img.p.data() + at * 3;
      const double m = (double(k) + 0.5) / 512, t = (double(j) + 0.5) / 136;
      // Fades by about half or more toward a pale wall tone; with noise 0.5 the share is 0.57.
      w3RGB c = ssToward({q[0], q[1], q[2]}, {206, 196, 178}, 0.46 + 0.22 * w3Fbm(6, 2, 3, 700 + i, m, t));
      const double row = std::floor(double(j) / 4.8);
      // Mortar lines of a brick wall: courses 4.8 pixels high, bricks 14 long, every second course
      // shifted by 7. Course 0 has joints at columns 0 and 14, course 1 at 7 and 21. Drawn after
      // the fade, they show through the paint.
      if (w3FMod(double(j), 4.8) < 0.9 || w3FMod(7 * w3FMod(row, 2) + double(k), 14) < 0.8) c = ssMul(c, 0.86);
      q[0] = c.r, q[1] = c.g, q[2] = c.b;
      // Paint flakes more easily low down and within 8 percent of the sides. In the upper middle
      // the noise must pass 0.8, but in a bottom corner the two terms add almost 0.4, so about 0.4
      // is enough. The second test adds scattered single specks.
      const bool flake = 0.22 * t + w3Fbm(12, 4, 4, 720 + i, 3 * m, 1.1 * t) +
                                 std::max(0.0, 0.08 - std::min(m, 1 - m)) * 0.18 / 0.08 >
                             0.8 ||
                         wtNoise(k, j, 730 + i) > 0.985;
      img.a[at] = flake ? 2.3 : 0;
    }
}

void w3DrawAC(w3Img& img) {
  for (int64_t part = 0; part < 8; part++) w3DrawACPart(img, part);
}

void w3DrawFabrics(w3Img& img) {
  for (int64_t i = 0; i < 6; i++) w3DrawFabric(img, i);
}

void w3DrawAds(w3Img& img) {
  for (int64_t i = 0; i < 4; i++) w3DrawAd(img, i);
}

std::vector<std::function<void()>> w3DrawSignSheet(w3Img& sheet) {
  std::vector<std::function<void()>> jobs;
  // The board's row follows from its place in w3WordKind, so reordering the first twelve words
  // moves boards on the sheet. i is captured by value because the jobs run after this loop has
  // ended.
  for (int64_t i = 0; i < 12; i++)
    jobs.push_back([&sheet, i] { w3DrawFascia(sheet, 0, 48 * i, 512, 48, w3WordKind[size_t(i)].word, i); });
  for (int64_t i = 0; i < 8; i++)
    jobs.push_back([&sheet, i] { w3DrawBlade(sheet, 64 * (i % 8), 576, 64, 256, kSsBladeTexts[i], i); });
  jobs.push_back([&sheet] { w3DrawAC(sheet); });
  jobs.push_back([&sheet] { w3DrawTubes(sheet); });
  return jobs;
}

// Covers the same cells as w3DrawSignSheet, w3DrawFabrics and w3DrawAds together, split into 39
// jobs. A cell added to those painters needs a job here as well.
std::vector<std::function<void()>> w3SignSheetJobs(w3Img& sheet) {
  if (!sheet.hasA()) sheet.makeA();  // before any job: the fabrics and adverts write their alpha
  std::vector<std::function<void()>> jobs;
  // One job per board, fabric, advert and picture; the costliest first, so that the last
  // ones handed out are short and the workers finish together.
  for (int64_t i = 0; i < 4; i++) jobs.push_back([&sheet, i] { w3DrawAd(sheet, i); });
  jobs.push_back([&sheet] { w3DrawACPart(sheet, 0); });
  for (int64_t i = 0; i < 12; i++)
    jobs.push_back([&sheet, i] { w3DrawFascia(sheet, 0, 48 * i, 512, 48, w3WordKind[size_t(i)].word, i); });
  for (int64_t i = 0; i < 6; i++) jobs.push_back([&sheet, i] { w3DrawFabric(sheet, i); });
  jobs.push_back([&sheet] { w3DrawACPart(sheet, 1); });
  for (int64_t i = 0; i < 8; i++)
    jobs.push_back([&sheet, i] { w3DrawBlade(sheet, 64 * (i % 8), 576, 64, 256, kSsBladeTexts[i], i); });
  // With parts 0 and 1 queued above, this completes the eight pieces that w3DrawAC paints in one
  // go.
  for (int64_t k = 2; k < 8; k++) jobs.push_back([&sheet, k] { w3DrawACPart(sheet, k); });
  jobs.push_back([&sheet] { w3DrawTubes(sheet); });
  return jobs;
}

}  // namespace ov::tile
