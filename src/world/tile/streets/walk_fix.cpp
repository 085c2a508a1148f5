#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <unordered_map>
#include <utility>

#include "world/tile/kit/image_kit.h"
#include "world/tile/streets/cleanup.h"
#include "world/tile/streets/stages.h"
#include "world/tile/kit/tri_helpers.h"
namespace ov::tile {
namespace {

struct WfRec {
  wl3P a{}, b{}, c{};
  std::array<double, 3> ys{};
  double near = 0, y = 0;
  wl3P lo{}, hi{};
  int64_t order = -1;
  wl3Lens len{};  // the edges, measured once for the many tests of the record
  // wg3TriInside's parts that depend on the triangle only: the edge vectors, the winding,
  // and whether the triangle is too thin to hold any point.
  std::array<wl3P, 3> edge{};
  double sign = 1;
  bool thin = true;
  std::array<wl3P, 3> tri() const { return {a, b, c}; }
};

// wg3TriInside(margin, p, r.tri(), r.len) with the record's parts made once.
bool wfInside(double margin, wl3P p, const WfRec& r) {
  if (r.thin) return false;
  const std::array<wl3P, 3> t = r.tri();
  for (size_t k = 0; k < 3; k++) {
    const double num = ((p[1] - t[k][1]) * r.edge[k][0] - (p[0] - t[k][0]) * r.edge[k][1]) * r.sign;
    // The distance num / len against a positive margin needs no division where the
    // numerator decides: below 0 (or not a number) it fails, and above margin · len, with
    // room for the rounding of that product, it passes.
    if (margin > 0 && !(num >= 0)) return false;
    if (margin > 0 && num >= margin * r.len[k] * (1 + 1e-9)) continue;
    if (!(num / r.len[k] >= margin)) return false;
  }
  return true;
}

wl3V wfVert(const wsMesh& m, uint32_t i) {
  wl3V v;
  for (int k = 0; k < 3; k++) v.p[size_t(k)] = m.P[i][size_t(k)];
  if (i < m.N.size())
    for (int k = 0; k < 3; k++) v.n[size_t(k)] = m.N[i][size_t(k)];
  if (i < m.UV.size()) v.uv = {m.UV[i][0], m.UV[i][1]};
  return v;
}

// Whether triangle t (0-based) names three existing vertices.
bool wfTriOK(const wsMesh& m, size_t t) {
  return 3 * t + 2 < m.Idx.size() && m.Idx[3 * t] < m.P.size() && m.Idx[3 * t + 1] < m.P.size() &&
         m.Idx[3 * t + 2] < m.P.size();
}

// The record of a level triangle; false when too large to index or not finite.
bool wfRecOf(const wsMesh& m, size_t t, double near, int64_t order, WfRec& r) {
  const auto& A = m.P[m.Idx[3 * t]];
  const auto& B = m.P[m.Idx[3 * t + 1]];
  const auto& C = m.P[m.Idx[3 * t + 2]];
  r.a = {A[0], A[2]}, r.b = {B[0], B[2]}, r.c = {C[0], C[2]};
  r.ys = {A[1], B[1], C[1]};
  r.near = near, r.order = order;
  r.y = (r.ys[0] + r.ys[1] + r.ys[2]) / 3;
  r.lo = {std::min({r.a[0], r.b[0], r.c[0]}), std::min({r.a[1], r.b[1], r.c[1]})};
  r.hi = {std::max({r.a[0], r.b[0], r.c[0]}), std::max({r.a[1], r.b[1], r.c[1]})};
  r.len = wl3EdgeLens(r.tri());
  const std::array<wl3P, 3> q = r.tri();
  for (size_t k = 0; k < 3; k++) r.edge[k] = {q[(k + 1) % 3][0] - q[k][0], q[(k + 1) % 3][1] - q[k][1]};
  const double cr = r.edge[0][0] * (q[2][1] - q[0][1]) - r.edge[0][1] * (q[2][0] - q[0][0]);
  r.sign = cr >= 0 ? 1 : -1;
  r.thin = std::fabs(cr) < 1e-12 || r.len[0] < 1e-9 || r.len[1] < 1e-9 || r.len[2] < 1e-9;
  return std::isfinite(r.y) && r.hi[0] - r.lo[0] <= 100 && r.hi[1] - r.lo[1] <= 100;
}

using WfGrid = std::unordered_map<std::pair<int64_t, int64_t>, std::vector<uint32_t>, wg3CellHash>;

void wfList(WfGrid& g, const WfRec& r, uint32_t k) {
  for (int64_t x = w3FloorI(r.lo[0] / 6); x <= w3FloorI(r.hi[0] / 6); x++)
    for (int64_t z = w3FloorI(r.lo[1] / 6); z <= w3FloorI(r.hi[1] / 6); z++) g[{x, z}].push_back(k);
}

bool wfBoxesMeet(const WfRec& a, const WfRec& b) {
  return a.lo[0] <= b.hi[0] && b.lo[0] <= a.hi[0] && a.lo[1] <= b.hi[1] && b.lo[1] <= a.hi[1];
}

// The pieces of the cut level triangle tri (record T0) into out, their corners blended
// from the triangle's, each made once.
void wfPieces(const wsMesh& m, const uint32_t* tri, const WfRec& T0, const std::vector<wg3Poly>& pieces, wsMesh& out) {
  const wl3P a = T0.a, b = T0.b, c = T0.c;
  const double d = (a[0] - c[0]) * (b[1] - c[1]) + (a[1] - c[1]) * (c[0] - b[0]);
  if (std::fabs(d) < 1e-12) return;
  const wl3V V0 = wfVert(m, tri[0]), V1 = wfVert(m, tri[1]), V2 = wfVert(m, tri[2]);
  std::map<std::pair<int64_t, int64_t>, uint32_t> verts;
  auto vertAt = [&](const wg3Pt& p) {
    const std::pair<int64_t, int64_t> key{w3RoundI(p[0] * 4096), w3RoundI(p[1] * 4096)};
    auto it = verts.find(key);
    if (it != verts.end()) return it->second;
    const double wa = ((b[1] - c[1]) * (p[0] - c[0]) + (c[0] - b[0]) * (p[1] - c[1])) / d;
    const double wb = ((c[1] - a[1]) * (p[0] - c[0]) + (a[0] - c[0]) * (p[1] - c[1])) / d;
    const double wc = 1 - wa - wb;
    wl3V v;
    for (size_t k = 0; k < 3; k++) {
      v.p[k] = wa * V0.p[k] + wb * V1.p[k] + wc * V2.p[k];
      v.n[k] = wa * V0.n[k] + wb * V1.n[k] + wc * V2.n[k];
    }
    for (size_t k = 0; k < 2; k++) v.uv[k] = wa * V0.uv[k] + wb * V1.uv[k] + wc * V2.uv[k];
    const uint32_t i = uint32_t(wl3VAdd(out, v));
    verts.emplace(key, i);
    return i;
  };
  for (const auto& p : pieces)
    for (size_t k = 1; k + 1 < p.size(); k++) {
      const uint32_t i0 = vertAt(p[0]), i1 = vertAt(p[k]), i2 = vertAt(p[k + 1]);
      out.Idx.insert(out.Idx.end(), {i0, i1, i2});
    }
}

// Far above the rounding of the tests below, far below any height or width that matters.
constexpr double kWfSlack = 1e-4;

// Whether wl3TriY on T is close to its plane everywhere on T: T is not a sliver.
bool wfShapely(const WfRec& T) {
  const wl3P &A = T.a, &B = T.b, &C = T.c;
  const double d = (B[1] - C[1]) * (A[0] - C[0]) + (C[0] - B[0]) * (A[1] - C[1]);
  const double L = std::max(T.hi[0] - T.lo[0], T.hi[1] - T.lo[1]);
  return !(std::fabs(d) < 1e-12) && std::fabs(d) >= 1e-4 * L * L;
}

// Whether the covering candidate K (near > 0) lies lower than its reach below T0 at every
// point of the shapely T0, so that it covers none of it. The difference of the two planes
// is affine, so its largest value over T0 is at a corner. A K that holds a point by the
// margin is wide enough for its plane to be found as closely as T0's there.
bool wfAlwaysBelow(const WfRec& T0, const WfRec& K) {
  const std::array<wl3P, 3> t0 = T0.tri(), k = K.tri();
  double most = -INFINITY;
  for (size_t i = 0; i < 3; i++) most = std::max(most, wl3TriY(t0[i][0], t0[i][1], k, K.ys) - T0.ys[i]);
  return most < -K.near - kWfSlack;
}

// Whether T0 lies inside the flat cover K by more than the margin: the distances to K's
// edges are affine, so every point of T0 then passes the margin test.
bool wfHolds(const WfRec& K, const WfRec& T0) {
  return wfInside(0.002 + kWfSlack, T0.a, K) && wfInside(0.002 + kWfSlack, T0.b, K) && wfInside(0.002 + kWfSlack, T0.c, K);
}
}  // namespace

void wl3WalkOverlaps(wsMesh& m, const std::vector<wl3Prior>& priors) {
  if (m.P.empty()) return;
  std::vector<WfRec> recs;
  size_t most = m.Idx.size() / 3;
  for (const auto& pr : priors) most += pr.m ? pr.m->Idx.size() / 3 : 0;
  recs.reserve(most);
  WfGrid grid;
  auto add = [&](const WfRec& r) {
    recs.push_back(r);
    wfList(grid, r, uint32_t(recs.size() - 1));
  };
  for (const auto& pr : priors) {
    if (!pr.m) continue;
    std::vector<bool> low;
    if (pr.low) low = wl3LowParts(*pr.m);
    for (size_t t = 0; 3 * t + 2 < pr.m->Idx.size(); t++) {
      if (!wfTriOK(*pr.m, t) || (pr.low && !low[pr.m->Idx[3 * t]]) || !wl3UpTri(*pr.m, 3 * t)) continue;
      WfRec r;
      if (wfRecOf(*pr.m, t, pr.near, -1, r)) add(r);
    }
  }
  const size_t T = m.Idx.size() / 3;
  std::vector<int64_t> own(T, -1);
  for (size_t t = 0; t < T; t++) {
    WfRec r;
    if (!wfTriOK(m, t) || !wl3UpTri(m, 3 * t) || !wfRecOf(m, t, 0, int64_t(t), r)) continue;
    add(r);
    own[t] = int64_t(recs.size() - 1);
  }
  // The pieces of triangle t that stay, in `pieces`; false when it stays whole. It reads
  // the records only, so the triangles are cut side by side and their pieces then added
  // to the mesh in triangle order.
  auto cutOf = [&](size_t t, std::vector<wg3Poly>& pieces) {
    const WfRec& T0 = recs[size_t(own[t])];
    std::vector<const WfRec*> cands;
    for (int64_t x = w3FloorI(T0.lo[0] / 6); x <= w3FloorI(T0.hi[0] / 6); x++)
      for (int64_t z = w3FloorI(T0.lo[1] / 6); z <= w3FloorI(T0.hi[1] / 6); z++) {
        auto it = grid.find({x, z});
        if (it == grid.end()) continue;
        for (uint32_t k : it->second) {
          const WfRec& K = recs[k];
          if (K.order >= T0.order) continue;
          if (K.near == 0 ? !(std::fabs(K.y - T0.y) <= 0.3) : !(K.y >= T0.y - 0.5)) continue;
          if (!wfBoxesMeet(K, T0) || !wl3TrisOverlap(0.002, T0.tri(), &T0.len, K.tri(), &K.len)) continue;
          cands.push_back(&K);
        }
      }
    if (cands.empty()) return false;
    // The candidates that may cover a point of T0. When a flat one holds all of T0, every
    // point is covered and nothing stays; when none may cover any point, no point is
    // covered, no piece is hit and the cut gives T0 back whole.
    const bool shapely = wfShapely(T0);
    std::vector<const WfRec*> covers;
    for (const WfRec* K : cands) {
      if (K->near == 0 && wfHolds(*K, T0)) return true;
      if (K->near == 0 || !shapely || !wfAlwaysBelow(T0, *K)) covers.push_back(K);
    }
    if (covers.empty()) return false;
    // A point inside a candidate by the margin lies inside its box, and a triangle meeting
    // one by more than the margin meets its box: the box tests only skip candidates whose
    // exact tests would fail.
    auto covered = [&](double x, double z) {
      double own = 0;  // T0's height here, found at the first candidate that needs it
      bool ownFound = false;
      for (const WfRec* K : covers) {
        if (x < K->lo[0] || x > K->hi[0] || z < K->lo[1] || z > K->hi[1] || !wfInside(0.002, {x, z}, *K))
          continue;
        if (K->near == 0) return true;
        if (!ownFound) own = wl3TriY(x, z, T0.tri(), T0.ys), ownFound = true;
        if (wl3TriY(x, z, K->tri(), K->ys) >= own - K->near) return true;
      }
      return false;
    };
    const wg3OkFn ok = [&](double x, double z) { return !covered(x, z); };
    const wg3BusyFn busy = [&](wg3Pt a, wg3Pt b) {
      const double x0 = std::min(a[0], b[0]), x1 = std::max(a[0], b[0]);
      const double z0 = std::min(a[1], b[1]), z1 = std::max(a[1], b[1]);
      return std::any_of(cands.begin(), cands.end(), [&](const WfRec* K) {
        return x0 <= K->hi[0] && K->lo[0] <= x1 && z0 <= K->hi[1] && K->lo[1] <= z1;
      });
    };
    wg3CutOpt opt;
    opt.hit = [&](const wg3Tri& s) {
      const double x0 = std::min({s[0][0], s[1][0], s[2][0]}), x1 = std::max({s[0][0], s[1][0], s[2][0]});
      const double z0 = std::min({s[0][1], s[1][1], s[2][1]}), z1 = std::max({s[0][1], s[1][1], s[2][1]});
      // A piece is hit when it meets a flat candidate, or meets one with a reach and has a
      // covered centre or corner: those points are tried once.
      bool measured = false, tried = false;
      wl3Lens ls{};
      for (const WfRec* K : cands) {
        if (tried && K->near != 0) continue;
        if (x0 > K->hi[0] || K->lo[0] > x1 || z0 > K->hi[1] || K->lo[1] > z1) continue;
        if (!measured) ls = wl3EdgeLens(s), measured = true;
        if (!wl3TrisOverlap(0.002, s, &ls, K->tri(), &K->len)) continue;
        if (K->near == 0) return true;
        tried = true;
        const double cx = (s[0][0] + s[1][0] + s[2][0]) / 3, cz = (s[0][1] + s[1][1] + s[2][1]) / 3;
        if (covered(cx, cz) || covered(s[0][0], s[0][1]) || covered(s[1][0], s[1][1]) || covered(s[2][0], s[2][1]))
          return true;
      }
      return false;
    };
    wg3Cut(2, ok, busy, [&](const wg3Poly& p) { pieces.push_back(p); }, &opt, {T0.a, T0.b, T0.c});
    return !(pieces.size() == 1 && pieces[0].size() == 3 && pieces[0][0] == T0.a && pieces[0][1] == T0.b &&
             pieces[0][2] == T0.c);
  };
  // A cut triangle's pieces are made with their new vertices into a mesh of their own,
  // numbered from 0, on the workers; the join then adds them in triangle order. A mesh
  // whose lists differ in length makes them in the join instead, where the vertices the
  // triangles before added are seen as they were when the join made every triangle's.
  const bool plain = m.N.size() == m.P.size() && m.UV.size() == m.P.size();
  std::vector<std::vector<wg3Poly>> cuts(T);
  std::vector<std::unique_ptr<wsMesh>> made(T);
  std::vector<char> isCut(T, 0);
  m3Par(0, int64_t(T), [&](int64_t t) {
    if (own[size_t(t)] < 0) return;
    isCut[size_t(t)] = cutOf(size_t(t), cuts[size_t(t)]);
    if (isCut[size_t(t)] && plain) {
      made[size_t(t)] = std::make_unique<wsMesh>();
      wfPieces(m, &m.Idx[3 * size_t(t)], recs[size_t(own[size_t(t)])], cuts[size_t(t)], *made[size_t(t)]);
    }
    if (!isCut[size_t(t)] || plain) std::vector<wg3Poly>().swap(cuts[size_t(t)]);
  });
  std::vector<uint32_t> idx;
  idx.reserve(m.Idx.size());
  for (size_t t = 0; t < T; t++) {
    const uint32_t* tri = &m.Idx[3 * t];
    if (!isCut[t]) {
      idx.insert(idx.end(), tri, tri + 3);
      continue;
    }
    wsMesh here;
    if (!made[t]) wfPieces(m, tri, recs[size_t(own[t])], cuts[t], here);
    const wsMesh& add = made[t] ? *made[t] : here;
    const uint32_t base = uint32_t(m.P.size());
    for (size_t i = 0; i < add.P.size(); i++) m.addVert(add.P[i], add.N[i], add.UV[i]);
    for (uint32_t i : add.Idx) idx.push_back(base + i);
  }
  m.Idx = std::move(idx);
}

void wl3CutToTile(wsMesh& m, const std::vector<bool>* low, double E) {
  auto inTile = [&](uint32_t i) {
    const auto& p = m.P[i];
    return p[0] >= -0.005 && p[0] <= E + 0.005 && p[2] >= -0.005 && p[2] <= E + 0.005;
  };
  bool all = true;
  for (uint32_t i = 0; i < m.P.size() && all; i++)
    if ((!low || (i < low->size() && (*low)[i])) && !inTile(i)) all = false;
  if (all) return;
  const size_t T = m.Idx.size() / 3;
  std::vector<uint32_t> idx;
  idx.reserve(m.Idx.size());
  for (size_t t = 0; t < T; t++) {
    const uint32_t* tri = &m.Idx[3 * t];
    if (!wfTriOK(m, t) || (low && !(tri[0] < low->size() && (*low)[tri[0]])) ||
        (inTile(tri[0]) && inTile(tri[1]) && inTile(tri[2]))) {
      idx.insert(idx.end(), tri, tri + 3);
      continue;
    }
    std::vector<wl3V> poly{wfVert(m, tri[0]), wfVert(m, tri[1]), wfVert(m, tri[2])};
    const struct {
      size_t axis;
      double o, s;
    } planes[] = {{0, 0, 1}, {0, E, -1}, {2, 0, 1}, {2, E, -1}};
    for (const auto& h : planes) {
      std::vector<wl3V> out;
      for (size_t k = 0; k < poly.size(); k++) {
        const wl3V& v = poly[k];
        const wl3V& w = poly[(k + 1) % poly.size()];
        const double V = (v.p[h.axis] - h.o) * h.s, W = (w.p[h.axis] - h.o) * h.s;
        if (V >= 0) out.push_back(v);
        if ((V >= 0) != (W >= 0)) out.push_back(wl3VLerp(v, w, V / (V - W)));
      }
      poly = std::move(out);
      if (poly.size() < 3) break;
    }
    if (poly.size() < 3) continue;
    const uint32_t i0 = uint32_t(wl3VAdd(m, poly[0]));
    for (size_t k = 1; k + 1 < poly.size(); k++) {
      const uint32_t i1 = uint32_t(wl3VAdd(m, poly[k])), i2 = uint32_t(wl3VAdd(m, poly[k + 1]));
      idx.insert(idx.end(), {i0, i1, i2});
    }
  }
  m.Idx = std::move(idx);
}

void wl3DropPartsPast(wsMesh& m, double E) {
  const size_t nv = m.P.size(), T = m.Idx.size() / 3;
  const std::vector<size_t> root = wl3PartRoots(m);
  std::vector<bool> reaches(nv, false);  // by root: some vertex of the part lies in the square
  bool any = false;
  for (size_t v = 0; v < nv; v++) {
    const auto& p = m.P[v];
    const bool in = p[0] >= -0.005 && p[0] <= E + 0.005 && p[2] >= -0.005 && p[2] <= E + 0.005;
    if (in) reaches[root[v]] = true;
    any = any || !in;
  }
  if (!any) return;
  std::vector<uint32_t> idx;
  idx.reserve(m.Idx.size());
  for (size_t t = 0; t < T; t++) {
    const uint32_t* tri = &m.Idx[3 * t];
    if (!wfTriOK(m, t) || reaches[root[tri[0]]]) idx.insert(idx.end(), tri, tri + 3);
  }
  m.Idx = std::move(idx);
}

void wl3Compact(wsMesh& m) {
  const size_t T = m.Idx.size() / 3;
  bool clean = m.Idx.size() == 3 * T;
  std::vector<bool> used(m.P.size(), false), ok(T, false);
  for (size_t t = 0; t < T; t++) {
    ok[t] = wfTriOK(m, t);
    if (!ok[t]) {
      clean = false;
      continue;
    }
    for (size_t k = 0; k < 3; k++) used[m.Idx[3 * t + k]] = true;
  }
  if (clean && std::all_of(used.begin(), used.end(), [](bool u) { return u; })) return;
  std::vector<uint32_t> to(m.P.size(), 0);
  size_t n = 0;
  for (size_t i = 0; i < m.P.size(); i++) {
    if (!used[i]) continue;
    to[i] = uint32_t(n);
    m.P[n] = m.P[i];
    if (i < m.N.size()) m.N[n] = m.N[i];
    if (i < m.UV.size()) m.UV[n] = m.UV[i];
    n++;
  }
  m.P.resize(n);
  m.N.resize(std::min(m.N.size(), n));
  m.UV.resize(std::min(m.UV.size(), n));
  std::vector<uint32_t> idx;
  idx.reserve(3 * T);
  for (size_t t = 0; t < T; t++)
    if (ok[t])
      for (size_t k = 0; k < 3; k++) idx.push_back(to[m.Idx[3 * t + k]]);
  m.Idx = std::move(idx);
}

void wl3WalkFix(wtTileIn& t, wl2Out& out, double mpu) {
  if (t.detail() < 3) return;
  const double E = t.Units * mpu;
  wsMesh *objs = nullptr, *walks = nullptr;
  std::vector<wl3Prior> roads;
  for (const auto& n : out.nodes) {
    if (!n.mesh) continue;
    const std::string& name = n.mesh->Name;
    if (name == "street3s") objs = n.mesh.get();
    if (name == "walks3") walks = n.mesh.get();
    if (name.size() > 6 && name.compare(0, 6, "roads_") == 0) roads.push_back({n.mesh.get(), 0.006, false});
  }
  if (objs) wl3WalkOverlaps(*objs, {});
  if (walks) wl3WalkOverlaps(*walks, {{objs, 0, true}});
  std::vector<wl3Prior> vPriors{{objs, 0, true}, {walks, 0, false}};
  vPriors.insert(vPriors.end(), roads.begin(), roads.end());
  for (const auto& n : out.nodes)
    if (n.mesh && n.mesh->Name == "walks3v") wl3WalkOverlaps(*n.mesh, vPriors);
  for (const auto& n : out.nodes) {
    if (!n.mesh) continue;
    const std::string& name = n.mesh->Name;
    if (name == "walks3" || name == "walks3v") {
      wl3CutToTile(*n.mesh, nullptr, E);
      wl3Compact(*n.mesh);
    } else if (name == "street3s") {
      const std::vector<bool> low = wl3LowParts(*n.mesh);
      wl3CutToTile(*n.mesh, &low, E);
      wl3DropPartsPast(*n.mesh, E);
      wl3Compact(*n.mesh);
    } else if (wl3CutRoadMesh(name)) {
      wl3CutToTile(*n.mesh, nullptr, E);
      wl3Compact(*n.mesh);
    }
  }
}

bool wl3CutRoadMesh(const std::string& name) {
  // The input holds every road that comes near the tile whole, and its neighbour lays the
  // same road beyond the edge: the ribbons, their paint and their guard rails end there.
  return (name.size() > 6 && name.compare(0, 6, "roads_") == 0) || name == "street3p" || name == "buslane3" ||
         name == "guardrails";
}

}  // namespace ov::tile
