/*
 * Turns a detail-3 tile's motorway roads into polylines in metres with points at most 2 m apart,
 * and answers geometric questions about them. hw3PlanOf builds the lines first, then hands them to
 * hw3Gores, which walks from the ramp ends to find where lanes and pavements part. Stations count
 * metres from a line's first point, and signed offsets are positive to the right of travel.
 * hw3Opposite and hw3LanesTest query the finished lines, while hw3UnderClear reads the tile's raw
 * road points.
 */
#include "world/tile/streets/markings/motorway_model.h"

#include <algorithm>
#include <cmath>

#include "world/tile/kit/gen2_prims.h"
#include "world/tile/streets/markings/lane_plans.h"
namespace ov::tile {
namespace {

hw3P unitOf(hw3P v) {
  double l = std::hypot(v[0], v[1]);
  if (!(l > 0)) return {1, 0};
  return {v[0] / l, v[1] / l};
}
bool hasHwy(const wtTileIn& t) {
  for (auto& r : t.Roads)
    if (w3HwyKind(r.Kind)) return true;
  return false;
}
struct Foot {
  double f, dist;
  hw3P q;
};
Foot footOn(double x, double z, hw3P a, hw3P b) {
  double dx = b[0] - a[0], dz = b[1] - a[1], L2 = dx * dx + dz * dz;
  // A zero-length segment falls back to its start point; the clamp makes a point beyond an end
  // measure to that end.
  double f = L2 > 0 ? std::clamp(((x - a[0]) * dx + (z - a[1]) * dz) / L2, 0.0, 1.0) : 0.0;
  hw3P q{a[0] + f * dx, a[1] + f * dz};
  return {f, std::hypot(x - q[0], z - q[1]), q};
}

}  // namespace

// Needs at least two points, which hw3PlanOf ensures by dropping shorter lines. With stations 0,
// 2, 4, station 3 gives {1, 0.5} and station 2 gives {0, 1}: a vertex belongs to the segment
// before it, and at() takes that segment's direction there.
std::pair<size_t, double> hw3Ln::seg(double st) const {
  st = std::clamp(st, 0.0, L);
  size_t k = size_t(std::lower_bound(s.begin(), s.end(), st) - s.begin());
  k = std::clamp<size_t>(k, 1, s.size() - 1);
  double d = s[k] - s[k - 1];
  return {k - 1, d > 0 ? (st - s[k - 1]) / d : 0.0};
}

hw3Ln::At hw3Ln::at(double st) const {
  auto [k, f] = seg(st);
  hw3P a = p[k], b = p[k + 1];
  return {{a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f}, unitOf({b[0] - a[0], b[1] - a[1]})};
}

double hw3Ln::yAt(double st) const {
  auto [k, f] = seg(st);
  return y[k] + (y[k + 1] - y[k]) * f;
}

// For travel along +x the direction is {1, 0}, so o = 3 moves the point 3 m towards +z.
hw3P hw3Ln::off(double st, double o) const {
  auto a = at(st);
  return {a.p[0] - o * a.d[1], a.p[1] + o * a.d[0]};
}

hw3Ln::Proj hw3Ln::proj(double x, double z) const {
  Proj best;
  for (size_t k = 0; k + 1 < p.size(); k++) {
    Foot ft = footOn(x, z, p[k], p[k + 1]);
    if (!(ft.dist < best.dist)) continue;
    double dx = p[k + 1][0] - p[k][0], dz = p[k + 1][1] - p[k][1];
    // Right of travel is the side of (−dz, dx); a point on the line counts as right.
    double side = (x - ft.q[0]) * -dz + (z - ft.q[1]) * dx;
    best.s = s[k] + (s[k + 1] - s[k]) * ft.f;
    best.dist = ft.dist;
    // Past an end of the line this is the whole distance to the end point, not a sideways offset,
    // so callers that need a point truly alongside also compare s with 0 and L.
    best.signedOff = side < 0 ? -ft.dist : ft.dist;
  }
  return best;
}

// With the ramp on the right of the main line (side > 0) the edge facing the main line is the
// ramp's left one. The values are distances from each road's own centre line and carry no side
// sign.
hw3Gore::Edges hw3Gore::edges() const {
  if (side > 0) return {r->leftExtent(), r->rightExtent(), m->rightExtent()};
  return {r->rightExtent(), r->leftExtent(), m->leftExtent()};
}

// Null means the tile has no motorway work; a tile whose motorway roads are all rejected below
// still gets a plan, with no lines.
std::shared_ptr<hw3Plan> hw3PlanOf(const wtTileIn* t, double mpu) {
  if (!t || t->detail() < 3 || !hasHwy(*t)) return nullptr;
  auto plan = std::make_shared<hw3Plan>();
  for (size_t i = 0; i < t->Roads.size(); i++) {
    const auto& r = t->Roads[i];
    if (!w3HwyKind(r.Kind) || r.Pts.size() < 2 || r.Y.size() != r.Pts.size() || !(r.Width > 0 && r.Width <= 60))
      continue;
    std::vector<wl2P> pts;
    for (auto& q : r.Pts) pts.push_back({q[0] * mpu, q[1] * mpu});
    // A line whose 2 m walk would pass the dense cap is left out, bounding every walk along it.
    if (wl2DenseCount(pts, 2) > kWl2DenseMax) continue;
    auto ln = std::make_unique<hw3Ln>();
    ln->i = int64_t(i), ln->kind = r.Kind, ln->hw = r.Width / 2;
    ln->lp = w3PlanOf(*t, int64_t(i));
    ln->oneWay = r.OneWay == 1, ln->brid = r.Bridge == 1, ln->town = r.Town == 1;
    // A 16 m road is lifted by 0.082, and from 20 m up the lift stays 0.09. hw3UnderClear repeats
    // the formula, so both must change together.
    double lift = 0.05 + 0.002 * std::min(r.Width, 20.0);
    ln->p.push_back(pts[0]), ln->s.push_back(0), ln->y.push_back(r.Y[0] - t->HMin + lift);
    for (size_t k = 1; k < pts.size(); k++) {
      hw3P a = ln->p.back(), b = pts[k];
      double h0 = ln->y.back(), h = r.Y[k] - t->HMin + lift;
      double d = std::hypot(b[0] - a[0], b[1] - a[1]);
      // A repeated point is dropped along with its height; the next segment starts from the last
      // point kept.
      if (!(d >= 1e-6)) continue;
      int64_t n = int64_t(std::ceil(d / 2));
      for (int64_t j = 1; j <= n; j++) {
        double f = double(j) / double(n);
        ln->p.push_back(j == n ? b : hw3P{a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f});
        ln->y.push_back(h0 + (h - h0) * f);
        ln->s.push_back(ln->s.back() + d / double(n));
      }
    }
    ln->L = ln->s.back();
    if (ln->p.size() > 1) plan->lns.push_back(std::move(ln));
  }
  // Gores hold raw pointers to the lines, so they are valid only while the plan owns those lines.
  plan->gores = hw3Gores(plan->lns);
  return plan;
}

std::vector<hw3Gore> hw3Gores(const std::vector<std::unique_ptr<hw3Ln>>& lns) {
  std::vector<hw3Gore> out;
  for (auto& rp : lns) {
    const hw3Ln& r = *rp;
    if (r.kind != "motorway_link" || !r.oneWay || r.L < 20) continue;
    for (bool diverge : {true, false}) {
      hw3Gore g;
      g.r = &r, g.diverge = diverge, g.sJ = diverge ? 0 : r.L;
      auto A = r.at(g.sJ);
      const hw3Ln* main = nullptr;
      double bestD = 0;
      for (auto& mp : lns) {
        const hw3Ln& m = *mp;
        if (m.kind != "motorway" || !m.oneWay || m.brid) continue;
        auto pr = m.proj(A.p[0], A.p[1]);
        if (!(pr.dist < m.hw)) continue;
        auto md = m.at(pr.s).d;
        // The ramp must head within 60 degrees of the main line's direction, since the dot product
        // of unit vectors has to exceed 0.5.
        if (!(md[0] * A.d[0] + md[1] * A.d[1] > 0.5)) continue;
        if (!main || pr.dist < bestD) main = &m, bestD = pr.dist;
      }
      if (!main) continue;
      g.m = main;
      g.mJ = main->proj(A.p[0], A.p[1]).s;
      double lim = std::min(600.0, r.L);
      // Walks away from the joint in 1 m steps: forwards from station 0 for a diverge, backwards
      // from L for a merge.
      for (int c = 0; double(c) <= lim; c++) {
        double d = diverge ? g.sJ + c : g.sJ - c;
        auto rp2 = r.at(d).p;
        auto pr = main->proj(rp2[0], rp2[1]);
        if ((pr.s <= 0.01 || pr.s >= main->L - 0.01) && pr.dist > main->hw) break;
        if (g.side == 0) {
          if (std::fabs(pr.signedOff) > 0.3) g.side = pr.signedOff > 0 ? 1 : -1;
          continue;
        }
        auto [nearE, farE, mainE] = g.edges();
        double e = pr.signedOff * g.side;
        // e is how far the ramp's centre lies from the main line's. In turn the ramp's far lane
        // edge passes the main lane edge (sOut), its near lane edge clears it (s0) and the
        // pavements part (s1). With half-widths 8 and 4, s1 is set once e reaches 12.
        if (g.sOut < 0 && mainE <= farE + e) g.sOut = d, g.mOut = pr.s;
        if (g.s0 < 0 && mainE <= e - nearE) g.s0 = d, g.m0 = pr.s;
        if (main->hw <= e - r.hw) {
          g.s1 = d, g.m1 = pr.s;
          break;
        }
      }
      // A station still at -1 was not reached, so the gore is incomplete and dropped.
      if (g.sOut >= 0 && g.s0 >= 0 && g.s1 >= 0) out.push_back(g);
    }
  }
  return out;
}

hw3OppositeAt hw3Opposite(const std::vector<std::unique_ptr<hw3Ln>>& lns, const hw3Ln& ln, double st) {
  hw3OppositeAt best;
  auto P = ln.at(st);
  double bestSo = 0;
  for (auto& cp : lns) {
    const hw3Ln& c = *cp;
    if (&c == &ln || c.kind != "motorway" || !c.oneWay || c.brid != ln.brid) continue;
    auto pr = c.proj(P.p[0], P.p[1]);
    if (pr.dist > ln.hw + c.hw + 40 || pr.s <= 0.01 || pr.s >= c.L - 0.01) continue;
    auto cd = c.at(pr.s);
    if (!(cd.d[0] * P.d[0] + cd.d[1] * P.d[1] <= -0.85)) continue;
    // Each carriageway must lie to the left of the other, so a neighbour across the right-hand
    // edge is not taken for the opposite one.
    if (!(ln.proj(cd.p[0], cd.p[1]).signedOff < 0 && pr.signedOff < 0)) continue;
    double gap = pr.dist - ln.hw - c.hw;
    if (!best.found || gap < best.gap) best.other = &c, best.found = true, best.gap = gap, bestSo = pr.s;
  }
  if (!best.found) return best;
  hw3P a = ln.off(st, -ln.hw), b = best.other->off(bestSo, -best.other->hw);
  best.mid = {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2};
  // Clamped only after the search, so overlapping pavements are still ranked by their true
  // negative gap.
  best.gap = std::max(0.0, best.gap);
  return best;
}

// deckY must be measured from HMin, as the road heights here are. A deck point counts only when it
// lies over a pavement, and the smallest clearance wins.
double hw3UnderClear(const wtTileIn& t, const std::vector<hw3P>& deck, const std::vector<double>& deckY, double mpu) {
  double best = std::numeric_limits<double>::infinity();
  if (t.detail() < 3 || !hasHwy(t)) return best;
  for (auto& r : t.Roads) {
    if (!w3HwyKind(r.Kind) || r.Bridge == 1 || r.Pts.size() < 2 || r.Y.size() != r.Pts.size()) continue;
    double lift = 0.05 + 0.002 * std::min(r.Width, 20.0);
    for (size_t d = 0; d < deck.size() && d < deckY.size(); d++)
      for (size_t k = 0; k + 1 < r.Pts.size(); k++) {
        Foot ft = footOn(deck[d][0], deck[d][1], {r.Pts[k][0] * mpu, r.Pts[k][1] * mpu},
                         {r.Pts[k + 1][0] * mpu, r.Pts[k + 1][1] * mpu});
        if (!(ft.dist < r.Width / 2)) continue;
        double y = r.Y[k] + (r.Y[k + 1] - r.Y[k]) * ft.f - t.HMin + lift;
        best = std::min(best, deckY[d] - y);
      }
  }
  return best;
}

std::function<bool(const wtPts&)> hw3LanesTest(const wtTileIn& t, double mpu) {
  std::shared_ptr<const hw3Plan> plan = hw3PlanOf(&t, mpu);
  if (!plan) return [](const wtPts&) { return false; };
  // The plan is built once and shared by the returned function, which keeps it alive between
  // calls.
  return [plan, mpu](const wtPts& line) {
    auto hit = [&](double x, double z) {
      for (auto& ln : plan->lns) {
        auto pr = ln->proj(x, z);
        if (pr.s > 0.01 && pr.s < ln->L - 0.01 && pr.signedOff > -ln->leftExtent() && pr.signedOff < ln->rightExtent())
          return true;
      }
      return false;
    };
    for (size_t k = 0; k + 1 < line.size(); k++) {
      double ax = line[k][0] * mpu, az = line[k][1] * mpu, bx = line[k + 1][0] * mpu, bz = line[k + 1][1] * mpu;
      double len = std::hypot(bx - ax, bz - az);
      // Segments of a hostile polyline are walked in at most kWl2DenseMax pieces.
      int64_t n = std::clamp<int64_t>(int64_t(std::ceil(std::isfinite(len) ? len / 2 : 1)), 1, kWl2DenseMax);
      for (int64_t j = 0; j <= n; j++) {
        double f = double(j) / double(n);
        if (hit(ax + (bx - ax) * f, az + (bz - az) * f)) return true;
      }
    }
    return false;
  };
}

}  // namespace ov::tile
