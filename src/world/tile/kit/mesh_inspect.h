// Test helpers: look at a built node by name, count its parts and check which way
// its faces point.
#pragma once
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>
#include "world/tile/kit/stage_types.h"
namespace ov::tile::testutil {

inline const wl2Node* nodeNamed(const wl2Out& out, const std::string& name) {
  for (const auto& n : out.nodes)
    if (n.mesh && n.mesh->Name == name) return &n;
  return nullptr;
}
inline size_t vertsOf(const wl2Out& out, const std::string& name) {
  auto n = nodeNamed(out, name);
  return n ? n->mesh->P.size() : 0;
}
inline size_t trisOf(const wl2Out& out, const std::string& name) {
  auto n = nodeNamed(out, name);
  return n ? n->mesh->Idx.size() / 3 : 0;
}
// Face normal of triangle t from the stored positions.
inline std::array<float, 3> faceNormal(const wsMesh& m, size_t t) {
  auto a = m.P[m.Idx[3 * t]], b = m.P[m.Idx[3 * t + 1]], c = m.P[m.Idx[3 * t + 2]];
  float ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2], vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
  return {uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx};
}
// Triangles whose vertices all carry the normal (0, 1, 0) but that face down.
inline size_t upQuadsFacingDown(const wsMesh& m) {
  size_t bad = 0;
  for (size_t t = 0; t < m.Idx.size() / 3; t++) {
    bool up = true;
    for (int k = 0; k < 3; k++) up = up && m.N[m.Idx[3 * t + k]] == std::array<float, 3>{0, 1, 0};
    if (up && faceNormal(m, t)[1] < 0) bad++;
  }
  return bad;
}
// Triangles that face toward the point c (for boxes and crowns: inward faces).
inline size_t facesTowards(const wsMesh& m, std::array<float, 3> c, size_t from = 0, size_t to = SIZE_MAX) {
  size_t bad = 0;
  for (size_t t = from; t < std::min(to, m.Idx.size() / 3); t++) {
    auto n = faceNormal(m, t);
    auto a = m.P[m.Idx[3 * t]], b = m.P[m.Idx[3 * t + 1]], d = m.P[m.Idx[3 * t + 2]];
    float gx = (a[0] + b[0] + d[0]) / 3 - c[0], gy = (a[1] + b[1] + d[1]) / 3 - c[1], gz = (a[2] + b[2] + d[2]) / 3 - c[2];
    if (gx * n[0] + gy * n[1] + gz * n[2] < 0) bad++;
  }
  return bad;
}

// T-junctions of a surface given as triangles in world metres (x, y, z per corner): two
// runs of border edges along one line, from either side of it, whose vertices differ, so
// that a vertex of one lies inside an edge of the other. The GPU rasterises such an edge
// and the two shorter ones beside it apart, and drops pixels between them. Points are
// told apart by millimetres in plan; a vertex counts on an edge within 0.1 mm of it in
// plan and 1 cm in height when a border edge of it runs along the line and a triangle of
// it lies on the far side, so layers laid over one another (wear patches over the
// cover) are not taken for one surface.
struct TJunctions {
  size_t boundaryEdges = 0;  // edges one triangle has
  size_t edges = 0;          // of them, edges with a vertex inside
  size_t verts = 0;          // vertices inside such edges, counted per edge
  std::vector<std::array<double, 3>> first;  // the first few such vertices, where they are
  std::vector<std::array<std::array<double, 3>, 2>> firstEdges;  // and the edges they lie inside
};
using WorldTri = std::array<std::array<double, 3>, 3>;
inline TJunctions tJunctions(const std::vector<WorldTri>& tris) {
  using Key = std::pair<int64_t, int64_t>;
  const auto keyOf = [](const std::array<double, 3>& p) {
    return Key{int64_t(std::llround(p[0] * 1024)), int64_t(std::llround(p[2] * 1024))};
  };
  std::map<Key, std::array<double, 3>> at;
  std::map<Key, std::vector<std::array<double, 2>>> centres;  // of the triangles at a point
  std::map<std::pair<Key, Key>, int> uses;
  std::map<std::pair<Key, Key>, std::array<double, 2>> side;  // the centre of an edge's triangle
  for (const auto& t : tris) {
    Key k[3];
    for (int i = 0; i < 3; ++i) at.emplace(k[i] = keyOf(t[size_t(i)]), t[size_t(i)]);
    if (k[0] == k[1] || k[1] == k[2] || k[0] == k[2]) continue;
    const std::array<double, 2> g{(t[0][0] + t[1][0] + t[2][0]) / 3, (t[0][2] + t[1][2] + t[2][2]) / 3};
    for (int i = 0; i < 3; ++i) {
      const auto e = std::minmax(k[i], k[(i + 1) % 3]);
      ++uses[e];
      side[e] = g;
      centres[k[i]].push_back(g);
    }
  }
  constexpr double kCell = 4;
  std::map<Key, std::vector<Key>> grid;
  for (const auto& [k, p] : at)
    grid[{int64_t(std::floor(p[0] / kCell)), int64_t(std::floor(p[2] / kCell))}].push_back(k);
  std::map<Key, std::vector<Key>> borderOf;  // the border edges at a point, by their other end
  for (const auto& [e, n] : uses)
    if (n == 1) borderOf[e.first].push_back(e.second), borderOf[e.second].push_back(e.first);
  TJunctions r;
  for (const auto& [e, n] : uses) {
    if (n != 1) continue;
    ++r.boundaryEdges;
    const auto &a = at[e.first], &b = at[e.second];
    const double dx = b[0] - a[0], dz = b[2] - a[2], L2 = dx * dx + dz * dz;
    const auto sideOf = [&](const std::array<double, 2>& g) { return dx * (g[1] - a[2]) - dz * (g[0] - a[0]); };
    const double own = sideOf(side[e]);
    const auto offLine = [&](const std::array<double, 3>& q) {
      return std::fabs(dx * (q[2] - a[2]) - dz * (q[0] - a[0])) / std::sqrt(L2);
    };
    size_t inside = 0;
    for (int64_t cx = int64_t(std::floor((std::min(a[0], b[0]) - 0.01) / kCell));
         cx <= int64_t(std::floor((std::max(a[0], b[0]) + 0.01) / kCell)); ++cx)
      for (int64_t cz = int64_t(std::floor((std::min(a[2], b[2]) - 0.01) / kCell));
           cz <= int64_t(std::floor((std::max(a[2], b[2]) + 0.01) / kCell)); ++cz) {
        auto g = grid.find({cx, cz});
        if (g == grid.end()) continue;
        for (const Key& k : g->second) {
          if (k == e.first || k == e.second) continue;
          const auto& p = at[k];
          const double t = ((p[0] - a[0]) * dx + (p[2] - a[2]) * dz) / L2;
          if (!(t > 0 && t < 1)) continue;
          if (std::hypot(a[0] + t * dx - p[0], a[2] + t * dz - p[2]) > 1e-4) continue;
          if (std::fabs(a[1] + t * (b[1] - a[1]) - p[1]) > 0.01) continue;
          bool beyond = false, along = false;
          for (const auto& g : centres[k]) beyond = beyond || sideOf(g) * own < 0;
          for (const Key& q : borderOf[k]) along = along || offLine(at[q]) < 1e-4;
          if (beyond && along) {
            ++inside;
            if (r.first.size() < 16) r.first.push_back(p), r.firstEdges.push_back({a, b});
          }
        }
      }
    if (inside) ++r.edges, r.verts += inside;
  }
  return r;
}
// The triangles of a surface that repeat one before them: the same three corners, in any
// order, told apart by a 1024th of a metre in plan and in height. The game draws each such
// triangle again over the same ground, and every pass after the one that made it works it
// again. A sliver thinner than the cover keeps (twice its area in plan under 2e-5 m², the
// cover's own flat test), which draws nothing one could see, is not counted: a seam leaves
// such a one and its twin turned the other way where it closes. The first few are listed
// where they stand.
struct Repeats {
  size_t tris = 0, repeated = 0;  // (tris: those counted)
  std::vector<WorldTri> first;
};
// Whether the triangle is a sliver repeatedTris does not count.
inline bool sliverInPlan(const WorldTri& t) {
  const double turn = (t[1][0] - t[0][0]) * (t[2][2] - t[0][2]) - (t[2][0] - t[0][0]) * (t[1][2] - t[0][2]);
  return std::fabs(turn) < 2e-5;
}
// A triangle's corners as repeatedTris tells them apart, sorted.
using TriCorners = std::array<std::array<int64_t, 3>, 3>;
inline TriCorners triCorners(const WorldTri& t) {
  TriCorners k;
  for (size_t i = 0; i < 3; ++i)
    for (size_t c = 0; c < 3; ++c) k[i][c] = int64_t(std::llround(t[i][c] * 1024));
  std::sort(k.begin(), k.end());
  return k;
}
inline Repeats repeatedTris(const std::vector<WorldTri>& tris) {
  std::vector<std::pair<TriCorners, size_t>> keys;
  keys.reserve(tris.size());
  for (size_t i = 0; i < tris.size(); ++i)
    if (!sliverInPlan(tris[i])) keys.push_back({triCorners(tris[i]), i});
  std::sort(keys.begin(), keys.end());
  Repeats r;
  r.tris = keys.size();
  for (size_t i = 1; i < keys.size(); ++i) {
    if (keys[i].first != keys[i - 1].first) continue;
    ++r.repeated;
    if (r.first.size() < 8) r.first.push_back(tris[keys[i].second]);
  }
  return r;
}

// The triangles of the meshes, as tJunctions takes them.
inline std::vector<WorldTri> trianglesOf(const std::vector<const wsMesh*>& meshes) {
  std::vector<WorldTri> out;
  for (const wsMesh* m : meshes)
    for (size_t i = 0; i + 2 < m->Idx.size(); i += 3) {
      WorldTri t;
      for (int k = 0; k < 3; ++k) {
        const auto& p = m->P[m->Idx[i + size_t(k)]];
        t[size_t(k)] = {double(p[0]), double(p[1]), double(p[2])};
      }
      out.push_back(t);
    }
  return out;
}

}  // namespace ov::tile::testutil
