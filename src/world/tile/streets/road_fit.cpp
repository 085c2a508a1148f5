#include "world/tile/streets/road_fit.h"

#include <cmath>
#include <limits>

#include "world/tile/streets/street_state.h"
namespace ov::tile {
namespace {
using FitP = std::array<double, 2>;

// Whether a corridor pushes a point at this radius: near enough, and not beyond an end
// unless almost on the centre line.
bool fitCounts(const w3FitRd& c, double r, const FitP& p, w3FitRd::Near& n) {
  n = c.near(r, p[0], p[1]);
  return n.within && (n.d <= 0.2 * c.hw || !w3FitPastEnd(c, p[0], p[1]));
}
}  // namespace

std::vector<w3FitRd> w3FitRoads(const wtTileIn& t, double mpu) {
  std::vector<w3FitRd> out;
  for (const auto& r : t.Roads) {
    if (r.Pts.size() < 2 || !(r.Width > 0 && r.Width <= 60)) continue;
    w3FitRd c;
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
      if (r.Y.size() == r.Pts.size()) c.y.push_back(r.Y[j] - t.HMin);
    }
    out.push_back(std::move(c));
  }
  return out;
}

double w3FitRd::length() const {
  double s = 0;
  for (size_t i = 0; i + 1 < p.size(); i++) s += std::hypot(p[i + 1][0] - p[i][0], p[i + 1][1] - p[i][1]);
  return s;
}

w3FitRd::Near w3FitRd::near(double r, double x, double z) const {
  Near n;
  // Written so that a NaN point or radius is never near.
  if (!(x >= lo[0] - r && x <= hi[0] + r && z >= lo[1] - r && z <= hi[1] + r)) return n;
  double best = std::numeric_limits<double>::infinity();
  for (size_t i = 0; i + 1 < p.size(); i++) {
    const double dx = p[i + 1][0] - p[i][0], dz = p[i + 1][1] - p[i][1], m = dx * dx + dz * dz;
    double t = m > 0 ? ((x - p[i][0]) * dx + (z - p[i][1]) * dz) / m : 0;
    t = std::fmin(1, std::fmax(0, t));
    const double cx = p[i][0] + t * dx, cz = p[i][1] + t * dz, dist = std::hypot(x - cx, z - cz);
    if (!(dist < best)) continue;
    best = dist, n.i = i, n.t = t;
    if (dist > 1e-6) n.u = {(x - cx) / dist, (z - cz) / dist};
    else if (m > 0) n.u = {-dz / std::sqrt(m), dx / std::sqrt(m)};
  }
  n.d = best;
  n.within = r > best;
  return n;
}

bool w3FitPastEnd(const w3FitRd& c, double x, double z) {
  const size_t n = c.p.size();
  for (int end = 0; end < 2; end++) {
    const FitP& e = end == 0 ? c.p.front() : c.p.back();
    for (size_t k = 1; k < n; k++) {
      const FitP& f = end == 0 ? c.p[k] : c.p[n - 1 - k];
      if (std::hypot(f[0] - e[0], f[1] - e[1]) <= 1e-6) continue;
      if ((f[0] - e[0]) * (x - e[0]) + (f[1] - e[1]) * (z - e[1]) < 0) return true;
      break;
    }
  }
  return false;
}

std::pair<bool, FitP> w3FitPush(const std::vector<w3FitRd>& cs, bool buildingOnly, double r, FitP p) {
  auto skip = [&](const w3FitRd& c) { return c.brid || (buildingOnly && !c.building); };
  for (int sweep = 0; sweep < 6; sweep++) {
    bool moved = false;
    for (const auto& c : cs) {
      w3FitRd::Near n;
      if (skip(c) || !fitCounts(c, r + c.hw, p, n)) continue;
      const double k = c.hw + r - n.d + 0.01;
      p = {p[0] + k * n.u[0], p[1] + k * n.u[1]};
      moved = true;
    }
    if (!moved) return {true, p};
  }
  for (const auto& c : cs) {
    w3FitRd::Near n;
    if (!skip(c) && fitCounts(c, c.hw + 0.05, p, n)) return {false, p};
  }
  return {true, p};
}

std::pair<bool, FitP> w3FitOut(const std::vector<w3FitRd>& cs, bool buildingOnly, double r, FitP p) {
  auto first = w3FitPush(cs, buildingOnly, r, p);
  if (first.first || buildingOnly) return first;
  const double pi = std::acos(-1.0);
  for (int h = 1; h <= 12; h++)
    for (int k = 0; k < 24; k++) {
      const double a = 2 * pi * k / 24;
      const FitP c{p[0] + h * std::cos(a), p[1] + h * std::sin(a)};
      auto q = w3FitPush(cs, false, r, c);
      if (q.first && q.second[0] == c[0] && q.second[1] == c[1]) return {true, c};
    }
  return {false, first.second};
}

bool w3FitAtCorner(const std::vector<w3FitRd>& cs, FitP p) {
  int n = 0;
  for (const auto& c : cs) {
    if (c.brid || !c.building) continue;
    if (!c.near(c.hw + 5.5, p[0], p[1]).within || w3FitPastEnd(c, p[0], p[1])) continue;
    if (++n >= 2) return true;
  }
  return false;
}

}  // namespace ov::tile
