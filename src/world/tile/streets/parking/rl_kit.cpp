// The road-life mesh kit: decal strips on a road's surface, flat spots, boxes, pictures,
// turned solids, cones, barrels and post signs, and the street queries road life asks
// (surface height, nearest road, dense block).
#include <algorithm>
#include <cmath>
#include <numbers>

#include "world/tile/kit/ground.h"
#include "world/tile/streets/parking/road_life.h"
#include "world/tile/streets/street_state.h"
namespace ov::tile {
namespace {
w3V3 rkAt(w3V2 o, w3V2 A, w3V2 B, double a, double y, double b) {
  return {o[0] + a * A[0] + b * B[0], y, o[1] + a * A[1] + b * B[1]};
}
w3V3 rkDir(w3V2 v, double sgn) { return {sgn * v[0], 0, sgn * v[1]}; }
bool rkInBox(const w3Rd& R, double grow, double x, double z) {
  const auto& l = R.l;
  return l.minX - grow <= x && x <= l.maxX + grow && l.minZ - grow <= z && z <= l.maxZ + grow;
}
}  // namespace

void rlSpot(wsMesh& m, const rl3Cell& c, double y, double along, double across, double x, double z, double dx, double dz) {
  const double px = -dz, pz = dx;
  const auto at = [&](double a, double b) -> w3V3 {
    return {x + a * along / 2 * dx + b * across / 2 * px, y, z + a * along / 2 * dz + b * across / 2 * pz};
  };
  w3Quad(m, {at(-1, -1), at(1, -1), at(1, 1), at(-1, 1)}, {rlUV(c, 0, 0), rlUV(c, 1, 0), rlUV(c, 1, 1), rlUV(c, 0, 1)},
         {0, 1, 0});
}

void rlBox(wsMesh& m, const rl3Cell& c, w3V2 o, w3V2 A, w3V2 B, double a0, double a1, double y0, double y1, double b0,
           double b1) {
  const std::array<w3UV, 4> uv{rlUV(c, 0, 1), rlUV(c, 1, 1), rlUV(c, 1, 0), rlUV(c, 0, 0)};
  const auto P = [&](double a, double y, double b) { return rkAt(o, A, B, a, y, b); };
  w3Quad(m, {P(a0, y0, b1), P(a1, y0, b1), P(a1, y1, b1), P(a0, y1, b1)}, uv, rkDir(B, 1));
  w3Quad(m, {P(a1, y0, b0), P(a0, y0, b0), P(a0, y1, b0), P(a1, y1, b0)}, uv, rkDir(B, -1));
  w3Quad(m, {P(a0, y1, b1), P(a1, y1, b1), P(a1, y1, b0), P(a0, y1, b0)}, uv, {0, 1, 0});
  w3Quad(m, {P(a0, y0, b0), P(a0, y0, b1), P(a0, y1, b1), P(a0, y1, b0)}, uv, rkDir(A, -1));
  w3Quad(m, {P(a1, y0, b1), P(a1, y0, b0), P(a1, y1, b0), P(a1, y1, b1)}, uv, rkDir(A, 1));
}

void rlPic(wsMesh& m, const rl3Cell& c, bool back, w3V2 o, w3V2 A, w3V2 B, double a0, double a1, double y0, double y1,
           double b) {
  const auto P = [&](double a, double y, double bb) { return rkAt(o, A, B, a, y, bb); };
  w3Quad(m, {P(a1, y0, b), P(a0, y0, b), P(a0, y1, b), P(a1, y1, b)},
         {rlUV(c, 0, 1), rlUV(c, 1, 1), rlUV(c, 1, 0), rlUV(c, 0, 0)}, rkDir(B, 1));
  if (!back) return;
  const rl3Cell g = rl3Fill(3);
  const double k = b - 0.01;
  w3Quad(m, {P(a0, y0, k), P(a1, y0, k), P(a1, y1, k), P(a0, y1, k)},
         {rlUV(g, 0, 1), rlUV(g, 1, 1), rlUV(g, 1, 0), rlUV(g, 0, 0)}, rkDir(B, -1));
}

void rlLathe(wsMesh& m, const std::vector<std::array<double, 2>>& prof, int n, const rl3Cell& c, double x, double y,
             double z) {
  if (prof.size() < 2 || n < 1) return;
  const double h0 = prof.front()[0], hk = prof.back()[0];
  const auto fv = [&](double h) { return hk == h0 ? 0.0 : (hk - h) / (hk - h0); };
  for (size_t i = 0; i + 1 < prof.size(); ++i)
    for (int j = 0; j < n; ++j) {
      const double t0 = 2 * std::numbers::pi * j / n, t1 = 2 * std::numbers::pi * (j + 1) / n, tm = (t0 + t1) / 2;
      const auto P = [&](double t, const std::array<double, 2>& q) -> w3V3 {
        return {x + q[1] * std::cos(t), y + q[0], z + q[1] * std::sin(t)};
      };
      const double u0 = double(j) / n, u1 = double(j + 1) / n;
      w3Quad(m, {P(t0, prof[i]), P(t1, prof[i]), P(t1, prof[i + 1]), P(t0, prof[i + 1])},
             {rlUV(c, u0, fv(prof[i][0])), rlUV(c, u1, fv(prof[i][0])), rlUV(c, u1, fv(prof[i + 1][0])),
              rlUV(c, u0, fv(prof[i + 1][0]))},
             {std::cos(tm), 0.15, std::sin(tm)});
    }
}

void rlCone3(wsMesh& m, double x, double y, double z) {
  rlBox(m, rl3Fill(4), {x, z}, {0, 1}, {1, 0}, -0.2, 0.2, y, y + 0.04, -0.2, 0.2);
  rlLathe(m, {{0, 0.16}, {0.7, 0.03}}, 6, kRlConeBand, x, y + 0.04, z);
}

void rlBarrel3(wsMesh& m, double x, double y, double z) {
  rlLathe(m, {{0, 0.3}, {0.95, 0.28}}, 8, kRlBarrelBands, x, y, z);
  rlBox(m, rl3Fill(4), {x, z}, {0, 1}, {1, 0}, -0.3, 0.3, y, y + 0.06, -0.3, 0.3);
}

void rlPostSign(wsMesh& m, const rl3Cell& c, double x, double y, double z, double h, double w, double t, double dx,
                double dz) {
  const w3V2 o{x, z}, A{-dz, dx}, B{dx, dz};
  rlBox(m, rl3Fill(3), o, A, B, -0.035, 0.035, y - 0.2, y + h + t - 0.05, -0.08, -0.01);
  rlPic(m, c, true, o, A, B, -w / 2, w / 2, y + h, y + h + t, 0);
}

void w3St::rlStrip(wsMesh& m, const w3Rd& rd, const std::array<int, 4>& cell, double s0, double s1, double o0, double o1,
                   double lift, double repeat) const {
  if (!(s1 - s0 >= 0.2) || !(repeat > 0)) return;
  const double step = std::min(repeat, 12.0);
  // Bounded work: a strip never has more pieces than its road has metres.
  const double lim = std::min(s1, std::max(s0, 0.0) + std::max(rd.length, 0.0) + step);
  // A piece also ends on each edge of the tile the road crosses, where the road is cut:
  // past it the road's surface lies on the tile's ground clamped at its border.
  for (double e = s0, r = s0; e < std::min(s1, lim) - 0.05; e = r) {
    r = std::min(s1, e + step);
    for (double c : rd.edgeS)
      if (c > e + 0.05 && c < r - 0.05) {
        r = c;
        break;
      }
    const auto S = [&](double st, double off) -> w3V3 {
      const auto q = rd.surf(st, off);
      return {q.p[0], q.y + lift, q.p[1]};
    };
    const double q = (r - e) / repeat;
    double f0 = std::fmod(e, repeat) / repeat, f1 = f0 + q;
    if (f1 > 1.0001) f0 = 0, f1 = q;
    w3Quad(m, {S(e, o0), S(e, o1), S(r, o1), S(r, o0)},
           {rlUV(cell, 0, f0), rlUV(cell, 1, f0), rlUV(cell, 1, f1), rlUV(cell, 0, f1)}, {0, 1, 0});
  }
}

double w3St::rlY(double x, double z) const {
  // The first road in road order whose line lies nearer than its half width. Every such
  // segment is filed in the point's cell, so a road's segments there give its projection
  // whenever it counts; the segment-wide roads are measured whole, in their place.
  const wl2P p{x, z};
  int64_t ix = 0, iz = 0;
  if (!roadGrid.segCell(p, ix, iz)) return rlYScan(*this, x, z);
  double y = 0;
  const auto onIt = [&](size_t ri, std::span<const w3RoadGrid::Seg> own) {
    const w3Rd& R = *rds[ri];
    if (!rkInBox(R, R.hw, x, z)) return false;
    const w3ProjAt pr = own.empty() ? R.project(p, R.hw) : w3ProjectIn(R, own, p, R.hw);
    if (!(pr.dist < R.hw)) return false;
    y = R.surf(pr.s, pr.dist * pr.side).y;
    return true;
  };
  if (w3EachRoadOf(roadGrid.segs(ix, iz), roadGrid.segWide(), onIt)) return y;
  return g ? g->at(x, z) : 0;
}

w3RoadHit w3St::rlNearRoad(double reach, double x, double z) const {
  // The nearest segment within reach, ties to the earlier road and then to the earlier
  // segment: what the pass in road order answers, whatever order the segments come in.
  // The point's own cell gives a first distance; every segment as near is filed in a
  // cell within it of the point, so only those cells are looked at next. The
  // segment-wide roads are measured whole.
  const wl2P p{x, z};
  int64_t ix = 0, iz = 0;
  if (!roadGrid.segCell(p, ix, iz)) return rlNearRoadScan(*this, reach, x, z);
  struct Best {
    bool found = false;
    double h = 0;
    size_t road = 0, seg = 0;
    w3SegAt m;
  } best;
  size_t last = SIZE_MAX;
  bool inBox = false;
  const auto offer = [&](size_t ri, size_t k) {
    const w3Rd& R = *rds[ri];
    if (ri != last) last = ri, inBox = rkInBox(R, R.hw + reach, x, z);
    const double bound = best.found ? best.h : reach;
    w3SegAt m;
    if (!inBox || !w3SegNear(R.c, k, p, bound, m)) return;
    if (m.h < bound || (best.found && m.h == best.h && std::pair(ri, k) < std::pair(best.road, best.seg)))
      best = {true, m.h, ri, k, m};
  };
  for (const auto& e : roadGrid.segs(ix, iz)) offer(e.road, e.seg);
  const auto c = roadGrid.segCells(p, (best.found ? best.h : reach) + w3RoadGrid::kSegSlack);
  for (int64_t jz = c[1]; jz <= c[3]; ++jz)
    for (int64_t jx = c[0]; jx <= c[2]; ++jx)
      if (jx != ix || jz != iz)
        for (const auto& e : roadGrid.segs(jx, jz)) offer(e.road, e.seg);
  for (uint32_t ri : roadGrid.segWide())
    for (size_t k = 0; k + 1 < rds[ri]->c.size(); ++k) offer(ri, k);
  if (!best.found) return {nullptr, 0, 0};
  w3Rd& R = *rds[best.road];
  const w3ProjAt pr = R.projectAt(best.seg, best.m, p);
  return {&R, pr.s, pr.side};
}

double rlYScan(const w3St& st, double x, double z) {
  for (const auto& rp : st.rds) {
    const w3Rd& R = *rp;
    if (!rkInBox(R, R.hw, x, z)) continue;
    const auto pr = R.project({x, z});
    if (pr.dist < R.hw) return R.surf(pr.s, pr.dist * pr.side).y;
  }
  return st.g ? st.g->at(x, z) : 0;
}

w3RoadHit rlNearRoadScan(const w3St& st, double reach, double x, double z) {
  w3RoadHit best{nullptr, 0, 0};
  double d = reach;
  for (const auto& rp : st.rds) {
    w3Rd& R = *rp;
    if (!rkInBox(R, R.hw + reach, x, z)) continue;
    const auto pr = R.project({x, z});
    if (pr.dist < d) best = {&R, pr.s, pr.side}, d = pr.dist;
  }
  return best;
}

bool w3St::rlDense(double x, double z) const {
  int count = 0;
  bldNear(
      [&](const w3Bl& b) {
        if (std::hypot(b.c[0] - x, b.c[1] - z) < 60) ++count;
        return count >= 14;
      },
      60, {x, z});
  return count >= 14;
}

}  // namespace ov::tile
