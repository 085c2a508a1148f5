// The painters of facade kinds 0 to 15 and the helpers every kind shares: glass, rooms
// behind it, sashes, fire escapes and the sheet noise.
#include "world/tile/buildings/city/sheets/facade_painters.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "world/tile/buildings/city/brick.h"
namespace ov::tile {

namespace {
// Colours of signs and shop goods.
constexpr w3RGB kCtSignPalette[8] = {{122, 28, 30}, {24, 44, 84},   {22, 24, 26},  {26, 72, 48},
                               {214, 210, 200}, {150, 96, 30}, {84, 30, 70}, {40, 90, 120}};
// The index wraps at 8, so callers may pass numbers far above the table: a shop good with g =
// 0.6135 asks for floor(613.5) = 613, and 613 mod 8 picks entry 5.
w3RGB ctSignPalette(int64_t i) { return kCtSignPalette[size_t(w3Mod(i, 8))]; }

// Kinds 0 and 2: curtain-wall glass in mullions, with a spandrel (0) or a parapet (2).
ctPix ctGlassTowerPix(const ctAt& a, const ctKind& K) {
  const bool two = a.k == 2;
  // Height in the storey where the glass starts; below it kind 2 shows its parapet and the other
  // its spandrel.
  const double p = two ? 0.32 : 0.9;
  const w3RGB base = two ? w3RGB{112, 130, 142} : w3RGB{64, 88, 110};
  const double C = a.N - 0.5, x = a.x, h = a.h;
  // Half a mullion lies at each side of the bay, so two neighbouring bays together make one 0.1
  // wide.
  if (x < 0.05 || x > K.bay - 0.05) return ctPx(w3Add(20 * C, {150, 156, 162}), 0.55, 0.8);
  if (ctIn(h, p - 0.05, p) || ctIn(h, K.fh - 0.05, K.fh)) return ctPx({140, 146, 152}, 0.55, 0.8);
  if (h < p) {
    if (two) return ctPx(h < 0.04 ? w3RGB{90, 90, 90} : w3Add(24 * C, {176, 174, 168}), 0.2, 0);
    return ctPx(w3Add(8 * (w3Hash1(a.w, a.o, 3) - 0.5), w3Mul(0.62, {64, 88, 110})), 0.85, 0.35);
  }
  // Here yp rises from 0 at the foot of the glass to 1 at its head, so 1 - yp below is the
  // distance from the top. Several other painters count yp downward instead.
  const double xp = (x - 0.05) / (K.bay - 0.1), yp = (h - p) / (K.fh - p);
  const int64_t seed = 131 * a.o + 7 * a.w;
  w3RGB c = ctGlass(seed, a.k, xp, yp, 0.7, base);
  bool glass = true;
  // Halving the bay index makes two neighbouring bays share the choice to have a blind, while the
  // drop is hashed per bay, so paired blinds still hang at different heights. The part behind a
  // blind also loses the glass flag.
  if (w3Hash1(a.w / 2, a.o, a.k + 23) < 0.3) {
    const double edge = 0.15 + 0.6 * w3Hash1(a.w, a.o, 29);
    if (1 - yp < edge) c = w3Mix(0.45, c, {172, 172, 166}), glass = false;
  } else if (w3Hash1(a.w, a.o, a.k + 11) < 0.12) {
    c = w3Mix(0.35, c, ctRoom(true, false, seed, xp, yp));
  }
  if (1 - yp < 0.05) c = w3Mul(0.8, c);
  return ctPx(c, 0.9, 0.35, glass);
}

// Kind 1: ribbon windows between dark spandrel bands.
ctPix ctRibbonPix(const ctAt& a, const ctKind& K) {
  const double x = a.x, h = a.h;
  if (h < 1.16 || h >= 3.44) {
    const bool joint = x < 0.02 || std::abs(h - (3.4 + (K.fh - 2.2) / 2)) < 0.015;
    return ctPx(joint ? w3RGB{24, 25, 27} : w3Add(12 * (a.N - 0.5), {56, 60, 66}), 0.45, 0.6);
  }
  // The glass is tested a little smaller than the gap between the bands. The strips of 0.04 above
  // and below and 0.035 at the sides match neither test and fall through to the dark frame at the
  // end.
  if (ctIn(h, 1.2, 3.4) && x >= 0.035 && x <= K.bay - 0.035) {
    const double xp = x / K.bay, yp = (h - 1.2) / 2.2;
    w3RGB c = ctGlass(5 * a.w + 97 * a.o, 5, xp, yp, 0.75, {60, 76, 86});
    // Dividing the bay by 3 lights rooms in runs of three bays, so a lit room looks wider than one
    // pane.
    if (w3Hash1(a.w / 3, a.o, 41) < 0.12) c = w3Mix(0.3, c, ctRoom(true, false, a.w, xp, yp));
    return ctPx(c, 0.92, 0.4, true);
  }
  return ctPx({28, 29, 31}, 0.5, 0.7);
}

// Kind 3: punched windows in smooth render.
ctPix ctPunchedPix(const ctAt& a, const ctKind& K) {
  const ctWin& W = ctWin0(K);
  const double x = a.x, h = a.h;
  if (ctIn(x, W.x0, W.x1) && ctIn(h, W.y0, W.y1)) {
    const double xp = (x - W.x0) / (W.x1 - W.x0), yp = (h - W.y0) / (W.y1 - W.y0);
    // Glass is what remains inside the frame margins and clear of the centre bar; a point in the
    // opening that fails this gets the frame colour below.
    if (xp >= 0.03 && xp <= 0.97 && yp >= 0.04 && yp <= 0.96 && std::abs(xp - 0.5) >= 0.012) {
      w3RGB c = ctGlass(3 * a.w + 71 * a.o, 7, xp, 1 - yp, 0.6, {50, 60, 68});
      if (1 - yp > 0.88 || xp < 0.07) c = w3Mul(0.7, c);
      bool glass = true;
      if (w3Hash1(a.w, a.o, 61) < 0.25) {
        // The curtain covers the upper half and fades out between 0.45 and 0.5 from the top. Its
        // mix peaks at 0.5, so the glass flag flips at 0.25, in the middle of the fade.
        const double t = 0.5 * w3Smooth(0.5, 0.45, 1 - yp);
        c = w3Mix(t, c, {186, 180, 166});
        glass = t < 0.25;
      }
      return ctPx(c, 0.85, 0.25, glass);
    }
    return ctPx({126, 128, 130}, 0.5, 0.8);
  }
  w3RGB c = w3Add(26 * (a.N - 0.5), {168, 162, 148});
  // Streaks below both window edges, darkest at the storey's foot (0.9) and gone at the sill
  // (1.0). As h is not negative, h < W.y0 also keeps the division away from zero.
  if (h < W.y0 && (std::abs(x - W.x0) < 0.12 || std::abs(x - W.x1) < 0.12)) c = w3Mul(0.9 + 0.1 * h / W.y0, c);
  if (std::abs(h - 0.02) < 0.02 || x < 0.015) c = w3Mul(0.7, c);
  if (ctIn(h, W.y1, W.y1 + 0.12) && ctIn(x, W.x0, W.x1)) c = w3Mul(0.72, c);
  return ctPx(c, 0.15, 0);
}

// Kinds 10 to 15 (8 and 9 are the shop fronts).
ctPix ctLobbyPix(const ctAt& a, const ctKind& K) {
  const double x = a.x, h = a.h, C = a.N - 0.5;
  // Pier and fascia go first, so everything after this can count from x = 1 and from h = 5.2
  // downward.
  if (x < 1 || h > 5.2) {
    if (h > 5.2 && h < 5.3) return ctPx({120, 116, 110}, 0.5, 0);
    if (h > 5.2) return ctPx(w3Add(20 * C, {150, 144, 132}), 0.2, 0);
    const double n = 24 * (ctF(3, 5, a.u, h, 32, K.fh, 0.4) - 0.5);
    return ctPx(w3Add(n, {58, 55, 55}), 0.7, 0);
  }
  const double x2 = x - 1;
  if (w3FMod(x2, 1.75) < 0.06 || h < 0.05 || std::abs(h - 2.9) < 0.04) return ctPx({40, 40, 42}, 0.5, 0.8);
  // Doors stand in even bays only: 2.2 wide, centred in the 7 wide glazing. Just the metal is
  // painted here, the head, the two jambs and bars every 1 / 2.2 = 0.45; between them the lobby
  // glass below shows through.
  if (a.w % 2 == 0 && std::abs(x2 - 3.5) < 1.1 && h < 2.6 &&
      (h > 2.45 || std::abs(x2 - 3.5) > 1.05 || w3FMod(2.2 * x2, 1) < 0.06))
    return ctPx({140, 128, 96}, 0.6, 0.9);
  const double gx = x2 / 7, gy = 1 - h / 5.2;
  return ctPx(w3Mix(0.45, ctRoom(true, true, a.w, gx, gy), ctGlass(a.w, 4, gx, gy, 1, {70, 84, 96})), 0.9, 0.2, true);
}

// Even bays get a door and odd bays a barred window, at fixed places in the bay instead of those
// in the kind's window list. The base course is tested first and runs through below both.
ctPix ctBrickGroundPix(const ctAt& a) {
  const double x = a.x, h = a.h;
  if (h < 0.6) return ctPx(w3Add(30 * (a.N - 0.5), {150, 142, 128}), 0.12, 0);
  if (a.w % 2 == 1 && ctIn(x, 1.5, 2.5) && ctIn(h, 1.2, 2.8)) {
    const double yp = 1 - (h - 1.2) / 1.6;
    if (w3FMod(x - 1.5, 0.125) < 0.02 || yp < 0.03 || yp > 0.97) return ctPx({24, 24, 24}, 0.3, 0.6);
    // The window is exactly 1 wide, so x - 1.5 already is the fraction across it.
    const ctSash s = ctDoubleHungS(a.w, x - 1.5, yp, 0, {210, 208, 200});
    return ctPx(s.c, 0.8, 0.1, s.glass);
  }
  if (a.w % 2 == 0 && ctIn(x, 1.3, 2.7) && ctIn(h, 0.6, 3.05)) {
    const double xp = (x - 1.3) / 1.4, yp = 1 - (h - 0.6) / 2.45;
    if (xp < 0.06 || xp > 0.94 || yp < 0.05 || ctIn(yp, 0.22, 0.26)) return ctPx({70, 44, 30}, 0.4, 0);
    // The fanlight spans only yp 0.05 to 0.22; times 4 that becomes 0.2 to 0.88, so it shows most
    // of the glass gradient instead of a thin slice.
    if (yp < 0.22) return ctPx(ctGlass(a.w, 2, xp, 4 * yp, 0.5, {60, 66, 70}), 0.85, 0.2, true);
    if (ctIn(xp, 0.15, 0.85) && ctIn(yp, 0.32, 0.7)) return ctPx(ctGlass(a.w, 6, xp, yp, 0.5, {50, 54, 58}), 0.85, 0.2, true);
    return ctPx({92, 58, 38}, 0.35, 0);
  }
  if (a.w % 2 == 0 && ctIn(x, 1.15, 2.85) && ctIn(h, 3.05, 3.3)) return ctPx({170, 162, 146}, 0.15, 0);
  const w3RGB brick = w3Mul(0.3 * a.N + 0.85, {128, 60, 46});
  // Bricks are laid by a.u and not by x, so the bond runs on across bay edges. The factor goes
  // from 0.85 to 1.15 as N goes from 0 to 1.
  return ctPx(ctBrick(21, a.u, h, 0.22, 32, brick, {150, 140, 126}).c, 0.1, 0);
}

// Kinds 12 and 13: the clapboard and brick walls of city houses.
ctPix ctHouseWallPix(const ctAt& a, const ctKind& K) {
  const ctWin& W = ctWin0(K);
  const double x = a.x, h = a.h;
  // The opening grown by 0.1 on each side is the casing. It returns before the shutters are
  // tested, which therefore begin 0.1 away from the glass.
  if (ctIn(x, W.x0 - 0.1, W.x1 + 0.1) && ctIn(h, W.y0 - 0.1, W.y1 + 0.1)) {
    if (ctIn(x, W.x0, W.x1) && ctIn(h, W.y0, W.y1)) {
      const double xp = (x - W.x0) / (W.x1 - W.x0), yp = 1 - (h - W.y0) / (W.y1 - W.y0);
      const ctSash s = ctDoubleHungS(a.w, xp, yp, 0.25 * w3Hash1(a.w, 0, 3), {232, 230, 224});
      return s.frame ? ctPx(s.c, 0.3, 0) : ctPx(s.c, 0.85, 0.15, s.glass);
    }
    return ctPx({232, 230, 224}, 0.25, 0);
  }
  if (ctIn(h, W.y0, W.y1) && (ctIn(x, W.x0 - 0.5, W.x0 - 0.1) || ctIn(x, W.x1 + 0.1, W.x1 + 0.5)))
    return ctPx(w3FMod(h, 0.08) < 0.015 ? w3Mul(0.6, {34, 38, 40}) : w3RGB{34, 38, 40}, 0.3, 0);
  if (a.k == 12) {
    const w3RGB c = w3Add(14 * (a.N - 0.5), {190, 186, 174});
    // Each board is 0.15 high and darkest at its lower edge: the factor climbs from 0.82 to 1 over
    // the first quarter of the board, which reads as the shadow of the lap.
    return ctPx(w3Mul(0.82 + 0.18 * w3Smooth(0, 0.25, w3FMod(h, 0.15) / 0.15), c), 0.12, 0);
  }
  return ctPx(ctBrick(31, a.u, h, 0.2, 32, {140, 70, 52}, {168, 160, 148}).c, 0.12, 0);
}

// Kind 14: weathered brick with whitewash patches.
ctPix ctWeatheredPix(const ctAt& a, const ctKind& K) {
  w3RGB c = ctBrick(41, a.u, a.h, 0.3, 32, w3Mul(0.8 + 0.35 * a.N, {140, 92, 74}), {132, 120, 106}).c;
  if (ctF(3, 77, a.u, a.h, 32, K.fh, 4) > 0.66) c = w3Mix(0.25, c, {150, 140, 128});
  // Scaling u by 3 and h by 0.3 turns round noise blobs into narrow upright streaks. The periods
  // are scaled alike (96 = 3 * 32, 0.3 * K.fh), so the field still repeats with the sheet; change
  // a factor and its period together.
  c = w3Mul(0.92 + 0.16 * ctF(2, 79, 3 * a.u, 0.3 * a.h, 96, 0.3 * K.fh, 1), c);
  return ctPx(c, 0.08, 0);
}

// Kind 15: dark slate-like courses.
ctPix ctSlatePix(const ctAt& a) {
  const double h = a.h;
  const int64_t c = w3FloorI(h / 0.14);
  // Odd courses move by 0.165, half a slate of 0.33, so upright joints do not line up from one
  // course to the next.
  const double shift = w3Mod(c, 2) == 1 ? 0.165 : 0;
  const int64_t b = w3FloorI((a.u + shift) / 0.33);
  const double g = 22 * (w3Hash1(b, c, 5) - 0.5) + 14 * (a.N - 0.5);
  w3RGB col = w3Add(g, {66, 64, 62});
  if (w3FMod(h, 0.14) / 0.14 < 0.12 || w3FMod(a.u + shift, 0.33) < 0.012) col = w3Mul(0.55, col);
  return ctPx(col, 0.15, 0);
}
}  // namespace

// The result is a reference, either into K.wins, valid while that kind lives unchanged, or to one
// static empty window, so callers can bind it without testing for a kind that has none.
const ctWin& ctWin0(const ctKind& K) {
  static const ctWin none{};
  return K.wins.empty() ? none : K.wins[0];
}

// One octave of noise that wraps after a whole number of cells: sx = 32 with f = 2 gives 16 cells
// across. The floor of 1 keeps the period usable when f is larger than the sheet.
double ctN(int64_t seed, double x, double y, double sx, double sy, double f) {
  const int64_t px = std::max<int64_t>(1, w3RoundI(sx / f)), py = std::max<int64_t>(1, w3RoundI(sy / f));
  return w3Value(px, py, seed, x / f, y / f);
}

namespace {
// What ctF last worked out, per thread and per seed slot: each octave's periods and
// feature size for a field (sizes compared bit for bit), the y half of each octave at the
// y last asked for (the painters go row by row), and the corner values of the cell column
// last read on that row. With the periods and the row fixed, the corners follow from the
// column alone, so the values are those of ctN's w3Value whatever was asked before on the
// thread and however busy the machine; it lives in memory only.
struct CtFMemo {
  // The -1 matches no request that reaches the memo, which takes 1 to 8 octaves, so a fresh slot
  // is filled on first use.
  int64_t octaves = -1, seed = 0;
  uint64_t sx = 0, sy = 0, f = 0;
  std::array<int64_t, 8> px{}, py{};
  std::array<double, 8> fs{};
  // A separate flag is needed because the bits of y = 0.0 are all zero, the same as the initial
  // value of y.
  bool rowSet = false;
  uint64_t y = 0;
  std::array<double, 8> ty{};
  std::array<int64_t, 8> j0{}, j1{};
  // The floor of x the corners c were found at (NaN for none yet): most samples of a row
  // stay in the cell column of the one before, and need neither its wrap nor its hashes.
  std::array<double, 8> fx{};
  // Corners per octave in the order (i0, j0), (i1, j0), (i0, j1), (i1, j1), which ctF unpacks as
  // c00, c10, c01, c11.
  std::array<std::array<double, 4>, 8> c{};
};
// Seeds that are equal modulo 16 evict each other, which costs time but not correctness. The three
// fields used for a kind 14 pixel, seeds 54, 77 and 79, fall in slots 6, 13 and 15 and so keep
// their rows.
constexpr size_t kCtFSlots = 16;
thread_local CtFMemo tCtF[kCtFSlots];
}  // namespace

// Returns the weighted mean of the octaves, each with half the feature size and half the weight of
// the one before; three octaves weigh 1 + 0.5 + 0.25 = 1.75. The result therefore stays within the
// range of a single octave.
double ctF(int64_t octaves, int64_t seed, double x, double y, double sx, double sy, double f) {
  // The memo's arrays hold 8 octaves. Other counts take the plain loop at the end, which must give
  // the same arithmetic.
  if (octaves > 0 && octaves <= 8) {
    // The unsigned cast keeps the slot index in range for a negative seed too.
    CtFMemo& m = tCtF[uint64_t(seed) % kCtFSlots];
    const uint64_t bx = std::bit_cast<uint64_t>(sx), by = std::bit_cast<uint64_t>(sy), bf = std::bit_cast<uint64_t>(f);
    if (m.octaves != octaves || m.seed != seed || m.sx != bx || m.sy != by || m.f != bf) {
      double fi = f;
      for (int64_t i = 0; i < octaves; i++) {
        m.px[size_t(i)] = std::max<int64_t>(1, w3RoundI(sx / fi)), m.py[size_t(i)] = std::max<int64_t>(1, w3RoundI(sy / fi));
        m.fs[size_t(i)] = fi;
        fi *= 0.5;
      }
      // The row data depends on the periods and sizes just replaced, so rowSet must be dropped
      // even if the next y is the same.
      m.octaves = octaves, m.seed = seed, m.sx = bx, m.sy = by, m.f = bf, m.rowSet = false;
    }
    const uint64_t byy = std::bit_cast<uint64_t>(y);
    if (!m.rowSet || m.y != byy) {
      for (int64_t i = 0; i < octaves; i++) {
        const double Y = y / m.fs[size_t(i)], fy = std::floor(Y), t = Y - fy;
        m.ty[size_t(i)] = t * t * (3 - 2 * t);
        m.j0[size_t(i)] = w3Mod(w3FloorI(fy), m.py[size_t(i)]);
        m.j1[size_t(i)] = w3Mod(m.j0[size_t(i)] + 1, m.py[size_t(i)]);
        // NaN equals nothing, so the first sample of the new row has to fetch its corners. Without
        // this, a sample in the same column would blend corners of the old row.
        m.fx[size_t(i)] = NAN;
      }
      m.rowSet = true, m.y = byy;
    }
    // w3Value's arithmetic octave by octave.
    double sum = 0, wsum = 0, wt = 1;
    for (int64_t i = 0; i < octaves; i++) {
      const int64_t P = m.px[size_t(i)];
      const double X = x / m.fs[size_t(i)], fx = std::floor(X), tx = X - fx, ux = tx * tx * (3 - 2 * tx);
      const double uy = m.ty[size_t(i)];
      std::array<double, 4>& c = m.c[size_t(i)];
      if (!(m.fx[size_t(i)] == fx)) {
        const int64_t i0 = w3Mod(w3FloorI(fx), P);
        // Each octave gets its own seed, 31 apart, so the layers do not repeat one pattern. The
        // plain loop below and ctWallNoise::row use the same step and must change with it.
        const int64_t i1 = w3Mod(i0 + 1, P), j0 = m.j0[size_t(i)], j1 = m.j1[size_t(i)], sd = seed + 31 * i;
        c = {wtNoise(i0, j0, sd), wtNoise(i1, j0, sd), wtNoise(i0, j1, sd), wtNoise(i1, j1, sd)};
        m.fx[size_t(i)] = fx;
      }
      const auto [c00, c10, c01, c11] = c;
      // Blend along x on the lower and the upper cell edge, then between the two along y.
      sum += ((1 - uy) * (c00 + (c10 - c00) * ux) + uy * (c01 + (c11 - c01) * ux)) * wt;
      wsum += wt;
      wt *= 0.5;
    }
    return sum / wsum;
  }
  double sum = 0, wsum = 0, wt = 1;
  for (int64_t i = 0; i < octaves; i++) {
    sum += ctN(seed + 31 * i, x, y, sx, sy, f) * wt;
    wsum += wt;
    wt *= 0.5;
    f *= 0.5;
  }
  // With zero or negative octaves nothing is summed, and the test avoids 0 / 0.
  return wsum > 0 ? sum / wsum : 0;
}

// The hash m of (a, b) is one value per pane and sets both its brightness and the place of its
// streak. A channel runs from 1.55 c at y = 0 to 0.85 c at y = 1, and k blends that in from a dull
// 0.55 c. With c = 100, k = 1 and m = 0.5 this gives 155 down to 85. The slanting streak adds up
// to 16.2 on top, whatever k is.
w3RGB ctGlass(int64_t a, int64_t b, double x, double y, double k, w3RGB base) {
  const double m = w3Hash1(a, b, 77), s = w3Smooth(0, 1, y);
  const double q = 6 * (0.6 * x + 0.8 * y - 0.3 - 0.5 * m), e = std::exp(-(q * q));
  auto ch = [&](double c) { return 0.55 * c + ((1.55 * c + (0.85 * c - 1.55 * c) * s) * (0.9 + 0.2 * m) - 0.55 * c) * k + 16.2 * e; };
  return {ch(base.r), ch(base.g), ch(base.b)};
}

// Brightness falls with y: a lit room drops to 0.35 of its colour by y = 0.7. The hash on a 20 by
// 20 grid adds coarse blocks that hint at contents. The warm flag has no effect on an unlit room.
w3RGB ctRoom(bool lit, bool warm, int64_t seed, double x, double y) {
  w3RGB c;
  if (lit) {
    const w3RGB b = warm ? w3RGB{226, 196, 150} : w3RGB{214, 206, 184};
    c = w3Mix(w3Smooth(0.05, 0.7, y), b, w3Mul(0.35, b));
  } else {
    c = w3Mix(w3Smooth(0, 0.8, y), {58, 58, 60}, {24, 25, 27});
  }
  return w3Add(12 * (w3Hash1(w3FloorI(20 * x), w3FloorI(20 * y), seed) - 0.5), c);
}

// x and y are fractions of the opening, with y counted from the top. The outcome has three cases:
// frame, blind (neither frame nor glass) and glass; callers choose their surface values from the
// two flags.
ctSash ctDoubleHungS(int64_t seed, double x, double y, double blind, w3RGB sash) {
  if (x < 0.06 || x > 0.94 || y < 0.06 || y > 0.94 || std::abs(y - 0.5) < 0.036) return {true, false, sash};
  // Each half gets its own 0 to 1, so the upper and lower sash reflect as two separate panes.
  const double yp = y > 0.5 ? 2 * (y - 0.5) : 2 * y;
  if (y < blind) return {false, false, w3Mix(0.5 * y / std::max(blind, 0.01), {196, 188, 168}, {150, 140, 120})};
  return {false, true, ctGlass(seed, 3, x, yp, 0.55, {56, 66, 74})};
}

// One escape per 8 bays, from 0.3 inside the second bay to 0.3 before the end of the third. A
// default result means no iron at this point, and the caller keeps its wall.
ctHit ctFireEscape(int64_t, double u, double h, double fh, double bay) {
  const double m = w3FMod(u, 8 * bay), start = bay + 0.3, end = 3 * bay - 0.3;
  if (m < start || m >= end) return {};
  bool iron = ctIn(h, 0.75, 0.81) || ctIn(h, 1.23, 1.26) || ctIn(h, 1.67, 1.72) ||
              (h > 0.75 && h < 1.72 && w3FMod(m - start, 0.11) < 0.018);
  if (!iron) {
    // The stair falls from left to right: d is zero where the height above the platform equals (1
    // - e) of a storey. With fh = 3.5 and e = 0.25 that is 2.625 above the platform, so h = 3.375.
    const double e = (m - start) / (end - start);
    double up = h - 0.75;
    // Below the platform the point belongs to the flight that rises from the storey beneath, so
    // its height is counted from that platform.
    if (up < 0) up += fh;
    const double d = up / fh - (1 - e);
    iron = (std::abs(d) < 0.03 && e > 0.05 && e < 0.95) || (d > 0 && d < 0.05 && w3FMod(m, 0.2) < 0.03);
  }
  if (!iron) return {};
  return {true, ctPx({26, 26, 28}, 0.3, 0.7)};
}

ctPix ctLime(const ctAt& a, const ctKind& K) {
  const ctWin& W = ctWin0(K);
  // Six courses per storey. Counting them by a.v instead of h gives each storey its own stone
  // tints, and as six is even, the half-block shift is the same in every storey.
  const double x = a.x, h = a.h, ch = K.fh / 6;
  const int64_t c = w3FloorI(a.v / ch);
  const double shift = w3Mod(c, 2) == 1 ? 0.6 : 0;
  const int64_t b = w3FloorI((a.u + shift) / 1.2);
  w3RGB stone = w3Add(30 * (a.N - 0.5) + 10 * (w3Hash1(b, c, 7) - 0.5), {184, 174, 152});
  if (w3FMod(a.v, ch) < 0.012 || w3FMod(a.u + shift, 1.2) < 0.012) stone = w3Mul(0.82, stone);
  // A moulding runs the full width below the sills, its lowest 0.03 darkened as an undercut. The
  // sill, tested next, is lightened from this stone and sits directly on top.
  if (ctIn(h, W.y0 - 0.16, W.y0 - 0.04)) {
    stone = w3Add(10, stone);
    if (h < W.y0 - 0.13) stone = w3Mul(0.8, stone);
  }
  if (ctIn(h, W.y0 - 0.04, W.y0) && ctIn(x, W.x0 - 0.08, W.x1 + 0.08)) return ctPx(w3Add(18, stone), 0.15, 0);
  if (ctIn(h, W.y1, W.y1 + 0.32) && ctIn(x, W.x0 - 0.1, W.x1 + 0.1)) {
    w3RGB l = w3Add(8, stone);
    if (std::abs(x - (W.x0 + W.x1) / 2) < 0.09) l = w3Add(10, l);
    if (h < W.y1 + 0.03) l = w3Mul(0.75, l);
    return ctPx(l, 0.15, 0);
  }
  if (ctIn(x, W.x0, W.x1) && ctIn(h, W.y0, W.y1)) {
    // The storey is left out of this hash, so a pair of bays keeps one sash colour all the way up
    // the facade.
    const w3RGB sash = w3Hash1(a.w / 2, 0, 19) < 0.55 ? w3RGB{58, 50, 44} : w3RGB{214, 212, 204};
    // One hash decides both whether there is a blind and how far it hangs: g2 = 0.2 gives 0.3 of
    // the window, while 0.45 and above gives none.
    const double g2 = w3Hash1(a.w, a.o, 47), blind = g2 < 0.45 ? g2 + 0.1 : 0;
    const double xp = (x - W.x0) / (W.x1 - W.x0), yp = 1 - (h - W.y0) / (W.y1 - W.y0);
    ctSash s = ctDoubleHungS(11 * a.w + 3 * a.o, xp, yp, blind, sash);
    if (s.frame) return ctPx(s.c, 0.35, 0);
    if (xp < 0.12 || yp < 0.1) s.c = w3Mul(0.75, s.c);
    return ctPx(s.c, 0.85, 0.2, s.glass);
  }
  // Faint staining below the sill moulding, strongest right under it (0.93) and back to 1 at 0.74
  // further down.
  if (ctIn(x, W.x0, W.x1) && ctIn(h, W.y0 - 0.9, W.y0 - 0.16))
    stone = w3Mul(0.93 + (W.y0 - 0.16 - h) * 0.07 / 0.74, stone);
  return ctPx(stone, 0.12, 0);
}

ctPix ctBrickFacade(const ctAt& a, const ctKind& K) {
  static constexpr w3RGB kBrick[3] = {{128, 60, 46}, {178, 154, 116}, {100, 66, 52}};
  static constexpr w3RGB kMortar[3] = {{150, 140, 126}, {168, 160, 146}, {120, 108, 96}};
  static constexpr w3RGB kTrim[3] = {{172, 164, 146}, {160, 158, 150}, {206, 190, 158}};
  // Kinds 5, 6 and 7 pick columns 0, 1 and 2 of the three tables; the clamp keeps any other kind
  // inside them.
  const size_t i = size_t(std::clamp<int64_t>(a.k - 5, 0, 2));
  const ctWin& W = ctWin0(K);
  const double x = a.x, h = a.h, n20 = 20 * (a.N - 0.5);
  const bool inWin = ctIn(x, W.x0, W.x1) && ctIn(h, W.y0, W.y1);
  const w3RGB T = w3Add(n20, kTrim[i]);
  if (a.k == 6) {
    if (h < 0.2) return ctPx(w3Add(n20, w3Mul(0.95, kTrim[i])), 0.15, 0);
    if (w3Hash1(a.w, a.o, 91) < 0.4 && ctIn(x, W.x0 + 0.15, W.x0 + 0.85) && ctIn(h, W.y0 - 0.5, W.y0 - 0.08))
      return ctPx(w3FloorI(40 * h) % 2 != 0 ? w3RGB{150, 150, 146} : w3RGB{96, 96, 94}, 0.4, 0.6);
  }
  if (a.k == 7) {
    // The surround is tested as one rectangle that contains the window, hence the !inWin. Its
    // outer edges are darkened to give it relief.
    if (!inWin && ctIn(x, W.x0 - 0.12, W.x1 + 0.12) && ctIn(h, W.y0 - 0.1, W.y1 + 0.28))
      return ctPx(h > W.y1 + 0.2 || h < W.y0 - 0.05 ? w3Mul(0.85, T) : T, 0.15, 0);
    if (ctIn(h, K.fh - 0.22, K.fh - 0.1)) return ctPx(w3Add(n20, w3Mul(0.92, kTrim[i])), 0.15, 0);
  }
  if (a.k == 5 && ctIn(x, W.x0 - 0.06, W.x1 + 0.06)) {
    if (ctIn(h, W.y1, W.y1 + 0.22)) return ctPx(h < W.y1 + 0.03 ? w3Mul(0.7, T) : T, 0.15, 0);
    if (ctIn(h, W.y0 - 0.08, W.y0)) return ctPx(T, 0.15, 0);
  }
  if (inWin) {
    const double xp = (x - W.x0) / (W.x1 - W.x0), yp = 1 - (h - W.y0) / (W.y1 - W.y0);
    const double hb = w3Hash1(a.w, a.o, a.k + 53), blind = hb < 0.4 ? hb + 0.1 : 0;
    ctSash s;
    if (a.k == 6) {
      // Kind 6 has two panes side by side with an upright bar, so it fills the sash itself instead
      // of using the double-hung helper.
      if (xp < 0.04 || xp > 0.96 || yp < 0.05 || yp > 0.95 || std::abs(xp - 0.5) < 0.02)
        s = {true, false, {168, 170, 170}};
      else if (yp < blind)
        s = {false, false, {200, 196, 184}};
      else
        s = {false, true, ctGlass(a.o + 13 * a.w, 9, xp, yp, 0.55, {56, 66, 74})};
    } else {
      const w3RGB sash = w3Hash1(a.w / 2, 0, a.k + 37) < 0.35 ? w3RGB{40, 42, 40} : w3RGB{216, 214, 206};
      s = ctDoubleHungS(17 * a.w + 5 * a.o, xp, yp, blind, sash);
    }
    if (!s.frame && (xp < 0.1 || yp < 0.08)) s.c = w3Mul(0.72, s.c);
    // A slatted unit in the lower sash of some windows of kinds 5 and 7. It is painted over
    // whatever the sash gave, so it comes before the sash returns.
    if (a.k != 6 && w3Hash1(a.w, a.o, a.k + 71) < 0.12 && yp > 0.62 && yp < 0.9 && xp > 0.15 && xp < 0.85) {
      const bool dark = yp > 0.84 || w3FloorI(30 * xp) % 2 == 0;
      return ctPx(dark ? w3RGB{128, 128, 124} : w3RGB{182, 182, 176}, 0.35, 0.5);
    }
    return s.frame ? ctPx(s.c, 0.35, 0) : ctPx(s.c, 0.85, 0.2, s.glass);
  }
  w3RGB wall = ctBrick(a.k + 11, a.u, a.v, 0.22, 32, w3Mul(0.3 * a.N + 0.85, kBrick[i]), kMortar[i]).c;
  if (a.k == 5) {
    const ctHit f = ctFireEscape(a.w, a.u, h, K.fh, K.bay);
    if (f.hit) return f.p;
    // Looking up the iron 0.08 to the left and 0.1 higher makes its shadow fall to the right and
    // down. The iron itself has already returned, so only bare brick is darkened.
    if (ctFireEscape(a.w, a.u - 0.08, h + 0.1, K.fh, K.bay).hit) wall = w3Mul(0.6, wall);
  }
  if (ctIn(x, W.x0 + 0.1, W.x1 - 0.1) && h < W.y0 - 0.08) wall = w3Mul(0.94, wall);
  return ctPx(wall, 0.1, 0);
}

ctPix ctShop(const ctAt& a, const ctKind& K) {
  const double P = a.k == 8 ? 0.45 : 0.7, Wd = K.bay - P, x = a.x, h = a.h, xp = (x - P) / Wd;
  // One hash r steers several traits of a shop together. With r = 0.7 the sign takes colour 5, the
  // door stands at the right, the room light is cool and the frame is pale.
  const double r = w3Hash1(a.w, a.k, 13), f = 20 * (a.N - 0.5);
  if (x < P && h <= 4.35) {
    if (a.k == 8) return ctPx(w3Add(f, {128, 60, 46}), 0.2, 0);
    return ctPx(w3Add(30 * (ctF(3, 9, a.u, h, 32, K.fh, 0.3) - 0.5), {120, 116, 110}), 0.5, 0);
  }
  if (h > 4.35) return ctPx(w3Add(f, {150, 142, 128}), 0.15, 0);
  if (h > 3.45) {
    const w3RGB board = ctSignPalette(w3FloorI(8 * r));
    if (h < 3.5 || h > 4.25 || xp < 0.01 || xp > 0.99) return ctPx({30, 30, 32}, 0.4, 0.6);
    // Everything outside the inner panel is plain board, which also clips a mark placed close to
    // the end of the sign.
    if (!(ctIn(xp, 0.06, 0.94) && ctIn(h, 3.62, 4.13))) return ctPx(board, 0.45, 0);
    const double e = 0.15 + 0.7 * w3Hash1(a.w, a.k, 17);
    bool mark;
    if (w3Hash1(a.w, a.k, 19) < 0.5) {
      // The offset is turned back from a fraction into wall units, so the disc stays round
      // whatever the width of the shop; 3.875 is the middle of the panel.
      const double dx = (xp - e) * Wd, dy = h - 3.875;
      mark = dx * dx + dy * dy < 0.2 * 0.2;
    } else {
      mark = ctIn(xp, e - 0.12, e + 0.12) && ctIn(h, 3.82, 3.93);
    }
    return ctPx(mark ? w3RGB{232, 226, 210} : w3Mul(1.15, board), 0.45, 0);
  }
  if (h > 3.12) return ctPx(h >= 3.15 ? w3RGB{112, 114, 116} : w3RGB{60, 60, 62}, 0.4, 0.7);
  if (h < 0.5) return ctPx(h > 0.46 ? w3RGB{90, 90, 92} : w3RGB{38, 38, 40}, 0.4, 0.5);
  const ctPix frame = ctPx(r <= 0.6 ? w3RGB{44, 44, 46} : w3RGB{150, 152, 154}, 0.4, 0.7);
  // From here h lies between 0.5 and 3.12, a span of 2.62. B counts it from the top, as the room
  // and glass helpers are given it, while A further down counts from the floor for the shelves.
  const double dv = 1.1 / Wd, dl = r > 0.5 ? 0.92 - dv : 0.08, B = 1 - (h - 0.5) / 2.62;
  const bool warm = r < 0.5;
  if (ctIn(xp, dl, dl + dv)) {
    const double x2 = (xp - dl) / dv;
    if (x2 < 0.08 || x2 > 0.92 || h < 0.55 || h > 3.05) return frame;
    if (ctIn(h, 1, 1.06)) return ctPx({180, 180, 178}, 0.6, 0.9);
    return ctPx(w3Mix(0.4, ctRoom(true, warm, a.w, x2, B), ctGlass(a.w, 2, x2, B, 1, {60, 70, 80})), 0.85, 0.2, true);
  }
  // Panes are as near 1.6 wide as a whole number allows: Wd = 7.3 gives round(4.56) = 5 panes of
  // 1.46. The minimum of 1 covers very narrow fronts.
  const double n = double(std::max<int64_t>(1, w3RoundI(Wd / 1.6)));
  if (w3FMod(n * xp, 1) < 0.03 || h > 3.06 || h < 0.56 || std::abs(xp - dl) < 0.01 || std::abs(xp - (dl + dv)) < 0.01)
    return frame;
  w3RGB room = ctRoom(true, warm, a.w, xp, B);
  const double A = (h - 0.5) / 2.62;
  if (A < 0.8) {
    if (w3FMod(4 * A, 1) < 0.06) room = w3Mul(0.6, room);
    // Each small cell of the shelves holds one item or a gap. The same g that passes 0.6 also
    // picks the colour, through its further digits.
    const double g = w3Hash1(w3FloorI(40 * xp), w3FloorI(14 * A), a.w);
    if (g > 0.6) room = w3Mix(0.18, room, ctSignPalette(w3FloorI(1000 * g)));
  }
  return ctPx(w3Mix(0.35, room, ctGlass(a.w, 3, xp, B, 1, {64, 74, 84})), 0.88, 0.15, true);
}

ctPix ctGround(const ctAt& a, const ctKind& K) {
  switch (a.k) {
    case 8:
    case 9: return ctShop(a, K);
    case 10: return ctLobbyPix(a, K);
    case 11: return ctBrickGroundPix(a);
    case 12:
    case 13: return ctHouseWallPix(a, K);
    case 14: return ctWeatheredPix(a, K);
    default: return ctSlatePix(a);
  }
}

// x is the place inside the bay, and the bay number wraps at the count that fits 32, so choices
// hashed from w repeat with the sheet. With a bay of 4, u = 33 gives x = 1 in bay 0. u itself
// stays unwrapped.
ctColFrame ctColFrameOf(int64_t k, double u) {
  const ctKind& K = ctKindOf(k);
  const int64_t nb = std::max<int64_t>(1, w3RoundI(32 / K.bay));
  const double bf = std::floor(u / K.bay);
  return {u, u - bf * K.bay, w3Mod(w3FloorI(bf), nb)};
}

ctRowFrame ctRowFrameOf(int64_t k, double v) {
  const ctKind& K = ctKindOf(k);
  // An upper sheet holds four storeys and a ground sheet one. With fh = 3.5, v = 14.5 is h = 0.5
  // in storey 0 again.
  const int64_t F = K.ground ? 1 : 4;
  const double sf = std::floor(v / K.fh);
  return {v, v - sf * K.fh, w3Mod(w3FloorI(sf), F)};
}

// Column and row frames can be worked out once and combined here for each pixel. Both must come
// from the same k, since x, w, h and o were cut with that kind's bay and storey height.
ctAt ctFrameAt(int64_t k, const ctColFrame& c, const ctRowFrame& r, double N) {
  ctAt a;
  a.k = std::clamp<int64_t>(k, 0, kCtKinds - 1), a.u = c.u, a.v = r.v;
  a.o = r.o, a.h = r.h, a.w = c.w, a.x = c.x, a.N = N;
  return a;
}

namespace {
// The field of the wall noise: ctF(3, k + 40, u, v, 32, F × storey height, 2).
struct WallField {
  int64_t octaves = 3, seed = 0;
  double sx = 32, sy = 0, f = 2;
};
// ctFrameOf and ctWallNoise both take their field from here, which keeps single samples and whole
// rows in agreement.
WallField wallFieldOf(int64_t k) {
  const ctKind& K = ctKindOf(k);
  return {3, k + 40, 32, double(K.ground ? 1 : 4) * K.fh, 2};
}
}  // namespace

ctAt ctFrameOf(int64_t k, double u, double v, bool noise) {
  ctAt a = ctFrameAt(k, ctColFrameOf(k, u), ctRowFrameOf(k, v), 0);
  // Without noise N stays 0, which is not neutral: painters use N - 0.5, so the caller has to set
  // N before painting.
  if (noise) {
    const WallField w = wallFieldOf(k);
    a.N = ctF(w.octaves, w.seed, u, v, w.sx, w.sy, w.f);
  }
  return a;
}

ctWallNoise::ctWallNoise(int64_t k, const double* u, size_t n) : n_(n) {
  const WallField w = wallFieldOf(k);
  seed_ = w.seed;
  // ctF's octaves: periods and feature sizes, then each column's cell and weight.
  std::vector<int64_t> px;
  double fi = w.f;
  for (int64_t i = 0; i < w.octaves; i++) {
    px.push_back(std::max<int64_t>(1, w3RoundI(w.sx / fi)));
    oct_.push_back({std::max<int64_t>(1, w3RoundI(w.sy / fi)), fi});
    fi *= 0.5;
  }
  // Flat arrays, one block of n columns per octave: column c of octave i is at i * n + c. The
  // values of u are used up here, and the pointer is not kept.
  ux_.resize(oct_.size() * n), i0_.resize(oct_.size() * n), i1_.resize(oct_.size() * n);
  for (size_t i = 0; i < oct_.size(); i++)
    for (size_t c = 0; c < n; c++) {
      const double X = u[c] / oct_[i].fs, fx = std::floor(X), tx = X - fx;
      const int64_t i0 = w3Mod(w3FloorI(fx), px[i]);
      ux_[i * n + c] = tx * tx * (3 - 2 * tx);
      i0_[i * n + c] = i0, i1_[i * n + c] = w3Mod(i0 + 1, px[i]);
    }
}

// out must have room for one value per column given to the constructor. Held corners live in
// locals, so rows may be asked for in any order.
void ctWallNoise::row(double y, double* out) const {
  std::fill(out, out + n_, 0.0);
  double wsum = 0, wt = 1;
  for (size_t i = 0; i < oct_.size(); i++) {
    // ctF's arithmetic octave by octave, the sum of each column kept in out.
    const double Y = y / oct_[i].fs, fy = std::floor(Y), t = Y - fy, uy = t * t * (3 - 2 * t);
    const int64_t j0 = w3Mod(w3FloorI(fy), oct_[i].py), j1 = w3Mod(j0 + 1, oct_[i].py), sd = seed_ + 31 * int64_t(i);
    const double* ux = ux_.data() + i * n_;
    const int64_t *c0 = i0_.data() + i * n_, *c1 = i1_.data() + i * n_;
    // Wrapped cell numbers start at 0, so -1 makes the first column fetch its corners.
    int64_t at = -1;  // the cell column whose corners are held
    double c00 = 0, c10 = 0, c01 = 0, c11 = 0;
    for (size_t c = 0; c < n_; c++) {
      // Neighbouring columns often share a cell, and the four hashes are then reused. Comparing c0
      // is enough, because c1 follows from it.
      if (c0[c] != at) {
        c00 = wtNoise(c0[c], j0, sd), c10 = wtNoise(c1[c], j0, sd), c01 = wtNoise(c0[c], j1, sd),
        c11 = wtNoise(c1[c], j1, sd);
        at = c0[c];
      }
      out[c] += ((1 - uy) * (c00 + (c10 - c00) * ux[c]) + uy * (c01 + (c11 - c01) * ux[c])) * wt;
    }
    wsum += wt;
    wt *= 0.5;
  }
  for (size_t c = 0; c < n_; c++) out[c] = out[c] / wsum;
}

ctPix ctPaint(int64_t k, double u, double v) { return ctPaintFrame(ctFrameOf(k, u, v)); }

// Picks the painter by a.k alone and trusts the other fields to have been cut for that kind. Kinds
// 4 to 7 have painters of their own, 8 to 15 go through ctGround, and from 16 on ctPaintC takes
// over.
ctPix ctPaintFrame(const ctAt& a) {
  const ctKind& K = ctKindOf(a.k);
  switch (a.k) {
    case 0:
    case 2: return ctGlassTowerPix(a, K);
    case 1: return ctRibbonPix(a, K);
    case 3: return ctPunchedPix(a, K);
    case 4: return ctLime(a, K);
    case 5:
    case 6:
    case 7: return ctBrickFacade(a, K);
    default:
      if (a.k < 16) return ctGround(a, K);
      return ctPaintC(a.k, a.o, a.w, a.u, a.v, a.h, a.x, a.N, K);
  }
}

}  // namespace ov::tile
