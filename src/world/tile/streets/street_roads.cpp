// Street roads: the densified centre line with its edges and heights, and the
// queries every street stage places things with.
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "world/tile/kit/ground.h"
#include "world/tile/streets/road_ops.h"
#include "world/tile/streets/street_state.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {

// Higher ranks are the bigger roads; a kind not listed gets 0.
int w3RankOf(const std::string& kind) {
  static const std::map<std::string, int> ranks{{"motorway", 6}, {"trunk", 6},        {"primary", 5},    {"secondary", 4},
                                                {"tertiary", 3}, {"unclassified", 2}, {"residential", 1}};
  auto it = ranks.find(kind);
  return it == ranks.end() ? 0 : it->second;
}

bool w3TownKind(const std::string& kind) {
  static const std::set<std::string> town{"primary",     "secondary",    "tertiary",
                                          "residential", "unclassified", "living_street"};
  return town.count(kind) > 0;
}

// A zero or non-finite vector gives {1, 0}, so callers get a usable direction without checking.
wl2P unit2(wl2P v) {
  double h = std::hypot(v[0], v[1]);
  if (h == 0 || !std::isfinite(h)) return {1, 0};
  return {v[0] / h, v[1] / h};
}

// Turns a line into sections, each with a station, a centre, two edge points and three heights.
// The arrays s, c, L, R, yl, yr and yc grow together and must keep equal length, since the queries
// below use one index for them all.
std::unique_ptr<w3Rd> w3NewRd(const wtTileIn& t, const wl2Line& line, const wtGround& g) {
  auto r = std::make_unique<w3Rd>();
  r->l = line;
  auto& l = r->l;
  if (!l.p.empty()) {  // the box of the copy, so the road grid and the queries agree
    l.minX = l.maxX = l.p[0][0];
    l.minZ = l.maxZ = l.p[0][1];
    for (auto& p : l.p) {
      l.minX = std::min(l.minX, p[0]), l.maxX = std::max(l.maxX, p[0]);
      l.minZ = std::min(l.minZ, p[1]), l.maxZ = std::max(l.maxZ, p[1]);
    }
  }
  r->i = line.idx;
  // A line whose index matches no input road takes default attributes and its own width.
  const wtRoadIn* in = line.idx >= 0 && size_t(line.idx) < t.Roads.size() ? &t.Roads[size_t(line.idx)] : nullptr;
  static const wtRoadIn none;
  const wtRoadIn& rr = in ? *in : none;
  r->kind = rr.Kind;
  r->w = in ? rr.Width : line.w;
  r->hw = 0.5 * r->w;
  r->lanes = rr.Lanes;
  r->oneWay = rr.OneWay == 1;
  r->speed = rr.Speed;
  r->town = rr.Town == 1 && w3TownKind(r->kind) && !line.brid && rr.Surface != "gravel" && rr.Surface != "dirt";
  r->paint = rr.Surface.empty() || rr.Surface == "asphalt";
  r->rank = w3RankOf(r->kind);
  r->lp = std::make_shared<w3Lanes>(w3PlanOf(t, line.idx));

  std::vector<double> ys = line.y;
  // Missing heights repeat the last one, or are 0 if there are none.
  ys.resize(line.p.size(), ys.empty() ? 0.0 : ys.back());
  auto [D, DY] = line.p.empty() ? std::pair<std::vector<wl2P>, std::vector<double>>{} : wl2Dense(line.p, ys, 4);
  const double S = double(g.n - 1) * g.cell;
  // The sections of the ribbon (the road pass), those on the tile's edges with them.
  const w3CrossedLine el = w3EdgeCrossings(D, DY, S);
  const std::vector<wl2P>& P = el.p;
  const std::vector<double>& Y = el.y;
  const size_t n = P.size();
  // The width counts up to 20 m: a 6 m road is raised 0.062, one of 20 m or more 0.09.
  double lift = 0.002 * std::min(r->w, 20.0) + 0.05;
  double total = 0;
  // The full length has to be known before the loop, because the edge heights depend on it as well
  // as on the station.
  for (size_t i = 1; i < n; ++i) total += std::hypot(P[i][0] - P[i - 1][0], P[i][1] - P[i - 1][1]);
  wl2P u{1, 0};
  double st = 0;
  r->s.reserve(n), r->c.reserve(n), r->L.reserve(n), r->R.reserve(n);
  r->yl.reserve(n), r->yr.reserve(n), r->yc.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    wl2P tg{0, 0};
    if (i > 0) tg = {tg[0] + P[i][0] - P[i - 1][0], tg[1] + P[i][1] - P[i - 1][1]};
    if (i + 1 < n) tg = {tg[0] + P[i + 1][0] - P[i][0], tg[1] + P[i + 1][1] - P[i][1]};
    double tl = std::hypot(tg[0], tg[1]);
    // Coincident points have no tangent and reuse the last direction, initially {1, 0}.
    if (tl > 0) u = {tg[0] / tl, tg[1] / tl};
    if (i > 0) st += std::hypot(P[i][0] - P[i - 1][0], P[i][1] - P[i - 1][1]);
    // For a road running along +x, left lies towards -z and right towards +z.
    wl2P left{P[i][0] + r->hw * u[1], P[i][1] - r->hw * u[0]};
    wl2P right{P[i][0] - r->hw * u[1], P[i][1] + r->hw * u[0]};
    // Ends and sections on the tile's edge may have their edge points replaced by the border cut;
    // only real ends set endOn.
    if (i == 0 || i + 1 == n || el.edge[i]) {
      auto cut = w3BorderEnd(r->hw, S, P[i][0], P[i][1], -u[1], u[0]);
      if (cut.ok) {
        if (i == 0 || i + 1 == n) r->endOn[i == 0 ? 0 : 1] = true;
        left = cut.first, right = cut.second;
      }
    }
    double yl, yr, yc;
    if (line.brid) {
      // A bridge is level across and ignores the ground; otherwise each edge uses the ground under
      // its own point.
      yl = yr = yc = Y[i] + lift;
    } else {
      yl = w3EdgeYOn(l, st, total, Y[i], lift, g.at(left[0], left[1]));
      yr = w3EdgeYOn(l, st, total, Y[i], lift, g.at(right[0], right[1]));
      yc = w3EdgeYOn(l, st, total, Y[i], lift, g.at(P[i][0], P[i][1]));
    }
    if (el.edge[i]) r->edgeS.push_back(st);
    r->s.push_back(st), r->c.push_back(P[i]), r->L.push_back(left), r->R.push_back(right);
    r->yl.push_back(yl), r->yr.push_back(yr), r->yc.push_back(yc);
  }
  r->length = n ? r->s.back() : 0;
  // endOut points away from the road at both ends: (-1, 0) and (1, 0) for a road along +x. A given
  // jd follows the line's direction, so the start reverses it.
  for (int e = 0; e < 2; ++e) {
    if (line.jd[e]) {
      wl2P j = unit2(*line.jd[e]);
      r->endOut[e] = e == 0 ? wl2P{-j[0], -j[1]} : j;
      continue;
    }
    if (n == 0) {
      r->endOut[e] = {1, 0};
      continue;
    }
    const wl2P& E = e == 0 ? r->c.front() : r->c.back();
    wl2P o = e == 0 ? r->c.back() : r->c.front();
    if (e == 0) {
      // Skips points that coincide with the end, as they would give no direction.
      for (size_t k = 1; k < n; ++k)
        if (std::hypot(r->c[k][0] - E[0], r->c[k][1] - E[1]) >= 1e-6) {
          o = r->c[k];
          break;
        }
    } else {
      for (size_t k = n - 1; k-- > 0;)
        if (std::hypot(r->c[k][0] - E[0], r->c[k][1] - E[1]) >= 1e-6) {
          o = r->c[k];
          break;
        }
    }
    r->endOut[e] = unit2({E[0] - o[0], E[1] - o[1]});
  }
  return r;
}

// Finds the segment and the fraction along it. With stations 0, 4, 8, station 5 gives {1, 0.25};
// station 4 gives {0, 1}, the end of the earlier segment. Values outside the road clamp to its
// ends and NaN to the start. Callers must handle fewer than two sections first, as segment 0 does
// not exist then.
std::pair<int64_t, double> w3Rd::seg(double st) const {
  const size_t n = s.size();
  if (n < 2 || !(st > 0)) return {0, 0};
  if (st >= length) return {int64_t(n) - 2, 1};
  size_t k = size_t(std::lower_bound(s.begin(), s.end(), st) - s.begin());
  int64_t i = std::clamp<int64_t>(int64_t(k) - 1, 0, int64_t(n) - 2);
  double d = s[size_t(i) + 1] - s[size_t(i)];
  if (d <= 0) return {i, 0};
  return {i, std::clamp((st - s[size_t(i)]) / d, 0.0, 1.0)};
}

namespace {
wl2P lerp2(const wl2P& a, const wl2P& b, double f) { return {a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f}; }
}  // namespace

wl2P w3Rd::mid(double st) const {
  if (c.size() < 2) return c.empty() ? wl2P{0, 0} : c[0];
  auto [i, f] = seg(st);
  return lerp2(c[size_t(i)], c[size_t(i) + 1], f);
}

// The returned direction points outward from the chosen side; a side of 0 counts as left.
w3EdgeAt w3Rd::edge(double st, double side) const {
  if (c.size() < 2) return {c.empty() ? 0 : (side > 0 ? yr[0] : yl[0]), c.empty() ? wl2P{0, 0} : (side > 0 ? R[0] : L[0]), {1, 0}};
  auto [i, f] = seg(st);
  size_t a = size_t(i), b = a + 1;
  wl2P Lp = lerp2(L[a], L[b], f), Rp = lerp2(R[a], R[b], f);
  wl2P d = unit2({Rp[0] - Lp[0], Rp[1] - Lp[1]});
  if (side > 0) return {yr[a] + (yr[b] - yr[a]) * f, Rp, d};
  return {yl[a] + (yl[b] - yl[a]) * f, Lp, {-d[0], -d[1]}};
}

// Taken by turning the left-to-right line a quarter, so it follows the interpolated edges rather
// than the centre segment.
wl2P w3Rd::dir(double st) const {
  if (c.size() < 2) return {1, 0};
  auto [i, f] = seg(st);
  size_t a = size_t(i), b = a + 1;
  wl2P Lp = lerp2(L[a], L[b], f), Rp = lerp2(R[a], R[b], f);
  wl2P d = unit2({Rp[0] - Lp[0], Rp[1] - Lp[1]});
  return {d[1], -d[0]};
}

w3SurfAt w3Rd::surf(double st, double off) const {
  if (c.size() < 2) return {c.empty() ? 0 : yc[0], c.empty() ? wl2P{0, 0} : c[0]};
  auto [i, f] = seg(st);
  size_t a = size_t(i), b = a + 1;
  wl2P Lp = lerp2(L[a], L[b], f), Rp = lerp2(R[a], R[b], f);
  // Runs from 0 at the left edge to 1 at the right; offsets beyond the road clamp to the edge.
  double u = std::clamp((off + hw) / (2 * hw), 0.0, 1.0);
  // True only for NaN, as from 0 / 0 on a road of no width; the middle is used.
  if (!(u == u)) u = 0.5;
  wl2P p = lerp2(Lp, Rp, u);
  const std::vector<double>& A = u <= 0.5 ? yl : yc;
  const std::vector<double>& B = u <= 0.5 ? yc : yr;
  double gg = u <= 0.5 ? 2 * u : 2 * u - 1;
  double a0 = A[a], a1 = A[b], b0 = B[a], b1 = B[b];
  // Each half is two triangles split along the a0 to b1 diagonal, not a bilinear patch. With only
  // b1 at 1, gg 0.5 and f 0.25 give 0.25, where bilinear would give 0.125.
  double y = gg >= f ? a0 + gg * (b0 - a0) + f * (b1 - b0) : a0 + f * (a1 - a0) + gg * (b1 - a1);
  return {y, p};
}

// The limit shrinks to the best distance so far, and win keeps that hit because m is reused. With
// nothing nearer than the limit, the distance is infinite and the side 0.
w3ProjAt w3Rd::project(wl2P p, double limit) const {
  double best = limit;
  size_t at = SIZE_MAX;
  w3SegAt m, win;
  for (size_t i = 0; i + 1 < c.size(); ++i)
    if (w3SegNear(c, i, p, best, m) && m.h < best) best = m.h, at = i, win = m;
  return at == SIZE_MAX ? w3ProjAt{0, std::numeric_limits<double>::infinity(), 0} : projectAt(at, win, p);
}

w3ProjAt w3Rd::projectAt(size_t i, const w3SegAt& m, wl2P p) const {
  const double dx = c[i + 1][0] - c[i][0], dz = c[i + 1][1] - c[i][1];
  // The side is 1 on the right, matching edge(), and also exactly on the line.
  return {s[i] + (s[i + 1] - s[i]) * m.f, m.h, (p[1] - m.q[1]) * dx - (p[0] - m.q[0]) * dz >= 0 ? 1.0 : -1.0};
}

// Same search as project, but over the given segments only; their numbers must index this road's
// own centre line.
w3ProjAt w3ProjectIn(const w3Rd& R, std::span<const w3RoadGrid::Seg> segs, wl2P p, double limit) {
  double best = limit;
  size_t at = SIZE_MAX;
  w3SegAt m, win;
  for (const auto& e : segs)
    if (w3SegNear(R.c, e.seg, p, best, m) && m.h < best) best = m.h, at = e.seg, win = m;
  return at == SIZE_MAX ? w3ProjAt{0, std::numeric_limits<double>::infinity(), 0} : R.projectAt(at, win, p);
}

// Uses the end nearer to st and gives the distance beyond it, negative while still short of it,
// then the distance sideways. For an end at (240, 100) facing (1, 0), the point (243, 102) gives
// {3, 2}.
std::pair<double, double> w3Rd::pastEnd(double st, wl2P p) const {
  int e = st > 0.5 * length ? 1 : 0;
  wl2P E = c.empty() ? wl2P{0, 0} : (e ? c.back() : c.front());
  const wl2P& o = endOut[size_t(e)];
  double vx = p[0] - E[0], vz = p[1] - E[1];
  return {o[0] * vx + o[1] * vz, std::fabs(vx * o[1] - vz * o[0])};
}

}  // namespace ov::tile
