/*
 * Paints the gores found by the motorway model, sets delineator posts and cuts rumble strips
 * around exits and entries. hwyPrep must run first: it stores the plan in hwy and records on the
 * street roads which spans the gores take over. hwyPaint then draws dotted lines, edge lines and
 * chevrons and finishes with the posts. With a null hwy, painting and posts do nothing and
 * w3HwyRumbleSpans returns the whole span.
 */
#include "world/tile/streets/markings/motorway_paint.h"

#include <algorithm>
#include <cmath>

#include "world/tile/kit/gen2_prims.h"
#include "world/tile/kit/geometry_kit.h"
#include "world/tile/kit/ground.h"
#include "world/tile/streets/markings/motorway_model.h"
#include "world/tile/streets/markings/road_paint.h"
#include "world/tile/streets/street_sheets.h"
namespace ov::tile {
namespace {

std::map<int64_t, w3Rd*> byIndex(w3St& st) {
  std::map<int64_t, w3Rd*> m;
  for (auto& r : st.rds) m.emplace(r->i, r.get());
  return m;
}
// Merge gores are walked backwards, so their stations arrive in falling order.
w3Span ordered(double a, double b) { return {std::min(a, b), std::max(a, b)}; }

}  // namespace

void w3St::hwyPrep() {
  hwy = hw3PlanOf(t, mpu);
  if (!hwy) return;
  auto rd = byIndex(*this);
  for (auto& g : hwy->gores) {
    auto ri = rd.find(g.r->i), mi = rd.find(g.m->i);
    if (ri == rd.end() || mi == rd.end()) continue;
    // Index 0 is a road's left edge and 1 its right, matching the sides hw3Gore::edges picks.
    int nearE = g.side > 0 ? 0 : 1, farE = 1 - nearE, mainE = g.side > 0 ? 1 : 0;
    ri->second->edgeEx[size_t(nearE)].push_back(ordered(g.sJ, g.s1));
    ri->second->edgeEx[size_t(farE)].push_back(ordered(g.sJ, g.sOut));
    ri->second->lineEx.push_back(ordered(g.sJ, g.sOut));
    // The same stretch of the main line's edge gets the dotted line in hwyPaint.
    mi->second->edgeEx[size_t(mainE)].push_back(ordered(g.mOut, g.m0));
  }
}

void w3HwStripe(w3St& st, const std::vector<const w3Rd*>& roads, double width, double x0, double z0, double x1,
                double z1) {
  double len = std::hypot(x1 - x0, z1 - z0);
  wl2P u = unit2({x1 - x0, z1 - z0});
  wl2P h{-u[1] * width / 2, u[0] * width / 2};
  // Short pieces let the stripe follow the surface: 4 m becomes three quads of about 1.33 m, as
  // every corner samples its own height.
  int64_t n = std::clamp<int64_t>(int64_t(std::ceil(len / 1.5)), 1, 10000);
  auto m = w3PaintMesh(st);
  auto uv = w3sUV(6, 0.5, 0.5);
  auto height = [&](double x, double z) {
    bool any = false;
    double best = 0;
    for (const w3Rd* r : roads) {
      auto pr = r->project({x, z});
      if (!(pr.dist <= r->hw + 0.05)) continue;
      double y = r->surf(pr.s, pr.side * pr.dist).y;
      if (!any || y > best) best = y, any = true;
    }
    // Taking the highest road keeps the stripe from sinking where two pavements overlap; off the
    // roads it follows the ground. The last 0.019 lifts it clear of the surface.
    return (any ? best : st.g->at(x, z) + 0.05) + 0.019;
  };
  auto vert = [&](double x, double z) { return uint32_t(m->addVert({f32(x), f32(height(x, z)), f32(z)}, {0, 1, 0}, uv)); };
  for (int64_t i = 0; i < n; i++) {
    double fa = double(i) / double(n), fb = double(i + 1) / double(n);
    double ax = x0 + (x1 - x0) * fa, az = z0 + (z1 - z0) * fa, bx = x0 + (x1 - x0) * fb, bz = z0 + (z1 - z0) * fb;
    uint32_t a = vert(ax - h[0], az - h[1]), b = vert(bx - h[0], bz - h[1]);
    uint32_t c = vert(bx + h[0], bz + h[1]), d = vert(ax + h[0], az + h[1]);
    wsQuadUp(*m, a, b, c, d);
  }
}

void w3St::hwyPaint() {
  if (!hwy) return;
  auto rd = byIndex(*this);
  for (auto& g : hwy->gores) {
    auto ri = rd.find(g.r->i), mi = rd.find(g.m->i);
    if (ri == rd.end() || mi == rd.end()) continue;
    const w3Rd& R = *ri->second;
    const w3Rd& M = *mi->second;
    const auto ed = g.edges();
    const double nearE = ed.near, mainE = ed.main;
    double lo = std::min(g.mOut, g.m0), hi = std::max(g.mOut, g.m0);
    for (double a = lo; a < hi; a += 3.6) {
      double b = std::min(hi, a + 0.9);
      // Dashes of 0.9 m repeat every 3.6 m. On a 7.4 m span the third would run from 7.2 to 7.4,
      // too short to paint.
      if (b - a > 0.3) w3PaintQuad(*this, M, 6, a, b, g.side * mainE - 0.1, g.side * mainE + 0.1);
    }
    count("hwy dotted lines");
    // In the ramp's own offsets the near edge is on its left, hence negative, when the ramp lies
    // right of the main line.
    double ro = g.side > 0 ? -nearE : nearE;
    // The solid line starts where the ramp's lanes clear the main ones and runs 4 m past the point
    // where the pavements part; a merge mirrors this.
    if (g.diverge) w3PaintLine(*this, R, 6, std::max(0.0, g.s0), std::min(R.length, g.s1 + 4), ro, 0.2);
    else w3PaintLine(*this, R, 6, std::max(0.0, g.s1 - 4), std::min(R.length, g.s0), ro, 0.2);
    auto Rp = [&](double x) { return g.r->off(x, ro); };
    auto Mp = [&](double x) {
      auto r = Rp(x);
      return g.m->off(g.m->proj(r[0], r[1]).s, g.side * mainE);
    };
    double clo = std::min(g.s0, g.s1), chi = std::max(g.s0, g.s1);
    for (double e = clo + 5; e < chi - 1.5; e += 8) {
      auto r = Rp(e), mm = Mp(e);
      double w = std::hypot(r[0] - mm[0], r[1] - mm[1]);
      if (w < 1.2) continue;
      // The arms reach the edges half a width further towards the wide end, which is ahead on a
      // diverge and behind on a merge. With w = 4 each arm goes about 2 m across and 2 m along, so
      // the tip points to the narrow end.
      double h = g.diverge ? e + w / 2 : e - w / 2;
      if (h < clo || h > chi + 2) continue;
      auto rh = Rp(h), mh = Mp(h);
      hw3P mid{(mm[0] + r[0]) / 2, (mm[1] + r[1]) / 2};
      // Arms stop 6 % of the width short of the edges, leaving the edge lines free.
      hw3P p6{mh[0] + (rh[0] - mh[0]) * 0.06, mh[1] + (rh[1] - mh[1]) * 0.06};
      hw3P p94{mh[0] + (rh[0] - mh[0]) * 0.94, mh[1] + (rh[1] - mh[1]) * 0.94};
      w3HwStripe(*this, {&M, &R}, 0.4, mid[0], mid[1], p6[0], p6[1]);
      w3HwStripe(*this, {&M, &R}, 0.4, mid[0], mid[1], p94[0], p94[1]);
      count("gore chevrons");
    }
    count("gores");
  }
  std::map<int64_t, const w3Rd*> c;
  for (auto& [i, r] : rd) c.emplace(i, r);
  w3HwyDelineators(*this, c);
}

void w3HwBoxUV(wsMesh& m, double cx, double cy, double cz, double hx, double hy, double hz, double yaw, float u,
               float v) {
  size_t from = m.UV.size();
  wl2Box(m, cx, cy, cz, hx, hy, hz, yaw, 1);
  // Only the entries wl2Box has just appended are overwritten; earlier geometry in the shared mesh
  // keeps its texture points.
  for (size_t k = from; k < m.UV.size(); k++) m.UV[k] = {u, v};
}

void w3HwyDelineators(w3St& st, const std::map<int64_t, const w3Rd*>& roads) {
  if (!st.hwy) return;
  auto m = st.get("street3", "street3.dds", "0.35 1 0", false, true, 600);
  auto white = w3sUV(6, 0.5, 0.5), yellow = w3sUV(7, 0.5, 0.5), grey = w3sUV(8, 0.5, 0.5);
  for (auto& lp : st.hwy->lns) {
    const hw3Ln& ln = *lp;
    if (ln.brid || ln.L < 20) continue;
    bool link = ln.kind == "motorway_link";
    const w3Rd* own = nullptr;
    if (auto it = roads.find(ln.i); it != roads.end()) own = it->second;
    for (double sg : {-1.0, 1.0}) {
      if (!link && sg < 0) continue;
      // Ramps get posts on both sides every 30 m from 15, motorways on the right only, every 80 m
      // from 40.
      for (double d = link ? 15 : 40; d < ln.L - 5; d += link ? 30 : 80) {
        hw3P P = ln.off(d, sg * (ln.hw + 0.8));
        bool clear = P[0] >= 1 && P[1] >= 1 && P[0] <= st.size - 1 && P[1] <= st.size - 1;
        for (size_t k : st.roadGrid.near({P[0], P[1]}, 1)) {
          const auto& r = st.rds[k];
          if (!clear) break;
          // A post stands 0.8 m off its own pavement and would fail the 1 m test below, so its own
          // road is left out.
          if (r.get() == own) continue;
          if (r->project({P[0], P[1]}).dist < r->hw + 1) clear = false;
        }
        if (!clear) continue;
        auto D = ln.at(d).d;
        double yaw = std::atan2(D[1], D[0]);
        // The post stands on the higher of the terrain and the carriageway less 0.1, so it is not
        // buried where the road is raised.
        double g = std::max(st.g->at(P[0], P[1]), ln.yAt(d) - 0.1);
        w3HwBoxUV(*m, P[0], g + 0.55, P[1], 0.03, 0.65, 0.05, yaw, white[0], white[1]);
        auto rc = sg < 0 ? yellow : grey;
        w3HwBoxUV(*m, P[0], g + 1.05, P[1], 0.032, 0.09, 0.04, yaw, rc[0], rc[1]);
        st.count("delineators");
      }
    }
  }
}

// Cuts the stretch from mOut to m1, widened by 2 m at both ends, for every right-hand gore of this
// road. With mOut 100 and m1 160, a span 0 to 300 becomes 0 to 98 and 162 to 300.
std::vector<w3Span> w3HwyRumbleSpans(const w3St& st, const w3Rd& rd, double s0, double s1) {
  std::vector<w3Span> spans{{s0, s1}};
  if (!st.hwy) return spans;
  for (auto& g : st.hwy->gores) {
    if (g.m->i != rd.i || g.side < 0) continue;
    double c0 = std::min(g.mOut, g.m1) - 2, c1 = std::max(g.mOut, g.m1) + 2;
    std::vector<w3Span> next;
    for (auto [a, b] : spans) {
      if (c1 <= a || c0 >= b) {
        next.push_back({a, b});
        continue;
      }
      // Remnants of 6 m or less are dropped; a span the cut misses is kept whatever its length.
      if (c0 - a > 6) next.push_back({a, c0});
      if (b - c1 > 6) next.push_back({c1, b});
    }
    spans = std::move(next);
  }
  return spans;
}

}  // namespace ov::tile
