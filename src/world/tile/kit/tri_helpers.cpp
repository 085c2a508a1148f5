/*
 * Supplies flat triangle geometry and a few mesh queries. Outlines are cut into index triples, and
 * pairs of triangles or single points are tested against a margin in plain length units. Edge
 * lengths can be worked out once and handed to the overlap and inside tests, provided they belong
 * to the same triangle in the same corner order. The mesh queries follow shared indices to group
 * vertices into connected parts and measure each part's height.
 */
#include "world/tile/kit/tri_helpers.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace ov::tile {

namespace {
// The result is twice the signed area spanned by u and v, positive when v lies counterclockwise of
// u.
double triCross(wl3P u, wl3P v) { return u[0] * v[1] - u[1] * v[0]; }
wl3P triSub(wl3P a, wl3P b) { return {a[0] - b[0], a[1] - b[1]}; }
}  // namespace

// Returns corner triples that index the ring passed in, n - 2 of them on success. An empty result
// means fewer than three points, edges that cross, or no corner that can be cut, so callers must
// allow for it.
std::vector<std::array<size_t, 3>> wl3EarClip(const std::vector<wl3P>& ring) {
  const size_t n = ring.size();
  std::vector<std::array<size_t, 3>> out;
  if (n < 3) return out;
  if (n == 3) return {{0, 1, 2}};
  double area = 0;
  for (size_t i = 0; i < n; ++i) area += ring[i][0] * ring[(i + 1) % n][1] - ring[i][1] * ring[(i + 1) % n][0];
  // Multiplying later cross products by this sign lets one set of tests serve both windings. A
  // unit square sums to 2 or -2 depending on direction, giving 1 or -1.
  const double o = area >= 0 ? 1 : -1;
  auto side = [](wl3P a, wl3P b, wl3P p) { return triCross(triSub(b, a), triSub(p, a)); };
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 2; j < n; ++j) {
      // The last edge and the first share a corner, so they are neighbours and not a crossing
      // pair.
      if ((j + 1) % n == i) continue;
      const wl3P &a = ring[i], &b = ring[(i + 1) % n], &c = ring[j], &d = ring[(j + 1) % n];
      double s1 = side(a, b, c), s2 = side(a, b, d), s3 = side(c, d, a), s4 = side(c, d, b);
      // Strict signs mean that edges which only touch, or lie on one line, do not count as
      // crossing.
      if (((s1 > 0 && s2 < 0) || (s1 < 0 && s2 > 0)) && ((s3 > 0 && s4 < 0) || (s3 < 0 && s4 > 0))) return {};
    }
  std::vector<size_t> list(n);
  std::iota(list.begin(), list.end(), 0);
  size_t rounds = 0;
  while (list.size() > 3 && rounds < n * n) {
    ++rounds;
    const size_t m = list.size();
    bool cut = false;
    for (size_t j = 0; j < m; ++j) {
      size_t pv = list[(j + m - 1) % m], cu = list[j], nx = list[(j + 1) % m];
      const wl3P &a = ring[pv], &b = ring[cu], &c = ring[nx];
      // Skips corners that bend inward or are flat. The negated form also rejects NaN, which a
      // plain "<=" would let through.
      if (!(triCross(triSub(b, a), triSub(c, a)) * o > 1e-9)) continue;
      bool inside = false;
      for (size_t q : list) {
        if (q == pv || q == cu || q == nx) continue;
        const wl3P& p = ring[q];
        // The small negative tolerance counts a point on the border as inside, so an ear touching
        // another ring point is not cut.
        if (triCross(triSub(b, a), triSub(p, a)) * o >= -1e-9 && triCross(triSub(c, b), triSub(p, b)) * o >= -1e-9 &&
            triCross(triSub(a, c), triSub(p, c)) * o >= -1e-9) {
          inside = true;
          break;
        }
      }
      if (inside) continue;
      out.push_back({pv, cu, nx});
      // Only the working list shrinks. The stored triples refer to the ring, so removing a corner
      // leaves them valid.
      list.erase(list.begin() + std::ptrdiff_t(j));
      cut = true;
      break;
    }
    if (!cut) return {};
  }
  if (list.size() != 3) return {};
  out.push_back({list[0], list[1], list[2]});
  return out;
}

// Entry k is the edge from corner k to the next one; the functions that take these lengths rely on
// that order.
wl3Lens wl3EdgeLens(const std::array<wl3P, 3>& t) {
  wl3Lens l;
  for (size_t k = 0; k < 3; ++k) {
    const wl3P d = triSub(t[(k + 1) % 3], t[k]);
    l[k] = std::hypot(d[0], d[1]);
  }
  return l;
}

bool wl3TrisOverlap(double margin, const std::array<wl3P, 3>& a, const std::array<wl3P, 3>& b) {
  return wl3TrisOverlap(margin, a, nullptr, b, nullptr);
}

// Projects both triangles onto the normal of each edge and stops at the first axis where their
// shared span is no more than margin. Spans 0 to 2 and 1.5 to 3 share 0.5, so a margin of 0.5 ends
// in false. With margin 0, triangles that merely share an edge do not overlap. A null length
// pointer makes the lengths be computed here.
bool wl3TrisOverlap(double margin, const std::array<wl3P, 3>& a, const wl3Lens* la, const std::array<wl3P, 3>& b,
                    const wl3Lens* lb) {
  for (int t = 0; t < 2; ++t) {
    const auto& tri = t == 0 ? a : b;
    const wl3Lens* len = t == 0 ? la : lb;
    for (int k = 0; k < 3; ++k) {
      wl3P d = triSub(tri[size_t((k + 1) % 3)], tri[size_t(k)]);
      double l = len ? (*len)[size_t(k)] : std::hypot(d[0], d[1]);
      // An edge this short has no usable direction, and dividing by its length would spoil the
      // axis.
      if (l < 1e-12) continue;
      wl3P ax{-d[1] / l, d[0] / l};
      auto range = [&](const std::array<wl3P, 3>& q) {
        double lo = INFINITY, hi = -INFINITY;
        for (auto& p : q) {
          double v = p[0] * ax[0] + p[1] * ax[1];
          lo = std::min(lo, v), hi = std::max(hi, v);
        }
        return std::pair{lo, hi};
      };
      auto [a0, a1] = range(a);
      auto [b0, b1] = range(b);
      if (std::min(a1, b1) - std::max(a0, b0) <= margin) return false;
    }
  }
  return true;
}

bool wg3TriInside(double margin, wl3P p, wl3P a, wl3P b, wl3P c) {
  const std::array<wl3P, 3> t{a, b, c};
  return wg3TriInside(margin, p, t, wl3EdgeLens(t));
}

// The point must lie at least margin inward from all three edges. For corners (0,0), (4,0), (0,4)
// and point (1,1) the distances are 1, about 1.41 and 1, so margin 1 passes and 1.2 fails. The
// sign of the area makes winding irrelevant.
bool wg3TriInside(double margin, wl3P p, const std::array<wl3P, 3>& tri, const wl3Lens& len) {
  double cr = triCross(triSub(tri[1], tri[0]), triSub(tri[2], tri[0]));
  if (std::fabs(cr) < 1e-12) return false;
  for (size_t k = 0; k < 3; ++k)
    if (len[k] < 1e-9) return false;
  double sign = cr >= 0 ? 1 : -1;
  for (size_t k = 0; k < 3; ++k) {
    const wl3P &u = tri[k], &v = tri[(k + 1) % 3];
    double d = ((p[1] - u[1]) * (v[0] - u[0]) - (p[0] - u[0]) * (v[1] - u[1])) * sign / len[k];
    if (!(d >= margin)) return false;
  }
  return true;
}

// Weights the corner heights by the point's position, so points outside the triangle continue its
// plane. With corners (0,0), (4,0), (0,4) and heights 0, 4, 8, point (1,1) gets weights 0.5, 0.25,
// 0.25 and height 3. A triangle without area gives the plain average.
double wl3TriY(double px, double pz, const std::array<wl3P, 3>& t, const std::array<double, 3>& y) {
  const wl3P &A = t[0], &B = t[1], &C = t[2];
  double d = (B[1] - C[1]) * (A[0] - C[0]) + (C[0] - B[0]) * (A[1] - C[1]);
  if (std::fabs(d) < 1e-12) return (y[0] + y[1] + y[2]) / 3;
  double wA = ((B[1] - C[1]) * (px - C[0]) + (C[0] - B[0]) * (pz - C[1])) / d;
  double wB = ((C[1] - A[1]) * (px - C[0]) + (A[0] - C[0]) * (pz - C[1])) / d;
  return wA * y[0] + wB * y[1] + (1 - wA - wB) * y[2];
}

// Gives the x range of the triangle between zA and zB, which must be in ascending order. Corners
// (0,0), (4,0), (0,4) with strip 1 to 2 give 0 to 3. If nothing falls in the strip, the first
// value stays above the second.
std::pair<double, double> wl3StripSpan(const std::array<wl3P, 3>& t, double zA, double zB) {
  double lo = INFINITY, hi = -INFINITY;
  for (size_t k = 0; k < 3; k++) {
    const auto &p = t[k], &q = t[(k + 1) % 3];
    if (p[1] >= zA && p[1] <= zB) lo = std::min(lo, p[0]), hi = std::max(hi, p[0]);
    // A level edge would divide by zero below; its ends are already covered by the corner test.
    if (p[1] == q[1]) continue;
    for (const double z : {zA, zB})
      if (z >= std::min(p[1], q[1]) && z <= std::max(p[1], q[1])) {
        const double x = p[0] + (z - p[1]) * (q[0] - p[0]) / (q[1] - p[1]);
        lo = std::min(lo, x), hi = std::max(hi, x);
      }
  }
  return {lo, hi};
}

// Here k is a position in the index list, not a triangle number. The absolute value accepts either
// winding, and 0.7 allows a tilt of about 45 degrees from level.
bool wl3UpTri(const wsMesh& m, size_t k) {
  if (k + 2 >= m.Idx.size()) return false;
  for (size_t i = k; i < k + 3; ++i)
    if (m.Idx[i] >= m.P.size()) return false;
  auto P = [&](size_t i) {
    const auto& v = m.P[m.Idx[i]];
    return std::array<double, 3>{v[0], v[1], v[2]};
  };
  auto A = P(k), B = P(k + 1), C = P(k + 2);
  double ux = B[0] - A[0], uy = B[1] - A[1], uz = B[2] - A[2];
  double vx = C[0] - A[0], vy = C[1] - A[1], vz = C[2] - A[2];
  double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
  double l = std::sqrt(nx * nx + ny * ny + nz * nz);
  return l > 1e-9 && std::fabs(ny) / l > 0.7;
}

// Joins the corners of each triangle into one set, then flattens the links so that equal entries
// mean the same part. Vertices at the same place but with different indices stay apart unless
// triangles link them, and triangles with an index out of range are ignored.
std::vector<size_t> wl3PartRoots(const wsMesh& m) {
  const size_t nv = m.P.size();
  std::vector<size_t> parent(nv);
  std::iota(parent.begin(), parent.end(), size_t(0));
  auto root = [&](size_t x) {
    while (parent[x] != x) x = parent[x] = parent[parent[x]];
    return x;
  };
  for (size_t t = 0; t + 2 < m.Idx.size(); t += 3) {
    const size_t i0 = m.Idx[t], i1 = m.Idx[t + 1], i2 = m.Idx[t + 2];
    if (i0 >= nv || i1 >= nv || i2 >= nv) continue;
    parent[root(i1)] = root(i0);
    parent[root(i2)] = root(i0);
  }
  for (size_t v = 0; v < nv; ++v) parent[v] = root(v);
  return parent;
}

// The height range is gathered under each part's root first, since a vertex can be judged only
// once its whole part has been seen.
std::vector<bool> wl3LowParts(const wsMesh& m) {
  const size_t nv = m.P.size();
  const std::vector<size_t> root = wl3PartRoots(m);
  std::vector<float> lo(nv, INFINITY), hi(nv, -INFINITY);
  for (size_t v = 0; v < nv; ++v) {
    const size_t r = root[v];
    lo[r] = std::min(lo[r], m.P[v][1]);
    hi[r] = std::max(hi[r], m.P[v][1]);
  }
  std::vector<bool> out(nv);
  for (size_t v = 0; v < nv; ++v) out[v] = hi[root[v]] - lo[root[v]] < 0.6f;
  return out;
}

// The blended normal is not brought back to unit length here; wl3VAdd does that when the vertex is
// stored.
wl3V wl3VLerp(const wl3V& a, const wl3V& b, double t) {
  wl3V r;
  for (int i = 0; i < 3; ++i) r.p[size_t(i)] = a.p[size_t(i)] + (b.p[size_t(i)] - a.p[size_t(i)]) * t;
  for (int i = 0; i < 3; ++i) r.n[size_t(i)] = a.n[size_t(i)] + (b.n[size_t(i)] - a.n[size_t(i)]) * t;
  for (int i = 0; i < 2; ++i) r.uv[size_t(i)] = a.uv[size_t(i)] + (b.uv[size_t(i)] - a.uv[size_t(i)]) * t;
  return r;
}

int64_t wl3VAdd(wsMesh& m, const wl3V& v) {
  double l = std::sqrt(v.n[0] * v.n[0] + v.n[1] * v.n[1] + v.n[2] * v.n[2]);
  // A near-zero normal is stored as it is instead of being divided by almost nothing.
  if (l < 1e-9) l = 1;
  return m.addVert({float(v.p[0]), float(v.p[1]), float(v.p[2])}, {float(v.n[0] / l), float(v.n[1] / l), float(v.n[2] / l)},
                   {float(v.uv[0]), float(v.uv[1])});
}

}  // namespace ov::tile
