// The grass, soil and gravel sheets of the ground cover, their blade and weed patterns,
// and the map of every ground sheet.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "world/tile/ground/cover.h"
#include "world/tile/ground/ground_sheets.h"
#include "world/tile/ground/sheet_rows.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/noise_octaves.h"
namespace ov::tile {

namespace {
using C3 = w3RGB;
inline C3 mix(C3 a, C3 b, double t) { return w3Mix(t, a, b); }
inline C3 mul(C3 a, double k) { return w3Mul(k, a); }
double S(double e0, double e1, double v) { return w3Smooth(e0, e1, v); }
int64_t idKey(double id) { return w3TruncI(10000000 * id); }
int64_t cells(double P, double cell) { return std::max<int64_t>(1, w3RoundI(P / cell)); }

// Sheet table: side in pixels and size in metres.
struct SheetSize {
  int side;
  double P;
};
constexpr SheetSize kSheets[kG3Classes] = {{0, 0},     {2048, 16}, {2048, 16}, {2048, 16}, {1024, 8}, {1024, 8},
                                           {1024, 8},  {1024, 16}, {1024, 16}, {1024, 8},  {1024, 16}, {1024, 16}};
}  // namespace

m3GrassP m3GrassParams(int i) {
  switch (i) {
    case 2:
      return {{82, 96, 52}, {136, 126, 82}, {104, 88, 66}, 0.36, 0.82, 0.04, 0, 0, 1200, 0.028, 0.9, 0.25, 0.5, {0.05, 0.11}, 0};
    case 3:
      return {{78, 94, 52}, {132, 124, 80}, {98, 84, 64}, 0.1, 0.96, 0.08, 0.045, 0, 1300, 0.016, 3.2, 0, 0.05, {0.022, 0.04}, 0};
    case 4:
      return {{70, 84, 48}, {118, 106, 70}, {88, 76, 58}, 0.2, 0.8, 0.02, 0, 0.16, 1400, 0.026, 1.6, 0.1, 0.15, {0.035, 0.08}, 0};
    default:
      return {{80, 96, 52}, {136, 126, 80}, {100, 86, 64}, 0.16, 0.92, 0.14, 0, 0, 1100, 0.018, 3.2, 0.05, 0.25, {0.025, 0.05}, 0};
  }
}

namespace {
// A blade turned to its angle (h4 its hash of the turn) and laid over a point dx, dy off
// its root: how much of the point it covers and where along the blade the point lies
// (0 at the root), or nothing where the point lies off the blade. One place for both
// searches, so the two find the same hit.
struct BladeOn {
  double coverage, along;
};
inline std::optional<BladeOn> bladeOver(double dx, double dy, double L, double h4, double angle, double spread,
                                        double width, double pix, double a) {
  const double phi = angle + spread * (2 * h4 - 1);
  const double tpos = (dx * std::cos(phi) + dy * std::sin(phi)) / L + 0.5;
  if (tpos < -0.05 || tpos > 1) return std::nullopt;
  const double w = std::max(width * (1 - 0.75 * std::max(0.0, tpos)), 0.5 * pix);
  const double across = std::abs(dx * std::sin(phi) - dy * std::cos(phi));
  const double cover = 1 - S(w / 2 - a / 2, w / 2 + a, across);
  if (cover <= 0.02) return std::nullopt;
  return BladeOn{std::min(1.0, cover * std::min(1.0, 1.4 * width / std::max(w, 0.000001))), tpos};
}

// The sine and cosine of phi (|phi| < 1e5) within 1e-11 of the library's, from a short
// series: false for any other phi.
inline bool seriesSinCos(double phi, double& sn, double& cs) {
  if (!(std::fabs(phi) < 1e5)) return false;
  // phi = k pi/2 + r with |r| <= pi/4: pi/2 in two parts, the first exact times any k here.
  const double k = std::nearbyint(phi * 0.63661977236758134);
  const double r = (phi - k * 1.5707963267341256) - k * 6.077100506506192e-11, r2 = r * r;
  const double sr = r + r * r2 * (-1.0 / 6 + r2 * (1.0 / 120 + r2 * (-1.0 / 5040 + r2 * (1.0 / 362880 + r2 * (-1.0 / 39916800)))));
  const double cr = 1 + r2 * (-0.5 + r2 * (1.0 / 24 + r2 * (-1.0 / 720 + r2 * (1.0 / 40320 + r2 * (-1.0 / 3628800 + r2 / 479001600)))));
  switch (int64_t(k) & 3) {
    case 0: sn = sr, cs = cr; break;
    case 1: sn = cr, cs = -sr; break;
    case 2: sn = -sr, cs = -cr; break;
    default: sn = -cr, cs = sr; break;
  }
  return true;
}

// Whether bladeOver might find the blade over the point: false only where it surely finds
// nothing, told from a sine and cosine of the turn worked out by a short series (within
// 1e-11 of the library's) and margins far wider than that error and the rounding, so
// that the library's sine and cosine, most of a blade's cost, are taken only for the few
// blades that come near the point. The same hits as bladeOver alone, on any machine.
inline bool mayCover(double dx, double dy, double L, double h4, double angle, double spread, double width, double pix,
                     double a) {
  const double phi = angle + spread * (2 * h4 - 1);
  double sn, cs;
  if (!(L > 0) || !(a > 0) || !(width >= 0) || !seriesSinCos(phi, sn, cs)) return true;  // not told here
  const double m = (std::fabs(dx) + std::fabs(dy)) * 2e-9;  // what the series and rounding may move a product by
  const double tpos = (dx * cs + dy * sn) / L + 0.5, mt = m / L + 1e-12;
  if (tpos < -0.05 - mt || tpos > 1 + mt) return false;
  // The widest the blade can be there: its width shrinks along it.
  const double w = std::max(width * (1 - 0.75 * std::max(0.0, tpos - mt)), 0.5 * pix);
  const double across = std::abs(dx * sn - dy * cs);
  return !(across - m > w / 2 + a);  // beyond the edge of the smoothstep: no cover at all
}
}  // namespace

m3BladeHit m3BladesCellByCell(int64_t seed, double x, double y, double P, double pix, double cs, double len0,
                              double len1, double width, double spread, double density, double angle) {
  const int64_t n = cells(P, cs);
  const double q = P / double(n), a = 0.6 * pix;
  const int64_t cx = w3FloorI(x / q), cy = w3FloorI(y / q);
  const int64_t r = std::min<int64_t>(-w3FloorI(-(len1 / 2) / q), 64);  // ceil, and never a hostile reach
  double best = -1;
  m3BladeHit hit;
  // The wrapped cell columns and rows of the reach, worked out once each, and how far
  // (x, y) lies outside each column and row of cells: a blade is rooted inside its cell
  // and no longer than the longer length, so a cell farther than that (with room to
  // spare for rounding) holds no blade that reaches the point and needs no hashing.
  int64_t kxs[129], kys[129];
  double gapX[129], gapY[129];
  const auto gap = [q](double v, int64_t c) {
    const double lo = double(c) * q, hi = double(c + 1) * q;
    return v < lo ? lo - v : v > hi ? v - hi : 0.0;
  };
  for (int64_t k = -r; k <= r; ++k) {
    kxs[k + r] = w3Mod(cx + k, n), kys[k + r] = w3Mod(cy + k, n);
    gapX[k + r] = gap(x, cx + k), gapY[k + r] = gap(y, cy + k);
  }
  const double reach = (std::max(std::abs(len0), std::abs(len1)) / 2 + std::abs(a)) * (1 + 1e-9) + 1e-9;
  const double reach2 = reach * reach;
  for (int64_t i = -r; i <= r; ++i)
    for (int64_t j = -r; j <= r; ++j) {
      if (gapX[j + r] * gapX[j + r] + gapY[i + r] * gapY[i + r] > reach2) continue;
      const int64_t kx = kxs[j + r], ky = kys[i + r];
      const auto h = [&](int s) { return m3H(kx, ky, seed + s); };
      // The root beyond the longest blade's reach: rejected below anyway, before its
      // length is hashed.
      const double dx = x - (double(cx + j) + h(0)) * q;
      if (dx * dx > reach2) continue;
      const double dy = y - (double(cy + i) + h(1)) * q;
      if (dx * dx + dy * dy > reach2) continue;
      const double L = len0 + (len1 - len0) * h(2);
      if (dx * dx + dy * dy > (L / 2 + a) * (L / 2 + a)) continue;
      if (density > 0 && h(3) > density) continue;
      const auto on = bladeOver(dx, dy, L, h(4), angle, spread, width, pix, a);
      if (!on) continue;
      const double V = 0.4 * on->along + h(5);
      if (V > best) {
        best = V;
        hit = {on->coverage, h(6), std::max(0.0, on->along)};
      }
    }
  return hit;
}

namespace {


// The seven hashes of each blade cell of one row of a blade grid, per thread: the pixels
// of a row and of the rows beside it read the same cells, so each cell is hashed once
// for all of them rather than once per pixel that looks at it.
struct BladeRow {
  int64_t seed = 0, n = 0, ky = -1;
  std::vector<std::array<double, 7>> h;  // by wrapped column
};
constexpr int64_t kBladeRowSlots = 16, kBladeSeedSlots = 4, kBladeRowMaxCells = 1 << 16, kBladeMaxReach = 7;
thread_local BladeRow tBladeRows[kBladeSeedSlots][kBladeRowSlots];
// The slot goes by the row's unwrapped index, so the rows of one search (fewer than the
// slots, one after another) never share one, also where they wrap.
const std::array<double, 7>* bladeRow(int64_t seed, int64_t n, int64_t row, int64_t ky) {
  BladeRow& s = tBladeRows[uint64_t(seed) % kBladeSeedSlots][w3Mod(row, kBladeRowSlots)];
  if (s.ky != ky || s.seed != seed || s.n != n) {
    s.h.resize(size_t(n));
    for (int64_t kx = 0; kx < n; ++kx)
      for (int k = 0; k < 7; ++k) s.h[size_t(kx)][size_t(k)] = m3H(kx, ky, seed + k);
    s.seed = seed, s.n = n, s.ky = ky;
  }
  return s.h.data();
}

// A blade whose root and length reach the point: its offset from the root, its length,
// its hashes, the highest value it could win with, and its place in the cells' order.
struct BladeCand {
  double dx, dy, L, bound;
  const double* h;
  int order;
};
// The winner among the candidates, tried from the highest bound down: the blades that can
// no longer beat the best so far are never turned (their sine and cosine are most of a
// blade's cost).
m3BladeHit bladeWinner(const BladeCand* cands, int nc, double angle, double spread, double width, double pix,
                       double a) {
  double best = -1;
  int bestOrder = -1;  // a value equal to the start never wins, as in the cell-by-cell search
  m3BladeHit hit;
  for (int k = 0; k < nc; ++k) {
    const BladeCand& c = cands[k];
    if (c.bound < best) break;  // neither this blade nor any after it can reach the best
    if (c.bound == best && c.order > bestOrder) continue;
    const double* h = c.h;
    const double dx = c.dx, dy = c.dy, L = c.L;
    if (!mayCover(dx, dy, L, h[4], angle, spread, width, pix, a)) continue;
    const auto on = bladeOver(dx, dy, L, h[4], angle, spread, width, pix, a);
    if (!on) continue;
    const double V = 0.4 * on->along + h[5];
    if (V > best || (V == best && c.order < bestOrder && bestOrder >= 0)) {
      best = V;
      bestOrder = c.order;
      hit = {on->coverage, h[6], std::max(0.0, on->along)};
    }
  }
  return hit;
}
}  // namespace

m3BladeHit m3Blades(int64_t seed, double x, double y, double P, double pix, double cs, double len0, double len1,
                    double width, double spread, double density, double angle) {
  const int64_t n = cells(P, cs);
  const double q = P / double(n), a = 0.6 * pix;
  const int64_t r = std::min<int64_t>(-w3FloorI(-(len1 / 2) / q), 64);  // ceil, and never a hostile reach
  if (r > kBladeMaxReach || n > kBladeRowMaxCells)
    return m3BladesCellByCell(seed, x, y, P, pix, cs, len0, len1, width, spread, density, angle);
  const int64_t cx = w3FloorI(x / q), cy = w3FloorI(y / q);
  // The wrapped cell columns and rows of the reach, worked out once each, and how far y
  // lies outside each row of cells: a blade is rooted inside its cell and no longer than
  // the longer length, so a row farther than that (with room to spare for rounding)
  // holds no blade that reaches the point.
  int64_t kxs[2 * kBladeMaxReach + 1], kys[2 * kBladeMaxReach + 1];
  double gapY[2 * kBladeMaxReach + 1];
  for (int64_t k = -r; k <= r; ++k) {
    kxs[k + r] = w3Mod(cx + k, n), kys[k + r] = w3Mod(cy + k, n);
    const double lo = double(cy + k) * q, hi = double(cy + k + 1) * q;
    gapY[k + r] = y < lo ? lo - y : y > hi ? y - hi : 0.0;
  }
  const double reach = (std::max(std::abs(len0), std::abs(len1)) / 2 + std::abs(a)) * (1 + 1e-9) + 1e-9;
  const double reach2 = reach * reach;
  // The blades that reach the point, with the bound of their value: V = 0.4 * tpos + h5
  // with tpos at most 1 (else the blade is dropped) is at most 0.4 + h5, rounding keeps
  // that order. Tried from the highest bound down, the blades that can no longer beat
  // the best so far are never turned (their sine and cosine are most of a blade's cost);
  // the winner is the one of the cell-by-cell search: the highest V, of equal ones the
  // earliest cell.
  BladeCand cands[(2 * kBladeMaxReach + 1) * (2 * kBladeMaxReach + 1)];
  int nc = 0;
  // Every cell of the reach is tested without branches: the root and length test drops
  // whatever the cell-by-cell search dropped earlier on the way (a cell beyond the reach,
  // a root beyond the longest blade: reach² lies above every (L / 2 + a)² by a margin far
  // wider than rounding), and the blades it keeps are few.
  const bool dense = density > 0;
  for (int64_t i = -r; i <= r; ++i) {
    if (gapY[i + r] * gapY[i + r] > reach2) continue;  // a whole row of cells out of reach
    const std::array<double, 7>* row = bladeRow(seed, n, cy + i, kys[i + r]);
    const double rowY = double(cy + i);
    for (int64_t j = -r; j <= r; ++j) {
      const double* h = row[kxs[j + r]].data();
      const double dx = x - (double(cx + j) + h[0]) * q;
      const double dy = y - (rowY + h[1]) * q;
      const double L = len0 + (len1 - len0) * h[2];
      const double d2 = dx * dx + dy * dy, lim = (L / 2 + a) * (L / 2 + a);
      const bool keep = !(d2 > lim) & !(dense & (h[3] > density));
      const BladeCand c{dx, dy, L, 0.4 + h[5], h, int((i + r) * (2 * r + 1) + (j + r))};
      if (!keep) continue;
      int at = nc++;  // kept sorted by bound, highest first, equal bounds in cell order
      while (at > 0 && cands[at - 1].bound < c.bound) {
        cands[at] = cands[at - 1];
        --at;
      }
      cands[at] = c;
    }
  }
  return bladeWinner(cands, nc, angle, spread, width, pix, a);
}

m3BladeRow::m3BladeRow(int64_t seed, double P, double pix, double cs, double len0, double len1, double width,
                       double spread)
    : seed_(seed), P_(P), pix_(pix), cs_(cs), len0_(len0), len1_(len1), width_(width), spread_(spread) {}

void m3BladeRow::points(const double* xs, size_t n) {
  xs_.assign(xs, xs + n), cx_.clear(), listed_ = false;
  if (n < 2 || n > size_t(INT32_MAX)) return xs_.clear();
  x0_ = xs[0], dxs_ = (xs[n - 1] - xs[0]) / double(n - 1);
  // The lists find a blade's points from their spacing: evenly spaced points only.
  for (size_t i = 0; i < n; ++i)
    if (!(std::fabs(xs[i] - (x0_ + double(i) * dxs_)) <= 1e-6 * dxs_) || !(dxs_ > 0)) return xs_.clear();
}

void m3BladeRow::row(double y) {
  y_ = y, whole_ = false, listed_ = false;
  roots_.clear(), at_.clear();
  const double P = P_, pix = pix_, cs = cs_, len0 = len0_, len1 = len1_;
  const int64_t seed = seed_;
  const int64_t n = cells(P, cs);
  const double q = P / double(n), a = 0.6 * pix;
  const int64_t r = std::min<int64_t>(-w3FloorI(-(len1 / 2) / q), 64);
  if (r > kBladeMaxReach || n > kBladeRowMaxCells || !(q > 0) || !std::isfinite(y)) return;
  const int64_t cy = w3FloorI(y / q);
  // The columns of the points on the sheet and their reach (with a column to spare on
  // either side for the floor's rounding); a point beyond goes to m3Blades.
  n_ = n, r_ = r, q_ = q, a_ = a, c0_ = -r - 1, c1_ = n + r + 1;
  const double reach = (std::max(std::abs(len0), std::abs(len1)) / 2 + std::abs(a)) * (1 + 1e-9) + 1e-9;
  const double reach2 = reach * reach;
  const std::array<double, 7>* rows[2 * kBladeMaxReach + 1] = {};
  const double* turns[2 * kBladeMaxReach + 1] = {};
  for (int64_t i = -r; i <= r; ++i) {
    const double lo = double(cy + i) * q, hi = double(cy + i + 1) * q;
    const double gapY = y < lo ? lo - y : y > hi ? y - hi : 0.0;
    if (gapY * gapY > reach2) continue;  // as m3Blades: a whole row of cells out of reach
    rows[i + r] = bladeRow(seed, n, cy + i, w3Mod(cy + i, n));
    // The hashes of a row stay in their slot while this reads them: the rows of one
    // search never share one.
    if (!xs_.empty()) turns[i + r] = turnsOf(w3Mod(cy + i, n), w3Mod(cy + i, int64_t(turns_.size())), rows[i + r]);
  }
  at_.reserve(size_t(c1_ - c0_ + 1));
  for (int64_t c = c0_; c < c1_; ++c) {
    at_.push_back(uint32_t(roots_.size()));
    const int64_t kx = w3Mod(c, n);
    for (int64_t i = -r; i <= r; ++i) {
      if (!rows[i + r]) continue;
      const double* h = rows[i + r][kx].data();
      const double dy = y - (double(cy + i) + h[1]) * q;
      const double L = len0 + (len1 - len0) * h[2];
      const double lim = (L / 2 + a) * (L / 2 + a), dyy = dy * dy;
      // dx * dx + dyy is never below dyy: a root that far off the row reaches no point of it.
      if (dyy > lim) continue;
      const double* tu = turns[i + r] ? turns[i + r] + 2 * kx : nullptr;
      roots_.push_back({(double(c) + h[0]) * q, dy, dyy, L, lim, h[3], h[4], h[5], h[6], int(i + r), tu ? tu[0] : 0,
                        tu ? tu[1] : 0, 1 / L});
    }
  }
  at_.push_back(uint32_t(roots_.size()));
  whole_ = true;
  if (!xs_.empty()) listRow();
}

const double* m3BladeRow::turnsOf(int64_t ky, int64_t slot, const std::array<double, 7>* hashes) {
  Turns& t = turns_[size_t(slot)];
  if (t.ky != ky || t.cs.size() != size_t(2 * n_)) {
    t.cs.resize(size_t(2 * n_));
    for (int64_t k = 0; k < n_; ++k) {
      // (for the quick test only: the series' closeness is all it needs)
      const double b = spread_ * (2 * hashes[k][4] - 1);
      double sn = 0, cs = 0;
      if (!seriesSinCos(b, sn, cs)) sn = std::sin(b), cs = std::cos(b);
      t.cs[size_t(2 * k)] = cs, t.cs[size_t(2 * k + 1)] = sn;
    }
    t.ky = ky;
  }
  return t.cs.data();
}

void m3BladeRow::listRow() {
  const size_t n = xs_.size();
  if (cx_.empty()) {
    cx_.resize(n);
    for (size_t i = 0; i < n; ++i) cx_[i] = w3FloorI(xs_[i] / q_);
  }
  const int64_t r = r_;
  const double q = q_;
  // Each blade reaches the points of one run: its root's reach (dx * dx + dy * dy within
  // lim) is a run of x, as are the points whose columns search its column (cx within r
  // of it), and the points rise. The run is found from the spacing with a margin of a
  // hundredth of a point and more than any rounding, then its ends are tried as at() tries
  // them, which keeps exactly the points at() keeps.
  lo_.resize(roots_.size()), hi_.resize(roots_.size());
  first_.assign(n + 1, 0);
  // How far across a blade can reach a point it covers: half its widest plus the edge's
  // smoothing (0 where the sizes are not those of a blade: no bound from it then).
  const double cover = width_ >= 0 && a_ > 0 && std::isfinite(width_) && std::isfinite(pix_)
                           ? std::max(width_, 0.5 * pix_) / 2 + a_
                           : 0;
  steps_.assign(n + 1, 0);
  int32_t* steps = steps_.data();  // +1 where a run starts, -1 after it ends
  for (int64_t c = c0_; c < c1_; ++c)
    for (uint32_t e = at_[size_t(c - c0_)]; e < at_[size_t(c - c0_) + 1]; ++e) {
      const Root& t = roots_[e];
      if (!std::isfinite(t.rx) || !std::isfinite(t.lim) || !std::isfinite(t.dyy)) return;  // not told here
      // A point the blade covers lies at most 0.55 L along it from the root (its position
      // along runs from -0.05 to 1) and at most w / 2 + a across it: beyond both, with room
      // to spare for rounding, bladeOver finds nothing, and the point needs no try.
      const double lim = t.L > 0 && cover > 0
                             ? std::min(t.lim, ((0.55 * t.L) * (0.55 * t.L) + cover * cover) * (1 + 1e-6))
                             : t.lim;
      const auto reaches = [&](int64_t i) {
        const double dx = xs_[size_t(i)] - t.rx;
        const double d2 = dx * dx + t.dyy;
        return !(d2 > t.lim) && !(d2 > lim) && cx_[size_t(i)] >= c - r && cx_[size_t(i)] <= c + r;
      };
      const double half = std::sqrt(std::max(0.0, lim - t.dyy));
      const double margin = 0.01 * dxs_ + 1e-6 * std::sqrt(t.lim) + 1e-12 * (1 + std::fabs(t.rx) + std::fabs(double(c) * q));
      const double lo = std::max(t.rx - half, double(c - r) * q) - margin;
      const double hi = std::min(t.rx + half, double(c + r + 1) * q) + margin;
      const double flo = std::ceil((lo - x0_) / dxs_), fhi = std::floor((hi - x0_) / dxs_);
      int64_t i0 = 0, i1 = -1;
      if (flo <= double(n - 1) && fhi >= 0 && flo <= fhi) {
        i0 = flo < 0 ? 0 : int64_t(flo), i1 = fhi > double(n - 1) ? int64_t(n - 1) : int64_t(fhi);
        while (i0 <= i1 && !reaches(i0)) ++i0;
        while (i1 >= i0 && !reaches(i1)) --i1;
      }
      lo_[e] = int32_t(i0), hi_[e] = int32_t(i1);
      if (i0 <= i1) ++steps[i0], --steps[i1 + 1];
    }
  // The count of blades of each point from the steps of the runs, and where its list starts.
  int64_t count = 0;
  for (size_t i = 0; i < n; ++i) count += steps[i], first_[i + 1] = first_[i] + uint32_t(count);
  list_.resize(first_[n]);
  // The cells' order: by cell row, then by column.
  fill_.assign(first_.begin(), first_.end() - 1);
  next_.assign(at_.begin(), at_.end() - 1);  // per column, its next root not yet listed
  uint32_t* __restrict fill = fill_.data();
  uint32_t* __restrict next = next_.data();
  uint32_t* __restrict list = list_.data();
  const uint32_t* ends = at_.data() + 1;
  const size_t cols = at_.size() - 1;
  for (int row = 0; row <= 2 * r; ++row)
    for (size_t col = 0; col < cols; ++col) {
      const uint32_t e = next[col];
      if (e >= ends[col] || roots_[e].row != row) continue;
      next[col] = e + 1;
      const int32_t i1 = hi_[e];
      for (int32_t i = lo_[e]; i <= i1; ++i) list[fill[i]++] = e;
    }
  listed_ = true;
}

m3BladeHit m3BladeRow::listed(size_t i, double x, double density, double angle) const {
  // The cell-by-cell search over the point's blades in the cells' order: the first
  // highest value wins. A blade whose bound (its value at the far end) does not beat the
  // best so far cannot win and is never turned.
  double best = -1;
  m3BladeHit hit;
  const bool dense = density > 0;
  // The quick test of mayCover with the blade's turn split into the point's angle and the
  // blade's own: the cosine and sine of their sum from those of the parts, worked out
  // once for the point and once for the cell.
  double sa = 0, ca = 0;
  const bool quick = std::fabs(angle) < 1e5 && a_ > 0 && width_ >= 0 && std::isfinite(spread_) &&
                     std::fabs(spread_) < 1e5 && seriesSinCos(angle, sa, ca);
  const double halfPix = 0.5 * pix_;
  for (uint32_t k = first_[i]; k < first_[i + 1]; ++k) {
    const Root& t = roots_[list_[k]];
    if ((dense && t.h3 > density) || !(0.4 + t.h5 > best)) continue;
    const double dx = x - t.rx, dy = t.dy;
    if (quick && t.L > 0) {
      const double cs = ca * t.cb - sa * t.sb, sn = sa * t.cb + ca * t.sb;
      const double m = (std::fabs(dx) + std::fabs(dy)) * 2e-9;
      const double tpos = (dx * cs + dy * sn) * t.invL + 0.5, mt = m * t.invL + 1e-12;
      if (tpos < -0.05 - mt || tpos > 1 + mt) continue;
      const double w = std::max(width_ * (1 - 0.75 * std::max(0.0, tpos - mt)), halfPix);
      if (std::abs(dx * sn - dy * cs) - m > w / 2 + a_) continue;
    }
    const auto on = bladeOver(dx, dy, t.L, t.h4, angle, spread_, width_, pix_, a_);
    if (!on) continue;
    const double V = 0.4 * on->along + t.h5;
    if (V > best) {
      best = V;
      hit = {on->coverage, t.h6, std::max(0.0, on->along)};
    }
  }
  return hit;
}

m3BladeHit m3BladeRow::at(double x, double density, double angle) const {
  if (listed_) {
    // One of the points named, whose column's reach lies inside the row's cells: from its list.
    const double f = std::nearbyint((x - x0_) / dxs_);
    if (f >= 0 && f < double(xs_.size())) {
      const size_t i = size_t(f);
      if (xs_[i] == x && cx_[i] - r_ >= c0_ && cx_[i] + r_ < c1_) return listed(i, x, density, angle);
    }
  }
  const int64_t cx = whole_ ? w3FloorI(x / q_) : 0;
  if (!whole_ || !(x == x) || cx - r_ < c0_ || cx + r_ >= c1_)
    return m3Blades(seed_, x, y_, P_, pix_, cs_, len0_, len1_, width_, spread_, density, angle);
  const int64_t r = r_;
  const double a = a_;
  // m3Blades' candidates: the blades that reach the point, highest bound first and equal
  // bounds in the cells' order, which here is the order of (cell row, column).
  BladeCand cands[(2 * kBladeMaxReach + 1) * (2 * kBladeMaxReach + 1)];
  double hs[(2 * kBladeMaxReach + 1) * (2 * kBladeMaxReach + 1)][7];
  int nc = 0;
  const bool dense = density > 0;
  for (int64_t j = -r; j <= r; ++j) {
    const size_t col = size_t(cx + j - c0_);
    for (uint32_t e = at_[col]; e < at_[col + 1]; ++e) {
      const Root& t = roots_[e];
      const double dx = x - t.rx;
      const double d2 = dx * dx + t.dyy;
      if (d2 > t.lim || (dense && t.h3 > density)) continue;
      const int order = int(t.row * (2 * r + 1) + (j + r));
      double* h = hs[nc];
      h[3] = t.h3, h[4] = t.h4, h[5] = t.h5, h[6] = t.h6;
      const BladeCand c{dx, t.dy, t.L, 0.4 + t.h5, h, order};
      int at = nc++;
      while (at > 0 && (cands[at - 1].bound < c.bound || (cands[at - 1].bound == c.bound && cands[at - 1].order > order))) {
        cands[at] = cands[at - 1];
        --at;
      }
      cands[at] = c;
    }
  }
  return bladeWinner(cands, nc, angle, spread_, width_, pix_, a);
}

namespace {
// The hashes of the three by three rosette cells around the cell last asked for, per
// thread and per seed slot: a rosette cell spans many pixels, which all read the same
// nine cells. The hashes follow from (seed, n, cx, cy) alone, so whatever a thread asked
// before (and however busy the machine) the values are the hashes'; nothing outlives the
// process.
struct RosetteMemo {
  bool set = false;
  int64_t seed = 0, n = 0, cx = 0, cy = 0;
  int64_t kx[3] = {}, ky[3] = {};
  double h[9][7] = {};
};
constexpr size_t kRosetteSlots = 8;
thread_local RosetteMemo tRosettes[kRosetteSlots];
}  // namespace

namespace {
// The leaf of the rosette of cell (c, r) (kx, ky wrapped; h its seven hashes) over the
// point (x, y), where its cover beats hit's: one place for both searches.
inline void rosetteLeaf(bool broad, int64_t seed, double x, double y, double q, int64_t c, int64_t r, int64_t kx,
                        int64_t ky, const double* hs, double radius, m3RosetteHit& hit) {
  const auto h = [hs](int s) { return hs[s]; };
  const double dx = x - (double(c) + 0.2 + 0.6 * h(2)) * q, dy = y - (double(r) + 0.2 + 0.6 * h(3)) * q;
  const double R = radius * (0.6 + 0.6 * h(1));
  // Clearly beyond the radius (room to spare for hypot's rounding): no hypot needed.
  if (dx * dx + dy * dy > R * R * (1 + 1e-6)) return;
  const double d = std::hypot(dx, dy);
  if (d > R || d < 0.000001) return;
  const double alpha = std::atan2(dy, dx) + 6.283 * h(5) + 62.83;
  const int64_t leaves = 6 + w3FloorI(5 * h(4));
  const double sector = 6.283 / double(leaves);
  const double m = std::fmod(alpha, sector) / sector - 0.5;
  const int64_t e = w3FloorI(alpha / sector);
  const double rho = d / ((0.55 + 0.45 * m3H(16 * kx + w3Mod(e, 16), ky, seed + 7)) * R);
  if (rho > 1) return;
  const double hw = broad ? 0.3 * std::sqrt(std::max(0.0, std::sin(M_PI * rho)))
                          : 0.16 * std::sin(M_PI * std::min(1.0, 1.05 * rho)) * (0.6 + 0.4 * std::abs(std::sin(19 * rho)));
  if (hw > std::abs(m)) {
    const double cover = 1 - S(0.75 * hw, hw, std::abs(m));
    if (cover > hit.coverage) hit = {cover, rho, h(6)};
  }
}
}  // namespace

m3RosetteHit m3Rosette(bool broad, int64_t seed, double x, double y, double P, double cell, double prob, double radius) {
  const int64_t n = cells(P, cell);
  const double q = P / double(n);
  const int64_t cx = w3FloorI(x / q), cy = w3FloorI(y / q);
  m3RosetteHit hit;
  RosetteMemo& memo = tRosettes[uint64_t(seed) % kRosetteSlots];
  if (!memo.set || memo.seed != seed || memo.n != n || memo.cx != cx || memo.cy != cy) {
    for (int k = 0; k < 3; ++k) memo.kx[k] = w3Mod(cx + k - 1, n), memo.ky[k] = w3Mod(cy + k - 1, n);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        for (int s = 0; s < 7; ++s) memo.h[i * 3 + j][s] = m3H(memo.kx[j], memo.ky[i], seed + s);
    memo.set = true, memo.seed = seed, memo.n = n, memo.cx = cx, memo.cy = cy;
  }
  for (int64_t i = -1; i <= 1; ++i)
    for (int64_t j = -1; j <= 1; ++j) {
      const double* hs = memo.h[(i + 1) * 3 + (j + 1)];
      if (hs[0] > prob) continue;
      rosetteLeaf(broad, seed, x, y, q, cx + j, cy + i, memo.kx[j + 1], memo.ky[i + 1], hs, radius, hit);
    }
  return hit;
}

m3RosetteRow::m3RosetteRow(bool broad, int64_t seed, double P, double cell, double prob, double radius)
    : broad_(broad), seed_(seed), P_(P), cell_(cell), prob_(prob), radius_(radius) {}

void m3RosetteRow::row(double y) {
  y_ = y, whole_ = false;
  near_.clear();
  const int64_t n = cells(P_, cell_);
  const double q = P_ / double(n);
  if (!(q > 0) || !std::isfinite(y) || !std::isfinite(radius_) || n > (int64_t(1) << 20)) return;
  n_ = n, q_ = q, cy_ = w3FloorI(y / q);
  // The cells of the three rows a point of this row searches, of every column a point on
  // the sheet searches (-1 .. n), whose rosette reaches the row: the points of a run of x
  // around the root at most, the run widened by far more than any rounding.
  for (int64_t i = -1; i <= 1; ++i) {
    const int64_t r = cy_ + i, ky = w3Mod(r, n);
    for (int64_t c = -1; c <= n; ++c) {
      Near e;
      e.c = c, e.kx = w3Mod(c, n), e.ky = ky, e.i = int(i);
      e.h[0] = m3H(e.kx, ky, seed_);
      if (e.h[0] > prob_) continue;
      for (int s = 1; s < 7; ++s) e.h[s] = m3H(e.kx, ky, seed_ + s);
      const double dy = y - (double(r) + 0.2 + 0.6 * e.h[3]) * q;
      const double R = radius_ * (0.6 + 0.6 * e.h[1]), R2 = R * R * (1 + 1e-6);
      if (dy * dy > R2) continue;  // dx * dx + dy * dy is never below dy * dy
      const double rx = (double(c) + 0.2 + 0.6 * e.h[2]) * q;
      const double half = std::sqrt(R2 - dy * dy), margin = 1e-7 * (1 + std::fabs(rx)) + 1e-6 * std::fabs(R);
      e.lo = rx - half - margin, e.hi = rx + half + margin;
      near_.push_back(e);
    }
  }
  whole_ = true;
}

m3RosetteHit m3RosetteRow::at(double x) const { return at(x, prob_); }

m3RosetteHit m3RosetteRow::at(double x, double prob) const {
  const int64_t cx = whole_ && x == x ? w3FloorI(x / q_) : -1;
  if (cx < 0 || cx >= n_ || !(prob <= prob_)) return m3Rosette(broad_, seed_, x, y_, P_, cell_, prob, radius_);
  // m3Rosette's cells in its order, of those only the ones whose rosette can reach x.
  m3RosetteHit hit;
  for (const Near& e : near_) {
    if (e.c < cx - 1 || e.c > cx + 1 || x < e.lo || x > e.hi || e.h[0] > prob) continue;
    rosetteLeaf(broad_, seed_, x, y_, q_, e.c, cy_ + e.i, e.kx, e.ky, e.h, radius_, hit);
  }
  return hit;
}

namespace {
enum GrassField { gI, gJ, gA, gDry, gTheta, gClover, gLitter, gTrail, gTrailOn, kGrassFields };
constexpr m3FieldOf kGrassF[kGrassFields] = {{3, 4, 0.09}, {3, 5, 1.1},  {2, 6, 4.0},  {4, 7, 2.6},  {2, 16, 0.5},
                                           {3, 8, 0.35}, {2, 20, 0.8}, {2, 14, 0.7}, {2, 15, 1.6}};
enum SoilField { sE, sF, sD, sMoss, kSoilFields };
constexpr m3FieldOf kSoilF[kSoilFields] = {{3, 1500, 2.4}, {3, 1501, 0.35}, {3, 1503, 1.5}, {2, 1508, 0.4}};
enum GravelField { vL, vFines, vWeeds, vAngle, kGravelFields };
constexpr m3FieldOf kGravelF[kGravelFields] = {{3, 1600, 2.2}, {3, 1601, 1.1}, {3, 1620, 0.7}, {2, 1621, 0.4}};

// The grass's two blade grids: the blades, and the thatch under them.
struct BladeGrid {
  int64_t seed;
  double cs, len0, len1, width, spread;
};
std::array<BladeGrid, 2> grassBlades(const m3GrassP& p) {
  return {BladeGrid{p.seed + 30, p.bladeCs, p.bladeL[0], p.bladeL[1], 0.0035, p.spread},
          BladeGrid{p.seed + 40, 2.2 * p.bladeCs, 1.2 * p.bladeL[0], 1.3 * p.bladeL[1], 0.0025, 3.2}};
}

// Blade grid k at density and angle: B(k, density, angle), from m3Blades at the pixel or
// from the row's m3BladeRow (the same hits).
// The rosette weeds' two grids: i 1 the broad-leaved.
struct RosetteGrid {
  bool broad;
  int64_t seed;
  double cell, prob, radius;
};
std::array<RosetteGrid, 2> grassRosettes(const m3GrassP& p) {
  std::array<RosetteGrid, 2> g;
  for (int i = 0; i < 2; ++i)
    g[size_t(i)] = {i == 1, p.seed + 7 * i + 50, 0.55 + 0.25 * i, (0.6 - 0.25 * i) * p.weeds, 0.09 + 0.03 * i};
  return g;
}

// Rosette grid i at the pixel: W(i), from m3Rosette or from the row's m3RosetteRow.
template <class Fields, class Blades, class Weeds>
m3Px grassPx(double x, double y, double P, const m3GrassP& p, const Fields& F, const Blades& B, const Weeds& W) {
  const int64_t s0 = p.seed;
  const double I = F(gI), J = F(gJ), A = F(gA);
  const double dens = std::clamp(0.9 * (I - 0.5) + p.density + 0.4 * (J - 0.5), 0.0, 1.0);
  const double dry = S(0.42, 0.85, 0.6 * (p.dryAmt - 0.2) + F(gDry)) * std::min(1.0, 2.2 * p.dryAmt);
  const double theta = 12.566 * F(gTheta);
  const m3BladeHit b1 = B(0, std::max(0.05, dens), theta), b2 = B(1, 0, theta);
  C3 G = mix(mul(p.lush, 0.42), mix(p.soil, {112, 98, 70}, 0.4), 0.8 * (1 - dens));
  G = mul(G, 0.85 + 0.3 * m3H(w3TruncI(500 * x), w3TruncI(500 * y), s0 + 2) * (1 - S(p.pix, 3 * p.pix, 0.002)));
  G = mix(G, mix({124, 110, 78}, {150, 136, 100}, b2.tint), (p.thatch + 0.5 * (1 - dens) + 0.35) * b2.coverage);
  const double mx = std::clamp(0.35 * (b1.tint - 0.5) + 0.9 * dry * (0.4 * I + 0.6) +
                                   (b1.tint > 0.75 ? 1.2 * (b1.tint - 0.75) * p.dryAmt : 0),
                               0.0, 1.0);
  const C3 blade = mul(mix(p.lush, p.dry, mx), 0.72 + 0.22 * b1.tint + 0.32 * b1.along);
  C3 c = mix(G, blade, b1.coverage);
  double h = 0.004 * (I - 0.5) + 0.0012 * b2.coverage + (0.003 * b1.along + 0.002) * b1.coverage;
  const double sm = 0.12 + 0.04 * b1.coverage;
  if (p.clover > 0) {
    const double k = (0.6 * I + 0.4) * S(0.72 - p.clover, 0.84 - p.clover, F(gClover));
    if (k > 0) {
      const m3CellOut cl = m3Cell(s0 + 9, x, y, P, P, 0.009);
      const double leaf = S(0.0006, 0.0025, cl.f2 - cl.f1) * S(0.007, 0.003, cl.f1) * (0.7 + 0.3 * m3H(idKey(cl.id), 0, s0 + 19));
      c = mix(c, mul({66, 86, 50}, 0.5 * leaf + 0.6), 0.6 * leaf * k);
      h += 0.002 * leaf * k;
    }
  }
  if (p.weeds > 0)
    for (int i = 0; i < 2; ++i) {
      const m3RosetteHit r = W(i);
      if (r.coverage <= 0) continue;
      const double b = 0.7 + 0.25 * r.rho + 0.15 * r.tint;
      C3 weed = mul(i == 0 ? C3{64, 84, 42} : C3{82, 98, 54}, b);
      if (i == 1 && std::abs(5 * r.rho - std::floor(5 * r.rho) - 0.5) < 0.08) weed = mul(weed, 1.12);
      const double a = (1 - 0.4 * b1.coverage) * r.coverage;
      h += 0.0025 * a;
      c = mix(c, weed, a);
    }
  if (p.litter > 0) {
    const m3CellOut lf = m3Cell(s0 + 10, x, y, P, P, 0.05);
    const double n = F(gLitter);
    const int64_t key = idKey(lf.id);
    if (m3H(key, 3, s0 + 11) < (1.4 * n + 0.3) * p.litter && lf.f1 < 0.014) {
      static const C3 kLeaves[4] = {{104, 80, 52}, {118, 88, 50}, {86, 68, 48}, {128, 108, 70}};
      const C3 leaf = mul(kLeaves[std::clamp<int64_t>(w3TruncI(3.999 * m3H(key, 4, s0 + 12)), 0, 3)],
                          0.85 + 0.3 * m3H(w3TruncI(400 * x), w3TruncI(400 * y), s0 + 13));
      const double m = 0.85 * (1 - S(0.009, 0.014, lf.f1));
      h += 0.002 * m + 0.0005 * S(0, 0.004, lf.f2 - lf.f1);
      c = mix(c, leaf, m);
    }
    const double w = std::sin(2.2 * std::sin(3.1 * y) + 7.3 * x);
    const double l = m3Line(F(gTrail) + 0.5 * w - 0.5, 0.006);
    if (l > 0 && F(gTrailOn) > 0.68) {
      h += 0.003 * l;
      c = mix(c, {74, 60, 46}, 0.7 * l);
    }
  }
  if (p.stripes > 0) {
    const int64_t k = w3TruncI(x / 2);
    const double xm = std::fmod(x, 2);
    c = mul(c, 1 + (k % 2 != 0 ? -1 : 1) * p.stripes * S(0, 0.08, xm) * S(0, 0.08, 2 - xm));
  }
  c = mul(c, 1 + 0.1 * (A - 0.5) + 0.08 * (J - 0.5));
  m3Px o;
  o.c = c, o.h = h, o.s = sm;
  return o;
}

template <class Fields>
m3Px soilPx(double x, double y, double P, const Fields& F) {
  const double e = F(sE), f = F(sF), t = m3H(w3TruncI(300 * x), w3TruncI(300 * y), 1502) - 0.5;
  C3 c = w3Add(10 * t, mul({112, 96, 74}, 1 + 0.14 * (e - 0.5) + 0.1 * (f - 0.5)));
  double h = 0.004 * (f - 0.5) + 0.0006 * t;
  const double d = S(0.58, 0.75, F(sD));
  c = mix(c, {80.64, 69.12, 53.28}, 0.6 * d);
  const m3CellOut pb = m3Cell(1504, x, y, P, P, 0.035);
  const int64_t key = idKey(pb.id);
  if (m3H(key, 1, 1505) < 0.12) {
    const double K = 0.003 + 0.007 * m3H(key, 2, 1506);
    if (pb.f1 < K) {
      const double m = 0.8 * (1 - S(0.6 * K, K, pb.f1));
      h += 0.6 * K * m;
      c = mix(c, mul({128, 120, 106}, 0.75 + 0.35 * m3H(key, 3, 1507)), m);
    }
  }
  const double k = S(0.72, 0.8, F(sMoss));
  if (k > 0) {
    const m3CellOut ms = m3Cell(1509, x, y, P, P, 0.01);
    c = mix(c, mul({92, 96, 60}, 0.8 + 0.3 * S(0.0003, 0.002, ms.f2 - ms.f1)), 0.6 * k);
    h += 0.003 * k;
  }
  m3Px o;
  o.c = c, o.h = h, o.s = 0.1 + 0.08 * d;
  return o;
}

// The gravel's weeds at the pixel (x, y): the blades' hit and the rosette's, from
// m3Blades and m3Rosette or from the row's m3BladeRow and m3RosetteRows.
struct GravelWeedsAt {
  double x, y, P;
  m3BladeHit blades(double density, double angle) const {
    return m3Blades(1622, x, y, P, P / 1024, 0.022, 0.03, 0.08, 0.0035, 3.2, density, angle);
  }
  m3RosetteHit rosette(bool broad, double prob) const { return m3Rosette(broad, 1624, x, y, P, 0.6, prob, 0.08); }
};

template <class Fields, class Weeds>
m3Px gravelPx(double x, double y, double P, const Fields& F, const Weeds& W) {
  const double l = F(vL), fines = S(0.5, 0.75, F(vFines));
  const m3CellOut sm = m3Cell(1602, x, y, P, P, 0.03), lg = m3Cell(1603, x + 0.007, y + 0.011, P, P, 0.055);
  const int64_t k1 = idKey(sm.id), k2 = idKey(lg.id);
  double dome = S(0, 0.012, sm.f2 - sm.f1), t = 1 - S(0.003, 0.011, sm.f2 - sm.f1), pick = m3H(k1, 0, 1604);
  if (m3H(k2, 1, 1606) < 0.16 && 1 - S(0.004, 0.015, lg.f2 - lg.f1) < 0.5) {
    dome = S(0, 0.02, lg.f2 - lg.f1), pick = m3H(k2, 0, 1605), t = 1 - S(0.004, 0.015, lg.f2 - lg.f1);
  }
  const C3 stone = pick < 0.08 ? C3{92, 90, 86} : pick < 0.4 ? C3{150, 146, 138} : pick < 0.75 ? C3{158, 149, 132}
                   : pick < 0.94 ? C3{140, 126, 108} : C3{196, 190, 178};
  C3 c = w3Add(8 * (m3H(w3TruncI(400 * x), w3TruncI(400 * y), 1607) - 0.5), mul(stone, 0.66 + 0.46 * std::sqrt(dome)));
  c = mix(c, {104, 96, 84}, 0.9 * t);
  c = mix(c, {119.6, 110.4, 96.6}, 0.35 * fines);
  c = mul(c, 1 + 0.1 * (l - 0.5));
  double h = (1 - 0.6 * fines) * 0.006 * dome - 0.003 * t + 0.002 * (l - 0.5);
  if (m3H(k1, 7, 1609) < 0.07 && t < 0.5) c = mul({58, 57, 55}, 0.85 + 0.3 * dome);
  const double u = S(0.55, 0.8, F(vWeeds) + 0.08 * (1 - fines));
  if (u > 0.02) {
    const m3BladeHit b = W.blades(std::max(0.001, 0.95 * u), 12.566 * F(vAngle));
    if (b.coverage > 0) {
      const double k = std::clamp(0.6 * (b.tint - 0.5) + 0.25, 0.0, 1.0);
      c = mix(c, mul(mix({84, 98, 54}, {140, 128, 84}, k), 0.72 + 0.2 * b.tint + 0.3 * b.along), b.coverage);
      h += (0.003 * b.along + 0.002) * b.coverage;
    }
    const bool broad = w3TruncI(1.999 * m3H(w3TruncI(x / 0.6), w3TruncI(y / 0.6), 1623)) == 1;
    const m3RosetteHit r = W.rosette(broad, 0.35 * u);
    if (r.coverage > 0) {
      c = mix(c, mul({70, 90, 46}, 0.7 + 0.25 * r.rho + 0.15 * r.tint), r.coverage);
      h += 0.0025 * r.coverage;
    }
  }
  m3Px o;
  o.c = c, o.h = h, o.s = 0.08 + 0.05 * dome;
  return o;
}

}  // namespace

m3Px m3GrassPx(double x, double y, double P, const m3GrassP& p) {
  const std::array<BladeGrid, 2> g = grassBlades(p);
  const std::array<RosetteGrid, 2> w = grassRosettes(p);
  return grassPx(
      x, y, P, p, m3FieldsAt(kGrassF, p.seed, x, y, P),
      [&](int k, double density, double angle) {
        const BladeGrid& b = g[size_t(k)];
        return m3Blades(b.seed, x, y, P, p.pix, b.cs, b.len0, b.len1, b.width, b.spread, density, angle);
      },
      [&](int i) {
        const RosetteGrid& r = w[size_t(i)];
        return m3Rosette(r.broad, r.seed, x, y, P, r.cell, r.prob, r.radius);
      });
}
m3Px m3SoilPx(double x, double y, double P) { return soilPx(x, y, P, m3FieldsAt(kSoilF, 0, x, y, P)); }
m3Px m3GravelPx(double x, double y, double P) {
  return gravelPx(x, y, P, m3FieldsAt(kGravelF, 0, x, y, P), GravelWeedsAt{x, y, P});
}

m3Map m3Grass(int i) {
  if (i < 1 || i >= kG3Classes) return {};
  const int side = kSheets[i].side;
  const double P = kSheets[i].P;
  m3Map m = newM3Map(side, side, side / P, side / P);
  m3GrassP gp = m3GrassParams(i);
  gp.pix = P / side;
  const std::array<BladeGrid, 2> blades = grassBlades(gp);
  const auto noRow = [] { return m3NoRow{}; };
  struct BladeRows {
    std::array<m3BladeRow, 2> grids;
    std::vector<m3RosetteRow> weeds;  // none where the sheet has no weeds
    void row(double y) {
      for (auto& g : grids) g.row(y);
      for (auto& w : weeds) w.row(y);
    }
  };
  const std::array<RosetteGrid, 2> rosettes = grassRosettes(gp);
  std::vector<double> xs(static_cast<size_t>(m.W));
  for (int x = 0; x < m.W; x++) xs[size_t(x)] = (x + 0.5) / m.pxU;  // the points m3DrawByRows paints
  const auto bladeRows = [&] {
    const auto grid = [&](const BladeGrid& b) {
      m3BladeRow g(b.seed, P, gp.pix, b.cs, b.len0, b.len1, b.width, b.spread);
      g.points(xs.data(), xs.size());
      return g;
    };
    BladeRows rows{{grid(blades[0]), grid(blades[1])}, {}};
    if (gp.weeds > 0)
      for (const RosetteGrid& r : rosettes) rows.weeds.emplace_back(r.broad, r.seed, P, r.cell, r.prob, r.radius);
    return rows;
  };
  const auto grass = [&](double x, double y, const auto& F, const BladeRows& rows) {
    return grassPx(
        x, y, P, gp, F, [&](int k, double density, double angle) { return rows.grids[size_t(k)].at(x, density, angle); },
        [&](int i) { return rows.weeds[size_t(i)].at(x); });
  };
  const auto soil = [&](double x, double y, const auto& F, m3NoRow) { return soilPx(x, y, P, F); };
  // The gravel's weeds a row at a time: the blades, and the rosettes of both leaf shapes
  // (their cells are one grid), kept for the rosettes' highest share (0.35).
  struct WeedRows {
    m3BladeRow blades;
    std::array<m3RosetteRow, 2> rosettes;  // narrow, broad
    void row(double y) {
      blades.row(y);
      for (auto& r : rosettes) r.row(y);
    }
  };
  const auto weedRows = [&] {
    WeedRows w{m3BladeRow(1622, P, P / 1024, 0.022, 0.03, 0.08, 0.0035, 3.2),
               {m3RosetteRow(false, 1624, P, 0.6, 0.35, 0.08), m3RosetteRow(true, 1624, P, 0.6, 0.35, 0.08)}};
    w.blades.points(xs.data(), xs.size());
    return w;
  };
  struct WeedsFrom {
    const WeedRows& w;
    double x;
    m3BladeHit blades(double density, double angle) const { return w.blades.at(x, density, angle); }
    m3RosetteHit rosette(bool broad, double prob) const { return w.rosettes[broad ? 1 : 0].at(x, prob); }
  };
  const auto gravel = [&](double x, double y, const auto& F, const WeedRows& w) { return gravelPx(x, y, P, F, WeedsFrom{w, x}); };
  switch (i) {
    case 5: m3DrawByRows(m, P, kSoilF, kSoilFields, 0, {}, noRow, soil); break;
    case 6: m3DrawByRows(m, P, kGravelF, kGravelFields, 0, {}, weedRows, gravel); break;
    case 7: case 8: case 9: case 10: case 11: m3DrawRockSheet(m, i, P); break;
    default: {
      // The clover's and the litter's fields only where the sheet has them.
      std::vector<bool> use(kGrassFields, true);
      use[gClover] = gp.clover > 0;
      use[gLitter] = use[gTrail] = use[gTrailOn] = gp.litter > 0;
      m3DrawByRows(m, P, kGrassF, kGrassFields, gp.seed, use, bladeRows, grass);
    }
  }
  m.matchMean(wg3SheetTarget(i));
  return m;
}

}  // namespace ov::tile
