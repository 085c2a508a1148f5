// The rock, red rock, rock-face and scree sheets of the ground cover.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "world/tile/ground/ground_sheets.h"
#include "world/tile/ground/sheet_rows.h"
#include "world/tile/kit/cell_search.h"
#include "world/tile/kit/image_kit.h"
namespace ov::tile {

namespace {
using C3 = w3RGB;
inline C3 mix(C3 a, C3 b, double t) { return w3Mix(t, a, b); }
inline C3 mul(C3 a, double k) { return w3Mul(k, a); }
// Ramp from 0 to 1 between two thresholds, used throughout to turn a noise value into a blend
// weight.
double S(double e0, double e1, double v) { return w3Smooth(e0, e1, v); }
// Turns a cell's fractional id into a whole number that m3H can take as a coordinate, so a cell
// can have its own random values: 0.25 becomes 2500000.
int64_t idKey(double id) { return w3TruncI(10000000 * id); }

constexpr C3 kRedBase{158, 102, 74}, kGreyBase{120, 116, 110}, kSand{148, 128, 104}, kDark{92, 88, 84},
    kLight{150, 144, 134};
// Bed thicknesses in metres from v = 0; each table sums to the 16 m repeat.
constexpr double kGreyBeds[] = {0.4, 2.1, 0.3, 1.2, 0.8, 3.0, 0.5, 1.6, 0.35, 2.4, 0.9, 2.45};
// rockFacePx treats a bed thinner than 0.6 as soft and the others as hard, so changing a thickness
// across that limit also changes which beds get ledges, streaks and recesses.
constexpr double kRedBeds[] = {3.4, 0.45, 2.6, 0.4, 4.1, 0.5, 2.2, 0.35, 2.0};
}  // namespace

// Weighted mean of noise octaves with separate cell counts along u and v, so features can be
// stretched: 22 by 1 cells over 16 m are about 0.73 m wide and 16 m tall. Each octave doubles both
// counts and halves the weight; three octaves weigh 1, 0.5 and 0.25 and are divided by 1.75. With
// no octaves the result is 0.
double lx3Aniso(int64_t px, int64_t py, int64_t octaves, int64_t seed, double u, double v, double size) {
  double sum = 0, wsum = 0, wt = 1;
  for (int64_t i = 0; i < octaves && i < 61; ++i) {
    // Shifting as unsigned keeps the doubling defined for negative or very large periods; the cap
    // of 61 octaves keeps the shift below the width of the type.
    const int64_t P = int64_t(uint64_t(px) << i), Q = int64_t(uint64_t(py) << i);
    sum += m3Val(P, Q, seed + 131 * i, double(P) * u / size, double(Q) * v / size) * wt;
    wsum += wt;
    wt *= 0.5;
  }
  return wsum > 0 ? sum / wsum : 0;
}

namespace {
// The painters' fields at (u, v), seeds counted from the sheet's own (m3FieldOf).
enum RockField { rG, rN, rL, rC1, rC2, rLichen, kRockFields };
// The entries are looked up by the RockField enumerators, so the two lists must stay in the same
// order.
constexpr m3FieldOf kRockF[kRockFields] = {{3, 0, 1.6}, {3, 1, 0.35}, {2, 2, 0.05}, {2, 8, 1.6}, {2, 4, 0.8}, {3, 9, 0.8}};
enum FaceField { fWarp, fQ, fJw, fFine, fJoint, fG4, fQ1, fQ2, fQ3, fM1, fM2, kFaceFields };
constexpr m3FieldOf kFaceF[kFaceFields] = {{3, 20, 0.25}, {2, 41, 3},   {2, 22, 0.5}, {2, 46, 0.8},
                                           {3, 47, 0.2},  {4, 26, 0.12}, {2, 10, 0.04}, {3, 11, 0.5},
                                           {2, 15, 5.5},  {3, 14, 1.2}, {2, 50, 0.06}};
enum ScreeField { sGrout, sLight, sTone, kScreeFields };
// These seeds are absolute, because the scree painters pass 0 as the sheet's own seed.
constexpr m3FieldOf kScreeF[kScreeFields] = {{2, 1808, 0.5}, {2, 1806, 0.04}, {3, 1807, 1.6}};

// Paints one pixel of plain rock. The noise fields come through F by index, so a single-pixel call
// and the row painter run the same arithmetic.
template <class Fields>
m3Px rockPx(bool red, double u, double v, double size, const Fields& F) {
  const C3 base = red ? kRedBase : kGreyBase;
  // The callers pass these same two seeds when they build the fields, so the numbers have to
  // change together.
  const int64_t d = red ? 1750 : 1700;
  const double g = F(rG), n = F(rN), l = F(rL);
  C3 c;
  if (red) {
    c = mix(base, kSand, 0.35 * S(0.5, 0.8, g));
    // Wavy colour bands across v. The sine in u makes three whole waves over the sheet, so the
    // bands meet at its side edges. Over a height of 16 the factor 11 gives 176 radians, close to
    // 56 times pi, which is the period of the absolute sine.
    const double w = S(0.2, 0.9, std::abs(std::sin((std::sin(6 * M_PI * u / size) * 0.5 + v + 1.5 * g) * 11 + 4 * n)));
    c = mul(c, 0.97 + 0.04 * w);
  } else {
    c = mix(base, kDark, 0.18 * S(0.55, 0.3, g));
    c = mix(c, kLight, 0.15 * S(0.55, 0.8, g));
  }
  c = mul(c, 0.9 + 0.16 * n + 0.18 * (l - 0.5));
  // One hash for each square of 1/220, giving a fine grain; squares above 0.93 are also lightened.
  const double k = m3H(w3FloorI(220 * u), w3FloorI(220 * v), d + 12);
  c = mul(c, 0.9 + 0.2 * k);
  if (k > 0.93) c = mix(c, kLight, 0.5);
  const m3CellOut a = m3Cell(d + 7, u + 0.1 * (n - 0.5), v, size, size, 1.2);
  // The gap between the nearest and second nearest cell point is zero on the border of two cells,
  // so this is 1 on the border and 0 from a gap of 0.022 on. The second factor breaks the net up,
  // leaving cracks only where the field is high.
  const double c1 = (1 - S(0.004, 0.022, a.f2 - a.f1)) * S(0.45, 0.6, F(rC1));
  const m3CellOut b = m3Cell(d + 3, u, v + 0.05 * (n - 0.5), size, size, 0.35);
  const double c2 = (1 - S(0.002, 0.01, b.f2 - b.f1)) * S(0.55, 0.7, F(rC2)) * 0.6;
  // The larger of the two is taken instead of their sum, so the weight stays within 1 where a
  // coarse and a fine crack cross.
  const double cr = std::max(c1, c2);
  const double L = (1 - cr) * S(0.62, 0.74, F(rLichen));
  // The extra cell search runs only where lichen can show; cracks have already lowered L.
  if (L > 0) {
    const m3CellOut e = m3Cell(d + 10, u, v, size, size, 0.05);
    const double spot = 1 - S(0.008, 0.02, e.f1);
    // The hash uses the cell's id, so a whole spot gets one colour.
    const C3 lichen = m3H(idKey(e.id), 1, d + 11) < 0.3 ? C3{170, 120, 60} : C3{150, 156, 128};
    c = mix(c, lichen, L * spot * 0.6);
  }
  // Cracks go on after the lichen so that they stay visible through it.
  c = mix(c, mul(base, 0.38), 0.85 * cr);
  m3Px o;
  o.c = c;
  o.h = 0.04 * (g - 0.5) + 0.03 * (n - 0.5) + 0.004 * (l - 0.5) - 0.025 * cr;
  o.s = 0.1 + 0.05 * l;
  return o;
}

// lx3Aniso of a few fields along the rows of a sheet whose rows all read the same columns:
// each octave's column half (cell and blend weight) worked out once for the sheet, its
// row half once per row, and each cell's corners hashed once for the columns inside it.
// The values are lx3Aniso's bit for bit; it lives in memory only.
class AnisoRows {
 public:
  // The column positions are copied, so the caller's array need not outlive this object.
  AnisoRows(const double* u, size_t n, double size) : u_(u, u + n), size_(size) {}
  // Returns the field's index.
  size_t add(int64_t px, int64_t py, int64_t octaves, int64_t seed) {
    Field f{px, py, seed, {}};
    for (int64_t i = 0; i < octaves && i < 61 && px > 0 && py > 0; ++i) {
      Octave o;
      o.P = int64_t(uint64_t(px) << i), o.Q = int64_t(uint64_t(py) << i), o.seed = seed + 131 * i;
      // Doubling can push a period past the signed range. The field is then handed over whole to
      // lx3Aniso, including the octaves already prepared here.
      if (o.P <= 0 || o.Q <= 0) return fallback(f, octaves);
      o.i0.resize(u_.size()), o.sx.resize(u_.size());
      for (size_t c = 0; c < u_.size(); ++c) {
        const double x = double(o.P) * u_[c] / size_, fx = std::floor(x), tx = x - fx;
        // Quintic fade with zero slope at both ends of the cell, so that neighbouring cells join
        // smoothly: 0.25 gives about 0.104 and 0.5 gives 0.5.
        o.sx[c] = tx * tx * tx * (tx * (6 * tx - 15) + 10);
        // Wrapping the cell index by the period lets the right edge of the sheet continue into the
        // left.
        o.i0[c] = w3Mod(w3FloorI(fx), o.P);
      }
      f.oct.push_back(std::move(o));
    }
    // For a period of zero or less the loop above never ran, so the field holds no octaves and has
    // to go through lx3Aniso.
    if (px <= 0 || py <= 0) return fallback(f, octaves);
    // Adding may move the stored fields, so all add calls must finish before any thread reads
    // rows.
    fields_.push_back(std::move(f));
    return fields_.size() - 1;
  }
  // Field f at row v into out[0 .. n).
  void row(size_t f, double v, double* out) const {
    // Reading a row changes no member, so threads can share one object as long as each has its own
    // output array.
    const Field& F = fields_[f];
    const size_t n = u_.size();
    if (F.octaves >= 0) {  // periods this row form does not take: lx3Aniso itself
      for (size_t c = 0; c < n; ++c) out[c] = lx3Aniso(F.px, F.py, F.octaves, F.seed, u_[c], v, size_);
      return;
    }
    std::fill(out, out + n, 0.0);
    double wsum = 0, wt = 1;
    for (const Octave& o : F.oct) {
      const double y = double(o.Q) * v / size_, fy = std::floor(y), ty = y - fy;
      const double sy = ty * ty * ty * (ty * (6 * ty - 15) + 10);
      const int64_t j0 = w3Mod(w3FloorI(fy), o.Q), j1 = w3Mod(j0 + 1, o.Q);
      int64_t at = -1;  // the cell column whose corners c00 .. c11 hold
      double c00 = 0, c10 = 0, c01 = 0, c11 = 0;
      for (size_t c = 0; c < n; ++c) {
        const int64_t i0 = o.i0[c];
        // Neighbouring columns often share a cell, so the four corner hashes are renewed only when
        // the cell changes. Ascending columns are cheapest, but any order gives the same values.
        if (i0 != at) {
          const int64_t i1 = w3Mod(i0 + 1, o.P);
          c00 = m3H(i0, j0, o.seed), c10 = m3H(i1, j0, o.seed), c01 = m3H(i0, j1, o.seed), c11 = m3H(i1, j1, o.seed);
          at = i0;
        }
        const double sx = o.sx[c];
        // Blends along u on both cell edges, then along v. Regrouping the terms could round
        // differently and break the exact match with lx3Aniso.
        out[c] += ((1 - sy) * (c00 + (c10 - c00) * sx) + sy * (c01 + (c11 - c01) * sx)) * wt;
      }
      wsum += wt;
      wt *= 0.5;
    }
    for (size_t c = 0; c < n; ++c) out[c] = wsum > 0 ? out[c] / wsum : 0;
  }
  size_t columns() const { return u_.size(); }

 private:
  struct Octave {
    int64_t P, Q, seed;
    std::vector<int64_t> i0;
    std::vector<double> sx;
  };
  struct Field {
    int64_t px, py, seed;
    std::vector<Octave> oct;
    int64_t octaves = -1;  // >= 0: read through lx3Aniso itself
  };
  // Stores a field to be read through lx3Aniso. The count is raised to at least 0 because a
  // negative value marks a field with prepared octaves. The field is moved from, so the caller
  // must return at once.
  size_t fallback(Field& f, int64_t octaves) {
    f.oct.clear(), f.octaves = std::max<int64_t>(0, octaves);
    fields_.push_back(std::move(f));
    return fields_.size() - 1;
  }
  std::vector<double> u_;
  double size_;
  std::vector<Field> fields_;
};

// What the rock face reads besides its m3F fields, at the pixel (u, v) itself.
struct FaceAt {
  int64_t d;
  double u, v, size;
  // The row is fixed at 0, so this depends on the column alone; the same holds for streakEnd and
  // pebbles, and drawRockFace relies on it to tabulate them once.
  double a1() const { return lx3Aniso(3, 1, 2, d + 40, u, 0, size); }
  double a2() const { return lx3Aniso(2, 1, 3, d, u, v, size); }
  double warp() const { return lx3Aniso(3, 6, 2, d + 42, u, v, size); }
  double joints() const { return lx3Aniso(5, 4, 2, d + 44, u, v, size); }
  // The bed number takes the place of v, so each bed has its own pattern along u, constant over
  // the height of the bed.
  double wash(int i) const { return lx3Aniso(6, 2, 3, d + 10, u, 1.7 * i, size); }
  double streak(int i) const { return lx3Aniso(22, 1, 2, d + 48, u, i, size); }
  double streakEnd() const { return m3F(1, d + 49, u, 0, size, size, 1); }
  double pebbles() const { return m3F(2, d + 28, u, 0, size, size, 0.8); }
  m3CellOut blocks(double x, double y, double H) const { return m3Cell(d + 43, x, y, size, H, 0.9); }
};

// m3Cell(seed, x, y, W, H, feature) of a grid whose height changes from pixel to pixel
// (the rock face's blocks, H following a noise): the hashes of each grid's cells kept by
// its count of rows, so that a pixel only places its nine points and measures them. The
// same values as m3Cell, bit for bit: its grid, its points, its search. One per painting
// thread, in memory only; a grid of more cells than kept goes to m3Cell itself.
class GridCells {
 public:
  GridCells(int64_t seed, double W, double feature) : seed_(seed), W_(W), feature_(feature) {
    // The cell count is rounded so that whole cells fill the width: 16 / 0.9 gives 18 cells of
    // about 0.889.
    P_ = std::max<int64_t>(1, w3RoundI(W / feature)), cw_ = W / double(P_);
  }
  m3CellOut at(double x, double y, double H) {
    // The row count follows the changing height: H = 6.4 gives 7 rows of about 0.914.
    const int64_t Q = std::max<int64_t>(1, w3RoundI(H / feature_));
    // A NaN position differs from itself and goes to m3Cell, as does a grid with more than kMax
    // rows, which would index past hashes_.
    if (!(x == x) || !(y == y) || P_ > kMax || Q > kMax) return m3Cell(seed_, x, y, W_, H, feature_);
    const double cw = cw_, ch = H / double(Q);
    const int64_t ix = w3FloorI(x / cw), iy = w3FloorI(y / ch);
    // The table for this row count is filled on first use without a lock, which is why threads
    // must not share one object. The hashes depend only on the wrapped cell and the seed, so H can
    // vary while Q stays the same.
    std::vector<double>& t = hashes_[size_t(Q)];
    if (t.empty()) {
      t.resize(size_t(3 * P_ * Q));
      for (int64_t wy = 0; wy < Q; ++wy)
        for (int64_t wx = 0; wx < P_; ++wx)
          for (int k = 0; k < 3; ++k) t[size_t(3 * (wy * P_ + wx) + k)] = m3H(wx, wy, seed_ + k);
    }
    double fx[9], fy[9], id[9];
    for (int64_t dy = -1; dy <= 1; dy++) {
      const int64_t cy = iy + dy, wy = w3Mod(cy, Q);
      for (int64_t dx = -1; dx <= 1; dx++) {
        // The hash uses the wrapped column but the position below uses the unwrapped one, so a
        // point across the seam repeats at its true distance from the pixel.
        const int64_t cx = ix + dx, wx = w3Mod(cx, P_);
        const double* h = t.data() + 3 * (wy * P_ + wx);
        const size_t k = size_t((dy + 1) * 3 + (dx + 1));
        // The point stays between 0.15 and 0.85 of its cell.
        fx[k] = (double(cx) + 0.15 + 0.7 * h[0]) * cw;
        fy[k] = (double(cy) + 0.15 + 0.7 * h[1]) * ch;
        id[k] = h[2];
      }
    }
    return m3NearestOfNine(x, y, fx, fy, id);
  }

 private:
  static constexpr int64_t kMax = 64;
  int64_t seed_;
  double W_, feature_, cw_ = 0;
  int64_t P_ = 1;
  std::array<std::vector<double>, kMax + 1> hashes_;  // by the grid's rows
};

// Paints one pixel of layered rock: find the bed, colour it, add joints, ledges and stains, then
// derive the height. F gives the plain fields and X the stretched noises. FaceAt computes those on
// the spot and FaceCol reads them from tables, and both must return equal values for the sheet and
// the single-pixel call to agree.
template <class Fields, class Extra>
m3Px rockFacePx(bool red, double u, double v, double size, const Fields& F, const Extra& X) {
  const C3 base = red ? kRedBase : kGreyBase;
  const int64_t d = red ? 1900 : 1850;
  const double* T = red ? kRedBeds : kGreyBeds;
  const int K = red ? int(std::size(kRedBeds)) : int(std::size(kGreyBeds));
  const double a1 = X.a1(), a2 = X.a2();
  // Height within the stack of beds, bent by noise. The sine is zero at v = 0 and v = size, so the
  // strong bend vanishes at the seam. Adding 2 * size keeps the argument positive, since fmod
  // keeps the sign of its input. With all noises at 0.5 and size 16, v = 0 gives 30.8, which wraps
  // to 14.8.
  const double y = std::fmod((v - 1.2) + 0.9 * (a1 - 0.5) * std::sin(4 * M_PI * v / size) + 0.35 * (a2 - 0.5) +
                                 0.05 * (F(fWarp) - 0.5) + 2 * size,
                             size);
  int i = 0;
  // Walks up the table until y falls inside a bed. For the grey table y = 14.8 ends at bed 11 with
  // bottom 13.55, so y0 is 1.25. The walk stops at the last bed, so a rounding error in the sum
  // cannot run past the table.
  double bottom = 0;
  while (i + 1 < K && y >= bottom + T[i]) bottom += T[i], ++i;
  // The previous bed wraps around, so bed 0 looks at the last one. A hard bed following a soft one
  // counts as a ledge.
  const double t = T[i], tp = T[(i + K - 1) % K], y0 = y - bottom;
  const bool soft = t < 0.6, hard = !soft, ledge = hard && tp < 0.6;
  const double w = m3H(i, 0, d + 1);
  C3 c;
  if (red) c = soft ? mix(base, kSand, 0.45) : mul(base, 0.93 + 0.12 * w);
  else c = soft ? mix(base, kDark, 0.3) : w < 0.35 ? mix(base, kLight, 0.25) : w < 0.6 ? mix(base, kSand, 0.2) : base;
  const double q = 0.4 + 0.15 * (F(fQ) - 0.5);
  const double uw = u + 0.25 * (X.warp() - 0.5);
  // Position and grid height are both scaled by q, so the grid still wraps at v = size while its
  // cells appear stretched along v by 1 / q, or 2.5 times at q = 0.4.
  const m3CellOut blk = X.blocks(uw, q * v, q * size);
  const double edge = blk.f2 - blk.f1;
  const int64_t bid = idKey(blk.id);
  const double J = S(0.5, 0.68, X.joints());
  const double jw = 0.006 + 0.02 * F(fJw);
  // Dark line on the block border, with its width varied by jw and its presence by J; soft beds
  // keep only 30 percent of it.
  const double joint = (1 - S(0.4 * jw, jw, edge)) * J * (soft ? 0.3 : 1);
  const m3CellOut fc = m3Cell(d + 45, uw + 0.37, 0.6 * v, size, 0.6 * size, 0.35);
  const double fine = (1 - S(0.002, 0.008, fc.f2 - fc.f1)) * S(0.55, 0.7, F(fFine)) * 0.5;
  const double E = std::max(joint, fine);
  c = mul(c, 0.96 + 0.08 * m3H(bid, 0, d + 5));
  c = mul(c, 1 - 0.1 * S(0.35, 0.6, F(fJoint)) * (1 - S(0, 0.06, edge)) * J);
  const double g4 = F(fG4);
  c = mul(c, 0.84 + 0.28 * g4);
  if (m3H(w3FloorI(90 * u), w3FloorI(90 * v), d + 27) > 0.96) c = mul(c, 0.8);
  const double ww = S(0.4, 0.62, X.wash(i));
  double e = ledge ? (1 - S(0, 0.06, y0)) * ww : 0;
  // Shading of a soft bed, strongest at its start and gone after half its thickness plus 0.05: for
  // t = 0.5 that is at 0.3.
  const double r = soft ? (0.5 + 0.5 * ww) * (1 - S(0, 0.5 * t + 0.05, y0)) : 0;
  c = mul(c, 1 + 0.14 * e - 0.25 * r);
  if (hard) {
    // The fade ends at 0.3 or beyond, after its start at 0.2, so streaks in a bed have different
    // lengths.
    const double s = S(0.68, 0.82, X.streak(i)) * 0.28 * (1 - S(0.2, 0.3 + 1.6 * X.streakEnd(), y0));
    c = mix(c, {70, 62, 56}, s);
  }
  // The height test comes before the noise and the cell search, so most of the work is skipped
  // away from ledges. Its 0.22 is also where the opacity below reaches zero, so pebbles are not
  // cut off abruptly.
  if (ledge && y0 < 0.22 && X.pebbles() > 0.5) {
    const m3CellOut pb = m3Cell(d + 7, u, v, size, size, 0.14);
    const int64_t pid = idKey(pb.id);
    if (m3H(pid, 0, d + 8) < 0.45) {
      const double rad = 0.03 + 0.06 * m3H(pid, 2, d + 29);
      if (pb.f1 < rad) {
        const double U = (1 - S(0.6 * rad, rad, pb.f1)) * (1 - S(0.1, 0.22, y0));
        const C3 pc = mul(mix({98, 96, 92}, {168, 162, 152}, m3H(pid, 1, d + 9)), 0.9 + 0.2 * S(0, 0.04, pb.f2 - pb.f1));
        c = mix(c, pc, U);
        // The ledge shading has already been applied to the colour, so raising e here affects only
        // the height.
        e = std::max(e, U);
      }
    }
  }
  if (soft) {
    c = mul(c, 0.94 + 0.08 * std::abs(std::sin(60 * y0 + i)));
  } else if (red) {
    const double a = 0.6 * (m3H(bid, 7, d + 30) - 0.5);
    // Slanted stripes repeating every 0.07, with an angle of up to about 0.3 radians chosen for
    // each block, so the direction changes at the joints.
    c = mul(c, 0.97 + 0.05 * S(0.6, 0.9, std::abs(std::sin((std::sin(a) * u + std::cos(a) * y0) / 0.07 * M_PI))));
  }
  const double q1 = F(fQ1), q2 = F(fQ2), q3 = F(fQ3);
  c = mul(c, (0.9 + 0.12 * q2 + 0.1 * (q1 - 0.5)) * (0.93 + 0.14 * q3));
  const double M = S(0.6, 0.72, F(fM1)) * S(0.45, 0.65, F(fM2));
  if (M > 0) c = mix(c, {150, 156, 128}, 0.3 * M);
  if (hard && m3H(bid, 3, d + 16) < 0.04) c = mix(c, mul(kLight, 1.04), 0.18);
  c = mix(c, mul(base, 0.32), 0.45 * E);
  // Hard blocks rise by 0.03 away from their borders. Soft beds run from -0.1 at their start to
  // -0.02 at their end, which sets them behind the hard ones. The lower limit on t guards the
  // division.
  const double x = hard ? 0.03 * S(0, 0.12, edge) + 0.02 * (q2 - 0.5) : 0.08 * y0 / std::max(t, 0.01) - 0.1;
  m3Px o;
  o.c = c;
  o.h = x + 0.03 * e - 0.025 * E + 0.01 * (g4 - 0.5) + 0.003 * (q1 - 0.5);
  o.s = 0.1 + 0.04 * q1;
  return o;
}

template <class Fields>
m3Px screePx(double u, double v, double size, const Fields& F) {
  const m3CellOut pb = m3Cell(1800, u, v, size, size, 0.16), st = m3Cell(1801, u + 0.05, v + 0.09, size, size, 0.42);
  const int64_t sid = idKey(pb.id), bid = idKey(st.id);
  double edge, tone;
  // A coarse cell becomes a large stone if its hash is below 0.2 and the pixel is more than 0.015
  // inside the border; elsewhere the small stones show, so they also fill the rim around large
  // ones.
  if (m3H(bid, 0, 1802) < 0.2 && st.f2 - st.f1 > 0.015) edge = st.f2 - st.f1, tone = m3H(bid, 1, 1804);
  else edge = pb.f2 - pb.f1, tone = m3H(sid, 0, 1803);
  const double grout = S(0.004, 0.02 + 0.02 * F(sGrout), edge);
  double light = 0.92 + 0.14 * S(0.3, 0.7, m3F(1, 1805, u + 0.37, v + 0.11, size, size, 0.11));
  // The same small-stone net sampled a step of 0.015 up each axis away, a distance of about 0.021.
  // The change in f1 over that distance acts as a slope and shades one side of the stone.
  const m3CellOut tl = m3Cell(1800, u - 0.015, v - 0.015, size, size, 0.16);
  // Across a border f1 would belong to another stone, so the difference is used only within the
  // same cell.
  if (tl.id == pb.id) light *= 1 + 0.12 * std::clamp((pb.f1 - tl.f1) / 0.021, -1.0, 1.0);
  C3 stone = mix({98, 96, 92}, {168, 162, 152}, tone);
  if (tone > 0.9) stone = mix(stone, kSand, 0.5);
  light *= 0.9 + 0.2 * F(sLight);
  C3 c = mul(stone, light);
  c = mix(c, mul({120, 112, 100}, 0.6), 0.9 * (1 - grout));
  c = mul(c, 0.94 + 0.12 * F(sTone));
  m3Px o;
  o.c = c;
  o.h = 0.03 * S(0, 0.05, edge) - 0.02 * (1 - grout);
  o.s = 0.09;
  return o;
}

}  // namespace

m3Px m3RockPx(bool red, double u, double v, double size) {
  return rockPx(red, u, v, size, m3FieldsAt(kRockF, red ? 1750 : 1700, u, v, size));
}
m3Px m3RockFacePx(bool red, double u, double v, double size) {
  return rockFacePx(red, u, v, size, m3FieldsAt(kFaceF, red ? 1900 : 1850, u, v, size),
                    FaceAt{red ? 1900 : 1850, u, v, size});
}
m3Px m3ScreePx(double u, double v, double size) { return screePx(u, v, size, m3FieldsAt(kScreeF, 0, u, v, size)); }

namespace {
// The rock face sheet row by row: besides its m3F fields, the noises that follow the
// column alone (or the column and the bed) in tables made once, and the others a row at
// a time; the same pixels as rockFacePx with FaceAt.
void drawRockFace(m3Map& m, bool red, double P) {
  const int64_t d = red ? 1900 : 1850;
  const int K = red ? int(std::size(kRedBeds)) : int(std::size(kGreyBeds));
  // A negative width counts as zero, which leaves the tables empty.
  const size_t n = size_t(std::max(m.W, 0));
  std::vector<double> us(n);
  for (size_t x = 0; x < n; x++) us[x] = (double(x) + 0.5) / m.pxU;  // the centres m3DrawByRows samples
  std::vector<double> a1(n), streakEnd(n), pebbles(n), wash(size_t(K) * n), streak(size_t(K) * n);
  for (size_t c = 0; c < n; ++c) {
    // The row is given as 0 because only noises that ignore v are read from this object.
    const FaceAt at{d, us[c], 0, P};
    a1[c] = at.a1(), streakEnd[c] = at.streakEnd(), pebbles[c] = at.pebbles();
    for (int i = 0; i < K; ++i) wash[size_t(i) * n + c] = at.wash(i), streak[size_t(i) * n + c] = at.streak(i);
  }
  AnisoRows aniso(us.data(), n, P);
  // The order here fixes the blocks of each row table: a2 first, then warp, then joints, as
  // FaceCol reads them. The local fWarp hides the FaceField enumerator of that name in this
  // function; rockFacePx still uses the enumerator.
  const size_t fA2 = aniso.add(2, 1, 3, d), fWarp = aniso.add(3, 6, 2, d + 42), fJoints = aniso.add(5, 4, 2, d + 44);
  struct Rows {
    const AnisoRows* aniso;
    size_t f[3];
    std::vector<double> v;  // field k at column c: v[k * n + c]
    std::unique_ptr<GridCells> blocks;
    void row(double y) {
      const size_t n = aniso->columns();
      v.resize(3 * n);
      for (size_t k = 0; k < 3; ++k) aniso->row(f[k], y, v.data() + k * n);
    }
  };
  // Builds one painter's own state: its row buffer and its block cache, with aniso shared by
  // reference. The cache sits behind a pointer, so it can still fill its tables when Rows is
  // passed as const. Its seed and feature size must match FaceAt::blocks.
  const auto rowsOf = [&] { return Rows{&aniso, {fA2, fWarp, fJoints}, {}, std::make_unique<GridCells>(d + 43, P, 0.9)}; };
  // The pixel's noises from the tables (the bed's index is one of the sheet's beds).
  struct FaceFrom {
    const double *a1, *streakEnd, *pebbles, *wash, *streak, *row;
    size_t n, c;
  };
  struct FaceCol {
    const FaceFrom& t;
    double a1() const { return t.a1[t.c]; }
    double a2() const { return t.row[t.c]; }
    double warp() const { return t.row[t.n + t.c]; }
    double joints() const { return t.row[2 * t.n + t.c]; }
    double wash(int i) const { return t.wash[size_t(i) * t.n + t.c]; }
    double streak(int i) const { return t.streak[size_t(i) * t.n + t.c]; }
    double streakEnd() const { return t.streakEnd[t.c]; }
    double pebbles() const { return t.pebbles[t.c]; }
    m3CellOut blocks(double x, double y, double H) const { return cells.at(x, y, H); }
    GridCells& cells;
  };
  m3DrawByRows(m, P, kFaceF, kFaceFields, d, {}, rowsOf,
               [&](double u, double v, const auto& F, const Rows& rows, int x) {
                 const FaceFrom t{a1.data(), streakEnd.data(), pebbles.data(), wash.data(), streak.data(),
                                  rows.v.data(), n, size_t(x)};
                 return rockFacePx(red, u, v, P, F, FaceCol{t, *rows.blocks});
               });
}
}  // namespace

// Draws the sheet for cover number i: 7 and 8 are plain rock, 9 is scree, 10 and 11 are rock face,
// with 8 and 11 red. Any other number leaves the map as it was.
void m3DrawRockSheet(m3Map& m, int i, double P) {
  const auto noRow = [] { return m3NoRow{}; };
  const bool red = i == 8 || i == 11;
  if (i == 7 || i == 8)
    m3DrawByRows(m, P, kRockF, kRockFields, red ? 1750 : 1700, {}, noRow,
                 [&](double u, double v, const auto& F, m3NoRow) { return rockPx(red, u, v, P, F); });
  else if (i == 9)
    m3DrawByRows(m, P, kScreeF, kScreeFields, 0, {}, noRow,
                 [&](double u, double v, const auto& F, m3NoRow) { return screePx(u, v, P, F); });
  else if (i == 10 || i == 11)
    drawRockFace(m, red, P);
}

}  // namespace ov::tile
