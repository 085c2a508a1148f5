// Boat ramps and ferry landings: the plan inside the water model's preparation (where each
// slab meets the shore, how far it reaches up the bank and out), the cut into the grid, and
// the slabs drawn in the water-life stage with their shelters, lanes and lines.
#include <cmath>
#include <string>
#include <vector>

#include "world/tile/kit/ground.h"
#include "world/tile/kit/i3d_writer.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/water/life.h"
#include "world/tile/water/model.h"
#include "world/tile/water/stages.h"
namespace ov::tile {

namespace {
// Lines of more points than these are skipped like lines that cannot be drawn.
constexpr size_t kRampMaxPoints = 100000;
constexpr size_t kFerryMaxPoints = 10000;
constexpr int kRampsMax = 6;
// Checked before a route, not before a landing: at nine slabs a route may still add both ends and
// bring the total to eleven.
constexpr size_t kSlabsBeforeFerry = 10;
// A ramp line longer than this is not walked along (the shore search would step it in
// half metres); the search around its centre still runs.
constexpr double kRampMaxWalk = 10000;

// Plans one slab at a time in tile metres. Distances along dir are measured from shore, positive
// into the water and negative up the bank, and the slab's surface at distance s lies at lvl -
// slope * s. shoreSearch sets shore, lvl and dir, which finish needs for the two ends s0 and s1.
struct rampPlanner {
  const wl3Water& w;
  const wtGround& g;
  double size = 0;

  wl3Probe at(const wtPt& p) const { return w.probe(p[0], p[1]); }
  bool inside(double m, const wtPt& p) const { return m <= p[0] && m <= p[1] && p[0] <= size - m && p[1] <= size - m; }
  static wtPt along(const wtPt& p, double l, const wtPt& d) { return {p[0] + l * d[0], p[1] + l * d[1]}; }

  // Where the line from p along d first enters the water, refined to a few millimetres.
  bool shoreSearch(wa3Ramp& r, double maxLen, wtPt p, const wtPt& d) const {
    // A start already in the water first backs up to the nearest dry half-metre sample within
    // maxLen. If none is dry, p stays where it is and the forward walk may stop at once with f =
    // 0.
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
    // hi stays on the wet side. Twelve halvings of at most 0.5 m leave a gap of about 0.12 mm.
    double lo = std::max(0.0, f - 0.5), hi = f;
    for (int i = 0; i < 12; ++i) {
      const double mid = (lo + hi) / 2;
      (at(along(p, mid, d)).sd < 0 ? hi : lo) = mid;
    }
    r.shore = along(p, hi, d);
    // The level is read 1.5 m past the shoreline. If there is none, or the shore lies within 6 m
    // of the tile's edge, the search fails although r has been written by then.
    r.lvl = at(along(r.shore, 1.5, d)).lvl;
    r.dir = d;
    return !std::isnan(r.lvl) && inside(6, r.shore);
  }

  // The slab's reach: out until shallow or far-bank water, up until its surface meets the bank.
  bool finish(wa3Ramp& r) const {
    const double top = r.kind == "ferry" ? 1.6 : 1.3;
    // The slab runs out until its surface is top metres under the water: 1.3 / 0.13 = 10 m for a
    // boat ramp, 1.6 / 0.08 = 20 m for a ferry.
    r.s1 = top / r.slope;
    for (int64_t k = 0; 1 + 0.5 * double(k) <= r.s1; ++k) {
      const double c = 1 + 0.5 * double(k);
      // The first sample half a metre or less inside the water ends the slab 1 m before it, but no
      // nearer than 2 m. With the far bank 2.5 m out, the sample at 2 m is 0.5 m from it, and s1
      // becomes 2.
      if (at(along(r.shore, c, r.dir)).sd >= -0.5) {
        r.s1 = std::max(2.0, c - 1);
        break;
      }
    }
    // Thirty metres is the limit when the slab's surface does not reach the bank on the way up. A
    // bank 1 m above the water is met at -7.5 on a 0.13 slope: 0.13 * 7.5 = 0.975 passes 0.95,
    // while 0.13 * 7 = 0.91 does not.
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

  // Tries the line's own direction first and the nearest water around it second. The line needs at
  // least one point, which wa3RampPlan checks. Once a shore is found, a slab rejected by finish is
  // dropped without trying the other way.
  bool boatRamp(const wa3Line& l, double mpu, wa3Ramp& r) const {
    r.kind = "ramp", r.id = l.ID, r.name = l.Nm;
    r.hw = std::max(2.4, std::min(6.0, 0.5 * l.W));
    r.slope = 0.13;
    wtPts pts;
    for (const auto& p : l.P) pts.push_back({p[0] * mpu, p[1] * mpu});
    bool found = false;
    if (pts.size() >= 2 && l.A == 0) {
      wtPt lp = pts.front(), wp = pts.back();
      // The end farther from the water becomes the start, so the drawing direction of the line
      // does not matter.
      if (at(wp).sd > at(lp).sd) std::swap(lp, wp);
      const double len = std::hypot(wp[0] - lp[0], wp[1] - lp[1]);
      if (len > 1 && len <= kRampMaxWalk) found = shoreSearch(r, len + 40, lp, {(wp[0] - lp[0]) / len, (wp[1] - lp[1]) / len});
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
      // The nearest terminal within 180 m replaces the route's end as the place to land. For an
      // end at (40, 60), a terminal at (40, 40) and a neighbour at (120, 100), the vector is (80,
      // 60) and d is (0.8, 0.6).
      if (d < best) best = d, T = {tp.U * mpu, tp.V * mpu};
    }
    const double vl = std::hypot(nb[0] - T[0], nb[1] - T[1]);
    if (!(vl >= 1)) return false;
    const wtPt d{(nb[0] - T[0]) / vl, (nb[1] - T[1]) / vl};
    r.kind = "ferry", r.id = l.ID, r.end = end, r.name = l.Nm, r.hw = 4.5, r.slope = 0.08;
    // Starting 20 m behind T lets the search cross the shoreline even when T lies a little way out
    // in the water.
    return shoreSearch(r, 120, along(T, -20, d), d) && finish(r);
  }
};
}  // namespace

// Walks outward in rings 1 m apart, so the distance returned is a whole number of metres. The
// first ring with water of known level wins, and in it the direction with the lowest sd. With
// water beyond x = 5 and a start at 0, ring 5 just touches it and ring 6 finds it, so R = 5 finds
// nothing.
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
  // Each slab becomes a short road, 1 m longer at both ends and 1.5 m wider on both sides, so that
  // the shore shaping passes it by.
  for (const auto& r : out) {
    model.roads.push_back({rampPlanner::along(r.shore, r.s0 - 1, r.dir), rampPlanner::along(r.shore, r.s1 + 1, r.dir)});
    model.roadHW.push_back(r.hw + 1.5);
  }
  return out;
}

// Lowers the grid under the slabs so that the ground does not show through them. With unit dir,
// the cross product gives the distance across the slab and the dot product the distance along it.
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
        // Dry nodes stay 5 cm above the water, so the cut does not flood the bank: at the
        // shoreline, 100 - 0.15 = 99.85 becomes 100.05.
        if (model.probe(x, z).sd >= 0) target = std::max(target, r.lvl + 0.05);
        double& h = grid.h[size_t(j * grid.n + k)];
        h = std::min(h, target);
      }
}

void wa3Out::ramp(const wa3Ramp& r) {
  const wtPt d = r.dir, c{-d[1], d[0]};
  const auto P = [&](double s, double q) { return wtPt{r.shore[0] + s * d[0] + q * c[0], r.shore[1] + s * d[1] + q * c[1]}; };
  const auto Y = [&](double s) { return r.lvl - r.slope * s; };
  const auto V = [&](double s, double q, double y) {
    const wtPt p = P(s, q);
    return w3V3{p[0], y, p[1]};
  };
  const auto G = [&](double s, double q) {
    const wtPt p = P(s, q);
    return gs.at(p[0], p[1]);
  };
  const auto uv = wa3UV(5);
  const w3UV mid = wa3Mid(5);
  const std::array<w3UV, 4> flat{mid, mid, mid, mid};
  const double nl = std::sqrt(r.slope * r.slope * (d[0] * d[0] + d[1] * d[1]) + 1);
  const w3V3 up{r.slope * d[0] / nl, 1 / nl, r.slope * d[1] / nl};
  // Pieces are at most 2 m long: 17.5 m gives ceil(8.75) = 9.
  const int64_t nseg = std::max<int64_t>(2, w3FloorI(std::ceil((r.s1 - r.s0) / 2)));
  for (int64_t i = 0; i < nseg; ++i) {
    const double a = r.s0 + double(i) * (r.s1 - r.s0) / double(nseg);
    const double b = r.s0 + double(i + 1) * (r.s1 - r.s0) / double(nseg);
    w3Quad(*solid, {V(a, -r.hw, Y(a)), V(a, r.hw, Y(a)), V(b, r.hw, Y(b)), V(b, -r.hw, Y(b))},
           {{{uv[0], uv[3]}, {uv[2], uv[3]}, {uv[2], uv[1]}, {uv[0], uv[1]}}}, up);
    for (const double q : {-r.hw, r.hw}) {
      // The side wall starts 0.4 m below the ground or the slab, whichever is lower, so no gap
      // opens under the edge.
      const double ga = std::min(G(a, q), Y(a)), gb = std::min(G(b, q), Y(b));
      const double sg = q > 0 ? 1 : -1;
      w3Quad(*solid, {V(a, q, ga - 0.4), V(b, q, gb - 0.4), V(b, q, Y(b)), V(a, q, Y(a))}, flat,
             {sg * c[0], 0, sg * c[1]});
    }
  }
  w3Quad(*solid, {V(r.s1, -r.hw, Y(r.s1) - 0.5), V(r.s1, r.hw, Y(r.s1) - 0.5), V(r.s1, r.hw, Y(r.s1)),
                  V(r.s1, -r.hw, Y(r.s1))},
         flat, {d[0], 0, d[1]});
  const wtPt mid0 = P(0.5 * r.s0, 0), top = P(r.s0, 0);
  taken.push_back({mid0[0], mid0[1], r.hw + 1});
  taken.push_back({top[0], top[1], r.hw + 1});
  wtPt launch = P(r.s1 + 6, 0);
  if (water(launch[0], launch[1]).first > -1) launch = P(r.s1, 0);

  if (r.kind == "ferry") {
    const wtPt b = P(r.s1 + 2, 0);
    xml.push_back(wa3Printf(
        "  <ferryDock id=\"%lld\" end=\"%d\" x=\"%.2f\" y=\"%.2f\" z=\"%.2f\" dx=\"%.4f\" dz=\"%.4f\" bx=\"%.2f\" "
        "by=\"%.2f\" bz=\"%.2f\" lx=\"%.2f\" ly=\"%.2f\" lz=\"%.2f\" hw=\"%.1f\" name=\"%s\"/>",
        (long long)r.id, r.end, top[0], Y(r.s0), top[1], d[0], d[1], b[0], r.lvl, b[1], r.land[0],
        gs.at(r.land[0], r.land[1]), r.land[1], r.hw, xmlAttr(r.name).c_str()));
    const wtPt C = P(r.s0 - 3, 3.5 + r.hw);
    if (2 <= C[0] && C[0] <= size - 2 && 2 <= C[1] && C[1] <= size - 2 && clear(2, C[0], C[1])) {
      const double g0 = gs.at(C[0], C[1]), yaw = std::atan2(d[1], d[0]);
      const auto at = [&](double ox, double oz) { return wtPt{C[0] + ox * d[0] + oz * c[0], C[1] + ox * d[1] + oz * c[1]}; };
      for (const auto& [ox, oz] : {std::pair{-1.8, -0.9}, {1.8, -0.9}, {-1.8, 0.9}, {1.8, 0.9}}) {
        const wtPt p = at(ox, oz);
        box(*solid, 10, g0 - 0.2, g0 + 2.6, yaw, 0.06, 0.06, p[0], p[1]);
      }
      box(*solid, 11, g0 + 2.6, g0 + 2.75, yaw, 2.1, 1.2, C[0], C[1]);
      box(*solid, 13, g0 + 0.42, g0 + 0.48, yaw, 1.5, 0.22, C[0], C[1]);
      taken.push_back({C[0], C[1], 2.4});
    }
    ++stats["ferryRamps"];
    return;
  }

  // The courtesy dock beside the slab, while the water along it stays 0.3 m deep.
  std::string dockAttr;
  const double q = -(1.4 + r.hw);
  double B = std::min(14.0, r.s1 + 6);
  bool ok = true;
  for (int64_t k = 0; 2 * double(k) <= B; ++k) {
    const double D = 2 * double(k);
    const wtPt p = P(1 + D, q);
    if (water(p[0], p[1]).first > -0.3) {
      // The dock ends at the first sample with too little water, and it must be longer than 6 m: a
      // stop at 8 gives B = 8, one at 6 gives no dock.
      ok = D > 6, B = D;
      break;
    }
  }
  if (ok && B >= 6) {
    dock(false, nullptr, 0.9, r.lvl + 0.4, P(-1, q), P(B, q));
    ++stats["courtesyDocks"];
    const wtPt m = P(0.5 * B, q);
    dockAttr = wa3Printf(" dock=\"%.2f,%.2f\"", m[0], m[1]);
  }

  // The access lane from the slab's top to the nearest road within 80 m of it.
  const wtPt U = top;
  int64_t best = -1;
  double E = 80;
  wtPt Pn{0, 0};
  for (size_t i = 0; i < roads.size(); ++i) {
    const wl3Seg sg = wl3DistSeg(roads[i], U);
    // Measured to the road's edge, so it is negative when the slab's top lies on the road.
    const double e = sg.d - roadHW[i];
    if (e < E) {
      E = e, best = int64_t(i);
      const wtPts& l = roads[i];
      const wtPt& a = l[size_t(sg.i)];
      const wtPt& b = l[std::min(l.size() - 1, size_t(sg.i) + 1)];
      Pn = {a[0] + sg.t * (b[0] - a[0]), a[1] + sg.t * (b[1] - a[1])};
    }
  }
  if (best >= 0 && E > 1) {
    const wtPt v{Pn[0] - U[0], Pn[1] - U[1]};
    const double L = std::hypot(v[0], v[1]);
    bool ok = L > 0;
    for (int64_t k = 0; ok && 1 + 2 * double(k) < E - 1; ++k) {
      const double F = 1 + 2 * double(k);
      const wtPt q{U[0] + F * v[0] / L, U[1] + F * v[1] / L};
      for (const auto& f : bld)
        if (wl3InPoly(f, q)) ok = false;
      // One sample inside a building or less than 1 m from water drops the whole lane.
      if (ok && water(q[0], q[1]).first < 1) ok = false;
    }
    if (ok && L > 2) {
      drape(*deco, 1, std::atan2(v[1], v[0]), L / 2, 2.4, 2, 0.05, (U[0] + Pn[0]) / 2, (U[1] + Pn[1]) / 2);
      ++stats["rampLanes"];
    }
  }
  const wtPt lo = P(r.s1, 0);
  xml.push_back(wa3Printf(
      "  <boatRamp id=\"%lld\" x0=\"%.2f\" y0=\"%.2f\" z0=\"%.2f\" x1=\"%.2f\" y1=\"%.2f\" z1=\"%.2f\" hw=\"%.2f\" "
      "wx=\"%.2f\" wy=\"%.2f\" wz=\"%.2f\" dx=\"%.4f\" dz=\"%.4f\"%s name=\"%s\"/>",
      (long long)r.id, top[0], Y(r.s0), top[1], lo[0], Y(r.s1), lo[1], r.hw, launch[0], r.lvl, launch[1], d[0], d[1],
      dockAttr.c_str(), xmlAttr(r.name).c_str()));
  ++stats["ramps"];
}

}  // namespace ov::tile
