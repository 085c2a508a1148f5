// The shop-interior pictures of the parts sheet, cells 26 to 47: book shelves, a garment
// rail, goods shelves, bottles, a drinks cooler, a terminal, panels, drapes, a cabinet,
// floors, a produce display, cubbies, a pegboard, a framed picture, a menu board and a
// ceiling tile.
#include <cmath>

#include "world/tile/buildings/shops/sign_painters.h"
namespace ov::tile {

namespace {
// Computes shop-interior pictures pixel by pixel, with each colour worked out from the cell number
// and the position alone. w3ShopCellJobs splits the cells into bands of rows, w3DrawShopCellRows
// finds the cell's place on the sheet, and scColour gives the colour of each point from noise,
// hashes and small palettes. Nothing is carried from one pixel to the next and the tables are
// constant, so bands can be drawn in any order. The jobs hold a reference to the image, which must
// outlive them.
w3RGB scMul(w3RGB a, double k) { return {a.r * k, a.g * k, a.b * k}; }
w3RGB scMix(w3RGB a, w3RGB b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
double scFrac(double x) { return x - std::floor(x); }
int64_t scTr(double x) { return w3TruncI(x); }

constexpr w3RGB kScPal[8] = {{150, 36, 34}, {38, 52, 92},  {46, 92, 60},   {196, 170, 120},
                               {34, 32, 30},  {226, 218, 196}, {120, 70, 40}, {90, 110, 150}};

// Layout shared by four goods cells: rows is the number of shelves and w the width of one item in
// pixels. When w does not divide 64 the last item is cut short: with 13, columns 52 to 63 hold
// only 12.
struct ScShelf {
  int64_t rows, w;
  w3RGB board, back;
  std::vector<w3RGB> items;
};
// Function statics are initialised once even when several threads arrive together, so concurrent
// bands can share them. Any k other than 28, 40 or 42 gets the table for 46.
const ScShelf& scShelf(int64_t k) {
  static const ScShelf s28{4, 13, {150, 150, 152}, {120, 122, 124},
                         {{168, 128, 84}, {176, 136, 90}, {216, 120, 40}, {226, 190, 50}, {50, 90, 160}, {150, 40, 36}}};
  static const ScShelf s40{5, 5, {232, 232, 228}, {214, 212, 206},
                         {{236, 236, 232}, {60, 110, 180}, {226, 226, 220}, {60, 150, 100}, {200, 60, 60}, {240, 200, 80}}};
  static const ScShelf s42{4, 9, {232, 232, 228}, {214, 212, 206},
                         {{196, 150, 120}, {120, 150, 160}, {170, 90, 70}, {220, 206, 170}, {96, 120, 80}, {150, 110, 150}}};
  static const ScShelf s46{5, 4, {150, 150, 152}, {120, 122, 124},
                         {{190, 50, 40}, {40, 90, 160}, {230, 190, 60}, {60, 140, 80}, {220, 220, 210}, {140, 80, 140}, {230, 120, 40}}};
  return k == 28 ? s28 : k == 40 ? s40 : k == 42 ? s42 : s46;
}

w3RGB scColour(int64_t k, double u, double v) {
  const int64_t c = scTr(64 * u), r = scTr(64 * v);
  const double n = w3Fbm(4, 4, 3, 470 + k, u, v) - 0.5;
  // The last argument is a salt. Each use below has its own, so an item's height, absence and
  // colour are drawn separately.
  auto H = [](int64_t a, int64_t b, int64_t s) { return w3Hash1(a, b, s); };
  switch (k) {
    case 26: {
      const int64_t q = scTr(5 * v);
      const double f = scFrac(5 * v);
      if (f > 0.88) return scMul({110, 78, 50}, 1 + 0.1 * n);
      const w3ShelfBook b = w3ShelfBookAt(q, c);
      const int64_t i = b.i;
      // f runs downwards within a shelf, so t is the empty space above a book, and a larger t
      // makes a shorter book.
      const double t = 0.08 + 0.3 * H(i, q, 472);
      if (f < t || H(i, q, 473) < 0.08) return scMul({70, 50, 34}, 1 + 0.1 * n);
      // w3Mod keeps the index inside the palette even if the hash were exactly 1, when 8 would
      // wrap to 0. The other palette lookups are guarded in the same way.
      w3RGB col = scMul(kScPal[w3Mod(scTr(8 * H(i, q, 474)), 8)], 0.8 + 0.3 * H(i, q, 475));
      if (c == b.left || std::fabs(f - (0.2 + t)) < 0.03) col = scMul(col, 0.7);
      return col;
    }
    case 27: {
      if (v < 0.05) return {170, 170, 172};
      const int64_t g = c / 4;
      // Each garment is four columns wide and has its own hem. A hash of 0.5 ends it at 0.785, and
      // the wall shows below.
      if (v > 0.62 + 0.33 * H(g, 0, 476)) return scMul({200, 196, 188}, 1 + 0.05 * n);
      static const w3RGB kG[7] = {{52, 72, 110}, {226, 224, 218}, {30, 30, 32}, {160, 40, 44},
                                  {176, 156, 116}, {90, 110, 80}, {120, 60, 90}};
      w3RGB col = kG[w3Mod(scTr(7 * H(g, 1, 477)), 7)];
      if (c % 4 == 0) col = scMul(col, 0.6);
      else if (v < 0.12) col = scMul(col, 0.85);
      return scMul(col, 1 + 0.08 * n);
    }
    case 28:
    case 40:
    case 42:
    case 46: {
      const ScShelf& S = scShelf(k);
      // The whole part picks the shelf and the fraction the place in it: with 4 rows, v = 0.3
      // gives 1.2, shelf 1 at 0.2.
      const int64_t q = scTr(double(S.rows) * v);
      const double f = scFrac(double(S.rows) * v);
      if (f > 0.86) return S.board;
      const int64_t s = c / S.w, o = c % S.w;
      const double t = 0.1 + 0.35 * H(s, q, 478);
      if (f < t || H(s, q, 479) < 0.08) return scMul(S.back, 1 + 0.05 * n);
      const int64_t N = int64_t(S.items.size());
      w3RGB col = S.items[size_t(w3Mod(scTr(double(N) * H(s, q, 480)), N))];
      if (o == 0 || (k == 46 && std::fabs(f - (0.25 + t)) < 0.05)) col = scMul(col, 0.7);
      return scMul(col, 0.9 + 0.2 * H(s, q, 481));
    }
    case 29: {
      const int64_t q = scTr(3 * v);
      const double f = scFrac(3 * v);
      if (f > 0.9) return {200, 196, 186};
      const int64_t s = c / 5;
      // Distance from the middle of a five-pixel slot, which can only be 0, 1 or 2: column 7 lies
      // in slot 1 with its middle at 7.5, so d is 0. The body, d < 2, is therefore three columns
      // wide, and the neck above it one.
      const double d = std::fabs(double(c) + 0.5 - (5.0 * double(s) + 2.5));
      const double h = 0.55 + 0.3 * H(s, q, 482);
      if ((f > 1 - h && d < 2) || (f > 1 - h - 0.18 && d < 0.8)) {
        static const w3RGB kB[5] = {{150, 90, 30}, {60, 100, 50}, {200, 200, 196}, {120, 50, 30}, {40, 60, 110}};
        const w3RGB col = kB[w3Mod(scTr(5 * H(s, q, 483)), 5)];
        return d < 0.6 ? scMix(col, {250, 240, 220}, 0.4) : col;
      }
      return scMul({70, 72, 76}, 1 + 0.25 * n + 0.2 * (1 - v));
    }
    case 30: {
      if (c < 3 || c > 60 || r < 2 || r > 61) return {180, 182, 186};
      // The handle is tested before shelves and goods so that it lies over both.
      if ((c == 6 || c == 7) && r >= 19 && r <= 45) return {220, 222, 226};
      if (scFrac(5 * v) > 0.88) return {150, 152, 156};
      static const w3RGB kC[6] = {{220, 60, 50}, {60, 120, 210}, {240, 210, 70}, {90, 190, 110}, {240, 240, 236}, {250, 140, 50}};
      return scMix(kC[w3Mod(scTr(6 * H(c / 4, scTr(5 * v), 484)), 6)], {160, 190, 210}, 0.25 + 0.1 * n);
    }
    case 31: {
      if (0.08 < v && v < 0.45 && 0.12 < u && u < 0.88) return scMix({40, 80, 120}, {140, 190, 220}, 1.5 * v);
      if (v > 0.55 && v < 0.9 && 0.1 < u && u < 0.9 && c % 6 > 1 && r % 6 > 1) return {120, 122, 126};
      return scMul({42, 42, 46}, 1 + 0.2 * n);
    }
    case 32:
      if (u < 0.06 || u > 0.94 || v < 0.06 || v > 0.94) return {176, 176, 172};
      return scMul({248, 248, 244}, 1 - 0.04 * std::fabs(std::sin(2 * M_PI * u)));
    case 33: {
      const double s = std::sin(M_PI * u);
      return scMul({36, 58, 50}, 0.7 + 0.5 * s * s + 0.1 * n);
    }
    case 34: {
      if (u < 0.07 || u > 0.93 || v < 0.04) return scMul({96, 70, 48}, 1 + 0.1 * n);
      if (u < 0.3) {
        w3RGB d = scMul({150, 120, 90}, 0.85 + 0.1 * n);
        return u > 0.27 ? scMul(d, 0.7) : d;
      }
      // The glow falls to zero 0.4 from its centre, and the clamp keeps the mix from running past
      // the dark colour beyond that. At 0.2 it is half strength.
      const double g = std::max(0.0, 1 - 2.5 * std::hypot(u - 0.6, v - 0.45));
      return scMix({22, 20, 20}, {70, 64, 56}, g);
    }
    case 35: {
      const double s = std::sin(4 * M_PI * u);
      const w3RGB d = scMul({160, 32, 36}, 0.85 + 0.25 * s * s + 0.08 * n);
      // The squared sine repeats every quarter of the width, giving four folds, and this seam sits
      // where each of them is darkest.
      return scFrac(4 * u) < 0.05 ? scMul(d, 0.6) : d;
    }
    case 36:
      return scMul(((c / 16 + r / 16) % 2) ? w3RGB{30, 30, 32} : w3RGB{232, 230, 222}, 1 + 0.08 * n);
    case 37:
      // Joints lie on the first row and column only, so copies laid side by side show one line
      // between them instead of two.
      if (c == 0 || r == 0) return {110, 110, 108};
      return scMul({168, 166, 160}, 1 + 0.14 * n);
    case 38: {
      const w3RGB p = scMul({84, 56, 36}, 0.85 + 0.2 * H(scTr(8 * v), scTr(2 * u), 485) + 0.15 * n);
      return scFrac(8 * v) < 0.06 ? scMul(p, 0.65) : p;
    }
    case 39: {
      if (v > 0.72) return scMul({150, 152, 156}, 1 + 0.1 * n);
      // The three shelves are squeezed into the upper 0.72 of the cell, since the part below has
      // already returned.
      const double f = scFrac(3 * v / 0.72);
      if (f > 0.88) return {200, 200, 196};
      if (f > 0.45 && std::hypot(scFrac(8 * u) - 0.5, 2 * (f - 0.7)) < 0.42) {
        static const w3RGB kF[4] = {{200, 150, 80}, {150, 90, 50}, {226, 196, 140}, {170, 60, 60}};
        // The colour row uses 4v although the shelves advance by about 4.17v. The two agree
        // wherever an item shows: on the second shelf 4v runs from 1.43 to 1.80, so no item
        // changes colour halfway.
        return scMul(kF[w3Mod(scTr(4 * H(c / 8, scTr(4 * v), 486)), 4)], 0.9 + 0.2 * n);
      }
      return {209.2, 211, 200};
    }
    case 41: {
      if (c % 21 < 2 || r % 32 < 3) return scMul({120, 86, 58}, 1 + 0.1 * n);
      static const w3RGB kQ[6] = {{52, 72, 110}, {226, 224, 218}, {160, 40, 44}, {176, 156, 116}, {90, 110, 80}, {30, 30, 32}};
      // Columns 0 to 2 and rows 0 to 1 number the cubbies 0 to 5. Column 63 would give a fourth,
      // but the frame test above has already taken it.
      const w3RGB col = kQ[w3Mod(scTr(6 * H(3 * (r / 32) + c / 21, 2, 487)), 6)];
      return r % 8 == 0 ? scMul(col, 0.75) : col;
    }
    case 43: {
      if (v > 0.7) {
        if (std::fmod(v, 0.15) < 0.02) return {150, 150, 152};
        static const w3RGB kT[3] = {{168, 128, 84}, {216, 120, 40}, {50, 90, 160}};
        return kT[w3Mod(scTr(3 * H(c / 12, 3, 488)), 3)];
      }
      const int64_t cm = c % 10, rm = r % 12;
      // Tools are tested before the peg holes so that they hide the holes behind them. Of the rows
      // in a 12-pixel place, 2 to 4 are the head and the rest the shaft.
      if (H(c / 10, r / 12, 489) < 0.45 && cm >= 4 && cm <= 6 && rm > 1) {
        static const w3RGB kH[3] = {{200, 40, 36}, {230, 190, 50}, {40, 40, 44}};
        if (rm <= 4) return kH[w3Mod(scTr(3 * H(c / 10, r / 12, 490)), 3)];
        return {120, 124, 130};
      }
      if (c % 4 == 2 && r % 4 == 2) return {120, 96, 70};
      return scMul({196, 166, 122}, 1 + 0.06 * n);
    }
    case 44:
      if (c < 2 || c > 61 || r < 2 || r > 61) return {30, 30, 32};
      return scMix({120, 136, 150}, {210, 220, 226}, 0.5 + 0.3 * std::sin(7 * (u + v)));
    case 45:
      if (c < 3 || c > 60 || r < 3 || r > 60) return {96, 70, 48};
      if (r < 12 && 0.3 < u && u < 0.7 && r % 3 != 0) return {230, 200, 120};
      // Text stands in two columns, and the hash sets where each pixel row of a column ends, from
      // 0.3 to 0.8 of its width.
      if (r > 14 && r % 5 < 2 && 0.1 < scFrac(2 * u) && scFrac(2 * u) < 0.3 + 0.5 * H(r, c / 32, 491)) return {220, 220, 212};
      return scMul({36, 40, 38}, 1 + 0.15 * n);
    // The range check in w3DrawShopCellRows lets only 47 arrive here.
    default:  // 47
      if (c % 32 == 0 || r % 32 == 0) return {170, 170, 166};
      return scMul({226, 224, 218}, 1 + 0.04 * n + 0.04 * (H(c, r, 492) - 0.5));
  }
}
}  // namespace

// Finds the book over column c of shelf q by adding up widths from the left. If the widths start
// 3, 2, 4, column 4 belongs to book 1, which spans 3 up to but not including 5. The walk depends
// on q and c only, so every pixel of a book gets the same index and therefore the same colour and
// height.
w3ShelfBook w3ShelfBookAt(int64_t q, int64_t c) {
  w3ShelfBook b;
  for (int64_t i = 0; i < 40; i++) {
    b.i = i, b.left = b.right;
    b.right += 2 + scTr(3 * w3Hash1(i, q, 471));
    if (b.right > c) return b;
  }
  // Books are at least 2 wide, so 40 of them pass column 63; only a column far beyond the cell
  // ends up here.
  b.i = 40, b.left = b.right, b.found = false;
  return b;
}

void w3DrawShopCell(w3Img& img, int64_t k) { w3DrawShopCellRows(img, k, 0, 64); }

void w3DrawShopCellRows(w3Img& img, int64_t k, int64_t r0, int64_t r1) {
  if (k < 26 || k > 47) return;
  // Sixteen cells make a row of the sheet: cell 26 starts at x 640, y 1344, and cell 47 at x 960,
  // y 1408.
  img.fillRows(64 * (k % 16), 1280 + 64 * (k / 16), 64, 64, r0, r1,
               [k](double u, double v) { return scColour(k, u, v); });
}

std::vector<std::function<void()>> w3ShopCellJobs(w3Img& img) {
  // A cell is too short a job to balance 22 of them over the workers: four bands each.
  std::vector<std::function<void()>> jobs;
  // This makes 88 jobs. Their bands do not overlap, and k and r are captured by value because the
  // loops change them before the jobs run.
  for (int64_t k = 26; k <= 47; k++)
    for (int64_t r = 0; r < 64; r += 16) jobs.push_back([&img, k, r] { w3DrawShopCellRows(img, k, r, r + 16); });
  return jobs;
}

}  // namespace ov::tile
