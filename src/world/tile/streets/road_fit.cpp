#include "world/tile/streets/road_fit.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <type_traits>

#include "world/tile/kit/image_kit.h"

#include "world/tile/streets/street_state.h"
namespace ov::tile {
namespace {
using FitP = std::array<double, 2>;
}  // namespace

bool w3FitCounts(const w3FitRd& c, double r, const FitP& p, w3FitRd::Near& n, size_t from, size_t to) {
  n = c.near(r, p[0], p[1], from, to);
  return n.within && (n.d <= 0.2 * c.hw || !w3FitPastEnd(c, p[0], p[1]));
}

bool w3FitRoadOf(const wtRoadIn& r, double hmin, double mpu, w3FitRd& c) {
  if (r.Pts.size() < 2 || !(r.Width > 0 && r.Width <= 60)) return false;
  c = w3FitRd{};
  c.hw = 0.5 * r.Width;
  c.brid = r.Bridge == 1;
  c.svc = r.Kind == "service";
  c.building = !(c.svc || r.Kind == "track" || r.Kind == "path" || r.Kind == "footway");
  c.rank = w3RankOf(r.Kind);
  const double inf = std::numeric_limits<double>::infinity();
  c.lo = {inf, inf}, c.hi = {-inf, -inf};
  for (size_t j = 0; j < r.Pts.size(); j++) {
    const FitP q{r.Pts[j][0] * mpu, r.Pts[j][1] * mpu};
    c.p.push_back(q);
    c.lo = {std::fmin(c.lo[0], q[0]), std::fmin(c.lo[1], q[1])};
    c.hi = {std::fmax(c.hi[0], q[0]), std::fmax(c.hi[1], q[1])};
    if (r.Y.size() == r.Pts.size()) c.y.push_back(r.Y[j] - hmin);
  }
  return true;
}

std::vector<w3FitRd> w3FitRoads(const wtTileIn& t, double mpu) {
  std::vector<w3FitRd> out;
  w3FitRd c;
  for (const auto& r : t.Roads)
    if (w3FitRoadOf(r, t.HMin, mpu, c)) out.push_back(std::move(c));
  return out;
}

w3FitGrid::w3FitGrid(const std::vector<w3FitRd>& cs, double margin, bool scan)
    : cs_(&cs), margin_(margin), scan_(scan || !(margin >= 0)) {
  if (scan_) return;
  const double inf = std::numeric_limits<double>::infinity();
  double x0 = inf, z0 = inf, x1 = -inf, z1 = -inf;
  auto grown = [&](const w3FitRd& c, std::array<double, 4>& b) {
    const double g = c.hw + margin;
    b = {c.lo[0] - g, c.lo[1] - g, c.hi[0] + g, c.hi[1] + g};
    return b[0] <= b[2] && b[1] <= b[3];  // no finite point, no box
  };
  std::array<double, 4> b{};
  for (const auto& c : cs)
    if (grown(c, b)) x0 = std::fmin(x0, b[0]), z0 = std::fmin(z0, b[1]), x1 = std::fmax(x1, b[2]), z1 = std::fmax(z1, b[3]);
  if (!(x0 <= x1)) return;  // no corridor can be near anything
  const double span = std::fmax(x1 - x0, z1 - z0);
  if (!std::isfinite(span) || cs.size() > UINT32_MAX) {
    scan_ = true;
    return;
  }
  // At most 128 × 128 cells, none under 8 m: the lists stay small for any input.
  x0_ = x0, z0_ = z0, cell_ = std::fmax(8.0, span / 128);
  nx_ = std::min<int64_t>(w3FloorI((x1 - x0) / cell_) + 1, 129);
  nz_ = std::min<int64_t>(w3FloorI((z1 - z0) / cell_) + 1, 129);
  auto cellOf = [&](double v, double v0, int64_t n) { return std::clamp<int64_t>(w3FloorI((v - v0) / cell_), 0, n - 1); };
  // A corridor is filed under the cells of each segment's box grown by its half width
  // plus margin: its nearest point lies on some segment, so a point within hw + margin of
  // the line lies in that segment's grown box. Two passes over the same walk: count,
  // then fill; a cell takes a corridor once (its segments come one after another).
  std::vector<char> isWide(cs.size(), 0);
  for (size_t i = 0; i < cs.size(); i++) {
    const w3FitRd& c = cs[i];
    const double g = c.hw + margin;
    if (!grown(c, b) || !(g >= 0)) continue;
    // A corridor whose segment boxes would fill over a quarter of the grid is kept once
    // and merged into every answer; so is one with a point that is not finite.
    int64_t cells = 0;
    for (size_t k = 0; k + 1 < c.p.size() && !isWide[i]; k++) {
      const auto &a = c.p[k], &e = c.p[k + 1];
      if (!std::isfinite(a[0]) || !std::isfinite(a[1]) || !std::isfinite(e[0]) || !std::isfinite(e[1])) {
        isWide[i] = 1;
        break;
      }
      const int64_t gx0 = cellOf(std::fmin(a[0], e[0]) - g, x0_, nx_), gx1 = cellOf(std::fmax(a[0], e[0]) + g, x0_, nx_);
      const int64_t gz0 = cellOf(std::fmin(a[1], e[1]) - g, z0_, nz_), gz1 = cellOf(std::fmax(a[1], e[1]) + g, z0_, nz_);
      cells += (gx1 - gx0 + 1) * (gz1 - gz0 + 1);
      if (cells * 4 > nx_ * nz_ && nx_ * nz_ > 16) isWide[i] = 1;
    }
    if (isWide[i]) wide_.push_back(uint32_t(i));
  }
  std::vector<uint32_t> count(size_t(nx_ * nz_) + 1, 0), last(size_t(nx_ * nz_), UINT32_MAX);
  // The cells of segment k's box grown by g.
  auto cellsOf = [&](const w3FitRd& c, size_t k, double g) {
    const auto &a = c.p[k], &e = c.p[k + 1];
    return std::array<int64_t, 4>{cellOf(std::fmin(a[0], e[0]) - g, x0_, nx_), cellOf(std::fmax(a[0], e[0]) + g, x0_, nx_),
                                  cellOf(std::fmin(a[1], e[1]) - g, z0_, nz_), cellOf(std::fmax(a[1], e[1]) + g, z0_, nz_)};
  };
  // put(cell, i) once per cell corridor i is listed in; then, when given, seg(cell, k) for
  // every segment k of i whose box grown a little more than g reaches a cell i is listed
  // in, so that a segment left out of a cell's span lies clearly farther than g from it.
  auto walk = [&](auto&& put, auto&& seg) {
    for (size_t i = 0; i < cs.size(); i++) {
      const w3FitRd& c = cs[i];
      std::array<double, 4> box{};
      const double g = c.hw + margin;
      if (isWide[i] || !grown(c, box) || !(g >= 0)) continue;  // wide, or never near
      for (size_t k = 0; k + 1 < c.p.size(); k++) {
        const auto r = cellsOf(c, k, g);
        for (int64_t iz = r[2]; iz <= r[3]; iz++)
          for (int64_t ix = r[0]; ix <= r[1]; ix++) {
            const size_t cell = size_t(ix + iz * nx_);
            if (last[cell] == uint32_t(i)) continue;
            last[cell] = uint32_t(i);
            put(cell, uint32_t(i));
          }
      }
      if constexpr (!std::is_same_v<std::decay_t<decltype(seg)>, std::nullptr_t>) {
        const double more = g + 1e-6 * (1 + g + std::fabs(c.lo[0]) + std::fabs(c.lo[1]) + std::fabs(c.hi[0]) + std::fabs(c.hi[1]));
        for (size_t k = 0; k + 1 < c.p.size(); k++) {
          const auto r = cellsOf(c, k, more);
          for (int64_t iz = r[2]; iz <= r[3]; iz++)
            for (int64_t ix = r[0]; ix <= r[1]; ix++)
              if (const size_t cell = size_t(ix + iz * nx_); last[cell] == uint32_t(i)) seg(cell, k);
        }
      }
    }
  };
  walk([&](size_t cell, uint32_t) { count[cell]++; }, nullptr);
  start_.assign(count.size(), 0);
  for (size_t k = 1; k < count.size(); k++) start_[k] = start_[k - 1] + count[k - 1];
  ids_.resize(start_.back());
  from_.assign(ids_.size(), UINT32_MAX), to_.assign(ids_.size(), 0);
  std::vector<uint32_t> fill(start_.begin(), start_.end() - 1);
  std::fill(last.begin(), last.end(), UINT32_MAX);
  walk([&](size_t cell, uint32_t i) { ids_[fill[cell]++] = i; },
       [&](size_t cell, size_t k) {
         // Corridor i's entry is the cell's latest.
         const size_t e = fill[cell] - 1;
         from_[e] = std::min(from_[e], uint32_t(k)), to_[e] = std::max(to_[e], uint32_t(k + 1));
       });
}

int64_t w3FitGrid::listOf(double x, double z, double reach) const {
  if (scan_ || !(reach <= margin_)) return kAll;
  if (nx_ == 0 || !(x >= x0_ && z >= z0_ && x <= x0_ + double(nx_) * cell_ && z <= z0_ + double(nz_) * cell_)) return kNone;
  const int64_t ix = std::clamp<int64_t>(w3FloorI((x - x0_) / cell_), 0, nx_ - 1);
  const int64_t iz = std::clamp<int64_t>(w3FloorI((z - z0_) / cell_), 0, nz_ - 1);
  return ix + iz * nx_;
}

void w3FitGrid::at(double x, double z, double reach, std::vector<uint32_t>& out) const {
  out.clear();
  const int64_t l = listOf(x, z, reach);
  if (l == kAll)
    for (size_t i = 0; i < cs_->size(); i++) out.push_back(uint32_t(i));
  if (l < 0) return;
  const size_t k = size_t(l);
  std::merge(ids_.begin() + start_[k], ids_.begin() + start_[k + 1], wide_.begin(), wide_.end(), std::back_inserter(out));
}

void w3FitGrid::at(double x, double z, double reach, std::vector<w3FitCand>& out) const {
  out.clear();
  const int64_t l = listOf(x, z, reach);
  if (l == kAll)
    for (size_t i = 0; i < cs_->size(); i++) out.push_back({uint32_t(i)});
  if (l < 0) return;
  // The cell's entries and the wide corridors (all their segments), in corridor order.
  const size_t k = size_t(l);
  size_t e = start_[k], w = 0;
  while (e < start_[k + 1] || w < wide_.size()) {
    if (w == wide_.size() || (e < start_[k + 1] && ids_[e] < wide_[w])) out.push_back({ids_[e], from_[e], to_[e]}), e++;
    else out.push_back({wide_[w++]});
  }
}

double w3FitRd::length() const {
  double s = 0;
  for (size_t i = 0; i + 1 < p.size(); i++) s += std::hypot(p[i + 1][0] - p[i][0], p[i + 1][1] - p[i][1]);
  return s;
}

w3FitRd::Near w3FitRd::near(double r, double x, double z) const { return near(r, x, z, 0, p.size()); }

w3FitRd::Near w3FitRd::near(double r, double x, double z, size_t from, size_t to) const {
  Near n;
  // Written so that a NaN point or radius is never near.
  if (!(x >= lo[0] - r && x <= hi[0] + r && z >= lo[1] - r && z <= hi[1] + r)) return n;
  // Only a point nearer than r makes the point near, so r is the first distance to beat.
  double best = r;
  // A segment whose box lies farther than best from the point (by a margin far above the
  // rounding of w3SegNear's nearest point) is never nearer than best, so it is passed over
  // unmeasured. A segment with a coordinate that is not finite is never nearer either.
  const double slack = 1e-9 * (1 + std::fabs(r) + std::fabs(x) + std::fabs(z));
  w3SegAt m;
  for (size_t i = from; i < to && i + 1 < p.size(); i++) {
    const auto &a = p[i], &e = p[i + 1];
    const double reach = best + slack;
    const bool xa = a[0] < e[0], za = a[1] < e[1];
    if (x < (xa ? a[0] : e[0]) - reach || x > (xa ? e[0] : a[0]) + reach || z < (za ? a[1] : e[1]) - reach ||
        z > (za ? e[1] : a[1]) + reach)
      continue;
    if (!w3SegNear(p, i, {x, z}, best, m) || !(m.h < best)) continue;
    best = m.h, n.i = i, n.t = m.f, n.within = true;
    const double ex = x - m.q[0], ez = z - m.q[1];
    if (m.h > 1e-6) n.u = {ex / m.h, ez / m.h};
    else if (const double dx = p[i + 1][0] - p[i][0], dz = p[i + 1][1] - p[i][1], mm = dx * dx + dz * dz; mm > 0)
      n.u = {-dz / std::sqrt(mm), dx / std::sqrt(mm)};
  }
  n.d = best;  // read only when within
  return n;
}

bool w3FitPastEnd(const w3FitRd& c, double x, double z) {
  const size_t n = c.p.size();
  for (int end = 0; end < 2; end++) {
    const FitP& e = end == 0 ? c.p.front() : c.p.back();
    for (size_t k = 1; k < n; k++) {
      const FitP& f = end == 0 ? c.p[k] : c.p[n - 1 - k];
      // A point this close to the end is skipped; the exact length is taken only when
      // neither offset alone already exceeds the limit.
      const double fx = f[0] - e[0], fz = f[1] - e[1];
      if (std::fabs(fx) <= 1e-6 && std::fabs(fz) <= 1e-6 && std::hypot(fx, fz) <= 1e-6) continue;
      if (fx * (x - e[0]) + fz * (z - e[1]) < 0) return true;
      break;
    }
  }
  return false;
}

std::pair<bool, FitP> w3FitPush(const w3FitGrid& g, bool buildingOnly, double r, FitP p) {
  const auto& cs = g.roads();
  auto skip = [&](const w3FitRd& c) { return c.brid || (buildingOnly && !c.building); };
  // One candidate list a thread, reused: the ring search pushes hundreds of times a point.
  thread_local std::vector<w3FitCand> cand;
  for (int sweep = 0; sweep < 6; sweep++) {
    bool moved = false;
    g.at(p[0], p[1], r, cand);
    for (size_t k = 0; k < cand.size(); k++) {
      const uint32_t i = cand[k].i;
      const auto& c = cs[i];
      w3FitRd::Near n;
      if (skip(c) || !w3FitCounts(c, r + c.hw, p, n, cand[k].from, cand[k].to)) continue;
      const double m = c.hw + r - n.d + 0.01;
      p = {p[0] + m * n.u[0], p[1] + m * n.u[1]};
      moved = true;
      // The point moved: go on with the corridors after this one near its new place.
      g.at(p[0], p[1], r, cand);
      k = size_t(std::upper_bound(cand.begin(), cand.end(), i, [](uint32_t v, const w3FitCand& e) { return v < e.i; }) -
                 cand.begin()) -
          1;
    }
    if (!moved) return {true, p};
  }
  g.at(p[0], p[1], 0.05, cand);
  for (const w3FitCand& e : cand) {
    w3FitRd::Near n;
    if (!skip(cs[e.i]) && w3FitCounts(cs[e.i], cs[e.i].hw + 0.05, p, n, e.from, e.to)) return {false, p};
  }
  return {true, p};
}

std::pair<bool, FitP> w3FitOut(const w3FitGrid& g, bool buildingOnly, double r, FitP p) {
  auto first = w3FitPush(g, buildingOnly, r, p);
  if (first.first || buildingOnly) return first;
  const double pi = std::acos(-1.0);
  for (int h = 1; h <= 12; h++)
    for (int k = 0; k < 24; k++) {
      const double a = 2 * pi * k / 24;
      const FitP c{p[0] + h * std::cos(a), p[1] + h * std::sin(a)};
      auto q = w3FitPush(g, false, r, c);
      if (q.first && q.second[0] == c[0] && q.second[1] == c[1]) return {true, c};
    }
  return {false, first.second};
}

bool w3FitAtCorner(const w3FitGrid& g, FitP p) {
  int n = 0;
  thread_local std::vector<w3FitCand> cand;
  g.at(p[0], p[1], 5.5, cand);
  for (const w3FitCand& e : cand) {
    const auto& c = g.roads()[e.i];
    if (c.brid || !c.building) continue;
    if (!c.near(c.hw + 5.5, p[0], p[1], e.from, e.to).within || w3FitPastEnd(c, p[0], p[1])) continue;
    if (++n >= 2) return true;
  }
  return false;
}

std::pair<bool, FitP> w3FitPush(const std::vector<w3FitRd>& cs, bool buildingOnly, double r, FitP p) {
  return w3FitPush(w3FitGrid(cs, 0, true), buildingOnly, r, p);
}
std::pair<bool, FitP> w3FitOut(const std::vector<w3FitRd>& cs, bool buildingOnly, double r, FitP p) {
  return w3FitOut(w3FitGrid(cs, 0, true), buildingOnly, r, p);
}
bool w3FitAtCorner(const std::vector<w3FitRd>& cs, FitP p) { return w3FitAtCorner(w3FitGrid(cs, 0, true), p); }

}  // namespace ov::tile
