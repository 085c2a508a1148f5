// Clearance grid and polygon kit of the beach sand.
#include "world/tile/water/sand_kit.h"

#include <cmath>
#include <set>

#include "world/tile/ground/stages.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/water/life.h"
#include "world/tile/kit/polyline.h"
namespace ov::tile {

namespace {
// Answers two questions for the beach sand: how far a point is from anything already placed, and
// how a polygon splits into pieces. The clearance half files road segments, footprints and spots
// under the square cells they touch, then a query measures just the entries near its point. The
// polygon half is stateless: clip to a triangle, cut at a sign change and triangulate each take a
// corner list and return a new one. The grid keeps a pointer to the output it was built from, so
// that object must outlive it.
constexpr double kClrCell = 16;
// Cells past this many per entry are not filled: an entry that large says nothing of a tile.
constexpr int64_t kClrMaxCells = 4096;

// Files a copy of the entry under each cell its box touches, so a box must already include the
// half width or radius. A road from (0, 10) to (60, 10) with half width 4 spans x -4 to 64 and z 6
// to 14, which is cells -1 to 4 by 0 to 0, six copies.
void wa3ClrPut(wa3Clr& c, double x0, double z0, double x1, double z1, const wa3ClrItem& it) {
  const int64_t i0 = w3FloorI(x0 / kClrCell), i1 = w3FloorI(x1 / kClrCell);
  const int64_t j0 = w3FloorI(z0 / kClrCell), j1 = w3FloorI(z1 / kClrCell);
  if (i1 < i0 || j1 < j0 || (i1 - i0 + 1) * (j1 - j0 + 1) > kClrMaxCells) return;
  for (int64_t i = i0; i <= i1; ++i)
    for (int64_t j = j0; j <= j1; ++j) c.grid[{i, j}].push_back(it);
}

bool wa3SamePt(const wtPt& a, const wtPt& b) { return std::abs(a[0] - b[0]) < 1e-6 && std::abs(a[1] - b[1]) < 1e-6; }
double wa3Cross(const wtPt& c, const wtPt& d, const wtPt& e) {
  return (d[0] - c[0]) * (e[1] - c[1]) - (d[1] - c[1]) * (e[0] - c[0]);
}
}  // namespace

wa3Clr wa3ClrGrid(const wa3Out& o) {
  wa3Clr c;
  c.o = &o;
  for (size_t r = 0; r < o.roads.size(); ++r) {
    const double hw = o.roadHW[r];
    const auto& p = o.roads[r];
    for (size_t k = 0; k + 1 < p.size(); ++k) {
      wa3ClrItem it;
      it.a = p[k], it.b = p[k + 1], it.hw = hw;
      wa3ClrPut(c, std::min(p[k][0], p[k + 1][0]) - hw, std::min(p[k][1], p[k + 1][1]) - hw,
                std::max(p[k][0], p[k + 1][0]) + hw, std::max(p[k][1], p[k + 1][1]) + hw, it);
    }
  }
  for (size_t i = 0; i < o.bld.size(); ++i) {
    double x0 = INFINITY, z0 = INFINITY, x1 = -INFINITY, z1 = -INFINITY;
    for (const auto& q : o.bld[i]) x0 = std::min(x0, q[0]), z0 = std::min(z0, q[1]), x1 = std::max(x1, q[0]), z1 = std::max(z1, q[1]);
    wa3ClrItem it;
    // Stored as index + 1 because 0 marks a road or spot. The outline itself is read from the
    // output at query time, so footprints must not be reordered after the grid is built.
    it.bld = int64_t(i) + 1;
    wa3ClrPut(c, x0, z0, x1, z1, it);
  }
  for (const auto& s : o.taken) {
    wa3ClrItem it;
    it.a = {s[0], s[1]}, it.hw = s[2], it.spot = true;
    wa3ClrPut(c, s[0] - s[2], s[1] - s[2], s[0] + s[2], s[1] + s[2], it);
  }
  return c;
}

double wa3Clr::at(double x, double z) const {
  const int64_t ci = w3FloorI(x / kClrCell), cj = w3FloorI(z / kClrCell);
  // The starting 16 is also the cap, and it matches the cell size: the nine cells reach at least
  // 16 m from the point on every side. Raising the cap without larger cells would overlook
  // entries.
  double r = 16;
  std::set<int64_t> seen;
  for (int64_t i = ci - 1; i <= ci + 1; ++i)
    for (int64_t j = cj - 1; j <= cj + 1; ++j) {
      auto it = grid.find({i, j});
      if (it == grid.end()) continue;
      for (const wa3ClrItem& e : it->second) {
        if (e.spot) {
          r = std::min(r, std::hypot(x - e.a[0], z - e.a[1]) - e.hw);
        } else if (e.bld < 1) {
          // Subtracting the half width moves the zero from the centre line to the road edge, so
          // points on the road come out negative.
          r = std::min(r, wg3SegDist(x, z, e.a[0], e.a[1], e.b[0], e.b[1]) - e.hw);
        } else if (seen.insert(e.bld).second) {
          const wtPts& f = o->bld[size_t(e.bld - 1)];
          // The first corner is repeated so that the closing edge is measured too.
          wtPts ring = f;
          ring.push_back(f.front());
          const double d = wl3DistSeg(ring, {x, z}).d;
          r = std::min(r, wl3InPoly(f, {x, z}) ? -d : d);
        }
      }
    }
  return r;
}

wtPts wa3ClipTri(const wtPts& poly, wtPt a, wtPt b, wtPt c) {
  // The side test below takes positive as inside, which holds for a counter-clockwise triangle
  // only, so a clockwise one has two corners swapped.
  if ((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]) < 0) std::swap(b, c);
  wtPts cur = poly;
  const std::array<std::array<wtPt, 2>, 3> edges{{{a, b}, {b, c}, {c, a}}};
  for (const auto& edge : edges) {
    if (cur.empty()) break;
    const wtPt g = edge[0], l = edge[1];
    const auto side = [&](const wtPt& v) { return (l[0] - g[0]) * (v[1] - g[1]) - (l[1] - g[1]) * (v[0] - g[0]); };
    wtPts next;
    wtPt m = cur.back();
    for (const wtPt& r : cur) {
      const double sm = side(m), sr = side(r);
      if ((sm >= 0) != (sr >= 0)) {
        // The two sides differ in sign here, so the divisor is never zero. With 2 at m and -6 at
        // r, t is 0.25.
        const double t = sm / (sm - sr);
        next.push_back({m[0] + (r[0] - m[0]) * t, m[1] + (r[1] - m[1]) * t});
      }
      if (sr >= 0) next.push_back(r);
      m = r;
    }
    cur = std::move(next);
  }
  return cur;
}

// Cuts off one ear at a time. Repeated neighbours and a repeated closing corner go first, since
// they would make zero-length edges.
std::vector<std::array<wtPt, 3>> wa3Tris(const wtPts& poly) {
  wtPts p;
  for (const auto& q : poly)
    if (p.empty() || !wa3SamePt(q, p.back())) p.push_back(q);
  while (p.size() >= 2 && wa3SamePt(p.back(), p.front())) p.pop_back();
  std::vector<std::array<wtPt, 3>> out;
  const size_t n = p.size();
  if (n <= 2) return out;
  double S = 0;
  for (size_t i = 0; i < n; ++i) S += p[i][0] * p[(i + 1) % n][1] - p[(i + 1) % n][0] * p[i][1];
  if (std::abs(S) < 1e-6) return out;
  // Multiplying each cross product by this sign lets one set of tests serve both windings.
  const double sign = S < 0 ? -1 : 1;
  std::vector<size_t> idx(n);
  for (size_t i = 0; i < n; ++i) idx[i] = i;
  // Each pass removes one corner or returns, so the pass limit is just a backstop.
  for (size_t pass = 0; idx.size() > 3 && pass < 4 * n + 8; ++pass) {
    const size_t m = idx.size();
    bool done = false;
    for (size_t j = 0; j < m && !done; ++j) {
      const wtPt& pv = p[idx[(j + m - 1) % m]];
      const wtPt& cu = p[idx[j]];
      const wtPt& nx = p[idx[(j + 1) % m]];
      if (!(sign * wa3Cross(pv, cu, nx) > 1e-10)) continue;
      bool inside = false;
      for (size_t k : idx) {
        const wtPt& o = p[k];
        // Corners lying on top of an ear corner do not block it, so outlines that touch themselves
        // can still be cut.
        if (wa3SamePt(o, pv) || wa3SamePt(o, cu) || wa3SamePt(o, nx)) continue;
        if (sign * wa3Cross(pv, cu, o) > 1e-10 && sign * wa3Cross(cu, nx, o) > 1e-10 && sign * wa3Cross(nx, pv, o) > 1e-10) {
          inside = true;
          break;
        }
      }
      if (inside) continue;
      out.push_back({pv, cu, nx});
      idx.erase(idx.begin() + long(j));
      done = true;
    }
    if (done) continue;
    // With no ear left, a corner on a straight line is dropped without a triangle, as it encloses
    // no area.
    for (size_t j = 0; j < m && !done; ++j) {
      const wtPt& pv = p[idx[(j + m - 1) % m]];
      const wtPt& cu = p[idx[j]];
      const wtPt& nx = p[idx[(j + 1) % m]];
      if (std::abs(sign * wa3Cross(pv, cu, nx)) <= 1e-10) {
        idx.erase(idx.begin() + long(j));
        done = true;
      }
    }
    if (done) continue;
    // Last resort when neither step applies: a fan from the first remaining corner, leaving out
    // flat or reversed triangles.
    for (size_t k = 1; k + 1 < idx.size(); ++k)
      if (sign * wa3Cross(p[idx[0]], p[idx[k]], p[idx[k + 1]]) > 1e-10) out.push_back({p[idx[0]], p[idx[k]], p[idx[k + 1]]});
    return out;
  }
  if (idx.size() == 3 && sign * wa3Cross(p[idx[0]], p[idx[1]], p[idx[2]]) > 1e-10)
    out.push_back({p[idx[0]], p[idx[1]], p[idx[2]]});
  return out;
}

std::vector<wa3SV> wa3Cut(const std::vector<wa3SV>& poly, int index, bool keep) {
  const auto in = [&](const wa3SV& v) { return (v.f[size_t(index)] >= 0) == keep; };
  size_t n = 0;
  for (const auto& v : poly) n += in(v);
  if (n == poly.size()) return poly;
  if (n == 0) return {};
  std::vector<wa3SV> out;
  for (size_t i = 0; i < poly.size(); ++i) {
    const wa3SV& a = poly[i];
    const wa3SV& b = poly[(i + 1) % poly.size()];
    if (in(a)) out.push_back(a);
    if (in(a) != in(b)) {
      const double t = a.f[size_t(index)] / (a.f[size_t(index)] - b.f[size_t(index)]);
      wa3SV c;
      c.p = {a.p[0] + (b.p[0] - a.p[0]) * t, a.p[1] + (b.p[1] - a.p[1]) * t};
      for (size_t k = 0; k < 3; ++k) c.f[k] = a.f[k] + (b.f[k] - a.f[k]) * t;
      // Set to exactly zero so that rounding cannot put the new corner on the negative side in a
      // later cut by the same value.
      c.f[size_t(index)] = 0;
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace ov::tile
