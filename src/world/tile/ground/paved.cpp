// The paved-triangle grid, the cover tests of the ground raster and the ground cut.
#include "world/tile/ground/paved.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <tuple>
#include <cmath>

#include "base/error.h"
#include "world/tile/kit/ground.h"
#include "world/tile/ground/raster.h"
#include "world/tile/ground/stages.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/tri_helpers.h"
#include "world/tile/ground/tunnel_holes.h"
namespace ov::tile {

namespace {
int64_t pvCell4(double v) { return w3FloorI(v * 0.25); }
}  // namespace

bool wg3IsPaved(const std::string& n) {
  static const char* const kNames[] = {"walks3",   "walks3v",  "garage3",  "street3s", "tunnel3Deck", "air3Rwy",
                                       "air3Taxi", "air3Apron", "rail3Bed", "wa3Pads", "wa3Solid",    "wa3Sand",
                                       "wa3SandWet", "wa3Shingle"};
  if (n.size() >= 7 && n.compare(0, 6, "roads_") == 0) return true;
  return std::any_of(std::begin(kNames), std::end(kNames), [&](const char* k) { return n == k; });
}

void wg3Paved::add(const wg3PTri& t) {
  const auto i = uint32_t(tris.size());
  tris.push_back(t);
  fine.count = 0;  // the fine cells miss this one
  const int64_t x0 = pvCell4(t.lo[0]), x1 = pvCell4(t.hi[0]), z0 = pvCell4(t.lo[1]), z1 = pvCell4(t.hi[1]);
  for (int64_t x = x0; x <= x1; ++x)
    for (int64_t z = z0; z <= z1; ++z) grid[{x, z}].push_back(i);
}

std::shared_ptr<wg3Paved> wg3PavedOf(const std::vector<wl2Node>& nodes, const wtGround* g) {
  auto pv = std::make_shared<wg3Paved>();
  const std::optional<wl3HoleTest> hole = g ? wl3HoleOf(*g) : std::nullopt;
  for (const auto& nd : nodes) {
    if (!nd.mesh || !wg3IsPaved(nd.mesh->Name)) continue;
    const wsMesh& m = *nd.mesh;
    for (size_t k = 0; k + 2 < m.Idx.size(); k += 3) {
      if (m.Idx[k] >= m.P.size() || m.Idx[k + 1] >= m.P.size() || m.Idx[k + 2] >= m.P.size()) continue;
      const auto &p0 = m.P[m.Idx[k]], &p1 = m.P[m.Idx[k + 1]], &p2 = m.P[m.Idx[k + 2]];
      const double ux = double(p1[0]) - p0[0], uy = double(p1[1]) - p0[1], uz = double(p1[2]) - p0[2];
      const double vx = double(p2[0]) - p0[0], vy = double(p2[1]) - p0[1], vz = double(p2[2]) - p0[2];
      const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
      const double nl = std::sqrt(nx * nx + ny * ny + nz * nz);
      if (!(nl >= 1e-9) || std::abs(ny) / nl < 0.7) continue;
      const double cx = double(p0[0] + p1[0] + p2[0]) / 3, cy = double(p0[1] + p1[1] + p2[1]) / 3,
                   cz = double(p0[2] + p1[2] + p2[2]) / 3;
      if (g) {
        const double gy = g->at(cx, cz);
        if (cy > gy + 0.6) continue;
        if (cy < gy - 1.5 && !(hole && (*hole)(cx, cz))) continue;
      }
      const wg3PTri t = wg3PTriOf({p0[0], p0[2]}, {p1[0], p1[2]}, {p2[0], p2[2]});
      if (!(t.hi[0] - t.lo[0] <= 400 && t.hi[1] - t.lo[1] <= 400)) continue;
      pv->add(t);
    }
  }
  return pv;
}

double wg3TriDist(double x, double z, wg3Pt a, wg3Pt b, wg3Pt c) {
  const auto edge = [&](wg3Pt p, wg3Pt q) { return (q[0] - p[0]) * (z - p[1]) - (q[1] - p[1]) * (x - p[0]); };
  const double e0 = edge(a, b), e1 = edge(b, c), e2 = edge(c, a);
  const bool neg = e0 < 0 || e1 < 0 || e2 < 0, pos = e0 > 0 || e1 > 0 || e2 > 0;
  if (!(neg && pos)) return 0;
  return std::min({wg3SegDist(x, z, a[0], a[1], b[0], b[1]), wg3SegDist(x, z, b[0], b[1], c[0], c[1]),
                   wg3SegDist(x, z, c[0], c[1], a[0], a[1])});
}

namespace {
// Fine cells of a metre, or coarser where the paving spans more than 2048 of them.
constexpr double kFineCell = 1;
constexpr int64_t kFineMax = 2048;
// The corners' strips are at most this many.
constexpr double kStripsMax = 1 << 16;
// Whether r >= wg3TriDist(x, z, t.a, t.b, t.c). A point outside lies beyond the line of
// an edge; when it lies clearly farther than r from that line it is farther than r from
// the whole triangle, and the three edge distances are not measured. The margin of a
// micrometre is far above their rounding, so the answer is the measured one.
bool pvTriNear(const wg3PTri& t, double x, double z, double r) {
  if (x < t.lo[0] - r || x > t.hi[0] + r || z < t.lo[1] - r || z > t.hi[1] + r) return false;
  const auto edge = [&](wg3Pt p, wg3Pt q) { return (q[0] - p[0]) * (z - p[1]) - (q[1] - p[1]) * (x - p[0]); };
  const double e0 = edge(t.a, t.b), e1 = edge(t.b, t.c), e2 = edge(t.c, t.a);
  const bool neg = e0 < 0 || e1 < 0 || e2 < 0, pos = e0 > 0 || e1 > 0 || e2 > 0;
  if (!(neg && pos)) return r >= 0;  // inside or on an edge: wg3TriDist is 0
  // Twice the signed area: the corners lie on its side of every edge's line. Slivers,
  // whose side rounding could flip, are measured.
  const double A = (t.b[0] - t.a[0]) * (t.c[1] - t.a[1]) - (t.b[1] - t.a[1]) * (t.c[0] - t.a[0]);
  if (r >= 0 && std::abs(A) > 1e-6) {
    const double m = r + 1e-6;
    const auto beyond = [&](double e, wg3Pt p, wg3Pt q) {
      const double ex = q[0] - p[0], ez = q[1] - p[1];
      return (A > 0 ? e < 0 : e > 0) && e * e > m * m * (ex * ex + ez * ez);
    };
    if (beyond(e0, t.a, t.b) || beyond(e1, t.b, t.c) || beyond(e2, t.c, t.a)) return false;
  }
  return r >= wg3TriDist(x, z, t.a, t.b, t.c);
}

// Whether a triangle may come into a box: false when the line of its box or of an edge
// leaves the whole box on the side away from it. The edges' lines are set up once per
// triangle for the many boxes it is tried against. The box's corner farthest to the
// triangle's side of a line is the one that decides for that line; a flat triangle's own
// edges decide nothing, its box does.
struct PvLines {
  const wg3PTri& t;
  struct Line {
    double ex, ez, px, pz;
    int side;  // the triangle's side of the line: 1, -1, or 0 for a flat triangle
  } l[3];
  explicit PvLines(const wg3PTri& tri) : t(tri) {
    const wg3Pt* v[3] = {&t.a, &t.b, &t.c};
    for (int e = 0; e < 3; ++e) {
      const wg3Pt &p = *v[e], &q = *v[(e + 1) % 3], &s = *v[(e + 2) % 3];
      Line& L = l[e];
      L = {q[0] - p[0], q[1] - p[1], p[0], p[1], 0};
      const double own = L.ex * (s[1] - p[1]) - L.ez * (s[0] - p[0]);
      L.side = own > 0 ? 1 : own < 0 ? -1 : 0;
    }
  }
  bool mayMeet(double x0, double z0, double x1, double z1) const {
    if (x1 < t.lo[0] || x0 > t.hi[0] || z1 < t.lo[1] || z0 > t.hi[1]) return false;
    for (const Line& L : l) {
      const auto edge = [&](double x, double z) { return L.ex * (z - L.pz) - L.ez * (x - L.px); };
      if (L.side > 0 && edge(L.ez < 0 ? x1 : x0, L.ex > 0 ? z1 : z0) < 0) return false;
      if (L.side < 0 && edge(L.ez > 0 ? x1 : x0, L.ex < 0 ? z1 : z0) > 0) return false;
    }
    return true;
  }
};
}  // namespace

// Rounding keeps the steps of a cell number from decreasing as the coordinate grows, so a
// point inside a box widened by r <= the reach has a cell among those of the box widened by it.
int64_t wg3PavedCells::col(double x) const { return std::clamp<int64_t>(w3FloorI((x - x0) * inv), 0, nx - 1); }
int64_t wg3PavedCells::row(double z) const { return std::clamp<int64_t>(w3FloorI((z - z0) * inv), 0, nz - 1); }
int64_t wg3PavedCells::strip(double z) const {
  return std::clamp<int64_t>(w3FloorI((z - sz0) * sinv), 0, ns - 1);
}

void wg3Paved::index(double reach) {
  fine = {};
  if (tris.empty() || tris.size() > UINT32_MAX || !(reach >= 0 && reach <= 1)) return;
  const double R = reach;
  double lo[2] = {tris[0].lo[0], tris[0].lo[1]}, hi[2] = {tris[0].hi[0], tris[0].hi[1]};
  for (const auto& t : tris)
    for (int k = 0; k < 2; ++k) {
      if (!std::isfinite(t.lo[k]) || !std::isfinite(t.hi[k])) return;  // a box no cell can hold
      lo[k] = std::min(lo[k], t.lo[k]), hi[k] = std::max(hi[k], t.hi[k]);
    }
  const double cell = std::max({kFineCell, (hi[0] - lo[0] + 2 * R) / kFineMax, (hi[1] - lo[1] + 2 * R) / kFineMax});
  wg3PavedCells f;
  f.reach = R;
  f.x0 = lo[0] - R, f.z0 = lo[1] - R, f.inv = 1 / cell;
  f.nx = std::min(kFineMax, w3FloorI((hi[0] + R - f.x0) * f.inv) + 1);
  f.nz = std::min(kFineMax, w3FloorI((hi[1] + R - f.z0) * f.inv) + 1);
  const auto each = [&](const wg3PTri& t, auto&& fn) {
    const int64_t c0 = f.col(t.lo[0] - R), c1 = f.col(t.hi[0] + R), r0 = f.row(t.lo[1] - R), r1 = f.row(t.hi[1] + R);
    for (int64_t r = r0; r <= r1; ++r)
      for (int64_t c = c0; c <= c1; ++c) fn(size_t(c + f.nx * r), c, r);
  };
  // A triangle is listed in the cells of its range that it may come near: each is tried
  // widened by the reach and a millimetre, far above the rounding of the test and of col()
  // and row(). The points past the grid, which read its border cells, are farther than
  // the reach from every triangle.
  const double m = R + 0.001;
  const auto listed = [&](const PvLines& t, int64_t c, int64_t r) {
    const double x = f.x0 + double(c) * cell, z = f.z0 + double(r) * cell;
    return t.mayMeet(x - m, z - m, x + cell + m, z + cell + m);
  };
  // Each run of triangles finds the cells it is listed in side by side; the lists are
  // then filled in the triangles' order, so every cell lists its triangles in that order
  // whatever the workers' timing, and each test is made once. (The cells found are held
  // until then: four bytes a listing and four a triangle, gone on return.)
  struct Found {
    std::vector<uint32_t> cells, ends;  // the run's cells, triangle after triangle; where each ends
  };
  constexpr size_t kRunTris = 2048;
  const size_t runs = (tris.size() + kRunTris - 1) / kRunTris;
  std::vector<Found> found(runs);
  m3Par(0, int64_t(runs), [&](int64_t q) {
    Found& out = found[size_t(q)];
    for (size_t i = size_t(q) * kRunTris, e = std::min(tris.size(), i + kRunTris); i < e; ++i) {
      const PvLines lines(tris[i]);
      each(tris[i], [&](size_t k, int64_t c, int64_t r) {
        if (listed(lines, c, r)) out.cells.push_back(uint32_t(k));
      });
      out.ends.push_back(uint32_t(out.cells.size()));
    }
  });
  f.start.assign(size_t(f.nx * f.nz) + 1, 0);
  for (const Found& out : found)
    for (const uint32_t k : out.cells) ++f.start[size_t(k) + 1];
  uint64_t total = 0;
  for (size_t k = 1; k < f.start.size(); ++k) {
    total += f.start[k];
    if (total > UINT32_MAX) return;
    f.start[k] = uint32_t(total);
  }
  f.ids.resize(total);
  std::vector<uint32_t> fill(f.start.begin(), f.start.end() - 1);
  for (size_t q = 0; q < runs; ++q) {
    const Found& out = found[q];
    size_t c = 0;
    for (size_t t = 0; t < out.ends.size(); ++t) {
      const auto i = uint32_t(q * kRunTris + t);
      for (; c < out.ends[t]; ++c) f.ids[fill[out.cells[c]]++] = i;
    }
  }
  std::vector<Found>().swap(found);
  // The corners in strips for cornerBeside, which asks about a segment's nearby corners
  // rather than its triangles: a point that corners several triangles is listed once.
  if (tris.size() <= UINT32_MAX / 3) {
    double zLo = std::numeric_limits<double>::infinity(), zHi = -zLo;
    bool finite = true;
    for (const auto& t : tris)
      for (const wg3Pt* p : {&t.a, &t.b, &t.c}) {
        finite = finite && std::isfinite((*p)[0]) && std::isfinite((*p)[1]);
        zLo = std::min(zLo, (*p)[1]), zHi = std::max(zHi, (*p)[1]);
      }
    if (finite) {
      f.sz0 = zLo, f.sinv = 1 / std::max(wg3PavedCells::kStrip, (zHi - zLo) / kStripsMax);
      f.ns = w3FloorI((zHi - zLo) * f.sinv) + 1;
      std::vector<uint32_t> at(size_t(f.ns) + 1, 0);
      for (const auto& t : tris)
        for (const wg3Pt* p : {&t.a, &t.b, &t.c}) ++at[size_t(f.strip((*p)[1])) + 1];
      for (size_t k = 1; k < at.size(); ++k) at[k] += at[k - 1];
      std::vector<wg3Pt> pts(3 * tris.size());
      std::vector<uint32_t> put(at.begin(), at.end() - 1);
      for (const auto& t : tris)
        for (const wg3Pt* p : {&t.a, &t.b, &t.c}) pts[put[size_t(f.strip((*p)[1]))]++] = *p;
      std::vector<uint32_t>().swap(put);
      size_t kept = 0;
      for (size_t k = 0; k + 1 < at.size(); ++k) {
        const auto from = pts.begin() + at[k], to = pts.begin() + at[k + 1];
        std::sort(from, to);
        at[k] = uint32_t(kept);
        // (Each strip's points move down over the duplicates before them.)
        kept = size_t(std::move(from, std::unique(from, to), pts.begin() + ptrdiff_t(kept)) - pts.begin());
      }
      at.back() = uint32_t(kept);
      pts.resize(kept);
      pts.shrink_to_fit();
      f.stripStart = std::move(at);
      f.corners = std::move(pts);
    }
  }
  f.count = tris.size();
  fine = std::move(f);
}

namespace {
// Calls f on the listed triangles that may lie within r of (x, z): those of its fine cell
// when the fine cells reach that far, else those of every 4 m cell of the box; stops at
// the first for which f answers true, and answers whether one did.
template <class F>
bool pvAnyNear(const wg3Paved& pv, double x, double z, double r, F&& f) {
  if (pv.fine.count > 0 && r >= 0 && r <= pv.fine.reach && std::isfinite(x) && std::isfinite(z)) {
    const size_t k = size_t(pv.fine.col(x) + pv.fine.nx * pv.fine.row(z));
    for (uint32_t c = pv.fine.start[k]; c < pv.fine.start[k + 1]; ++c)
      if (f(pv.tris[pv.fine.ids[c]])) return true;
    return false;
  }
  const int64_t cx0 = pvCell4(x - r), cx1 = pvCell4(x + r), cz0 = pvCell4(z - r), cz1 = pvCell4(z + r);
  for (int64_t cx = cx0; cx <= cx1; ++cx)
    for (int64_t cz = cz0; cz <= cz1; ++cz) {
      auto it = pv.grid.find({cx, cz});
      if (it == pv.grid.end()) continue;
      for (uint32_t i : it->second)
        if (f(pv.tris[i])) return true;
    }
  return false;
}
}  // namespace

bool wg3Paved::near(double x, double z, double r) const {
  return pvAnyNear(*this, x, z, r, [&](const wg3PTri& t) { return pvTriNear(t, x, z, r); });
}

namespace {
// The point of segment p–q nearest (x, z).
wg3Pt pvSegClosest(double x, double z, wg3Pt p, wg3Pt q) {
  const double dx = q[0] - p[0], dz = q[1] - p[1], L2 = dx * dx + dz * dz;
  const double t = L2 > 0 ? std::clamp(((x - p[0]) * dx + (z - p[1]) * dz) / L2, 0.0, 1.0) : 0.0;
  return {p[0] + t * dx, p[1] + t * dz};
}
}  // namespace

std::optional<wg3Pt> wg3Paved::closest(double x, double z, double r) const {
  if (!(r >= 0) || !std::isfinite(x) || !std::isfinite(z)) return std::nullopt;
  std::optional<wg3Pt> best;
  double bestD2 = r * r;
  // Returns true when (x, z) lies on or in the triangle: nothing is nearer.
  const auto tryTri = [&](const wg3PTri& t) {
    if (x < t.lo[0] - r || x > t.hi[0] + r || z < t.lo[1] - r || z > t.hi[1] + r) return false;
    const auto edge = [&](wg3Pt p, wg3Pt q) { return (q[0] - p[0]) * (z - p[1]) - (q[1] - p[1]) * (x - p[0]); };
    const double e0 = edge(t.a, t.b), e1 = edge(t.b, t.c), e2 = edge(t.c, t.a);
    const bool neg = e0 < 0 || e1 < 0 || e2 < 0, pos = e0 > 0 || e1 > 0 || e2 > 0;
    if (!(neg && pos)) return true;
    for (const auto& [p, q] : {std::pair{t.a, t.b}, std::pair{t.b, t.c}, std::pair{t.c, t.a}}) {
      const wg3Pt c = pvSegClosest(x, z, p, q);
      const double d2 = (c[0] - x) * (c[0] - x) + (c[1] - z) * (c[1] - z);
      if (d2 < bestD2 || (!best && d2 <= bestD2)) bestD2 = d2, best = c;
    }
    return false;
  };
  if (pvAnyNear(*this, x, z, r, tryTri)) return wg3Pt{x, z};
  return best;
}

bool wg3StandsBetween(wg3Pt a, wg3Pt b, wg3Pt p, double r) {
  const double dx = b[0] - a[0], dz = b[1] - a[1], L = std::sqrt(dx * dx + dz * dz);
  if (!(L > 0)) return false;
  const double along = ((p[0] - a[0]) * dx + (p[1] - a[1]) * dz) / L;
  const double off = std::abs((p[0] - a[0]) * dz - (p[1] - a[1]) * dx) / L;
  return off <= r && along > off + 0.001 && L - along > off + 0.001;
}

std::optional<wg3Pt> wg3Paved::cornerBeside(wg3Pt a, wg3Pt b, double r) const {
  const double dx = b[0] - a[0], dz = b[1] - a[1], L2 = dx * dx + dz * dz;
  if (!(L2 > 0) || !(r >= 0)) return std::nullopt;
  const double L = std::sqrt(L2), clear = 0.001 / L;
  std::optional<wg3Pt> best;
  double bestOff = 2;
  const auto tryCorner = [&](const wg3Pt& p) {
    const double t = ((p[0] - a[0]) * dx + (p[1] - a[1]) * dz) / L2;
    if (!(t > clear && t < 1 - clear) || !wg3StandsBetween(a, b, p, r)) return;
    const double off = std::abs(t - 0.5);
    if (off < bestOff) bestOff = off, best = p;
  };
  const double x0 = std::min(a[0], b[0]) - r, x1 = std::max(a[0], b[0]) + r;
  const double z0 = std::min(a[1], b[1]) - r, z1 = std::max(a[1], b[1]) + r;
  const auto tryTri = [&](const wg3PTri& t) {
    if (t.lo[0] > x1 || t.hi[0] < x0 || t.lo[1] > z1 || t.hi[1] < z0) return;
    tryCorner(t.a), tryCorner(t.b), tryCorner(t.c);
  };
  if (fine.count > 0 && r <= fine.reach && std::isfinite(x0) && std::isfinite(x1) && std::isfinite(z0) &&
      std::isfinite(z1)) {
    if (!fine.stripStart.empty()) {
      // A corner the test takes stands within r of the segment, so within r and a
      // millimetre of the segment's stretch across the strip it stands in: only the
      // corners of those stretches are read, each point once. Two different corners as
      // near the middle (to the bit: rare) leave the choice to the order of the walk
      // below, which is then made.
      bool twin = false;
      const auto tryPoint = [&](const wg3Pt& p) {
        const double t = ((p[0] - a[0]) * dx + (p[1] - a[1]) * dz) / L2;
        if (!(t > clear && t < 1 - clear) || !wg3StandsBetween(a, b, p, r)) return;
        const double off = std::abs(t - 0.5);
        if (off < bestOff)
          bestOff = off, best = p, twin = false;
        else if (off == bestOff && p != *best)
          twin = true;
      };
      const double w = r + 0.001, h = 1 / fine.sinv;
      const int64_t last = fine.ns - 1;
      const double zMin = std::min(a[1], b[1]), zMax = std::max(a[1], b[1]);
      const double xMin = std::min(a[0], b[0]), xMax = std::max(a[0], b[0]);
      const auto xAt = [&](double z) { return a[0] + std::clamp((z - a[1]) / dz, 0.0, 1.0) * dx; };
      for (int64_t k = fine.strip(zMin - w), k1 = fine.strip(zMax + w); k <= k1; ++k) {
        double lo = xMin, hi = xMax;
        if (dz != 0) {
          // The strip's band, open past the first and the last (those hold what lies
          // beyond them).
          const double bl = k == 0 ? zMin : fine.sz0 + double(k) * h - w;
          const double bh = k == last ? zMax : fine.sz0 + double(k + 1) * h + w;
          const double zl = std::max(zMin, bl), zh = std::min(zMax, bh);
          if (zl > zh) continue;
          const double xl = xAt(zl), xh = xAt(zh);
          lo = std::min(xl, xh), hi = std::max(xl, xh);
        }
        const wg3Pt* const end = fine.corners.data() + fine.stripStart[size_t(k) + 1];
        const wg3Pt* it = std::lower_bound(fine.corners.data() + fine.stripStart[size_t(k)], end, lo - w,
                                           [](const wg3Pt& p, double x) { return p[0] < x; });
        for (; it != end && (*it)[0] <= hi + w; ++it) tryPoint(*it);
      }
      if (!twin) return best;
      best.reset(), bestOff = 2;
    }
    // A corner within r of the segment is one of a triangle that comes within r of a
    // point of it, so the fine cells of the segment's box list it.
    const int64_t c0 = fine.col(std::min(a[0], b[0])), c1 = fine.col(std::max(a[0], b[0]));
    const int64_t r0 = fine.row(std::min(a[1], b[1])), r1 = fine.row(std::max(a[1], b[1]));
    for (int64_t rr = r0; rr <= r1; ++rr)
      for (int64_t cc = c0; cc <= c1; ++cc) {
        const size_t k = size_t(cc + fine.nx * rr);
        for (uint32_t c = fine.start[k]; c < fine.start[k + 1]; ++c) tryTri(tris[fine.ids[c]]);
      }
    return best;
  }
  for (int64_t cx = pvCell4(x0); cx <= pvCell4(x1); ++cx)
    for (int64_t cz = pvCell4(z0); cz <= pvCell4(z1); ++cz) {
      auto it = grid.find({cx, cz});
      if (it == grid.end()) continue;
      for (uint32_t i : it->second) tryTri(tris[i]);
    }
  return best;
}

// (The cut finds its edge to a 4096th of a piece's side, on the side that may carry cover:
// half a centimetre over the margin holds it on any grid.)
wg3Pt wg3OnPaving(const wg3Paved* pv, wg3Pt p, double reach) {
  if (!pv) return p;
  const auto c = pv->closest(p[0], p[1], reach);
  return c ? *c : p;
}

bool wg3Paved::touches(double r, wg3Pt a, wg3Pt b) const {
  const int64_t cx0 = pvCell4(a[0] - r), cx1 = pvCell4(b[0] + r), cz0 = pvCell4(a[1] - r), cz1 = pvCell4(b[1] + r);
  for (int64_t cx = cx0; cx <= cx1; ++cx)
    for (int64_t cz = cz0; cz <= cz1; ++cz) {
      auto it = grid.find({cx, cz});
      if (it == grid.end()) continue;
      for (uint32_t i : it->second) {
        const auto& t = tris[i];
        if (a[0] <= t.hi[0] + r && b[0] >= t.lo[0] - r && a[1] <= t.hi[1] + r && b[1] >= t.lo[1] - r) return true;
      }
    }
  return false;
}

namespace {
// Twice the signed area of a polygon in plan (positive when it turns from +x toward +z).
double pvArea2(const wg3Poly& p) {
  double s = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const auto &a = p[i], &b = p[(i + 1) % p.size()];
    s += a[0] * b[1] - b[0] * a[1];
  }
  return s;
}
// Points this close to a line (in metres) lie on it: far below the millimetres the cover
// tells apart, far above the rounding of coordinates of a few kilometres.
constexpr double kPvOnLine = 1e-7;
// Which side of the line through a toward b the point lies on: 1 left (the side a turn
// from +x toward +z takes), -1 right, 0 on it.
int pvSide(wg3Pt a, wg3Pt b, wg3Pt p, double len) {
  const double s = (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0]);
  return s > kPvOnLine * len ? 1 : s < -kPvOnLine * len ? -1 : 0;
}
// The convex polygon q split by the line through a toward b: the part on its left and the
// part on its right (a point on the line in both).
void pvSplit(const wg3Poly& q, wg3Pt a, wg3Pt b, wg3Poly& left, wg3Poly& right) {
  left.clear(), right.clear();
  const double ex = b[0] - a[0], ez = b[1] - a[1], len = std::hypot(ex, ez);
  const auto value = [&](const wg3Pt& p) { return ex * (p[1] - a[1]) - ez * (p[0] - a[0]); };
  for (size_t i = 0; i < q.size(); ++i) {
    const wg3Pt &p = q[i], &n = q[(i + 1) % q.size()];
    const int sp = pvSide(a, b, p, len), sn = pvSide(a, b, n, len);
    if (sp >= 0) left.push_back(p);
    if (sp <= 0) right.push_back(p);
    if (sp * sn < 0) {
      const double vp = value(p), vn = value(n), t = vp / (vp - vn);
      const wg3Pt x{p[0] + (n[0] - p[0]) * t, p[1] + (n[1] - p[1]) * t};
      left.push_back(x), right.push_back(x);
    }
  }
}
// Whether a piece is more than a sliver: wider than a tenth of a millimetre across its
// longest side.
bool pvThick(const wg3Poly& q) {
  if (q.size() < 3) return false;
  double longest = 0;
  for (size_t i = 0; i < q.size(); ++i)
    longest = std::max(longest, std::hypot(q[(i + 1) % q.size()][0] - q[i][0], q[(i + 1) % q.size()][1] - q[i][1]));
  return longest > 0 && std::abs(pvArea2(q)) / longest > 1e-4;
}
// Whether the convex polygon q and the triangle c (turning left) overlap in more than an
// edge or a point: no edge line of either leaves the other wholly on its outer side.
bool pvOverlap(const wg3Poly& q, const wg3Tri& c) {
  for (int e = 0; e < 3; ++e) {
    const wg3Pt &a = c[size_t(e)], &b = c[size_t((e + 1) % 3)];
    const double len = std::hypot(b[0] - a[0], b[1] - a[1]);
    if (std::all_of(q.begin(), q.end(), [&](const wg3Pt& p) { return pvSide(a, b, p, len) <= 0; })) return false;
  }
  const int turn = pvArea2(q) >= 0 ? 1 : -1;
  for (size_t i = 0; i < q.size(); ++i) {
    const wg3Pt &a = q[i], &b = q[(i + 1) % q.size()];
    const double len = std::hypot(b[0] - a[0], b[1] - a[1]);
    if (std::all_of(c.begin(), c.end(), [&](const wg3Pt& p) { return turn * pvSide(a, b, p, len) <= 0; })) return false;
  }
  return true;
}
}  // namespace

bool wg3Paved::carve(const wg3Poly& p, std::vector<wg3Poly>& out) const {
  if (p.size() < 3) return true;
  double x0 = p[0][0], x1 = x0, z0 = p[0][1], z1 = z0;
  for (const auto& q : p) x0 = std::min(x0, q[0]), x1 = std::max(x1, q[0]), z0 = std::min(z0, q[1]), z1 = std::max(z1, q[1]);
  // The triangles whose boxes meet p's, each once, in the order they were listed.
  std::vector<uint32_t> ids;
  for (int64_t cx = pvCell4(x0); cx <= pvCell4(x1); ++cx)
    for (int64_t cz = pvCell4(z0); cz <= pvCell4(z1); ++cz) {
      auto it = grid.find({cx, cz});
      if (it == grid.end()) continue;
      for (uint32_t i : it->second) {
        const auto& t = tris[i];
        if (t.lo[0] <= x1 && t.hi[0] >= x0 && t.lo[1] <= z1 && t.hi[1] >= z0) ids.push_back(i);
      }
    }
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  std::vector<wg3Poly> cur{p}, next;
  wg3Poly in, outside, rest;
  for (uint32_t i : ids) {
    const auto& t = tris[i];
    wg3Tri c{t.a, t.b, t.c};
    const double A = (c[1][0] - c[0][0]) * (c[2][1] - c[0][1]) - (c[1][1] - c[0][1]) * (c[2][0] - c[0][0]);
    if (!(std::abs(A) > 1e-12)) continue;
    if (A < 0) std::swap(c[1], c[2]);
    next.clear();
    for (auto& q : cur) {
      if (!pvOverlap(q, c)) {
        next.push_back(std::move(q));
        continue;
      }
      // What lies outside each edge's line in turn is outside the triangle; what is left
      // inside all three is the triangle's and goes.
      rest = std::move(q);
      for (int e = 0; e < 3 && pvThick(rest); ++e) {
        pvSplit(rest, c[size_t(e)], c[size_t((e + 1) % 3)], in, outside);
        if (pvThick(outside)) next.push_back(outside);
        std::swap(rest, in);
      }
    }
    if (next.size() > kCarveMost) return false;
    std::swap(cur, next);
  }
  for (auto& q : cur) out.push_back(std::move(q));
  return true;
}

bool wg3InPoly(const wg3Poly& poly, double x, double z) {
  bool in = false;
  for (size_t i = 0, j = poly.size() ? poly.size() - 1 : 0; i < poly.size(); j = i++) {
    const auto &a = poly[i], &b = poly[j];
    if ((a[1] < z) == (b[1] < z)) continue;
    if (x < a[0] + (z - a[1]) * (b[0] - a[0]) / (b[1] - a[1])) in = !in;
  }
  return in;
}

// ---- cover tests ----

namespace {
// The pixel index of v pixels, cut toward zero and clamped into 0 .. S - 1 (0 for NaN):
// w3TruncI and a clamp, inline since every cover test needs two.
int64_t pvPix(double v, int64_t S) { return !(v >= 0) ? 0 : v >= double(S - 1) ? S - 1 : int64_t(v); }
size_t pvPixelOf(const wg3Ground& wg, double x, double z) {
  const double hi = wg.size - 0.01;
  x = std::clamp(x, 0.0, std::max(0.0, hi)), z = std::clamp(z, 0.0, std::max(0.0, hi));
  if (std::isnan(x)) x = 0;
  if (std::isnan(z)) z = 0;
  return size_t(pvPix(z * wg.px, wg.S)) * size_t(wg.S) + size_t(pvPix(x * wg.px, wg.S));
}
double pvRoadThr(const wg3Ground& wg) { return (wg.pv && !wg.pv->tris.empty()) ? -0.25 : 0.35; }
bool pvRoadClear(const wg3Ground& wg, size_t k) { return wg.rd[k] > pvRoadThr(wg); }

// Clear of roads at (x, z) of pixel k: by the raster, or past a paved road's free end,
// where that road's clearance ends square with its paving.
bool pvRoadClearAt(const wg3Ground& wg, size_t k, double x, double z) {
  return pvRoadClear(wg, k) || (wg.ends && wg.ends->clear(x, z, pvRoadThr(wg)));
}
}  // namespace

bool pavedOK(const wg3Ground& wg, double x, double z) { return !(wg.pv && wg.pv->near(x, z, kWg3PavedMargin)); }

bool coverGround(const wg3Ground& wg, double x, double z) {
  if (wg.S <= 0) return false;
  const size_t k = pvPixelOf(wg, x, z);
  return wg.mask[k] == 0 && pvRoadClearAt(wg, k, x, z);
}

bool coverOK(const wg3Ground& wg, double x, double z) { return coverGround(wg, x, z) && pavedOK(wg, x, z); }

namespace {
// coverBusy's walk over the box's samples, at the raster's pixel pitch; with bits, first
// whether any pixel the samples may read is one on which a sample may fail. The samples'
// coordinates only grow along a row and down the rows, and a pixel's column and row only
// grow with them, so every pixel they read lies between those of the first sample and of
// the walk's end: where no bit is set there, none fails.
bool pvBusyWalk(const wg3Ground& wg, wg3Pt a, wg3Pt b, const wg3BusyBits* bits) {
  if (wg.pv && wg.pv->touches(kWg3PavedMargin, a, b)) return true;
  if (wg.S <= 0 || !(wg.px > 0)) return false;
  const double d = 1 / wg.px;
  // Samples outside the raster repeat its edge pixels: stop the walk there.
  const double zEnd = std::min(b[1] + 0.5 * d, wg.size + d), xEnd = std::min(b[0] + 0.5 * d, wg.size + d);
  const double z0 = std::max(a[1], -d), x0 = std::max(a[0], -d);
  if (bits && z0 <= zEnd && x0 <= xEnd) {
    const size_t first = pvPixelOf(wg, x0, z0), last = pvPixelOf(wg, xEnd, zEnd), S = size_t(wg.S);
    if (!bits->any(int64_t(first % S), int64_t(last % S), int64_t(first / S), int64_t(last / S))) return false;
  }
  for (double z = z0; z <= zEnd; z += d)
    for (double x = x0; x <= xEnd; x += d) {
      const size_t k = pvPixelOf(wg, x, z);
      if (wg.mask[k] != 0 || !pvRoadClearAt(wg, k, x, z)) return true;
    }
  return false;
}
}  // namespace

bool coverBusy(const wg3Ground& wg, wg3Pt a, wg3Pt b) { return pvBusyWalk(wg, a, b, nullptr); }
bool coverBusy(const wg3Ground& wg, wg3Pt a, wg3Pt b, const wg3BusyBits& bits) { return pvBusyWalk(wg, a, b, &bits); }

wg3BusyBits wg3BusyBits::of(const wg3Ground& wg) {
  wg3BusyBits b;
  if (wg.S <= 0) return b;
  b.S = wg.S, b.words = (b.S + 63) / 64;
  b.bits.assign(size_t(b.words * b.S), 0);
  // Each row's words are its own: the rows are set side by side.
  m3Par(0, b.S, [&](int64_t r) {
    uint64_t* row = b.bits.data() + size_t(r * b.words);
    for (int64_t c = 0; c < b.S; ++c) {
      const size_t k = size_t(r) * size_t(b.S) + size_t(c);
      if (wg.mask[k] != 0 || !pvRoadClear(wg, k)) row[c / 64] |= uint64_t(1) << (c % 64);
    }
  });
  return b;
}

bool wg3BusyBits::any(int64_t c0, int64_t c1, int64_t r0, int64_t r1) const {
  if (S <= 0) return false;
  c0 = std::max<int64_t>(c0, 0), c1 = std::min(c1, S - 1), r0 = std::max<int64_t>(r0, 0), r1 = std::min(r1, S - 1);
  if (c0 > c1 || r0 > r1) return false;
  const int64_t w0 = c0 / 64, w1 = c1 / 64;
  const uint64_t head = ~uint64_t(0) << (c0 % 64), tail = ~uint64_t(0) >> (63 - c1 % 64);
  for (int64_t r = r0; r <= r1; ++r) {
    const uint64_t* row = bits.data() + size_t(r * words);
    if (w0 == w1) {
      if (row[w0] & head & tail) return true;
      continue;
    }
    if (row[w0] & head || row[w1] & tail) return true;
    for (int64_t w = w0 + 1; w < w1; ++w)
      if (row[w]) return true;
  }
  return false;
}

bool coverHit(const wg3Ground& wg, const wg3Tri& t) { return wg.pv && wg.pv->hit(t); }

std::optional<wg3Pt> coverPastEnd(const wg3Ground& wg, double x, double z) {
  if (!wg.ends || wg.S <= 0 || pvRoadClear(wg, pvPixelOf(wg, x, z))) return std::nullopt;
  return wg.ends->beyond(x, z, pvRoadThr(wg));
}

std::optional<wg3Pt> coverPastEndOpen(const wg3Ground& wg, double x, double z) {
  if (!wg.ends || wg.S <= 0) return std::nullopt;
  const size_t k = pvPixelOf(wg, x, z);
  if (wg.mask[k] != 0 || pvRoadClear(wg, k)) return std::nullopt;
  // An end found beyond is one that clears the point: coverGround holds.
  return wg.ends->beyond(x, z, pvRoadThr(wg));
}

bool wg3Paved::hit(const wg3Tri& t) const {
  const double x0 = std::min({t[0][0], t[1][0], t[2][0]}), x1 = std::max({t[0][0], t[1][0], t[2][0]});
  const double z0 = std::min({t[0][1], t[1][1], t[2][1]}), z1 = std::max({t[0][1], t[1][1], t[2][1]});
  const int64_t cx0 = pvCell4(x0 - 0.02), cx1 = pvCell4(x1 + 0.02), cz0 = pvCell4(z0 - 0.02), cz1 = pvCell4(z1 + 0.02);
  for (int64_t cx = cx0; cx <= cx1; ++cx)
    for (int64_t cz = cz0; cz <= cz1; ++cz) {
      auto it = grid.find({cx, cz});
      if (it == grid.end()) continue;
      for (uint32_t i : it->second) {
        const auto& p = tris[i];
        if (p.lo[0] > x1 + 0.02 || p.hi[0] < x0 - 0.02 || p.lo[1] > z1 + 0.02 || p.hi[1] < z0 - 0.02) continue;
        if (wl3TrisOverlap(-0.01, {t[0], t[1], t[2]}, {p.a, p.b, p.c})) return true;
      }
    }
  return false;
}

// ---- the ground cut ----

namespace {
struct PvCut {
  const wg3OkFn& ok;
  const wg3BusyFn& busy;
  std::function<bool(const wg3Tri&)> hit;
  wg3OkFn okEdge;
  const wg3Paved* paving = nullptr;
  wg3OkFn ground;
};

wg3Pt pvMid(wg3Pt a, wg3Pt b) { return {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2}; }

wg3Pt pvCross(bool flag, const wg3OkFn& ok, wg3Pt p, wg3Pt q) {
  if (q[0] < p[0] || (q[0] == p[0] && q[1] < p[1])) std::swap(p, q), flag = !flag;
  double lo = 0, hi = 1;
  for (int i = 0; i < 12; ++i) {
    const double t = (lo + hi) / 2;
    if (ok(p[0] + (q[0] - p[0]) * t, p[1] + (q[1] - p[1]) * t) == flag)
      lo = t;
    else
      hi = t;
  }
  const double t = flag ? lo : hi;
  return {p[0] + (q[0] - p[0]) * t, p[1] + (q[1] - p[1]) * t};
}

wg3Poly pvClip3(const std::array<bool, 3>& in, const wg3OkFn& ok, const wg3Tri& T) {
  wg3Poly P;
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3;
    if (in[i]) P.push_back(T[i]);
    if (in[i] != in[j]) P.push_back(pvCross(in[i], ok, T[i], T[j]));
  }
  return P;
}

bool pvPolyOK(const wg3Poly& P, const wg3OkFn& okEdge) {
  if (P.size() < 3) return false;
  wg3Pt g{0, 0};
  for (auto& p : P) g[0] += p[0], g[1] += p[1];
  g[0] /= double(P.size()), g[1] /= double(P.size());
  if (!okEdge(g[0], g[1])) return false;
  for (size_t i = 0; i < P.size(); ++i) {
    const wg3Pt m = pvMid(P[i], P[(i + 1) % P.size()]);
    if (!okEdge(0.9 * m[0] + 0.1 * g[0], 0.9 * m[1] + 0.1 * g[1])) return false;
  }
  return true;
}

template <class F> void pvSamples(const wg3Tri& T, int& nOut, F&& f) {
  double L = 0;
  for (int i = 0; i < 3; ++i) L = std::max(L, std::hypot(T[(i + 1) % 3][0] - T[i][0], T[(i + 1) % 3][1] - T[i][1]));
  const double cl = std::ceil(L / 0.3);
  const int n = !(cl > 5) ? 5 : cl >= 14 ? 14 : int(cl);
  nOut = n;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n - i; ++j) {
      const double a = (i + 1.0 / 3) / n, b = (j + 1.0 / 3) / n;
      if (f(T[0][0] + (T[1][0] - T[0][0]) * a + (T[2][0] - T[0][0]) * b,
            T[0][1] + (T[1][1] - T[0][1]) * a + (T[2][1] - T[0][1]) * b))
        return;
    }
}

bool pvAnyOK(const wg3OkFn& ok, const wg3Tri& T) {
  bool found = false;
  int n = 0;
  pvSamples(T, n, [&](double x, double z) { return found = ok(x, z); });
  return found;
}

bool pvMissedOK(const wg3Poly& P, const wg3OkFn& ok, const wg3Tri& T) {
  int count = 0, n = 0;
  bool res = false;
  // A sample inside the piece is never missed, so the polygon test goes first and spares
  // the dearer ok() those samples.
  pvSamples(T, n, [&](double x, double z) {
    if (!wg3InPoly(P, x, z) && ok(x, z)) {
      ++count;
      if (count >= 2 || n == 5) return res = true;
    }
    return false;
  });
  return res;
}

bool pvFanHits(const PvCut& c, const wg3Poly& P) {
  if (!c.hit) return false;
  for (size_t i = 1; i + 1 < P.size(); ++i)
    if (c.hit({P[0], P[i], P[i + 1]})) return true;
  return false;
}

bool pvSame(const wg3Poly& p, const wg3Tri& t) { return p.size() == 3 && p[0] == t[0] && p[1] == t[1] && p[2] == t[2]; }

// A piece beside the paving, cut by the paving's own triangles: the carved pieces on
// which the ground test holds, and at the last depth, where it changes inside one, the
// chords of its fan's triangles. False when the paving does not come near the piece or
// would break it into too many pieces, or above the last depth when the ground test
// fails somewhere in it: the cut goes on as without the paving's triangles then.
bool pvCarveLeaf(const PvCut& c, const wg3Tri& T, const wg3Pt& lo, const wg3Pt& hi, bool last,
                 std::vector<wg3Poly>& out) {
  if (!c.paving || !c.ground || !c.paving->touches(kWg3PavedMargin, lo, hi)) return false;
  std::vector<wg3Poly> carved;
  if (!c.paving->carve({T[0], T[1], T[2]}, carved)) return false;
  if (!last) {
    bool bare = false;
    int n = 0;
    pvSamples(T, n, [&](double x, double z) { return bare = !c.ground(x, z); });
    if (bare) return false;
  }
  for (auto& q : carved) {
    if (pvPolyOK(q, c.ground)) {
      out.push_back(std::move(q));
      continue;
    }
    for (size_t i = 1; i + 1 < q.size(); ++i) {
      const wg3Tri t{q[0], q[i], q[i + 1]};
      const std::array<bool, 3> f{c.ground(t[0][0], t[0][1]), c.ground(t[1][0], t[1][1]), c.ground(t[2][0], t[2][1])};
      if (!f[0] && !f[1] && !f[2]) continue;
      wg3Poly P = f[0] && f[1] && f[2] ? wg3Poly{t[0], t[1], t[2]} : pvClip3(f, c.ground, t);
      if (pvPolyOK(P, c.ground)) out.push_back(std::move(P));
    }
  }
  return true;
}

// A piece at the cut's last depth with every side longer than this (metres) is still
// metres wide (8 m on a grid of 128 m cells, 4 m on one of 64 m): the cut goes on into it
// along the ground test, down to pieces whose shortest side is kPvCoarseLeast.
constexpr double kPvWideLeaf = 6;
constexpr double kPvCoarseLeast = 1.5;

// Whether ok holds at every sample of T that lies in P (all of T's when P is null).
bool pvAllInPass(const wg3OkFn& ok, const wg3Tri& T, const wg3Poly* P) {
  bool fails = false;
  int n = 0;
  pvSamples(T, n, [&](double x, double z) { return fails = (!P || wg3InPoly(*P, x, z)) && !ok(x, z); });
  return !fails;
}

double pvShortestSide(const wg3Tri& T) {
  double s = std::numeric_limits<double>::infinity();
  for (int i = 0; i < 3; ++i) s = std::min(s, std::hypot(T[(i + 1) % 3][0] - T[i][0], T[(i + 1) % 3][1] - T[i][1]));
  return s;
}

void pvCutK(const PvCut& c, const wg3Tri& T, std::array<bool, 3> in, int k, std::vector<wg3Poly>& out) {
  const wg3Pt lo{std::min({T[0][0], T[1][0], T[2][0]}), std::min({T[0][1], T[1][1], T[2][1]})};
  const wg3Pt hi{std::max({T[0][0], T[1][0], T[2][0]}), std::max({T[0][1], T[1][1], T[2][1]})};
  const bool allIn = in[0] && in[1] && in[2], allOut = !in[0] && !in[1] && !in[2];
  const wg3Pt m01 = pvMid(T[0], T[1]), m12 = pvMid(T[1], T[2]), m20 = pvMid(T[2], T[0]);
  const wg3Pt g{(T[0][0] + T[1][0] + T[2][0]) / 3, (T[0][1] + T[1][1] + T[2][1]) / 3};
  if (allIn && !c.busy(lo, hi)) {
    out.push_back({T[0], T[1], T[2]});
    return;
  }
  if (k <= 0 && pvCarveLeaf(c, T, lo, hi, k <= -3, out)) return;
  const bool hitT = allIn && k <= 0 && c.hit && c.hit(T);
  if (hitT && k <= -3) return;
  bool split;
  wg3Poly P;
  // A piece of the last depth on a grid of coarse cells is still metres wide: one the
  // test's edge runs through is cut on, in pieces down to a metre or two, so that each
  // piece kept holds cover only where every sample inside it passes (no lawn over a
  // house's corner inside it) and a piece left out holds none that passes.
  const bool coarse = k <= -3 && (k < -3 || pvShortestSide(T) > kPvWideLeaf);
  if (k > 0)
    split = true;
  else if (hitT)
    split = true;
  else if (coarse) {
    const bool more = pvShortestSide(T) > kPvCoarseLeast;
    if (allIn)
      split = more && !pvAllInPass(c.ok, T, nullptr);
    else if (allOut)
      split = more && pvAnyOK(c.ok, T);
    else {
      P = pvClip3(in, c.ok, T);
      split = more && (!pvPolyOK(P, c.okEdge) || pvFanHits(c, P) || pvMissedOK(P, c.ok, T) || !pvAllInPass(c.ok, T, &P));
    }
  } else if (k <= -3)
    split = false;
  else if (allIn)
    split = false;
  else if (allOut)
    split = pvAnyOK(c.ok, T);
  else {
    P = pvClip3(in, c.ok, T);
    split = !pvPolyOK(P, c.okEdge) || pvFanHits(c, P) || pvMissedOK(P, c.ok, T);
  }
  if (split) {
    if (allOut && !c.busy(lo, hi) && !c.ok(g[0], g[1]) && !c.ok(m01[0], m01[1]) && !c.ok(m12[0], m12[1]) &&
        !c.ok(m20[0], m20[1]))
      return;
    const bool i01 = c.ok(m01[0], m01[1]), i12 = c.ok(m12[0], m12[1]), i20 = c.ok(m20[0], m20[1]);
    const wg3Tri kids[4] = {{T[0], m01, m20}, {m01, T[1], m12}, {m20, m12, T[2]}, {m01, m12, m20}};
    const std::array<bool, 3> flags[4] = {{in[0], i01, i20}, {i01, in[1], i12}, {i20, i12, in[2]}, {i01, i12, i20}};
    // The children's pieces go straight after the pieces before them; four children kept
    // whole are taken back and the triangle goes in their place.
    const size_t base = out.size();
    bool whole = true;
    for (int q = 0; q < 4; ++q) {
      const size_t at = out.size();
      pvCutK(c, kids[q], flags[q], k - 1, out);
      if (out.size() - at != 1 || !pvSame(out[at], kids[q])) whole = false;
    }
    if (whole) {
      out.resize(base);
      out.push_back({T[0], T[1], T[2]});
    }
    return;
  }
  if (allIn) {
    if (c.okEdge(g[0], g[1]) && c.okEdge(m01[0], m01[1]) && c.okEdge(m12[0], m12[1]) && c.okEdge(m20[0], m20[1]))
      out.push_back({T[0], T[1], T[2]});
    return;
  }
  if (allOut) return;
  // At the last depth the piece was not clipped above. A piece of a fine grid is left
  // out: its clipped corners would stand a fraction of a millimetre off those its
  // neighbours find along the same line at other depths, and the seams split such twins
  // into slivers. One of a grid of coarse cells (a yard beside a house's wall) keeps the
  // part on which the test holds, not nothing, where every sample inside it passes.
  if (coarse && P.empty()) P = pvClip3(in, c.ok, T);
  if (P.size() >= 3 && pvPolyOK(P, c.okEdge) && !pvFanHits(c, P) && (!coarse || pvAllInPass(c.ok, T, &P)))
    out.push_back(std::move(P));
}

double pvArea(const wg3Poly& p) { return std::abs(pvArea2(p)) / 2; }
}  // namespace

namespace {
std::pair<int64_t, int64_t> cornerKey(wg3Pt p) { return {w3RoundI(1024 * p[0]), w3RoundI(1024 * p[1])}; }
}  // namespace

void wg3Corners::add(wg3Pt p) { pts_.push_back({w3FloorI(p[0] / cell_), w3FloorI(p[1] / cell_), p}); }

void wg3Corners::addRuns(const std::vector<size_t>& counts,
                         const std::function<void(size_t, const std::function<void(wg3Pt)>&)>& each) {
  std::vector<size_t> at(counts.size() + 1, pts_.size());
  for (size_t r = 0; r < counts.size(); ++r) at[r + 1] = at[r] + counts[r];
  pts_.resize(at.back());
  if (counts.size() > size_t(INT32_MAX)) throw Error("wg3Corners: too many runs");
  m3ParEach(int(counts.size()), [&](int r) {
    Entry* to = pts_.data() + at[size_t(r)];
    Entry* const end = pts_.data() + at[size_t(r) + 1];
    each(size_t(r), [&](wg3Pt p) {
      if (to == end) throw Error("wg3Corners: a run adds more corners than it counted");
      *to++ = {w3FloorI(p[0] / cell_), w3FloorI(p[1] / cell_), p};
    });
    if (to != end) throw Error("wg3Corners: a run adds fewer corners than it counted");
  });
}

void wg3Corners::finish() {
  const auto less = [](const Entry& a, const Entry& b) {
    return std::tie(a.cz, a.cx, a.p[0], a.p[1]) < std::tie(b.cz, b.cx, b.p[0], b.p[1]);
  };
  const auto same = [](const Entry& a, const Entry& b) {
    return a.cx == b.cx && a.cz == b.cz && cornerKey(a.p) == cornerKey(b.p);
  };
  // Entries that compare equal are the same point in the same cell, so any sort gives
  // one list: a large one is dealt into its rows of cells (in the list's order) and the
  // rows are sorted side by side, a few hundred thousand corners a core.
  // (-0 and +0 would compare equal apart; no corner is at -0: they are grid multiples,
  // points between two of them, and floats of those.)
  // With the rows dealt, every step after the sort works runs of whole rows side by side
  // too: no two rows hold the same entry or the same cell. seg holds the runs' ends in the
  // list then.
  std::vector<size_t> seg;
  const int workers = wtWorkers();
  const auto par = [](size_t n, const std::function<void(size_t)>& f) { m3ParEach(int(n), [&](int i) { f(size_t(i)); }); };
  if (pts_.size() < (size_t(1) << 16) || workers < 2) {
    std::sort(pts_.begin(), pts_.end(), less);
  } else {
    const size_t N = pts_.size();
    // Parts of the list as it came, each walked in its order.
    const size_t parts = size_t(4 * workers);
    const auto part = [&](size_t c) { return std::pair{N * c / parts, N * (c + 1) / parts}; };
    std::vector<std::pair<int64_t, int64_t>> zr(parts);
    par(parts, [&](size_t c) {
      const auto [b, e] = part(c);
      int64_t lo = pts_[b].cz, hi = lo;
      for (size_t i = b; i < e; ++i) lo = std::min(lo, pts_[i].cz), hi = std::max(hi, pts_[i].cz);
      zr[c] = {lo, hi};
    });
    int64_t z0 = zr[0].first, z1 = zr[0].second;
    for (const auto& [lo, hi] : zr) z0 = std::min(z0, lo), z1 = std::max(z1, hi);
    if (!(double(z1) - double(z0) < double(N)) || !(double(z1 - z0 + 1) * double(parts) <= double(N))) {
      std::sort(pts_.begin(), pts_.end(), less);
    } else {
      const size_t rows = size_t(z1 - z0 + 1);
      // Each part's entries a row, then where each part's first of a row goes: after those
      // of the parts before it, so every row holds its entries in the list's order.
      std::vector<size_t> put(parts * rows, 0);
      par(parts, [&](size_t c) {
        const auto [b, e] = part(c);
        for (size_t i = b; i < e; ++i) ++put[c * rows + size_t(pts_[i].cz - z0)];
      });
      std::vector<size_t> at(rows + 1, 0);
      for (size_t r = 0, k = 0; r < rows; ++r) {
        at[r] = k;
        for (size_t c = 0; c < parts; ++c) {
          const size_t n = put[c * rows + r];
          put[c * rows + r] = k;
          k += n;
        }
        at[r + 1] = k;
      }
      std::vector<Entry> dealt(N);
      par(parts, [&](size_t c) {
        const auto [b, e] = part(c);
        size_t* mine = put.data() + c * rows;
        for (size_t i = b; i < e; ++i) dealt[mine[size_t(pts_[i].cz - z0)]++] = pts_[i];
      });
      // Runs of whole rows of about equal size.
      const size_t runs = size_t(std::min<int64_t>(int64_t(rows), 16 * int64_t(workers)));
      std::vector<size_t> cut(runs + 1, rows);
      cut[0] = 0;
      for (size_t r = 1, k = 0; r < runs; ++r) {
        const size_t want = N * r / runs;
        while (k < rows && at[k] < want) ++k;
        cut[r] = std::max(cut[r - 1], k);
      }
      // Each run sorted and its repeats dropped in place, then the runs copied one after
      // another into the list's old room.
      std::vector<size_t> kept(runs, 0);
      par(runs, [&](size_t q) {
        for (size_t r = cut[q]; r < cut[q + 1]; ++r)
          std::sort(dealt.begin() + std::ptrdiff_t(at[r]), dealt.begin() + std::ptrdiff_t(at[r + 1]), less);
        const auto b = dealt.begin() + std::ptrdiff_t(at[cut[q]]), e = dealt.begin() + std::ptrdiff_t(at[cut[q + 1]]);
        kept[q] = size_t(std::unique(b, e, same) - b);
      });
      seg.assign(runs + 1, 0);
      for (size_t q = 0; q < runs; ++q) seg[q + 1] = seg[q] + kept[q];
      par(runs, [&](size_t q) {
        std::copy_n(dealt.begin() + std::ptrdiff_t(at[cut[q]]), kept[q], pts_.begin() + std::ptrdiff_t(seg[q]));
      });
      pts_.resize(seg.back());
    }
  }
  if (seg.empty()) pts_.erase(std::unique(pts_.begin(), pts_.end(), same), pts_.end());
  // The start of every cell's corners in a table, so a row's run is found in two reads,
  // not searched in the whole list: a cell or so per corner, a few megabytes at most on a
  // tile (the list's own size in the worst case, else searched as before). It lives and
  // goes with the list, within one build: nothing is kept on disk or between builds, and
  // a split reads the same corners in the same order whichever way a run is found, so
  // the pieces, and the tile's bytes, are the same on any machine and any load.
  start_.clear();
  nx_ = nz_ = 0;
  if (pts_.empty() || pts_.size() >= UINT32_MAX) return;
  if (seg.empty()) seg = {0, pts_.size()};
  const size_t runs = seg.size() - 1;
  std::vector<std::pair<int64_t, int64_t>> xr(runs, {pts_.front().cx, pts_.front().cx});
  par(runs, [&](size_t q) {
    for (size_t i = seg[q]; i < seg[q + 1]; ++i)
      xr[q] = {std::min(xr[q].first, pts_[i].cx), std::max(xr[q].second, pts_[i].cx)};
  });
  int64_t x0 = pts_.front().cx, x1 = x0;
  for (const auto& [lo, hi] : xr) x0 = std::min(x0, lo), x1 = std::max(x1, hi);
  const int64_t z0 = pts_.front().cz, z1 = pts_.back().cz;
  const double cells = (double(x1) - double(x0) + 1) * (double(z1) - double(z0) + 1);
  if (!(cells <= double(std::max<size_t>(8 * pts_.size(), size_t(1) << 16)))) return;
  cx0_ = x0, cz0_ = z0, nx_ = x1 - x0 + 1, nz_ = z1 - z0 + 1;
  start_.assign(size_t(nx_ * nz_) + 1, 0);
  par(runs, [&](size_t q) {  // (the runs' cells are apart: runs of whole rows)
    for (size_t i = seg[q]; i < seg[q + 1]; ++i) ++start_[size_t((pts_[i].cz - cz0_) * nx_ + (pts_[i].cx - cx0_)) + 1];
  });
  for (size_t k = 1; k < start_.size(); ++k) start_[k] += start_[k - 1];
}

std::pair<const wg3Corners::Entry*, const wg3Corners::Entry*> wg3Corners::run(int64_t cz, int64_t x0,
                                                                              int64_t x1) const {
  const Entry* const none = pts_.data() + pts_.size();
  const auto byCell = [](const Entry& e, const std::pair<int64_t, int64_t>& c) {
    return std::tie(e.cz, e.cx) < std::tie(c.first, c.second);
  };
  const Entry* from = pts_.data() + (std::lower_bound(pts_.begin(), pts_.end(), std::pair{cz, x0}, byCell) - pts_.begin());
  const Entry* to = from;
  while (to != none && to->cz == cz && to->cx <= x1) ++to;
  return {from, to};
}

namespace {
// The count of wg3Corners::looked, in stripes of a cache line each that the threads add
// to by their id: one counter shared by every worker had them wait on its line at every
// split.
struct alignas(64) LookedStripe {
  std::atomic<uint64_t> n{0};
};
constexpr size_t kLookedStripes = 16;
LookedStripe gCornersLooked[kLookedStripes];
void addLooked(uint64_t n) {
  static std::atomic<size_t> next{0};
  thread_local const size_t mine = next.fetch_add(1, std::memory_order_relaxed) % kLookedStripes;
  gCornersLooked[mine].n.fetch_add(n, std::memory_order_relaxed);
}
}  // namespace

// A cell's corners are sorted by x: those of a stretch of it are found by a search.
template <class F>
void wg3Corners::eachIn(int64_t cz, int64_t x0, int64_t x1, double xlo, double xhi, uint64_t& seen, F&& f) const {
  if (start_.empty()) {
    const auto [from, to] = run(cz, x0, x1);
    seen += uint64_t(to - from);
    for (const Entry* it = from; it != to; ++it)
      if (it->p[0] >= xlo && it->p[0] <= xhi) f(*it);
    return;
  }
  x0 = std::max(x0, cx0_), x1 = std::min(x1, cx0_ + nx_ - 1);
  if (cz < cz0_ || cz >= cz0_ + nz_) return;
  const size_t row = size_t((cz - cz0_) * nx_);
  for (int64_t cx = x0; cx <= x1; ++cx) {
    const Entry* const to = pts_.data() + start_[row + size_t(cx - cx0_) + 1];
    const Entry* it = std::lower_bound(pts_.data() + start_[row + size_t(cx - cx0_)], to, xlo,
                                       [](const Entry& e, double x) { return e.p[0] < x; });
    for (; it != to && it->p[0] <= xhi; ++it) ++seen, f(*it);
  }
}

uint64_t wg3Corners::looked() {
  uint64_t n = 0;
  for (const LookedStripe& s : gCornersLooked) n += s.n.load(std::memory_order_relaxed);
  return n;
}

// A segment asked for the corners inside it, with what every corner's test reads.
struct wg3Corners::Seg {
  Seg(wg3Pt a_, wg3Pt b_)
      : a(a_), b(b_), ka(cornerKey(a_)), kb(cornerKey(b_)), dx(b_[0] - a_[0]), dz(b_[1] - a_[1]),
        L2(dx * dx + dz * dz), farCross2(5e-4 * 1.001 * 5e-4 * 1.001 * L2) {}
  wg3Pt a, b;
  std::pair<int64_t, int64_t> ka, kb;
  double dx, dz, L2;
  // A corner whose distance from the segment's line is a thousandth over the reach is
  // farther than the reach from every point of it: the cross product tells that without
  // the measure below, which decides for the others.
  double farCross2;
};

// A corner inside the segment is another vertex than its ends, within half a millimetre
// of it (the vertex maps join points that close, so a corner may stand that far off the
// line its piece was cut along); off is how far along from its middle, in its lengths.
bool wg3Corners::within(const Entry& e, const Seg& s, const Takes* takes, double& off) {
  const wg3Pt& p = e.p;
  const wg3Pt& a = s.a;
  const double cross = (p[0] - a[0]) * s.dz - (p[1] - a[1]) * s.dx;
  if (cross * cross > s.farCross2) return false;
  const double t = ((p[0] - a[0]) * s.dx + (p[1] - a[1]) * s.dz) / s.L2;
  const double ox = a[0] + t * s.dx - p[0], oz = a[1] + t * s.dz - p[1];
  if (!(t > 0 && t < 1) || ox * ox + oz * oz > 5e-4 * 5e-4) return false;
  const auto k = cornerKey(p);
  if (k == s.ka || k == s.kb || (takes && !(*takes)(p, s.a, s.b))) return false;
  off = std::abs(t - 0.5);
  return true;
}

// The corner inside the segment from a to b that lies nearest its middle, if any; of two
// as near, the first in the list.
// Only the cells the segment passes through, widened by a millimetre (twice that reach,
// far above any rounding), are read: row by row, each row's cells from the first the
// segment's stretch in that row reaches to the last, in the list's own order, so the
// corners are met in the list's order.
std::optional<wg3Pt> wg3Corners::inside(wg3Pt a, wg3Pt b, const Takes* takes, uint64_t& seen) const {
  const Seg s(a, b);
  if (!(s.L2 > 0)) return std::nullopt;
  const double dx = s.dx, dz = s.dz;
  std::optional<wg3Pt> best;
  double bestOff = 2;
  constexpr double kWide = 1e-3;
  const double zMin = std::min(a[1], b[1]), zMax = std::max(a[1], b[1]);
  const double xMin = std::min(a[0], b[0]), xMax = std::max(a[0], b[0]);
  const int64_t z0 = w3FloorI((zMin - kWide) / cell_), z1 = w3FloorI((zMax + kWide) / cell_);
  // The segment's x where it stands at height z, clamped to its ends.
  const auto xAt = [&](double z) {
    const double t = std::clamp((z - a[1]) / dz, 0.0, 1.0);
    return a[0] + t * dx;
  };
  for (int64_t cz = z0; cz <= z1; ++cz) {
    double lo = xMin, hi = xMax;
    if (dz != 0) {
      const double zl = std::max(zMin, double(cz) * cell_ - kWide), zh = std::min(zMax, double(cz + 1) * cell_ + kWide);
      const double xl = xAt(zl), xh = xAt(zh);
      lo = std::min(xl, xh), hi = std::max(xl, xh);
    }
    const int64_t x0 = w3FloorI((lo - kWide) / cell_), x1 = w3FloorI((hi + kWide) / cell_);
    ++seen;
    // A corner within the reach of the segment stands within it of the segment's stretch
    // in the row, widened: the others in the row's cells are not read.
    eachIn(cz, x0, x1, lo - kWide, hi + kWide, seen, [&](const Entry& e) {
      double off = 0;
      if (within(e, s, takes, off) && off < bestOff) bestOff = off, best = e.p;
    });
  }
  return best;
}

// The corners near a triangle being split, found once: those near each edge sorted along
// it, and those inside it far from all three. Every segment the split asks about lies
// near the triangle, so the corners inside it are among these, and those inside a stretch
// of an edge are a run of that edge's list: a triangle with k corners on its edges is cut
// into its pieces looking at each about once, not rescanning the whole edge per piece.
// (A corner inside a segment lies within half a millimetre of it; the lists hold every
// corner within kEdgeNear of an edge, and the walk finds every one within kWalk of the
// triangle, each reach above the last with a margin far over any rounding.)
namespace {
constexpr double kAlong = 1.4e-3;     // a segment this close to an edge at both ends lies along it
constexpr double kInTri = 1e-3;       // a segment this close to the triangle at both ends lies in it
constexpr double kEdgeNear = 2e-3;    // corners this close to an edge are in its list
constexpr double kWalk = 3e-3;        // the walk reads every corner this close to the triangle
constexpr double kReachPad = 0.6e-3;  // a corner's reach (0.5 mm) and a margin
// More corners kept inside than this go into cells of their own, about one a cell.
constexpr size_t kInsideMany = 16;
}  // namespace

struct wg3Corners::Near {
  struct Along {
    double w;  // how far along the edge from its start, in metres
    uint32_t i;
  };
  struct Edge {
    wg3Pt o{}, d{};  // start, unit direction
    double L = 0;
    std::vector<Along> at;  // sorted by w, then by the list's order
    double w(wg3Pt p) const { return (p[0] - o[0]) * d[0] + (p[1] - o[1]) * d[1]; }
    double line(wg3Pt p) const { return d[0] * (p[1] - o[1]) - d[1] * (p[0] - o[0]); }  // signed distance
    double dist(wg3Pt p) const {
      const double t = std::clamp(w(p), 0.0, L);
      const double x = o[0] + t * d[0] - p[0], z = o[1] + t * d[1] - p[1];
      return std::sqrt(x * x + z * z);
    }
    // dist(p) <= r: the root is taken only where the square, a billionth either side of
    // r * r, cannot tell.
    bool within(wg3Pt p, double r) const {
      const double t = std::clamp(w(p), 0.0, L);
      const double x = o[0] + t * d[0] - p[0], z = o[1] + t * d[1] - p[1];
      const double q = x * x + z * z, r2 = r * r;
      if (q > r2 * (1 + 1e-9)) return false;
      if (q < r2 * (1 - 1e-9)) return true;
      return std::sqrt(q) <= r;
    }
  };
  bool ok = false;  // else every segment is read from the cells
  const Keeps* keeps = nullptr;
  std::array<wg3Pt, 3> v{};
  std::array<Edge, 3> e;
  std::vector<uint32_t> in;
  struct InCell {
    int64_t cz, cx;
    uint32_t i;
  };
  std::vector<InCell> inCells;  // when many: the corners inside by cells of inCell m from inAt
  double inCell = 0;
  wg3Pt inAt{};
  uint64_t seen = 0;
  // Whether p lies on no edge line's outer side.
  bool holds(wg3Pt p) const {
    bool neg = false, pos = false;
    for (const Edge& x : e) (x.line(p) < 0 ? neg : pos) = true;
    return !(neg && pos);
  }
  // How far p lies outside the triangle (0 inside).
  double outside(wg3Pt p) const {
    bool neg = false, pos = false;
    for (const Edge& x : e) (x.line(p) < 0 ? neg : pos) = true;
    if (!(neg && pos)) return 0;
    return std::min({e[0].dist(p), e[1].dist(p), e[2].dist(p)});
  }
};

void wg3Corners::nearOf(wg3Pt a, wg3Pt b, wg3Pt c, const Keeps* keeps, Near& n) const {
  n.v = {a, b, c};
  for (int k = 0; k < 3; ++k) {
    const wg3Pt& p = n.v[size_t(k)];
    const wg3Pt& q = n.v[size_t((k + 1) % 3)];
    Near::Edge& x = n.e[size_t(k)];
    x.o = p, x.L = std::hypot(q[0] - p[0], q[1] - p[1]);
    if (!(x.L > 1e-6)) return;  // a triangle with a point for an edge: read from the cells
    x.d = {(q[0] - p[0]) / x.L, (q[1] - p[1]) / x.L};
  }
  n.ok = true;
  const double zMin = std::min({a[1], b[1], c[1]}), zMax = std::max({a[1], b[1], c[1]});
  const int64_t z0 = w3FloorI((zMin - kWalk) / cell_), z1 = w3FloorI((zMax + kWalk) / cell_);
  for (int64_t cz = z0; cz <= z1; ++cz) {
    // The triangle's stretch in x between the row's lines, widened.
    const double zl = std::max(zMin, double(cz) * cell_ - kWalk), zh = std::min(zMax, double(cz + 1) * cell_ + kWalk);
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (int k = 0; k < 3; ++k) {
      const wg3Pt& p = n.v[size_t(k)];
      const wg3Pt& q = n.v[size_t((k + 1) % 3)];
      if (p[1] >= zl && p[1] <= zh) lo = std::min(lo, p[0]), hi = std::max(hi, p[0]);
      const double dz = q[1] - p[1];
      if (dz == 0) continue;
      for (const double z : {zl, zh}) {
        const double t = (z - p[1]) / dz;
        if (t >= 0 && t <= 1) {
          const double x = p[0] + t * (q[0] - p[0]);
          lo = std::min(lo, x), hi = std::max(hi, x);
        }
      }
    }
    if (!(lo <= hi)) continue;
    const int64_t x0 = w3FloorI((lo - kWalk) / cell_), x1 = w3FloorI((hi + kWalk) / cell_);
    ++n.seen;
    // (A corner near an edge or inside stands within the walk's reach of the triangle's
    // stretch in the row.)
    eachIn(cz, x0, x1, lo - kWalk, hi + kWalk, n.seen, [&](const Entry& e) {
      const Entry* const it = &e;
      // Where the corner stands first (most stand far from all three edges and outside),
      // and only then whether the triangle keeps it: the test may cost a look-up.
      bool near[3], any = false;
      for (size_t k = 0; k < 3; ++k) any |= near[k] = n.e[k].within(it->p, kEdgeNear);
      // Not near any edge, a corner is outside the triangle exactly when it lies on both
      // sides of its edges' lines (outside() is then above the reach, not 0).
      const bool in = !any && n.holds(it->p);
      if (!any && !in) return;
      if (keeps && !(*keeps)(it->p)) return;
      const auto i = uint32_t(it - pts_.data());
      for (size_t k = 0; k < 3; ++k)
        if (near[k]) n.e[k].at.push_back({n.e[k].w(it->p), i});
      if (in) n.in.push_back(i);
    });
  }
  for (Near::Edge& x : n.e)
    std::sort(x.at.begin(), x.at.end(), [](const Near::Along& p, const Near::Along& q) {
      return std::tie(p.w, p.i) < std::tie(q.w, q.i);
    });
  // Layers laid on one another at one height keep many corners inside a triangle; a
  // segment across it then reads only the cells of those it passes.
  if (n.in.size() > kInsideMany) {
    double x0 = std::numeric_limits<double>::infinity(), z0 = x0, x1 = -x0, z1 = -x0;
    for (const uint32_t i : n.in) {
      const wg3Pt& p = pts_[i].p;
      x0 = std::min(x0, p[0]), x1 = std::max(x1, p[0]), z0 = std::min(z0, p[1]), z1 = std::max(z1, p[1]);
    }
    const double k = double(n.in.size()), w = x1 - x0, d = z1 - z0;
    n.inCell = std::max({4e-3, std::sqrt(w * d / k), std::max(w, d) / k});
    n.inAt = {x0, z0};
    n.inCells.reserve(n.in.size());
    for (const uint32_t i : n.in) {
      const wg3Pt& p = pts_[i].p;
      n.inCells.push_back({w3FloorI((p[1] - z0) / n.inCell), w3FloorI((p[0] - x0) / n.inCell), i});
    }
    std::sort(n.inCells.begin(), n.inCells.end(), [](const Near::InCell& p, const Near::InCell& q) {
      return std::tie(p.cz, p.cx, p.i) < std::tie(q.cz, q.cx, q.i);
    });
  }
}

std::optional<wg3Pt> wg3Corners::inside(wg3Pt a, wg3Pt b, const Takes* takes, Near& n) const {
  const Seg s(a, b);
  if (!(s.L2 > 0)) return std::nullopt;
  if (!n.ok) return inside(a, b, takes, n.seen);
  uint32_t best = 0;
  double bestOff = 2;
  const auto look = [&](uint32_t i) {
    ++n.seen;
    double off = 0;
    if (within(pts_[i], s, takes, off) && (off < bestOff || (off == bestOff && i < best))) bestOff = off, best = i;
  };
  const auto range = [](const Near::Edge& x, double lo, double hi) {
    const auto from =
        std::lower_bound(x.at.begin(), x.at.end(), lo, [](const Near::Along& p, double w) { return p.w < w; });
    const auto to = std::upper_bound(from, x.at.end(), hi, [](double w, const Near::Along& p) { return w < p.w; });
    return std::pair{from, to};
  };
  const auto found = [&]() -> std::optional<wg3Pt> {
    if (bestOff > 1) return std::nullopt;
    return pts_[best].p;
  };
  // Along an edge: its corners from the segment's middle outward, until those farther
  // along stand farther from the middle than the nearest found. A corner within the reach
  // of the segment that is D along the edge from its middle is at least
  // (D - reach sin) / (1 + sin) of the segment's length from it along the segment, sin
  // bounding the turn between the two.
  for (const Near::Edge& x : n.e) {
    if (x.dist(a) > kAlong || x.dist(b) > kAlong) continue;
    const double L = std::sqrt(s.L2);
    double ux = s.dx / L, uz = s.dz / L;
    if (ux * x.d[0] + uz * x.d[1] < 0) ux = -ux, uz = -uz;
    const double turn = std::hypot(ux - x.d[0], uz - x.d[1]);
    const double wa = x.w(a), wb = x.w(b), wm = x.w({(a[0] + b[0]) / 2, (a[1] + b[1]) / 2});
    const auto [from, to] = range(x, std::min(wa, wb) - kReachPad, std::max(wa, wb) + kReachPad);
    auto right = std::lower_bound(from, to, wm, [](const Near::Along& p, double w) { return p.w < w; });
    auto left = right;
    const auto beyond = [&](double w) {
      return bestOff <= 1 && std::abs(w - wm) - 5e-4 * turn - 1e-6 > L * (1 + turn) * bestOff;
    };
    bool goLeft = left != from, goRight = right != to;
    while (goLeft || goRight) {
      if (goRight && (!goLeft || right->w - wm <= wm - std::prev(left)->w)) {
        if (beyond(right->w)) {
          goRight = false;
          continue;
        }
        look(right->i);
        goRight = ++right != to;
      } else {
        if (beyond(std::prev(left)->w)) {
          goLeft = false;
          continue;
        }
        look((--left)->i);
        goLeft = left != from;
      }
    }
    return found();
  }
  // Across the triangle: the corners inside it, and those of each edge's list along the
  // stretch of the segment that comes near that edge.
  // (A segment that reaches outside it is read from the cells.)
  if (n.outside(a) > kInTri || n.outside(b) > kInTri) return inside(a, b, takes, n.seen);
  if (n.inCells.empty()) {
    for (const uint32_t i : n.in) look(i);
  } else {
    // The cells the segment passes through, widened by a millimetre, row by row.
    const double c = n.inCell, ox = n.inAt[0], oz = n.inAt[1];
    const double zMin = std::min(a[1], b[1]) - oz, zMax = std::max(a[1], b[1]) - oz;
    const double xMin = std::min(a[0], b[0]) - ox, xMax = std::max(a[0], b[0]) - ox;
    constexpr double kWide = 1e-3;
    const auto xAt = [&](double z) { return a[0] - ox + std::clamp((z + oz - a[1]) / s.dz, 0.0, 1.0) * s.dx; };
    const auto byCell = [](const Near::InCell& e, const std::pair<int64_t, int64_t>& k) {
      return std::tie(e.cz, e.cx) < std::tie(k.first, k.second);
    };
    for (int64_t cz = w3FloorI((zMin - kWide) / c), z1 = w3FloorI((zMax + kWide) / c); cz <= z1; ++cz) {
      double lo = xMin, hi = xMax;
      if (s.dz != 0) {
        const double zl = std::max(zMin, double(cz) * c - kWide), zh = std::min(zMax, double(cz + 1) * c + kWide);
        const double xl = xAt(zl), xh = xAt(zh);
        lo = std::min(xl, xh), hi = std::max(xl, xh);
      }
      const int64_t cx0 = w3FloorI((lo - kWide) / c), cx1 = w3FloorI((hi + kWide) / c);
      ++n.seen;
      auto it = std::lower_bound(n.inCells.begin(), n.inCells.end(), std::pair{cz, cx0}, byCell);
      for (; it != n.inCells.end() && it->cz == cz && it->cx <= cx1; ++it) look(it->i);
    }
  }
  for (const Near::Edge& x : n.e) {
    const double ga = x.line(a), gb = x.line(b), G = kEdgeNear + kReachPad;
    double l0 = 0, l1 = 1;
    if (std::abs(gb - ga) <= 1e-12) {
      if (std::abs(ga) > G) continue;
    } else {
      const double u = (G - ga) / (gb - ga), v = (-G - ga) / (gb - ga);
      l0 = std::max(0.0, std::min(u, v)), l1 = std::min(1.0, std::max(u, v));
      if (l0 > l1) continue;
    }
    const double w0 = x.w({a[0] + l0 * s.dx, a[1] + l0 * s.dz}), w1 = x.w({a[0] + l1 * s.dx, a[1] + l1 * s.dz});
    const auto [from, to] = range(x, std::min(w0, w1) - kReachPad, std::max(w0, w1) + kReachPad);
    for (auto it = from; it != to; ++it) look(it->i);
  }
  return found();
}

// A triangle is split into at most kSplitPieces pieces: corners bunched within a hair of
// one another (pieces of overlapping layers) would otherwise split the slivers beside
// them again and again.
constexpr int kSplitPieces = 4096;

void wg3Corners::splitK(wg3Pt a, wg3Pt b, wg3Pt c, const std::function<void(wg3Pt, wg3Pt, wg3Pt)>& emit, int depth,
                        const Takes* takes, int& budget, Near& near) const {
  if (depth < 64 && budget > 0) {
    const auto two = [&](wg3Pt a1, wg3Pt b1, wg3Pt c1, wg3Pt a2, wg3Pt b2, wg3Pt c2) {
      if (depth == 0) nearOf(a, b, c, near.keeps, near);
      --budget;
      splitK(a1, b1, c1, emit, depth + 1, takes, budget, near);
      splitK(a2, b2, c2, emit, depth + 1, takes, budget, near);
    };
    if (const auto t = inside(a, b, takes, near)) return two(a, *t, c, *t, b, c);
    if (const auto t = inside(b, c, takes, near)) return two(a, b, *t, a, *t, c);
    if (const auto t = inside(c, a, takes, near)) return two(a, b, *t, *t, b, c);
  }
  emit(a, b, c);
}

// Each edge's corners, found once along it from its start, each taken by the first edge
// it lies inside and each past a corner taken before it (so corners bunched within a
// hair of one another are taken once where the test asks for room). The triangle is then
// cut into its pieces in one pass: the first edge with corners fanned from the corner
// across it, and the other two edges' corners fanned from the nearest corner of that
// first cut, each piece turned as the triangle; k corners make k + 1 pieces.
void wg3Corners::splitOnce(wg3Pt a, wg3Pt b, wg3Pt c, const std::function<void(wg3Pt, wg3Pt, wg3Pt)>& emit,
                           const Takes* takes, Near& n) const {
  const wg3Pt v[3] = {a, b, c};
  std::vector<uint32_t> taken;
  std::array<std::vector<wg3Pt>, 3> on;  // each edge's corners from its start to its end
  for (int k = 0; k < 3; ++k) {
    const wg3Pt& p = v[k];
    const wg3Pt& q = v[(k + 1) % 3];
    const Seg s(p, q);
    wg3Pt prev = p;
    std::vector<uint32_t> mine;
    for (const Near::Along& x : n.e[size_t(k)].at) {
      ++n.seen;
      double off = 0;
      if (!within(pts_[x.i], s, nullptr, off) || std::binary_search(taken.begin(), taken.end(), x.i)) continue;
      if (takes && !(*takes)(pts_[x.i].p, prev, q)) continue;
      const auto key = cornerKey(pts_[x.i].p);
      if (key == cornerKey(prev)) continue;
      on[size_t(k)].push_back(pts_[x.i].p);
      mine.push_back(x.i);
      prev = pts_[x.i].p;
    }
    taken.insert(taken.end(), mine.begin(), mine.end());
    std::sort(taken.begin(), taken.end());
  }
  // The pieces of a triangle A B C fanned along the corners of B C (given from B) or of
  // C A (given from A).
  const auto fanBC = [&](wg3Pt A, wg3Pt B, wg3Pt C, const std::vector<wg3Pt>& at) {
    wg3Pt x = B;
    for (const wg3Pt& y : at) emit(A, x, y), x = y;
    emit(A, x, C);
  };
  const auto fanCA = [&](wg3Pt A, wg3Pt B, wg3Pt C, const std::vector<wg3Pt>& fromA) {
    wg3Pt x = A;
    for (const wg3Pt& y : fromA) emit(x, B, y), x = y;
    emit(x, B, C);
  };
  const std::vector<wg3Pt> caFromA(on[2].rbegin(), on[2].rend());
  if (!on[0].empty()) {
    const std::vector<wg3Pt>& x = on[0];
    for (size_t i = 0; i <= x.size(); ++i) {
      const wg3Pt p = i == 0 ? a : x[i - 1], q = i == x.size() ? b : x[i];
      if (i == 0 && !caFromA.empty())
        fanCA(p, q, c, caFromA);
      else if (i == x.size() && !on[1].empty())
        fanBC(p, q, c, on[1]);
      else
        emit(p, q, c);
    }
  } else if (!on[1].empty()) {
    const std::vector<wg3Pt>& y = on[1];
    for (size_t j = 0; j <= y.size(); ++j) {
      const wg3Pt p = j == 0 ? b : y[j - 1], q = j == y.size() ? c : y[j];
      if (j == y.size() && !caFromA.empty())
        fanCA(a, p, q, caFromA);
      else
        emit(a, p, q);
    }
  } else if (!caFromA.empty()) {
    fanCA(a, b, c, caFromA);
  } else {
    emit(a, b, c);
  }
}

// A corner inside an edge stands within half a millimetre of it and is not one of its
// ends (those are told by their keys, and a point equal to an end has its key): one
// walk over the cells of the triangle's box, widened by a millimetre, finds every such
// corner, the three edges measured by their lines and how far along them a corner
// stands, each with a margin far above any rounding.
bool wg3Corners::mayCut(wg3Pt a, wg3Pt b, wg3Pt c, uint64_t& seen) const {
  constexpr double kWide = 1e-3;
  const wg3Pt v[3] = {a, b, c};
  double ex[3], ez[3], L2[3];
  for (int k = 0; k < 3; ++k) {
    ex[k] = v[(k + 1) % 3][0] - v[k][0], ez[k] = v[(k + 1) % 3][1] - v[k][1];
    L2[k] = ex[k] * ex[k] + ez[k] * ez[k];
    if (!(L2[k] > 0)) return true;
  }
  const double xMin = std::min({a[0], b[0], c[0]}) - kWide, xMax = std::max({a[0], b[0], c[0]}) + kWide;
  const double zMin = std::min({a[1], b[1], c[1]}) - kWide, zMax = std::max({a[1], b[1], c[1]}) + kWide;
  const int64_t x0 = w3FloorI(xMin / cell_), x1 = w3FloorI(xMax / cell_);
  bool cut = false;
  for (int64_t cz = w3FloorI(zMin / cell_), z1 = w3FloorI(zMax / cell_); cz <= z1 && !cut; ++cz) {
    ++seen;
    eachIn(cz, x0, x1, xMin, xMax, seen, [&](const Entry& e) {
      const wg3Pt& p = e.p;
      for (int k = 0; k < 3 && !cut; ++k) {
        const wg3Pt &u = v[k], &w = v[(k + 1) % 3];
        if (p == u || p == w) continue;
        const double cross = (p[0] - u[0]) * ez[k] - (p[1] - u[1]) * ex[k];
        if (cross * cross > 4 * kWide * kWide * L2[k]) continue;
        const double along = (p[0] - u[0]) * ex[k] + (p[1] - u[1]) * ez[k];
        const double pad = 2 * kWide * std::sqrt(L2[k]);
        cut = along > -pad && along < L2[k] + pad;
      }
    });
  }
  return cut;
}

void wg3Corners::split(wg3Pt a, wg3Pt b, wg3Pt c, const std::function<void(wg3Pt, wg3Pt, wg3Pt)>& emit,
                       const Takes* takes, const Keeps* keeps) const {
  int budget = kSplitPieces - 1;
  // Most triangles have no corner inside their edges: the cells of their box tell it in
  // one walk, or each edge's cells; the corners near one are gathered once it is split.
  Near near;
  near.keeps = keeps;
  if (!mayCut(a, b, c, near.seen) ||
      (!inside(a, b, takes, near) && !inside(b, c, takes, near) && !inside(c, a, takes, near))) {
    emit(a, b, c);
  } else {
    nearOf(a, b, c, keeps, near);
    if (near.ok)
      splitOnce(a, b, c, emit, takes, near);
    else
      splitK(a, b, c, emit, 0, takes, budget, near);
  }
  addLooked(near.seen);
}

void wg3Cut(int depth, const wg3OkFn& ok, const wg3BusyFn& busy, const wg3EmitFn& emit, const wg3CutOpt* opt,
            const wg3Tri& t) {
  PvCut c{ok, busy, opt ? opt->hit : nullptr, (opt && opt->okEdge) ? opt->okEdge : ok};
  if (opt && opt->paving && opt->ground) c.paving = opt->paving, c.ground = opt->ground;
  const std::array<bool, 3> in{ok(t[0][0], t[0][1]), ok(t[1][0], t[1][1]), ok(t[2][0], t[2][1])};
  std::vector<wg3Poly> pieces;
  pvCutK(c, t, in, depth, pieces);
  double sum = 0;
  for (auto& p : pieces) sum += pvArea(p);
  const double a = pvArea({t[0], t[1], t[2]});
  if (a > 0 && sum >= 0.999999 * a) {
    emit({t[0], t[1], t[2]});
    return;
  }
  for (auto& p : pieces) emit(p);
}

}  // namespace ov::tile
