#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>
#include <string>

#include "world/tile/kit/poly_area.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/streets/cleanup.h"
#include "world/tile/streets/stages.h"
#include "world/tile/kit/tri_helpers.h"
#include "world/tile/kit/work_pool.h"
namespace ov::tile {
namespace {
using FoldP = std::array<double, 2>;

double foldArea(const wl3Poly& p) { return std::fabs(w3Area(p)); }

}  // namespace

std::array<double, 3> wl3Bary(FoldP p, const wl3Pt3& A, const wl3Pt3& B, const wl3Pt3& C) {
  const double d = (B[2] - C[2]) * (A[0] - C[0]) + (C[0] - B[0]) * (A[2] - C[2]);
  if (!(std::fabs(d) >= 1e-12)) return {1.0 / 3, 1.0 / 3, 1.0 / 3};
  const double wa = ((B[2] - C[2]) * (p[0] - C[0]) + (C[0] - B[0]) * (p[1] - C[2])) / d;
  const double wb = ((C[2] - A[2]) * (p[0] - C[0]) + (A[0] - C[0]) * (p[1] - C[2])) / d;
  return {wa, wb, 1 - wa - wb};
}

std::pair<bool, double> wl3BaryY(FoldP p, const wl3Pt3& A, const wl3Pt3& B, const wl3Pt3& C) {
  const auto w = wl3Bary(p, A, B, C);
  if (w[0] < -1e-6 || w[1] < -1e-6 || w[2] < -1e-6) return {false, 0};
  return {true, w[0] * A[1] + w[1] * B[1] + w[2] * C[1]};
}

void wl3ClipConvex(const wl3Poly& poly, FoldP a, FoldP b, FoldP c, wl3Poly& out, wl3Poly& scratch) {
  if ((c[1] - a[1]) * (b[0] - a[0]) - (c[0] - a[0]) * (b[1] - a[1]) < 0) std::swap(b, c);
  out = poly;
  const std::array<std::array<FoldP, 2>, 3> edges{{{a, b}, {b, c}, {c, a}}};
  for (const auto& e : edges) {
    if (out.empty()) break;
    const FoldP g = e[0], h = e[1];
    auto side = [&](const FoldP& q) { return (q[1] - g[1]) * (h[0] - g[0]) - (q[0] - g[0]) * (h[1] - g[1]); };
    scratch.clear();
    for (size_t i = 0; i < out.size(); i++) {
      const FoldP& m = out[i];
      const FoldP& o = out[(i + 1) % out.size()];
      const double sm = side(m), so = side(o);
      if (sm >= 0) scratch.push_back(m);
      if ((sm >= 0) != (so >= 0)) {
        const double f = sm / (sm - so);
        scratch.push_back({m[0] + (o[0] - m[0]) * f, m[1] + (o[1] - m[1]) * f});
      }
    }
    out.swap(scratch);
  }
}

std::vector<wl3Poly> wl3SplitBy(const wl3Poly& poly, const std::vector<double>& v) {
  const bool above = std::any_of(v.begin(), v.end(), [](double x) { return x > 1e-9; });
  const bool below = std::any_of(v.begin(), v.end(), [](double x) { return x < -1e-9; });
  if (!above || !below || v.size() != poly.size()) return {poly};
  wl3Poly pos, neg;
  for (size_t j = 0; j < poly.size(); j++) {
    const size_t k = (j + 1) % poly.size();
    if (v[j] >= 0) pos.push_back(poly[j]);
    if (v[j] <= 0) neg.push_back(poly[j]);
    if ((v[j] > 0 && v[k] < 0) || (v[j] < 0 && v[k] > 0)) {
      const double f = v[j] / (v[j] - v[k]);
      const FoldP q{poly[j][0] + (poly[k][0] - poly[j][0]) * f, poly[j][1] + (poly[k][1] - poly[j][1]) * f};
      pos.push_back(q), neg.push_back(q);
    }
  }
  std::vector<wl3Poly> out;
  for (auto* p : {&pos, &neg})
    if (p->size() >= 3 && foldArea(*p) > 1e-7) out.push_back(std::move(*p));
  return out;
}

std::vector<wl3Poly> wl3CutByWalks(const wl3Poly& poly, const wl3DeepFn& deep, const wg3Paved* walks) {
  if (poly.empty() || !walks) return {poly};
  size_t nDeep = 0;
  double x0 = poly[0][0], z0 = poly[0][1], x1 = x0, z1 = z0;
  for (const auto& p : poly) {
    nDeep += deep(p[0], p[1]) ? 1 : 0;
    x0 = std::min(x0, p[0]), z0 = std::min(z0, p[1]), x1 = std::max(x1, p[0]), z1 = std::max(z1, p[1]);
  }
  if (nDeep == 0 || nDeep == poly.size()) return {poly};
  std::vector<std::array<FoldP, 2>> lines;
  std::set<uint32_t> seen;
  for (int64_t cx = w3FloorI(x0 / 4); cx <= w3FloorI(x1 / 4); cx++)
    for (int64_t cz = w3FloorI(z0 / 4); cz <= w3FloorI(z1 / 4); cz++) {
      auto it = walks->grid.find({cx, cz});
      if (it == walks->grid.end()) continue;
      for (uint32_t k : it->second) {
        if (!seen.insert(k).second || k >= walks->tris.size()) continue;
        const auto& t = walks->tris[k];
        if (x0 > t.hi[0] || t.lo[0] > x1 || z0 > t.hi[1] || t.lo[1] > z1) continue;
        lines.push_back({t.a, t.b}), lines.push_back({t.b, t.c}), lines.push_back({t.c, t.a});
      }
    }
  std::vector<wl3Poly> parts{poly};
  int cuts = 0;
  for (const auto& l : lines) {
    if (cuts >= 8) break;
    const double dx = l[1][0] - l[0][0], dz = l[1][1] - l[0][1], len = std::hypot(dx, dz);
    if (!(len >= 1e-6)) continue;
    std::vector<wl3Poly> next;
    bool split = false;
    for (const auto& p : parts) {
      std::vector<double> v;
      for (const auto& q : p) v.push_back(((q[0] - l[0][0]) * dz - (q[1] - l[0][1]) * dx) / len);
      auto s = wl3SplitBy(p, v);
      if (s.size() == 2) split = true;
      for (auto& q : s) next.push_back(std::move(q));
    }
    parts = std::move(next);
    if (split) cuts++;
  }
  return parts;
}

namespace {
// Triangles per job of the fold.
constexpr size_t kFoldTrisPerJob = 2048;

// Whether the level triangle ABC (box x0..x1, z0..z1) lies so far above the ground that
// no point of it is found under the ground plus lift: then it needs no fold. at() gives a
// value between the corners of the cell it reads, and the cells of the points tested lie
// within one cell of the box; a height found on the triangle lies between its corners'
// but for a few millionths of their spread (the points tested are inside it by 1e-6 of
// its weights), which the slack covers with the rounding.
bool foldClear(const wtGround& g, double x0, double x1, double z0, double z1, const wl3Pt3& A, const wl3Pt3& B,
               const wl3Pt3& C, double lift) {
  if (g.h.size() < size_t(g.n) * size_t(g.n)) return false;
  const int64_t c0 = std::max<int64_t>(0, w3FloorI(x0 / g.cell) - 1), c1 = std::min<int64_t>(w3FloorI(x1 / g.cell) + 1, g.n - 2);
  const int64_t r0 = std::max<int64_t>(0, w3FloorI(z0 / g.cell) - 1), r1 = std::min<int64_t>(w3FloorI(z1 / g.cell) + 1, g.n - 2);
  double top = -INFINITY;
  for (int64_t r = r0; r <= r1 + 1; r++)
    for (int64_t c = c0; c <= c1 + 1; c++) {
      const double v = g.h[size_t(r * g.n + c)];
      if (!std::isfinite(v)) return false;
      top = std::max(top, v);
    }
  const double lo = std::min({A[1], B[1], C[1]}), hi = std::max({A[1], B[1], C[1]});
  const double slack = 3e-6 * (hi - lo) + 1e-9 * (1 + std::fabs(top) + std::fabs(lo));
  return top + lift + slack <= lo + 0.0005;
}

// What a run of a mesh's triangles folds into: its indices and its new vertices, which
// follow the mesh's own (and, for a later run, the new vertices of the runs before it).
struct FoldRun {
  std::vector<uint32_t> idx;
  std::vector<std::array<float, 3>> P, N;
  std::vector<std::array<float, 2>> UV;
  int folded = 0;
};

// Folds the triangles [t0, t1) of m into r. The run sees each of the mesh's lists as if
// its own new vertices were already appended to it, as the fold of the whole mesh in
// one run does; its indices count from the end of m's vertices.
void foldRun(const wsMesh& m, size_t t0, size_t t1, const wtGround& g, const wl3DeepFn& deep, const wg3Paved* walks,
             double lift, FoldRun& r) {
  const auto nP = [&] { return m.P.size() + r.P.size(); };
  const auto posOf = [&](uint32_t i) -> const std::array<float, 3>& {
    return i < m.P.size() ? m.P[i] : r.P[i - m.P.size()];
  };
  const auto foldPos = [&](uint32_t i) -> wl3Pt3 {
    const auto& p = posOf(i);
    return {p[0], p[1], p[2]};
  };
  const auto addVert = [&](std::array<float, 3> p, std::array<float, 3> n, std::array<float, 2> uv) {
    const size_t i = nP();
    r.P.push_back(p), r.N.push_back(n), r.UV.push_back(uv);
    return i;
  };
  const double edge = double(g.n - 1) * g.cell;
  std::vector<uint32_t>& idx = r.idx;
  int& folded = r.folded;
  std::vector<wl3Poly> pieces;  // the lists below are kept from triangle to triangle
  wl3Poly piece, scratch;
  for (size_t t = t0; t < t1; t++) {
    const uint32_t i0 = m.Idx[3 * t], i1 = m.Idx[3 * t + 1], i2 = m.Idx[3 * t + 2];
    auto pass = [&] { idx.insert(idx.end(), {i0, i1, i2}); };
    if (i0 >= nP() || i1 >= nP() || i2 >= nP() || g.n < 2 || !(g.cell > 0)) {
      pass();
      continue;
    }
    const wl3Pt3 A = foldPos(i0), B = foldPos(i1), C = foldPos(i2);
    const double ux = B[0] - A[0], uy = B[1] - A[1], uz = B[2] - A[2];
    const double vx = C[0] - A[0], vy = C[1] - A[1], vz = C[2] - A[2];
    const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const double nl = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (!(nl >= 1e-9) || !(std::fabs(ny) / nl >= 0.5)) {
      pass();
      continue;
    }
    const double cx = (A[0] + B[0] + C[0]) / 3, cy = (A[1] + B[1] + C[1]) / 3, cz = (A[2] + B[2] + C[2]) / 3;
    if (!(cy - g.at(cx, cz) < 0.6)) {
      pass();
      continue;
    }
    const double minX = std::min({A[0], B[0], C[0]}), maxX = std::max({A[0], B[0], C[0]});
    const double minZ = std::min({A[2], B[2], C[2]}), maxZ = std::max({A[2], B[2], C[2]});
    if (!(minX >= 0 && maxX <= edge && minZ >= 0 && maxZ <= edge)) {
      pass();
      continue;
    }
    if (foldClear(g, minX, maxX, minZ, maxZ, A, B, C, lift)) {
      pass();
      continue;
    }
    const wl3Poly plan{{A[0], A[2]}, {B[0], B[2]}, {C[0], C[2]}};
    const double area = foldArea(plan);
    pieces.clear();
    double covered = 0;
    bool needs = false;
    const int64_t ia = std::max<int64_t>(0, w3FloorI(minX / g.cell)), ib = std::min<int64_t>(w3FloorI(maxX / g.cell), g.n - 2);
    const int64_t ja = std::max<int64_t>(0, w3FloorI(minZ / g.cell)), jb = std::min<int64_t>(w3FloorI(maxZ / g.cell), g.n - 2);
    // Each row of cells is tried only where the triangle lies within its heights: a
    // cell further out meets none of it, and its clip would keep no area.
    const std::array<FoldP, 3> plan3{plan[0], plan[1], plan[2]};
    for (int64_t j = ja; j <= jb; j++) {
      const auto [lo, hi] = wl3StripSpan(plan3, double(j) * g.cell, double(j + 1) * g.cell);
      if (!(lo <= hi)) continue;
      const int64_t i0 = std::max(ia, w3FloorI((lo - 1e-6) / g.cell)), i1 = std::min(ib, w3FloorI((hi + 1e-6) / g.cell));
      for (int64_t i = i0; i <= i1; i++) {
        const FoldP p00{double(i) * g.cell, double(j) * g.cell}, p10{double(i + 1) * g.cell, double(j) * g.cell};
        const FoldP p11{double(i + 1) * g.cell, double(j + 1) * g.cell}, p01{double(i) * g.cell, double(j + 1) * g.cell};
        for (const auto& gt : {std::array<FoldP, 3>{p00, p10, p11}, std::array<FoldP, 3>{p00, p11, p01}}) {
          wl3ClipConvex(plan, gt[0], gt[1], gt[2], piece, scratch);
          if (piece.size() < 3) continue;
          const double pa = foldArea(piece);
          if (pa < 1e-6) continue;
          covered += pa;
          for (size_t k = 0; k < piece.size() && !needs; k++) {
            const auto [in, y] = wl3BaryY(piece[k], A, B, C);
            if (in && g.at(piece[k][0], piece[k][1]) + lift > y + 0.0005 && !deep(piece[k][0], piece[k][1])) needs = true;
          }
          pieces.push_back(piece);
        }
      }
    }
    if (!needs || std::fabs(covered - area) > 0.001 * std::max(1.0, area)) {
      pass();
      continue;
    }
    const auto uv = [&](uint32_t i) {
      if (i >= m.UV.size() + r.UV.size()) return std::array<double, 2>{0, 0};
      const auto& t = i < m.UV.size() ? m.UV[i] : r.UV[i - m.UV.size()];
      return std::array<double, 2>{t[0], t[1]};
    };
    const std::array<double, 2> uvA = uv(i0), uvB = uv(i1), uvC = uv(i2);
    const std::array<float, 3> nA = i0 < m.N.size()            ? m.N[i0]
                                     : i0 < m.N.size() + r.N.size() ? r.N[i0 - m.N.size()]
                                                                    : std::array<float, 3>{0, 1, 0};
    std::vector<wl3Poly> cut;
    for (const auto& p : pieces)
      for (auto& q : wl3CutByWalks(p, deep, walks)) cut.push_back(std::move(q));
    for (const auto& p : cut) {
      std::vector<double> v;
      for (const auto& q : p) {
        const bool d = deep(q[0], q[1]);
        const auto w = wl3Bary(q, A, B, C);
        v.push_back(d ? -1 : g.at(q[0], q[1]) + lift - (w[0] * A[1] + w[1] * B[1] + w[2] * C[1]));
      }
      for (const auto& part : wl3SplitBy(p, v)) {
        std::vector<uint32_t> vs;
        for (const auto& q : part) {
          const auto w = wl3Bary(q, A, B, C);
          const double s = w[0] * A[1] + w[1] * B[1] + w[2] * C[1];
          const double y = deep(q[0], q[1]) ? s : std::max(s, g.at(q[0], q[1]) + lift);
          const double u = w[0] * uvA[0] + w[1] * uvB[0] + w[2] * uvC[0];
          const double vv = w[0] * uvA[1] + w[1] * uvB[1] + w[2] * uvC[1];
          vs.push_back(uint32_t(addVert({float(q[0]), float(y), float(q[1])}, nA, {float(u), float(vv)})));
        }
        for (size_t k = 1; k + 1 < vs.size(); k++) {
          const auto& p0 = posOf(vs[0]);
          const auto& pk = posOf(vs[k]);
          const auto& pn = posOf(vs[k + 1]);
          const double up = (double(pn[0]) - p0[0]) * (double(pk[2]) - p0[2]) - (double(pn[2]) - p0[2]) * (double(pk[0]) - p0[0]);
          if (up >= 0) idx.insert(idx.end(), {vs[0], vs[k], vs[k + 1]});
          else idx.insert(idx.end(), {vs[0], vs[k + 1], vs[k]});
        }
      }
    }
    folded++;
  }
}
}  // namespace

int wl3FoldMesh(wsMesh& m, const wtGround& g, const wl3DeepFn& deep, const wg3Paved* walks, double lift) {
  const size_t T = m.Idx.size() / 3;
  // Runs side by side only see the mesh's own vertices; a mesh whose lists differ in
  // length or whose indices run past its vertices is folded in one run.
  const bool plain = m.N.size() == m.P.size() && m.UV.size() == m.P.size() &&
                     std::all_of(m.Idx.begin(), m.Idx.end(), [&](uint32_t i) { return i < m.P.size(); });
  const size_t jobs = plain ? std::max<size_t>(1, (T + kFoldTrisPerJob - 1) / kFoldTrisPerJob) : 1;
  std::vector<FoldRun> runs(jobs);
  const auto fold = [&](int j) {
    const size_t t0 = size_t(j) * T / jobs, t1 = size_t(j + 1) * T / jobs;
    runs[size_t(j)].idx.reserve(3 * (t1 - t0));
    foldRun(m, t0, t1, g, deep, walks, lift, runs[size_t(j)]);
  };
  if (jobs == 1) fold(0);
  else wtPoolRun(int(jobs), wtWorkers() - 1, fold);
  // Joined in order: each run's new vertices move up past those of the runs before it.
  std::vector<uint32_t> idx;
  idx.reserve(std::accumulate(runs.begin(), runs.end(), size_t(0), [](size_t n, const FoldRun& r) { return n + r.idx.size(); }));
  const uint32_t own = uint32_t(m.P.size());
  int folded = 0;
  for (FoldRun& r : runs) {
    const uint32_t shift = uint32_t(m.P.size()) - own;
    for (uint32_t i : r.idx) idx.push_back(i >= own ? i + shift : i);
    m.P.insert(m.P.end(), r.P.begin(), r.P.end());
    m.N.insert(m.N.end(), r.N.begin(), r.N.end());
    m.UV.insert(m.UV.end(), r.UV.begin(), r.UV.end());
    folded += r.folded;
  }
  m.Idx = std::move(idx);
  return folded;
}

int wl3RoadFold(wtTileIn& t, wtGround& g, wl2Out& out) {
  if (t.detail() <= 2) return 0;
  std::vector<wl2Node> walkNodes;
  for (const auto& n : out.nodes)
    if (n.mesh && (n.mesh->Name == "walks3" || n.mesh->Name == "walks3v" || n.mesh->Name == "street3s"))
      walkNodes.push_back(n);
  const std::shared_ptr<wg3Paved> walks = wg3PavedOf(walkNodes, &g);
  // The depth test below asks near() with no reach hundreds of thousands of times: the
  // fine cells answer it from the cell of its point.
  if (walks) walks->index();
  const wg3Paved* w = walks.get();
  const wl3DeepFn deep = [w](double x, double z) {
    if (!w) return false;
    for (const auto& d : std::array<FoldP, 5>{{{0, 0}, {0.1, 0}, {-0.1, 0}, {0, 0.1}, {0, -0.1}}})
      if (!w->near(x + d[0], z + d[1], 0)) return false;
    return true;
  };
  int n = 0;
  for (const auto& node : out.nodes) {
    if (!node.mesh) continue;
    const std::string& name = node.mesh->Name;
    if (name.size() > 6 && name.compare(0, 6, "roads_") == 0) n += wl3FoldMesh(*node.mesh, g, deep, w, 0.012);
    else if (name == "street3p" || name == "buslane3") n += wl3FoldMesh(*node.mesh, g, deep, w, 0.028);
  }
  return n;
}

}  // namespace ov::tile
