// The surface sheet: eight procedural cells, one per road surface kind, painted once per
// process into one colour, one normal and one gloss picture and encoded for the shared set.
#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <memory>
#include <string>
#include <vector>

#include "world/tile/kit/dds.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/sheet_memo.h"
#include "world/tile/streets/sheets.h"
#include "world/tile/streets/surfaces.h"
#include "world/tile/kit/work_pool.h"
namespace ov::tile {
namespace {
// Every kind in ws3Kinds is four times as long as it is wide (6.8 by 27.2 m, 5 by 20 m), so a 1 to
// 4 picture keeps the pixels square. A kind with another ratio would come out stretched.
constexpr int kSurfCellW = 256, kSurfCellH = 1024;

// These wrappers take the weight or factor last, while the w3 functions take it first; mixing up
// the two orders still compiles for surfS.
w3RGB surfMix(w3RGB a, w3RGB b, double t) { return w3Mix(t, a, b); }
w3RGB surfMul(w3RGB a, double k) { return w3Mul(k, a); }
double surfS(double a, double b, double t) { return w3Smooth(a, b, t); }
double surfF(int64_t n, int64_t s, double x, double y, double sx, double sy, double f) {
  return m3F(n, s, x, y, sx, sy, f);
}
// The nearest cell of int(1 000 000·id), through the clamped conversion.
int64_t surfCellNo(double id) { return w3TruncI(1000000 * id); }
}  // namespace

// Only 3 and 4 have units of their own; any other kind gets the sett. Lengths are in metres, and
// across and along must divide the cell's size evenly, as 6 / 0.2 = 30 bricks and 24 / 0.1 = 240
// rows do.
const ws3Unit& ws3UnitOf(int kind) {
  static const ws3Unit sett{1.0 / 6, 0.125, 0, 0.012, 16, 0.007, 0.3, {124, 123, 122}, {68, 64, 58}};
  static const ws3Unit bricks{0.2, 0.1, 1, 0.005, 18, 0.002, 0.18, {146, 70, 52}, {96, 88, 76}};
  static const ws3Unit paving{0.1, 0.2, 2, 0.004, 10, 0.0015, 0.2, {150, 146, 140}, {126, 118, 102}};
  return kind == 3 ? paving : kind == 4 ? bricks : sett;
}

// Finds the unit under (x, y), then paints either joint or stone by the distance to the nearest
// joint line. Row and column numbers wrap at the cell's size, so a unit cut by the cell's edge
// hashes to the same shade on both sides.
m3Px ws3Units(const ws3Unit& u, int64_t seed, double x, double y, double cu, double cv) {
  const int64_t rows = std::max<int64_t>(1, w3RoundI(cv / u.along));
  const int64_t cols = std::max<int64_t>(1, w3RoundI(cu / u.across));
  const double rpos = y / u.along;
  const int64_t row = w3Mod(w3FloorI(rpos), rows);
  double shift = 0;
  // Shift 0 gives each row its own hashed offset. The others move odd rows only, bricks by half a
  // unit (0.1 m) and paving by a tenth (0.01 m), which needs an even number of rows to meet at the
  // wrap.
  if (u.shift == 0) shift = m3H(row, 0, seed + 3) * u.across;
  else if (row % 2 == 1) shift = (u.shift == 1 ? 0.5 : 0.1) * u.across;
  const double cpos = (x + shift) / u.across;
  const int64_t col = w3Mod(w3FloorI(cpos), cols);
  const double fcol = cpos - std::floor(cpos), frow = rpos - std::floor(rpos);
  // The fractions are scaled back to metres before they are compared, because units are not
  // square. A joint is centred on its line: for sett, 0.012 m wide, a point 2 mm from a row line
  // is below 0.006 and counts as joint.
  const double dist = std::min(std::min(fcol, 1 - fcol) * u.across, std::min(frow, 1 - frow) * u.along);
  const double p = surfF(2, seed + 7, x, y, cu, cv, 0.006) - 0.5;
  const double q = 0.1 * (surfF(3, seed + 11, x, y, cu, cv, 0.9) - 0.5);
  m3Px px;
  if (dist < u.joint / 2) {
    px.c = surfMul(u.jointCol, 1 + 0.3 * p + q);
    px.h = -0.006;
    px.s = 0.08;
    return px;
  }
  const double t = (m3H(col, row, seed) - 0.5) * u.spread;
  const double e = surfS(u.joint / 2, u.joint / 2 + 0.02, dist);
  px.c = surfMul(w3Add(t, u.unit), (1 + 0.12 * p + q) * (1 - 0.18 * (1 - e)));
  // c is 1 at the unit's rim and 0 in its middle, so the height rises in a curve to the full
  // crown. For sett the middle lies 0.0625 m from the row lines, half the shorter side.
  const double c = std::pow(1 - std::min(1.0, dist / (0.5 * std::min(u.across, u.along))), 2);
  px.h = (1 - c) * u.crown + 0.0004 * p;
  px.s = u.smooth + 0.08 * surfS(0.01, 0.04, dist);
  return px;
}

// Paints in layers, each over the last: stones in binder, cracks, seams, one patch, then potholes.
// Reordering them changes which feature wins where they overlap.
m3Px ws3AsphaltBad(int64_t seed, double x, double y, double cu, double cv) {
  const w3RGB A{62, 61, 59}, B{126, 122, 116};
  const m3CellOut g = m3Cell(seed, x, y, cu, cv, 0.011);
  // The gap between the nearest and second nearest distance closes at the border of two stones, so
  // edge fades each stone into the dark binder there.
  const double edge = surfS(0.0006, 0.0028, g.f2 - g.f1);
  const int64_t n = surfCellNo(g.id);
  const double light = surfS(0.25, 0.6, m3H(n, 0, seed)), fs = 0.85 + 0.3 * m3H(n, 1, seed);
  const double a = light * edge;
  const double p = surfF(2, seed + 7, x, y, cu, cv, 0.004) - 0.5;
  const double q = surfF(3, seed + 11, x, y, cu, cv, 2.7) - 0.5;
  m3Px px;
  px.c = surfMul(surfMix(A, surfMul(B, fs), 0.42 * a), 1 + 0.14 * q + 0.06 * p);
  px.h = 0.0005 * p + 0.0018 * a;
  px.s = 0.18 - 0.05 * a;
  // A slow noise picks the areas that crack; inside them the cracks follow the borders of cells
  // about 0.2 m in size.
  if (surfF(3, seed + 21, x, y, cu, cv, 1.7) > 0.54) {
    const m3CellOut e = m3Cell(seed + 23, x, y, cu, cv, 0.2);
    const double l = m3Line(e.f2 - e.f1, 0.012);
    if (l > 0) {
      px.c = surfMix(px.c, {26, 26, 26}, 0.9 * l);
      px.h -= 0.004 * l;
    }
  }
  // Seams lie at both edges and the middle of the cell, x = 0, 3.4 and 6.8 m. The two edge seams
  // join into one when the cell repeats.
  const double z = m3Line(std::min({x, cu - x, std::fabs(x - cu / 2)}), 0.03);
  if (z > 0) {
    px.c = surfMix(px.c, {24, 24, 25}, z);
    px.h = px.h * (1 - z) + 0.001 * z;
    px.s = px.s * (1 - z) + 0.55 * z;
  }
  // The repair patch sets height and gloss outright, so cracks beneath it vanish. Its outer 15 mm
  // form a dark sealed rim.
  if (x > 0.5 && x < 1.9 && y > 6.8 && y < 8.7) {
    if (std::min({x - 0.5, 1.9 - x, y - 6.8, 8.7 - y}) < 0.015) {
      px.c = {30, 30, 31}, px.h = 0.0016, px.s = 0.5;
    } else {
      px.c = surfMul(surfMix({40, 40, 41}, B, 0.2 * a), 1 + 0.1 * q + 0.05 * p);
      px.h = 0.002 + 0.001 * a, px.s = 0.24;
    }
  }
  struct Hole {
    double x, y, r;
  };
  // Centres and radii are in metres within the 6.8 by 27.2 m cell. The distance below does not
  // wrap, so a hole placed across an edge would be cut off there.
  static constexpr Hole holes[] = {{1.15, 3.9, 0.34}, {2.5, 10.9, 0.24}, {0.7, 12.6, 0.16}, {4.6, 17.5, 0.3}, {5.9, 23.8, 0.2}};
  for (const Hole& hl : holes) {
    const double dx = x - hl.x, dy = y - hl.y, d = std::sqrt(dx * dx + dy * dy);
    // The angle runs from 0 to 2π and the noise repeats after 2π, so the ragged outline closes on
    // itself.
    const double R = (0.8 + 0.4 * surfF(2, seed + 31, std::atan2(dy, dx) + M_PI, 0, 2 * M_PI, 1, 0.6)) * hl.r;
    if (d < R) {
      const double t = 1 - d / R;
      px.c = {48 - 18 * t, 44 - 16 * t, 40 - 14 * t};
      // The floor is flat at 5 cm over the inner two thirds of the radius. At 0.9 R, t is 0.1 and
      // the depth 1.5 cm.
      px.h = -0.05 * std::min(1.0, 3 * t);
      px.s = 0.15 + 0.4 * t * t;
    } else if (d < R + 0.05) {
      px.c = surfMul(px.c, 0.85);
      px.h -= 0.004;
    }
  }
  return px;
}

m3Px ws3Concrete(int64_t seed, double x, double y, double cu, double cv, bool worn) {
  // Slabs are 4.8 m long, six to the 28.8 m cell, so a joint falls exactly on the wrap. The slab
  // number only seeds a small brightness offset.
  const int64_t slab = w3FloorI(y / 4.8);
  const w3RGB base = worn ? w3RGB{164, 161, 154} : w3RGB{178, 176, 170};
  const double p = surfF(2, seed + 7, x, y, cu, cv, 0.004) - 0.5;
  // Ten times finer along than across, which draws thin streaks running across the road.
  const double g = m3Val(w3TruncI(40 * cu), w3TruncI(400 * cv), seed + 9, 40 * x, 400 * y) - 0.5;
  const double w = surfF(3, seed + 11, x, y, cu, cv, 1.8) - 0.5;
  const double r = (m3H(slab, 0, seed) - 0.5) * 10;
  m3Px px;
  px.c = surfMul(w3Add(r, base), 1 + 0.06 * p + 0.04 * g + 0.08 * w);
  px.h = 0.0004 * p + 0.0003 * g;
  px.s = 0.16;
  // Wheel tracks, two in each 3.6 m half of the cell; the darker drip line added below runs midway
  // between them, at 1.8 and 5.4 m.
  for (double t : {0.9, 2.7, 4.5, 6.3}) {
    const double e = std::exp(-std::pow((x - t) / 0.32, 2));
    px.c = surfMul(px.c, 1 - 0.07 * e);
    px.s += 0.04 * e;
  }
  const double drip = std::exp(-std::pow((x - 1.8) / 0.2, 2)) + std::exp(-std::pow((x - 5.4) / 0.2, 2));
  px.c = surfMul(px.c, 1 - (0.5 + w) * 0.05 * drip);
  // Distance to the nearest slab joint: y = 5 gives 0.2, y = 7.2 gives 2.4.
  const double across = std::fabs(y - 4.8 * std::round(y / 4.8));
  const double j = std::min({x, cu - x, std::fabs(x - cu / 2), across});
  const double lj = m3Line(j, 0.012);
  if (lj > 0) {
    px.c = surfMix(px.c, {64, 63, 60}, lj);
    px.h = px.h * (1 - lj) - 0.005 * lj;
    px.s = px.s * (1 - lj) + 0.3 * lj;
  }
  // Sound concrete ends here; everything below is damage for the worn kind alone.
  if (!worn) return px;
  // Chipped spots within 9 cm of a joint, where the noise is high. They lower the joint's height
  // further instead of replacing it.
  if (j < 0.09 && surfF(2, seed + 13, x, y, cu, cv, 0.25) > 0.58) {
    px.c = surfMul(px.c, 0.8);
    px.h -= 0.007;
    px.s = 0.08;
  }
  auto crack = [&px](double l) {
    if (l <= 0) return;
    px.c = surfMix(px.c, {40, 40, 38}, l);
    px.h -= 0.004 * l;
  };
  // The noise has the cell's width as its period, so this crack across the second slab meets
  // itself at the wrap. The next one runs along the third slab and stops at its joints, 9.6 and
  // 14.4 m.
  crack(m3Line(y - (7.2 + 0.3 * (surfF(3, seed + 15, x, 0, cu, 1, 0.5) - 0.5)), 0.008));
  if (y >= 9.6 && y <= 14.4) crack(m3Line(x - (1.3 + 0.25 * (surfF(3, seed + 17, 0, y, 1, cv, 0.6) - 0.5)), 0.008));
  if (y <= 1.2) crack(m3Line(x + y - 1.1, 0.008));
  // An asphalt patch inside the third slab, clear of all joints. Its fixed height and gloss
  // replace what was painted before.
  if (x > 2.2 && x < 3.5 && y > 10.4 && y < 12.1) {
    const m3CellOut c = m3Cell(seed, x, y, cu, cv, 0.011);
    const double a = 0.25 * surfS(0.25, 0.6, m3H(surfCellNo(c.id), 0, seed)) * surfS(0.0006, 0.0028, c.f2 - c.f1);
    px.c = surfMul(surfMix({46, 46, 47}, {120, 117, 112}, a), 1 + 0.1 * w);
    px.h = 0.002;
    px.s = 0.22;
  }
  return px;
}

m3Px ws3Unpaved(int64_t seed, double x, double y, double cu, double cv, bool dirt) {
  const w3RGB base = dirt ? w3RGB{124, 100, 74} : w3RGB{170, 154, 124};
  const w3RGB between = dirt ? w3RGB{110, 88, 64} : w3RGB{150, 136, 110};
  const w3RGB inRut = dirt ? w3RGB{136, 112, 84} : w3RGB{184, 170, 142};
  const w3RGB grass{92, 98, 60};
  const double p = surfF(2, seed + 7, x, y, cu, cv, 0.006) - 0.5;
  const double q = surfF(3, seed + 11, x, y, cu, cv, 2.2) - 0.5;
  const m3CellOut c = m3Cell(seed, x, y, cu, cv, 0.022);
  const int64_t n = surfCellNo(c.id);
  double st = surfS(0.3, 0.7, m3H(n, 0, seed)) * surfS(0.001, 0.006, c.f2 - c.f1);
  if (dirt) st *= 0.35;
  // o is 1 in the middle of a rut and near 0 away from them; the ruts lie at 1.4 and 3.6 m of the
  // 5 m. Taking the maximum rather than the sum keeps it at most 1.
  const double o = std::max(std::exp(-std::pow((x - 0.28 * cu) / 0.3, 2)), std::exp(-std::pow((x - 0.72 * cu) / 0.3, 2)));
  m3Px px;
  // Stones stand 60 % lower in the ruts, as if pressed in. Only dirt also sinks the rut itself, by
  // 25 mm further down.
  px.h = 0.001 * p + 0.006 * st * (1 - 0.6 * o);
  px.s = 0.08 + 0.06 * o;
  w3RGB col = surfMix(base, between, 0.6 * (1 - o));
  col = surfMix(col, inRut, 0.7 * o);
  col = surfMix(col, surfMul(w3Add(10, base), 0.8 + 0.5 * m3H(n, 2, seed)), 0.7 * st);
  col = surfMul(col, 1 + 0.12 * p + 0.12 * q);
  if (dirt) {
    px.h -= 0.025 * o;
    col = surfMul(col, 1 - 0.1 * o);
  }
  // Grass on the middle strip, in patches chosen by noise; it has faded to about a third 0.25 m
  // from the centre line.
  const double gm = std::exp(-std::pow(4 * (x - cu / 2), 2)) * surfS(0.55, 0.75, surfF(3, seed + 19, x, y, cu, cv, 0.4));
  if (gm > 0) {
    col = surfMix(col, surfMul(grass, 1 + 0.4 * p), 0.8 * gm);
    px.h += 0.01 * gm;
  }
  // Verge grass: full at the edge and gone about 0.45 m inwards, with noise moving that border in
  // and out.
  const double b = 1 - surfS(0.05, 0.45, std::min(x, cu - x) + 0.35 * (surfF(3, seed + 23, x, y, cu, cv, 0.5) - 0.5));
  if (b > 0) {
    col = surfMix(col, surfMul(grass, 1 + 0.5 * p + 0.2 * q), b);
    px.h += 0.012 * b * (p + 0.5);
    px.s = px.s * (1 - b) + 0.1 * b;
  }
  px.c = col;
  return px;
}

m3Map ws3Draw(int kind, int W, int H) {
  const auto& ks = ws3Kinds();
  // An index out of range paints the nearest kind, so the -1 of ws3KindIndex gives asphalt_bad.
  kind = std::clamp(kind, 0, int(ks.size()) - 1);
  const ws3Kind& k = ks[size_t(kind)];
  m3Map m = newM3Map(W, H, W / k.across, H / k.along);
  m.wrapX = m.wrapY = true;
  // Painters add offsets of up to 31 to the seed. The step of 37 keeps those seeds apart between
  // kinds: sett starts at 885, gravel at 922.
  const int64_t seed = 37 * int64_t(kind) + 700;
  const double cu = k.across, cv = k.along;
  m.draw([&](int, int, double x, double y) {
    switch (kind) {
      case 0: return ws3AsphaltBad(seed, x, y, cu, cv);
      case 1:
      case 2: return ws3Concrete(seed, x, y, cu, cv, kind == 2);
      case 6:
      case 7: return ws3Unpaved(seed, x, y, cu, cv, kind == 7);
      default: return ws3Units(ws3UnitOf(kind), seed, x, y, cu, cv);
    }
  });
  return m;
}

// Clips at the right and bottom: 3 columns put at x = 2 of a 4 wide picture copy 2. A start
// outside the width copies nothing.
void ws3Blit(ddsImage& dst, const ddsImage& src, int x) {
  if (x < 0 || x >= dst.W) return;
  const int w = std::min(src.W, dst.W - x), h = std::min(src.H, dst.H);
  for (int r = 0; r < h; r++) std::copy_n(src.at(0, r), size_t(w) * 4, dst.at(x, r));
}

// Source row r lands in row H - 1 - r, so a source lower than H fills the bottom rows. pix must
// hold W * H * 4 bytes.
void ws3BlitFlipped(uint8_t* pix, int W, int H, const ddsImage& src, int x) {
  if (x < 0 || x >= W) return;
  const int w = std::min(src.W, W - x), h = std::min(src.H, H);
  for (int r = 0; r < h; r++)
    std::copy_n(src.at(0, r), size_t(w) * 4, pix + (size_t(H - 1 - r) * size_t(W) + size_t(x)) * 4);
}

namespace {
// One of the three sheets, in the files' row order. The eight cells' columns cover it
// whole, so its memory is written once and never zeroed first.
struct SurfSheet {
  int W, H;
  std::unique_ptr<uint8_t[]> pix;
  SurfSheet(int w, int h) : W(w), H(h), pix(new uint8_t[size_t(w) * size_t(h) * 4]) {}
  void blit(const ddsImage& src, int x) { ws3BlitFlipped(pix.get(), W, H, src, x); }
  // The view borrows pix, so the sheet has to outlive any encoder reading it.
  ddsView view() const { return {pix.get(), W, H, size_t(W) * 4, size_t(W) * size_t(H) * 4}; }
};
}  // namespace

wtFiles ws3PaintSharedFiles() {
  const int n = int(ws3Kinds().size());
  SurfSheet col(kSurfCellW * n, kSurfCellH), nrm(kSurfCellW * n, kSurfCellH), gl(kSurfCellW / 2 * n, kSurfCellH / 2);
  // At most two kinds in flight (the calling thread and one helper, none on one worker)
  // bound the maps held at once; each kind's passes run on the workers row by row, and
  // each task writes only its own columns, so the pictures need no lock.
  wtPoolRun(n, std::min(1, wtWorkers() - 1), [&](int k) {
    const m3Map m = ws3Draw(k, kSurfCellW, kSurfCellH);
    col.blit(m.diffuse(), kSurfCellW * k);
    nrm.blit(m.normal(2.5), kSurfCellW * k);
    // Gloss is stored at half size, so its column offset halves too: sett starts at 1280 in the
    // colour sheet and at 640 here.
    gl.blit(m.gloss(2, 3, 0.003), kSurfCellW / 2 * k);
  });
  // The three files encode side by side (one after another on one worker), so that one
  // encoder's small levels and joins overlap the others' large ones; each job writes
  // only its own string.
  std::string bytes[3];
  wtPoolRun(3, std::min(2, wtWorkers() - 1), [&](int i) {
    if (i == 0) bytes[0] = encodeDDSBC1(col.view());
    // BC5 keeps two channels, enough for a normal whose third component can be worked out from
    // them.
    if (i == 1) bytes[1] = encodeDDSBC5(nrm.view());
    if (i == 2) bytes[2] = encodeDDSBC1(gl.view());
  });
  wtFiles out;
  out["m3_surf"] = std::move(bytes[0]);
  out["m3_surf_n"] = std::move(bytes[1]);
  out["m3_surf_g"] = std::move(bytes[2]);
  return out;
}

const wtFiles& ws3SharedFiles() {
  // The function-local static is the once-guard: the first caller paints, the others wait.
  static const wtFiles files = [] {
    // These numbers repeat the arguments given to normal and gloss in ws3PaintSharedFiles; change
    // both places together.
    const std::string recipe = fmt::format("{} {} 2.5 2 3 0.003\n", kSurfCellW, kSurfCellH);
    return wtSheetMemo("surface", recipe, ws3PaintSharedFiles);
  }();
  return files;
}

// Copies the bytes into the caller's set, replacing entries of the same name, and returns the
// names it wrote.
std::vector<std::string> ws3AddShared(wtFiles& files) {
  std::vector<std::string> names;
  for (const auto& [k, v] : ws3SharedFiles()) {
    files[k] = v;
    names.push_back(k);
  }
  return names;
}

}  // namespace ov::tile
