// Boat ramps and ferry landings: the plan inside the water model's preparation (where each
// slab meets the shore, how far it reaches up the bank and out) and the cut into the grid.
#include <cmath>
#include <string>
#include <vector>

#include "world/tile/ground.h"
#include "world/tile/water/life.h"
#include "world/tile/water/model.h"
#include "world/tile/water/stages.h"
namespace ov::tile {

namespace {
// Lines of more points than these are skipped like lines that cannot be drawn.
constexpr size_t kRampMaxPoints = 100000;
constexpr size_t kFerryMaxPoints = 10000;
constexpr int kRampsMax = 6;
constexpr size_t kSlabsBeforeFerry = 10;

struct rampPlanner {
  const wl3Water& w;
  const wtGround& g;
  double size = 0;

  wl3Probe at(const wtPt& p) const { return w.probe(p[0], p[1]); }
  bool inside(double m, const wtPt& p) const { return m <= p[0] && m <= p[1] && p[0] <= size - m && p[1] <= size - m; }
  static wtPt along(const wtPt& p, double l, const wtPt& d) { return {p[0] + l * d[0], p[1] + l * d[1]}; }

  // Where the line from p along d first enters the water, refined to a few millimetres.
  bool shoreSearch(wa3Ramp& r, double maxLen, wtPt p, const wtPt& d) const {
    if (at(p).sd < 0)
      for (int64_t k = 1; 0.5 * double(k) <= maxLen; ++k) {
        const wtPt q = along(p, -0.5 * double(k), d);
        if (at(q).sd >= 0) {
          p = q;
          break;
        }
      }
    double f = -1;
    for (int64_t k = 0; 0.5 * double(k) <= maxLen; ++k) {
      const wl3Probe q = at(along(p, 0.5 * double(k), d));
      if (q.sd < 0 && !std::isnan(q.lvl)) {
        f = 0.5 * double(k);
        break;
      }
    }
    if (f < 0) return false;
    double lo = std::max(0.0, f - 0.5), hi = f;
    for (int i = 0; i < 12; ++i) {
      const double mid = (lo + hi) / 2;
      (at(along(p, mid, d)).sd < 0 ? hi : lo) = mid;
    }
    r.shore = along(p, hi, d);
    r.lvl = at(along(r.shore, 1.5, d)).lvl;
    r.dir = d;
    return !std::isnan(r.lvl) && inside(6, r.shore);
  }

  // The slab's reach: out until shallow or far-bank water, up until its surface meets the bank.
  bool finish(wa3Ramp& r) const {
    const double top = r.kind == "ferry" ? 1.6 : 1.3;
    r.s1 = top / r.slope;
    for (int64_t k = 0; 1 + 0.5 * double(k) <= r.s1; ++k) {
      const double c = 1 + 0.5 * double(k);
      if (at(along(r.shore, c, r.dir)).sd >= -0.5) {
        r.s1 = std::max(2.0, c - 1);
        break;
      }
    }
    r.s0 = -30;
    for (int64_t k = 0; -0.5 * double(k) >= -30; ++k) {
      const double c = -0.5 * double(k);
      const wtPt p = along(r.shore, c, r.dir);
      if (r.lvl - r.slope * c >= g.at(clampF(p[0], 0, size), clampF(p[1], 0, size)) - 0.05) {
        r.s0 = c;
        break;
      }
    }
    if (r.s0 > -2) r.s0 = -2;
    r.land = along(r.shore, r.s0 - 6, r.dir);
    return inside(2, along(r.shore, r.s0, r.dir)) && inside(2, along(r.shore, r.s1, r.dir));
  }

  bool boatRamp(const wa3Line& l, double mpu, wa3Ramp& r) const {
    r.kind = "ramp", r.id = l.ID, r.name = l.Nm;
    r.hw = std::max(2.4, std::min(6.0, 0.5 * l.W));
    r.slope = 0.13;
    wtPts pts;
    for (const auto& p : l.P) pts.push_back({p[0] * mpu, p[1] * mpu});
    bool found = false;
    if (pts.size() >= 2 && l.A == 0) {
      wtPt lp = pts.front(), wp = pts.back();
      if (at(wp).sd > at(lp).sd) std::swap(lp, wp);
      const double len = std::hypot(wp[0] - lp[0], wp[1] - lp[1]);
      if (len > 1) found = shoreSearch(r, len + 40, lp, {(wp[0] - lp[0]) / len, (wp[1] - lp[1]) / len});
    }
    if (!found) {
      wtPt c = pts.front();
      if (pts.size() >= 3) {
        c = {0, 0};
        for (const auto& p : pts) c[0] += p[0], c[1] += p[1];
        c[0] /= double(pts.size()), c[1] /= double(pts.size());
      }
      const wa3Near nw = wa3NearestWater(
          [this](double x, double z) {
            const wl3Probe q = w.probe(x, z);
            return std::pair{q.sd, q.lvl};
          },
          60, c[0], c[1]);
      if (!nw.found || !shoreSearch(r, nw.r + 5, c, {nw.dx, nw.dz})) return false;
    }
    return finish(r);
  }

  bool ferryEnd(const wa3Line& l, const wa3In& in, double mpu, int end, wa3Ramp& r) const {
    const size_t ei = end == 0 ? 0 : l.P.size() - 1, ni = end == 0 ? 1 : l.P.size() - 2;
    const wtPt e{l.P[ei][0] * mpu, l.P[ei][1] * mpu}, nb{l.P[ni][0] * mpu, l.P[ni][1] * mpu};
    if (!(20 <= e[0] && e[0] <= size - 20 && 20 <= e[1] && e[1] <= size - 20)) return false;
    wtPt T = e;
    double best = 180;
    for (const auto& tp : in.Term) {
      const double d = std::hypot(tp.U * mpu - e[0], tp.V * mpu - e[1]);
      if (d < best) best = d, T = {tp.U * mpu, tp.V * mpu};
    }
    const double vl = std::hypot(nb[0] - T[0], nb[1] - T[1]);
    if (!(vl >= 1)) return false;
    const wtPt d{(nb[0] - T[0]) / vl, (nb[1] - T[1]) / vl};
    r.kind = "ferry", r.id = l.ID, r.end = end, r.name = l.Nm, r.hw = 4.5, r.slope = 0.08;
    return shoreSearch(r, 120, along(T, -20, d), d) && finish(r);
  }
};
}  // namespace

wa3Near wa3NearestWater(const wa3WaterFn& water, double R, double x, double z) {
  constexpr double kPi = 3.14159265358979323846;
  for (int64_t r = 1; double(r) <= R; ++r) {
    int best = -1;
    double bestSd = 0;
    for (int k = 0; k < 16; ++k) {
      const double th = double(k) * 2 * kPi / 16;
      const auto [sd, lvl] = water(x + double(r) * std::cos(th), z + double(r) * std::sin(th));
      if (sd < 0 && !std::isnan(lvl) && (best < 0 || sd < bestSd)) best = k, bestSd = sd;
    }
    if (best >= 0) {
      const double th = double(best) * 2 * kPi / 16;
      return {true, double(r), std::cos(th), std::sin(th)};
    }
  }
  return {};
}

std::vector<wa3Ramp> wa3RampPlan(const wtTileIn& t, const wtGround& grid, wl3Water& model, double mpu) {
  std::vector<wa3Ramp> out;
  if (!t.WX) return out;
  const rampPlanner pl{model, grid, double(grid.n - 1) * grid.cell};
  int ramps = 0;
  for (const auto& l : t.WX->Ramp) {
    if (ramps >= kRampsMax) break;
    if (l.P.empty() || l.P.size() > kRampMaxPoints) continue;
    wa3Ramp r;
    if (!pl.boatRamp(l, mpu, r)) continue;
    out.push_back(std::move(r));
    ++ramps;
  }
  for (const auto& l : t.WX->Ferry) {
    if (l.P.size() < 2 || l.P.size() > kFerryMaxPoints || out.size() >= kSlabsBeforeFerry) continue;
    for (int end = 0; end < 2; ++end) {
      wa3Ramp r;
      if (pl.ferryEnd(l, *t.WX, mpu, end, r)) out.push_back(std::move(r));
    }
  }
  for (const auto& r : out) {
    model.roads.push_back({rampPlanner::along(r.shore, r.s0 - 1, r.dir), rampPlanner::along(r.shore, r.s1 + 1, r.dir)});
    model.roadHW.push_back(r.hw + 1.5);
  }
  return out;
}

void wa3RampCut(wtGround& grid, const wl3Water& model) {
  const double cell = grid.cell;
  for (const auto& r : model.ramps)
    for (int64_t j = 0; j < grid.n; ++j)
      for (int64_t k = 0; k < grid.n; ++k) {
        const double x = double(k) * cell, z = double(j) * cell;
        const double ex = x - r.shore[0], ez = z - r.shore[1];
        if (std::abs(r.dir[0] * ez - r.dir[1] * ex) > r.hw + 1.5 * cell) continue;
        const double al = r.dir[0] * ex + r.dir[1] * ez;
        if (al < r.s0 - cell || al > r.s1 + cell) continue;
        double target = r.lvl - r.slope * clampF(al, r.s0, r.s1) - 0.15;
        if (model.probe(x, z).sd >= 0) target = std::max(target, r.lvl + 0.05);
        double& h = grid.h[size_t(j * grid.n + k)];
        h = std::min(h, target);
      }
}

}  // namespace ov::tile
