#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/cell_search.h"
#include "world/tile/kit/noise_octaves.h"
#include "world/tile/kit/work_pool.h"

#include <algorithm>
#include <atomic>
#include <array>
#include <bit>
#include <cmath>
#include <mutex>
#include <tuple>
#include <thread>
#if defined(__linux__)
#include <sched.h>
#endif
namespace ov::tile {

namespace {
// Four samples per pixel at the quarter points, in this order.
constexpr double kOff[4][2] = {{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}};
}  // namespace

w3Img newW3Img(int64_t w, int64_t h) {
  w3Img im;
  if (w <= 0 || h <= 0 || w > kMaxW3Side || h > kMaxW3Side) return im;
  im.w = w;
  im.h = h;
  im.p.assign(size_t(w) * size_t(h) * 3, 0.0);
  return im;
}

void w3Img::set(int64_t x, int64_t y, w3RGB c) {
  if (x < 0 || y < 0 || x >= w || y >= h) return;
  double* q = p.data() + (size_t(y) * size_t(w) + size_t(x)) * 3;
  q[0] = c.r;
  q[1] = c.g;
  q[2] = c.b;
}

void w3Img::blend(int64_t x, int64_t y, double k, w3RGB c) {
  if (x < 0 || y < 0 || x >= w || y >= h || !(k > 0)) return;
  double kk = std::min(1.0, k);
  double* q = p.data() + (size_t(y) * size_t(w) + size_t(x)) * 3;
  q[0] = q[0] + (c.r - q[0]) * kk;
  q[1] = q[1] + (c.g - q[1]) * kk;
  q[2] = q[2] + (c.b - q[2]) * kk;
}

void w3Img::fill(int64_t x0, int64_t y0, int64_t rw, int64_t rh, const std::function<w3RGB(double, double)>& paint) {
  fillRows(x0, y0, rw, rh, 0, rh, paint);
}

void w3Img::fillRows(int64_t x0, int64_t y0, int64_t rw, int64_t rh, int64_t i0, int64_t i1,
                     const std::function<w3RGB(double, double)>& paint) {
  for (int64_t i = std::max<int64_t>(i0, 0); i < std::min(i1, rh); i++) {
    for (int64_t j = 0; j < rw; j++) {
      w3RGB s;
      for (auto& o : kOff) {
        w3RGB c = paint((double(j) + o[0]) / double(rw), (double(i) + o[1]) / double(rh));
        s.r += c.r * 0.25;
        s.g += c.g * 0.25;
        s.b += c.b * 0.25;
      }
      set(x0 + j, y0 + i, s);
    }
  }
}

void w3Img::fillA(int64_t x0, int64_t y0, int64_t rw, int64_t rh,
                  const std::function<std::pair<w3RGB, double>(double, double)>& paint) {
  for (int64_t i = 0; i < rh; i++) {
    for (int64_t j = 0; j < rw; j++) {
      w3RGB s;
      double av = 0;
      for (auto& o : kOff) {
        auto [c, v] = paint((double(j) + o[0]) / double(rw), (double(i) + o[1]) / double(rh));
        s.r += c.r * 0.25;
        s.g += c.g * 0.25;
        s.b += c.b * 0.25;
        av += v * 0.25;
      }
      int64_t x = x0 + j, y = y0 + i;
      set(x, y, s);
      if (hasA() && x >= 0 && y >= 0 && x < w && y < h) a[size_t(y) * size_t(w) + size_t(x)] = av;
    }
  }
}

void w3Img::fillAlphaOnly(int64_t x0, int64_t y0, int64_t rw, int64_t rh,
                          const std::function<double(double, double)>& paint) {
  if (!hasA()) return;
  for (int64_t i = 0; i < rh; i++) {
    for (int64_t j = 0; j < rw; j++) {
      double av = 0;
      for (auto& o : kOff) av += paint((double(j) + o[0]) / double(rw), (double(i) + o[1]) / double(rh)) * 0.25;
      int64_t x = x0 + j, y = y0 + i;
      if (x >= 0 && y >= 0 && x < w && y < h) a[size_t(y) * size_t(w) + size_t(x)] = av;
    }
  }
}

ddsImage w3Img::nrgba() const {
  ddsImage out{int(w), int(h)};
  const size_t n = size_t(w) * size_t(h);
  for (size_t k = 0; k < n; k++) {
    out.Pix[4 * k] = clampU8(p[3 * k]);
    out.Pix[4 * k + 1] = clampU8(p[3 * k + 1]);
    out.Pix[4 * k + 2] = clampU8(p[3 * k + 2]);
    out.Pix[4 * k + 3] = hasA() ? clampU8(255 - a[k] * 115) : 255;
  }
  return out;
}

namespace {
// The lattice cell of the floored coordinate f on period p and the next cell: with a
// positive period one division at most, else by w3Mod (the same cells). Always inlined:
// w3Fbm calls it per octave of every sample.
[[gnu::always_inline]] inline std::pair<int64_t, int64_t> wrappedCell(int64_t p, double f) {
  if (p > 0) {
    // Most points already lie inside the first period: no division for them.
    int64_t i = w3FloorI(f);
    if (i < 0 || i >= p) i %= p;
    if (i < 0) i += p;
    return {i, i + 1 == p ? 0 : i + 1};
  }
  const int64_t i = w3Mod(w3FloorI(f), p);
  return {i, w3Mod(i + 1, p)};
}

// The lattice cells around (fx, fy) on periods px and py.
inline std::array<int64_t, 4> wrappedCells(int64_t px, int64_t py, double fx, double fy) {
  const auto [i0, i1] = wrappedCell(px, fx);
  const auto [j0, j1] = wrappedCell(py, fy);
  return {i0, i1, j0, j1};
}

// The corner values of the lattice cell a noise last read, per thread and per seed slot:
// the samples of neighbouring pixels mostly fall into the same cell, so its four hashes
// are worked out once for all of them. An empty slot has period 0, which no call reaches
// (a period of 0 divides by zero before). The corners of a cell follow from (px, py,
// seed, i0, j0) alone, so a slot gives the values the hashes would.
struct Corners {
  int64_t px = 0, py = 0, seed = 0, i0 = 0, j0 = 0;
  double c00 = 0, c10 = 0, c01 = 0, c11 = 0;
};
constexpr size_t kCornerSlots = 32;
template <class Hash>
inline const Corners& cornersOf(Corners* slots, int64_t px, int64_t py, int64_t seed, const std::array<int64_t, 4>& c,
                                const Hash& hash) {
  Corners& s = slots[size_t(seed) % kCornerSlots];
  const auto [i0, i1, j0, j1] = c;
  if (s.px != px || s.py != py || s.seed != seed || s.i0 != i0 || s.j0 != j0)
    s = {px, py, seed, i0, j0, hash(i0, j0, seed), hash(i1, j0, seed), hash(i0, j1, seed), hash(i1, j1, seed)};
  return s;
}
inline std::array<double, 4> cornerValues(const Corners& s) { return {s.c00, s.c10, s.c01, s.c11}; }
thread_local Corners tValueCorners[kCornerSlots], tM3ValCorners[kCornerSlots];
}  // namespace

double w3Value(int64_t px, int64_t py, int64_t seed, double x, double y) {
  double fx = std::floor(x), fy = std::floor(y);
  double tx = x - fx, ty = y - fy;
  double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
  const auto [c00, c10, c01, c11] = cornerValues(cornersOf(tValueCorners, px, py, seed, wrappedCells(px, py, fx, fy),
                                                           [](int64_t i, int64_t j, int64_t s) { return wtNoise(i, j, s); }));
  return (1 - sy) * (c00 + (c10 - c00) * sx) + sy * (c01 + (c11 - c01) * sx);
}

namespace {
// The row memo of a smooth noise of octaves (w3Fbm's, m3F's): per octave its periods P
// and Q, the y half at the row last asked for (bit for bit: the painters paint row by
// row, so the samples of a row share it), and the corner values of the cell column last
// read on that row by the floor of x it was found at (NaN for none yet): with the row's
// cells fixed they follow from that floor alone, and the samples of a row walk along the
// columns, so most samples need neither the wrap of the column nor its hashes. The two
// noises differ only in the corners' hash, the fade and the seed step between octaves.
// Per thread, in memory only: the values never depend on what the thread asked before or
// on how busy the machine is.
template <size_t K>
struct RowMemo {
  std::array<uint64_t, 5> key{};  // the words that fix the octaves (none matches at first)
  bool keyed = false;
  int n = 0;
  std::array<int64_t, K> P{}, Q{};
  bool rowSet = false;
  uint64_t row = 0;  // the bits of the row's coordinate
  std::array<double, K> sy{};
  std::array<int64_t, K> j0{}, j1{};
  std::array<double, K> fx{};
  std::array<std::array<double, 4>, K> c{};

  // Whether the octaves are those of key; else plan(k) gives octave k's periods for the
  // n asked, and the row is worked out again.
  template <class Plan>
  void octaves(const std::array<uint64_t, 5>& k, int count, const Plan& plan) {
    if (keyed && key == k) return;
    for (int o = 0; o < count; o++) std::tie(P[size_t(o)], Q[size_t(o)]) = plan(o);
    key = k, keyed = true, n = count, rowSet = false;
  }
  // The row at v (a fraction of the period across the rows).
  template <class Fade>
  void rowAt(double v, const Fade& fade) {
    const uint64_t bv = std::bit_cast<uint64_t>(v);
    if (rowSet && row == bv) return;
    for (int o = 0; o < n; o++) {
      const double y = v * double(Q[size_t(o)]), fy = std::floor(y), ty = y - fy;
      sy[size_t(o)] = fade(ty);
      std::tie(j0[size_t(o)], j1[size_t(o)]) = wrappedCell(Q[size_t(o)], fy);
      fx[size_t(o)] = NAN;
    }
    rowSet = true, row = bv;
  }
  // The noise at u on that row: octave o's value noise with seed + step * o, weights
  // halving from 1, over the sum of the weights.
  template <class Hash, class Fade>
  double at(double u, int64_t seed, int64_t step, const Hash& hash, const Fade& fade) {
    double sum = 0, wsum = 0, wt = 1;
    for (int o = 0; o < n; o++) {
      const int64_t p = P[size_t(o)];
      const double x = u * double(p), fxo = std::floor(x), tx = x - fxo, sx = fade(tx), syo = sy[size_t(o)];
      std::array<double, 4>& cs = c[size_t(o)];
      if (!(fx[size_t(o)] == fxo)) {
        const auto [i0, i1] = wrappedCell(p, fxo);
        const int64_t sd = seed + step * o, r0 = j0[size_t(o)], r1 = j1[size_t(o)];
        cs = {hash(i0, r0, sd), hash(i1, r0, sd), hash(i0, r1, sd), hash(i1, r1, sd)};
        fx[size_t(o)] = fxo;
      }
      const auto [c00, c10, c01, c11] = cs;
      sum += ((1 - syo) * (c00 + (c10 - c00) * sx) + syo * (c01 + (c11 - c01) * sx)) * wt;
      wsum += wt;
      wt *= 0.5;
    }
    return sum / wsum;
  }
};
// The fades: w3Value's smoothstep and m3Val's quintic.
inline double smoothFade(double t) { return t * t * (3 - 2 * t); }
inline double quinticFade(double t) { return t * t * t * (t * (6 * t - 15) + 10); }
inline double wtNoiseAt(int64_t i, int64_t j, int64_t seed) { return wtNoise(i, j, seed); }
inline double m3HAt(int64_t i, int64_t j, int64_t seed) { return m3H(i, j, seed); }

// w3Fbm's memos, by slot of the seed and v: the fills take their samples two rows at a
// time (v0, v0, v1, v1 for each pixel), so with a slot per seed alone every second call
// would work the row out anew.
constexpr size_t kFbmRowSlots = 32;  // the slot is the top five bits of a hash
thread_local RowMemo<16> tFbmRows[kFbmRowSlots];
}  // namespace

double w3Fbm(int64_t px, int64_t py, int64_t octaves, int64_t seed, double u, double v) {
  if (octaves > 0 && octaves <= 16 && px > 0 && py > 0 && (py >> (62 - octaves)) == 0 && (px >> (62 - octaves)) == 0) {
    const uint64_t bv = std::bit_cast<uint64_t>(v);
    RowMemo<16>& s = tFbmRows[((uint64_t(seed) * 0x9E3779B97F4A7C15ull ^ bv) * 0xD6E8FEB86659FD93ull) >> 59];
    s.octaves({uint64_t(px), uint64_t(py), uint64_t(octaves), uint64_t(seed), bv}, int(octaves), [&](int k) {
      return std::pair<int64_t, int64_t>(int64_t(uint64_t(px) << k), int64_t(uint64_t(py) << k));
    });
    s.rowAt(v, smoothFade);
    // w3Value's arithmetic octave by octave, with the row's half from the memo.
    return s.at(u, seed, 17, wtNoiseAt, smoothFade);
  }
  double sum = 0, wsum = 0, wt = 1;
  // Periods double each octave; past 2^61 they could not grow further anyway.
  for (int64_t k = 0; k < octaves && k < 61; k++) {
    int64_t P = int64_t(uint64_t(px) << k), Q = int64_t(uint64_t(py) << k);
    sum += w3Value(P, Q, seed + 17 * k, u * double(P), v * double(Q)) * wt;
    wsum += wt;
    wt *= 0.5;
  }
  return sum / wsum;
}

void w3FbmRow(int64_t px, int64_t py, int64_t octaves, int64_t seed, const double* u, size_t n, double v, double* out) {
  if (!(octaves > 0 && octaves <= 16 && px > 0 && py > 0 && (py >> (62 - octaves)) == 0 && (px >> (62 - octaves)) == 0)) {
    for (size_t c = 0; c < n; c++) out[c] = w3Fbm(px, py, octaves, seed, u[c], v);
    return;
  }
  // w3Fbm's arithmetic with the octaves outside and the columns inside: each column's sum
  // still starts at 0 and takes the octaves in order.
  std::fill(out, out + n, 0.0);
  double wsum = 0, wt = 1;
  for (int64_t k = 0; k < octaves; k++) {
    const int64_t Q = int64_t(uint64_t(py) << k), P = int64_t(uint64_t(px) << k), sd = seed + 17 * k;
    const double y = v * double(Q), fy = std::floor(y), ty = y - fy, sy = ty * ty * (3 - 2 * ty);
    const auto [j0, j1] = wrappedCell(Q, fy);
    int64_t at = -1;  // the cell column whose corners c00 … c11 hold
    double c00 = 0, c10 = 0, c01 = 0, c11 = 0;
    for (size_t c = 0; c < n; c++) {
      const double x = u[c] * double(P), fx = std::floor(x), tx = x - fx, sx = tx * tx * (3 - 2 * tx);
      const auto [i0, i1] = wrappedCell(P, fx);
      if (i0 != at) {
        c00 = wtNoise(i0, j0, sd), c10 = wtNoise(i1, j0, sd), c01 = wtNoise(i0, j1, sd), c11 = wtNoise(i1, j1, sd);
        at = i0;
      }
      out[c] += ((1 - sy) * (c00 + (c10 - c00) * sx) + sy * (c01 + (c11 - c01) * sx)) * wt;
    }
    wsum += wt;
    wt *= 0.5;
  }
  for (size_t c = 0; c < n; c++) out[c] = out[c] / wsum;
}

double m3Val(int64_t px, int64_t py, int64_t seed, double x, double y) {
  double fx = std::floor(x), fy = std::floor(y);
  double tx = x - fx, ty = y - fy;
  double sx = tx * tx * tx * (tx * (6 * tx - 15) + 10), sy = ty * ty * ty * (ty * (6 * ty - 15) + 10);
  const auto [c00, c10, c01, c11] = cornerValues(cornersOf(tM3ValCorners, px, py, seed, wrappedCells(px, py, fx, fy),
                                                           [](int64_t i, int64_t j, int64_t s) { return m3H(i, j, s); }));
  return (1 - sy) * (c00 + (c10 - c00) * sx) + sy * (c01 + (c11 - c01) * sx);
}

namespace {
// m3F's memos, by slot of the seed: a painter asks for the same few fields at every
// sample. The key compares the sizes bit for bit (a feature of -0 gives other periods
// than one of +0).
constexpr size_t kFPeriodSlots = 64;
thread_local RowMemo<8> tFPeriods[kFPeriodSlots];
}  // namespace

double m3F(int64_t octaves, int64_t seed, double x, double y, double W, double H, double feature) {
  if (octaves > 0 && octaves <= 8) {
    RowMemo<8>& s = tFPeriods[size_t(seed) % kFPeriodSlots];
    s.octaves({uint64_t(octaves), uint64_t(seed), std::bit_cast<uint64_t>(W), std::bit_cast<uint64_t>(H),
               std::bit_cast<uint64_t>(feature)},
              int(octaves), [&](int k) {
                // The features halve octave by octave, as in the loop below.
                double f = feature;
                for (int i = 0; i < k; i++) f *= 0.5;
                return std::pair<int64_t, int64_t>(std::max<int64_t>(1, w3RoundI(W / f)),
                                                   std::max<int64_t>(1, w3RoundI(H / f)));
              });
    s.rowAt(y / H, quinticFade);
    // m3Val's arithmetic octave by octave, with the row's half from the memo.
    return s.at(x / W, seed, 101, m3HAt, quinticFade);
  }
  double sum = 0, wsum = 0, wt = 1, f = feature;
  for (int64_t k = 0; k < octaves; k++) {
    int64_t P = std::max<int64_t>(1, w3RoundI(W / f)), Q = std::max<int64_t>(1, w3RoundI(H / f));
    sum += m3Val(P, Q, seed + 101 * k, double(P) * (x / W), double(Q) * (y / H)) * wt;
    wsum += wt;
    wt *= 0.5;
    f *= 0.5;
  }
  return sum / wsum;
}

m3Octaves m3FPlan(int64_t octaves, int64_t seed, double W, double H, double feature) {
  m3Octaves p;
  p.n = int(std::clamp<int64_t>(octaves, 0, int64_t(p.P.size())));
  p.seed = seed;
  double f = feature;
  for (int k = 0; k < p.n; k++) {
    p.P[size_t(k)] = std::max<int64_t>(1, w3RoundI(W / f));
    p.Q[size_t(k)] = std::max<int64_t>(1, w3RoundI(H / f));
    f *= 0.5;
  }
  return p;
}

double m3FAt(const m3Octaves& p, double u, double v) {
  double sum = 0, wsum = 0, wt = 1;
  for (int k = 0; k < p.n; k++) {
    const int64_t P = p.P[size_t(k)], Q = p.Q[size_t(k)];
    sum += m3Val(P, Q, p.seed + 101 * k, double(P) * u, double(Q) * v) * wt;
    wsum += wt;
    wt *= 0.5;
  }
  return sum / wsum;
}

namespace {
// A column's cell along an octave of P cells and its blend weight.
struct FCol {
  double fx, sx;
};
FCol fColOf(int64_t P, double u) {
  const double x = double(P) * u, fx = std::floor(x), tx = x - fx;
  return {fx, tx * tx * tx * (tx * (6 * tx - 15) + 10)};
}
template <class ColFn> void fRow(const m3Octaves& p, size_t n, double v, double* out, const ColFn& col) {
  std::fill(out, out + n, 0.0);
  double wsum = 0, wt = 1;
  for (int k = 0; k < p.n; k++) {
    const int64_t P = p.P[size_t(k)], Q = p.Q[size_t(k)], seed = p.seed + 101 * k;
    // m3Val's arithmetic with the row's half worked out once and the corner values
    // kept while the columns stay in one cell.
    const double y = double(Q) * v, fy = std::floor(y), ty = y - fy;
    const double sy = ty * ty * ty * (ty * (6 * ty - 15) + 10);
    const auto [j0, j1] = wrappedCell(Q, fy);
    double at = NAN, c00 = 0, c10 = 0, c01 = 0, c11 = 0;  // the corners of the cell at floor at
    for (size_t c = 0; c < n; c++) {
      const auto [fx, sx] = col(k, P, c);
      if (fx != at) {
        const auto [i0, i1] = wrappedCell(P, fx);
        c00 = m3H(i0, j0, seed), c10 = m3H(i1, j0, seed), c01 = m3H(i0, j1, seed), c11 = m3H(i1, j1, seed);
        at = fx;
      }
      out[c] += ((1 - sy) * (c00 + (c10 - c00) * sx) + sy * (c01 + (c11 - c01) * sx)) * wt;
    }
    wsum += wt;
    wt *= 0.5;
  }
  for (size_t c = 0; c < n; c++) out[c] = out[c] / wsum;
}
}  // namespace

void m3FRow(const m3Octaves& p, const double* u, size_t n, double v, double* out) {
  fRow(p, n, v, out, [&](int, int64_t P, size_t c) { return fColOf(P, u[c]); });
}

m3FCols m3FColsOf(const m3Octaves& p, const double* u, size_t n) {
  m3FCols cols;
  cols.n = n;
  cols.fx.resize(size_t(p.n) * n), cols.sx.resize(size_t(p.n) * n);
  for (int k = 0; k < p.n; k++)
    for (size_t c = 0; c < n; c++) {
      const FCol f = fColOf(p.P[size_t(k)], u[c]);
      cols.fx[size_t(k) * n + c] = f.fx, cols.sx[size_t(k) * n + c] = f.sx;
    }
  return cols;
}

void m3FRow(const m3Octaves& p, const m3FCols& cols, double v, double* out) {
  const size_t n = cols.n;
  fRow(p, n, v, out, [&](int k, int64_t, size_t c) { return FCol{cols.fx[size_t(k) * n + c], cols.sx[size_t(k) * n + c]}; });
}

m3FFields::m3FFields(const double* x, size_t count, double W, double H) : W_(W), H_(H), u_(count) {
  for (size_t c = 0; c < count; ++c) u_[c] = x[c] / W;  // m3F's x / W
}

size_t m3FFields::add(int64_t octaves, int64_t seed, double feature, bool use) {
  plans_.push_back(m3FPlan(octaves, seed, W_, H_, feature));
  cols_.push_back(use ? m3FColsOf(plans_.back(), u_.data(), u_.size()) : m3FCols{});
  used_.push_back(use);
  return plans_.size() - 1;
}

void m3FFields::row(double y, double* out) const {
  const double v = y / H_;  // m3F's y / H
  for (size_t f = 0; f < plans_.size(); ++f)
    if (used_[f]) m3FRow(plans_[f], cols_[f], v, out + f * u_.size());
}

namespace {
// What m3Cell last worked out, per thread and per seed slot: the cell grid of a field
// (sizes compared bit for bit), and the feature points and ids of the three by three
// cells around the cell last asked for, which the neighbouring samples mostly share.
struct CellMemo {
  int64_t seed = 0;
  uint64_t W = 0, H = 0, feature = 0;
  bool grid = false, near = false;
  int64_t P = 1, Q = 1, ix = 0, iy = 0;
  double cw = 0, ch = 0;
  std::array<double, 9> fx{}, fy{}, id{};
};
constexpr size_t kCellSlots = 32;
thread_local CellMemo tCells[kCellSlots];
}  // namespace

m3CellOut m3Cell(int64_t seed, double x, double y, double W, double H, double feature) {
  CellMemo& s = tCells[size_t(seed) % kCellSlots];
  const uint64_t bw = std::bit_cast<uint64_t>(W), bh = std::bit_cast<uint64_t>(H), bf = std::bit_cast<uint64_t>(feature);
  if (!s.grid || s.seed != seed || s.W != bw || s.H != bh || s.feature != bf) {
    s.seed = seed, s.W = bw, s.H = bh, s.feature = bf, s.grid = true, s.near = false;
    s.P = std::max<int64_t>(1, w3RoundI(W / feature)), s.Q = std::max<int64_t>(1, w3RoundI(H / feature));
    s.cw = W / double(s.P), s.ch = H / double(s.Q);
  }
  const double cw = s.cw, ch = s.ch;
  const int64_t ix = w3FloorI(x / cw), iy = w3FloorI(y / ch);
  if (s.near && s.iy == iy && ix == s.ix + 1 && ix > s.ix) {
    // One cell along a row (the painters' walk): six of the nine cells are the last ones,
    // moved one place to the left; only the new right-hand column is hashed.
    const int64_t cx = ix + 1, wx = w3Mod(cx, s.P);
    const int64_t wys[3] = {w3Mod(iy - 1, s.Q), w3Mod(iy, s.Q), w3Mod(iy + 1, s.Q)};
    for (int64_t dy = -1; dy <= 1; dy++) {
      const size_t k = size_t((dy + 1) * 3);
      s.fx[k] = s.fx[k + 1], s.fy[k] = s.fy[k + 1], s.id[k] = s.id[k + 1];
      s.fx[k + 1] = s.fx[k + 2], s.fy[k + 1] = s.fy[k + 2], s.id[k + 1] = s.id[k + 2];
      const int64_t cy = iy + dy, wy = wys[dy + 1];
      s.fx[k + 2] = (double(cx) + 0.15 + 0.7 * m3H(wx, wy, seed)) * cw;
      s.fy[k + 2] = (double(cy) + 0.15 + 0.7 * m3H(wx, wy, seed + 1)) * ch;
      s.id[k + 2] = m3H(wx, wy, seed + 2);
    }
    s.ix = ix;
  } else if (!s.near || s.ix != ix || s.iy != iy) {
    // The wrapped columns and rows of the three by three cells, worked out once each.
    const int64_t wxs[3] = {w3Mod(ix - 1, s.P), w3Mod(ix, s.P), w3Mod(ix + 1, s.P)};
    const int64_t wys[3] = {w3Mod(iy - 1, s.Q), w3Mod(iy, s.Q), w3Mod(iy + 1, s.Q)};
    for (int64_t dy = -1; dy <= 1; dy++)
      for (int64_t dx = -1; dx <= 1; dx++) {
        const int64_t cx = ix + dx, cy = iy + dy, wx = wxs[dx + 1], wy = wys[dy + 1];
        const size_t k = size_t((dy + 1) * 3 + (dx + 1));
        s.fx[k] = (double(cx) + 0.15 + 0.7 * m3H(wx, wy, seed)) * cw;
        s.fy[k] = (double(cy) + 0.15 + 0.7 * m3H(wx, wy, seed + 1)) * ch;
        s.id[k] = m3H(wx, wy, seed + 2);
      }
    s.ix = ix, s.iy = iy, s.near = true;
  }
  return m3NearestOfNine(x, y, s.fx.data(), s.fy.data(), s.id.data());
}

double m3Clamp(double x, double lo, double hi) { return std::max(lo, std::min(hi, x)); }

namespace {
std::atomic<int> gWorkers{0};
}  // namespace

int wtWorkers() {
  int n = gWorkers.load(std::memory_order_relaxed);
  if (n > 0) return n;
  unsigned h = std::thread::hardware_concurrency();
#if defined(__linux__)
  cpu_set_t set;  // the cores this process may use (taskset, containers), not all the machine has
  if (sched_getaffinity(0, sizeof set, &set) == 0) h = unsigned(CPU_COUNT(&set));
#endif
  return int(std::clamp(h, 1u, 8u));
}

void wtSetWorkers(int n) { gWorkers.store(std::clamp(n, 0, 64), std::memory_order_relaxed); }

bool wtWorkersChosen() { return gWorkers.load(std::memory_order_relaxed) > 0; }

void m3Par(int64_t lo, int64_t hi, const std::function<void(int64_t)>& fn) {
  if (hi <= lo) return;
  const int64_t n = hi - lo;
  const int workers = int(std::min<int64_t>(wtWorkers(), (n + 3) / 4));
  // Contiguous chunks on the shared helpers, so no thread is started per call; sixteen
  // per worker, handed out as the workers come free, so that neither rows of unequal
  // cost nor a worker that starts late leave the others waiting at the end.
  const int chunks = int(std::min<int64_t>(n, int64_t(workers) * 16));
  wtPoolRun(chunks, workers - 1, [&](int c) {
    for (int64_t i = lo + n * c / chunks, e = lo + n * (c + 1) / chunks; i < e; i++) fn(i);
  });
}

void m3ParEach(int n, const std::function<void(int)>& fn) {
  wtPoolRun(n, std::max(0, std::min(wtWorkers(), n) - 1), fn);
}

ddsImage imgFlipRows(ddsImage pic) {
  const size_t row = size_t(std::max(pic.W, 0)) * 4, H = size_t(std::max(pic.H, 0));
  if (pic.Pix.size() < row * H) return pic;
  for (size_t y = 0; y < H / 2; ++y)
    std::swap_ranges(pic.Pix.begin() + ptrdiff_t(y * row), pic.Pix.begin() + ptrdiff_t((y + 1) * row),
                     pic.Pix.begin() + ptrdiff_t((H - 1 - y) * row));
  return pic;
}

}  // namespace ov::tile
