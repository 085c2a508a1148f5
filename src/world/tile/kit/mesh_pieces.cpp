/*
 * Finds which vertices hang together through triangles, measures how far a texture is stretched
 * over a triangle, and deals a mesh's triangles out into new meshes. The source mesh is only read,
 * and triangles with an index past its vertices are skipped or answered with zeros. Linking goes
 * by vertex number alone, so vertices at one position with different numbers stay unconnected.
 */
#include "world/tile/kit/mesh_pieces.h"

#include <cmath>
namespace ov::tile {

namespace {
// Union-find over the vertices with path halving; roots are joined in triangle order.
struct Joiner {
  std::vector<int> parent;
  explicit Joiner(size_t n) : parent(n) {
    for (size_t i = 0; i < n; i++) parent[i] = int(i);
  }
  int find(int i) {
    while (parent[size_t(i)] != i) {
      // Points i at its grandparent, which shortens later walks: after find(3), the chain 3, 2, 1,
      // 0 has 3 linked straight to 1.
      parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
      i = parent[size_t(i)];
    }
    return i;
  }
};
}  // namespace

m3Pieces m3Comps(const wsMesh& m) {
  const size_t nv = m.P.size();
  Joiner j(nv);
  for (size_t t = 0; t + 2 < m.Idx.size(); t += 3) {
    const uint32_t i0 = m.Idx[t], i1 = m.Idx[t + 1], i2 = m.Idx[t + 2];
    if (i0 >= nv || i1 >= nv || i2 >= nv) continue;
    const int r0 = j.find(int(i0));
    // Links the root, not the vertex itself, so that everything already joined to i1 moves along.
    j.parent[size_t(j.find(int(i1)))] = r0;
    j.parent[size_t(j.find(int(i2)))] = r0;
  }
  m3Pieces out;
  out.comp.assign(nv, 0);
  std::vector<int> num(nv, -1);
  for (size_t i = 0; i < nv; i++) {
    const size_t r = size_t(j.find(int(i)));
    // Pieces are numbered by their lowest vertex, and a vertex without triangles is a piece of its
    // own.
    if (num[r] < 0) num[r] = out.n++;
    out.comp[i] = num[r];
  }
  return out;
}

std::pair<double, double> m3UVScale(const wsMesh& m, uint32_t a, uint32_t b, uint32_t c) {
  const size_t n = std::min(m.P.size(), m.UV.size());
  if (a >= n || b >= n || c >= n) return {0, 0};
  const auto& pa = m.P[a];
  const auto& pb = m.P[b];
  const auto& pc = m.P[c];
  const double e1[3] = {double(pb[0]) - pa[0], double(pb[1]) - pa[1], double(pb[2]) - pa[2]};
  const double e2[3] = {double(pc[0]) - pa[0], double(pc[1]) - pa[1], double(pc[2]) - pa[2]};
  const double du1 = double(m.UV[b][0]) - m.UV[a][0], dv1 = double(m.UV[b][1]) - m.UV[a][1];
  const double du2 = double(m.UV[c][0]) - m.UV[a][0], dv2 = double(m.UV[c][1]) - m.UV[a][1];
  const double det = du1 * dv2 - du2 * dv1;
  // Without texture area there is no scale to give. Otherwise an edge 2 long that spans 0.5 in u
  // alone yields 4, the length per whole texture unit.
  if (!(std::fabs(det) >= 1e-12)) return {0, 0};  // also a NaN determinant
  double T[3], B[3];
  for (int k = 0; k < 3; k++) {
    T[k] = (e1[k] * dv2 - e2[k] * dv1) / det;
    B[k] = (e2[k] * du1 - e1[k] * du2) / det;
  }
  return {std::sqrt(T[0] * T[0] + T[1] * T[1] + T[2] * T[2]), std::sqrt(B[0] * B[0] + B[1] * B[1] + B[2] * B[2])};
}

std::vector<std::shared_ptr<wsMesh>> m3SplitTris(const wsMesh& m, int n, const std::function<int(size_t)>& pick,
                                                 const std::function<std::string(int)>& name) {
  std::vector<std::shared_ptr<wsMesh>> out;
  if (n <= 0) return out;
  const size_t nv = m.P.size();
  std::vector<std::vector<int64_t>> remap(static_cast<size_t>(n));
  for (int i = 0; i < n; i++) {
    auto mesh = std::make_shared<wsMesh>();
    mesh->Name = name(i);
    out.push_back(std::move(mesh));
  }
  const bool hasN = m.N.size() == nv, hasUV = m.UV.size() == nv;
  for (size_t t = 0; t + 2 < m.Idx.size(); t += 3) {
    // Called once per whole triangle in rising order; a result outside 0..n-1 drops the triangle.
    const int k = pick(t / 3);
    if (k < 0 || k >= n) continue;
    const uint32_t c[3] = {m.Idx[t], m.Idx[t + 1], m.Idx[t + 2]};
    if (c[0] >= nv || c[1] >= nv || c[2] >= nv) continue;
    auto& map = remap[size_t(k)];
    if (map.empty()) map.assign(nv, -1);
    wsMesh& dst = *out[size_t(k)];
    for (uint32_t v : c) {
      // A vertex is copied once per piece that uses it, so pieces share none.
      if (map[v] < 0)
        map[v] = dst.addVert(m.P[v], hasN ? m.N[v] : std::array<float, 3>{0, 1, 0},
                             hasUV ? m.UV[v] : std::array<float, 2>{0, 0});
      dst.Idx.push_back(uint32_t(map[v]));
    }
  }
  return out;
}

}  // namespace ov::tile
