/*
 * Grows, merges, measures and checks meshes kept as parallel vertex lists plus a list of triangle
 * indices. P, N and UV are read by the same vertex number, so code that adds vertices has to
 * extend all three together. Tangents are built in two passes, summed over the triangles and then
 * finished per vertex, and triangles that cannot be used are passed over. The mesh check instead
 * throws at the first fault it meets.
 */
#include "world/tile/kit/mesh.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "base/error.h"

namespace ov::tile {

int64_t wsMesh::addVert(std::array<float, 3> p, std::array<float, 3> n, std::array<float, 2> uv) {
  int64_t i = int64_t(P.size());
  P.push_back(p);
  N.push_back(n);
  UV.push_back(uv);
  return i;
}

void wsShrink(wsMesh& m) {
  m.P.shrink_to_fit();
  m.N.shrink_to_fit();
  m.UV.shrink_to_fit();
  m.Idx.shrink_to_fit();
}

void wsAppend(wsMesh& into, const wsMesh& from) {
  // Has to be read before into.P grows, since from's indices count from its own first vertex: with
  // 4 vertices already in into, index 2 becomes 6. The two must be different meshes, as each
  // insert reads from while enlarging into.
  const auto base = uint32_t(into.P.size());
  into.P.insert(into.P.end(), from.P.begin(), from.P.end());
  into.N.insert(into.N.end(), from.N.begin(), from.N.end());
  into.UV.insert(into.UV.end(), from.UV.begin(), from.UV.end());
  into.Idx.reserve(into.Idx.size() + from.Idx.size());
  for (uint32_t i : from.Idx) into.Idx.push_back(base + i);
}

std::array<float, 4> wsMesh::bounds() const {
  if (P.empty()) return {0, 0, 0, 0};
  // The centre is the middle of the axis-aligned box, so the sphere need not be the smallest one.
  // Vertices at x = 0 and x = 2 give centre 1 and a radius just above 1.
  std::array<float, 3> lo = P[0], hi = P[0];
  for (const auto& p : P) {
    for (int k = 0; k < 3; ++k) {
      if (p[k] < lo[k]) lo[k] = p[k];
      if (p[k] > hi[k]) hi[k] = p[k];
    }
  }
  std::array<float, 3> c;
  for (int k = 0; k < 3; ++k) c[k] = (hi[k] + lo[k]) * 0.5f;
  double best = 0;
  for (const auto& p : P) {
    float dx = p[0] - c[0], dy = p[1] - c[1], dz = p[2] - c[2];
    float d2 = dx * dx + dy * dy + dz * dz;
    double r = std::sqrt(double(d2));
    if (r > best) best = r;
  }
  // One step up so that float rounding never leaves a vertex outside.
  float r = std::nextafter(float(best), std::numeric_limits<float>::infinity());
  return {c[0], c[1], c[2], r};
}

std::vector<std::array<float, 4>> wsTangents(const wsMesh& m) {
  const size_t n = m.P.size();
  using V3 = std::array<double, 3>;
  std::vector<V3> tan(n, V3{0, 0, 0}), bit(n, V3{0, 0, 0});
  const auto& I = m.Idx;
  for (size_t i = 0; i + 2 < I.size(); i += 3) {
    uint32_t a = I[i], b = I[i + 1], c = I[i + 2];
    if (a >= n || b >= n || c >= n) continue;
    // Texture coordinates may be shorter than positions in a broken mesh.
    if (a >= m.UV.size() || b >= m.UV.size() || c >= m.UV.size()) continue;
    V3 e1, e2;
    for (int k = 0; k < 3; ++k) {
      e1[k] = double(m.P[b][k]) - double(m.P[a][k]);
      e2[k] = double(m.P[c][k]) - double(m.P[a][k]);
    }
    double s1 = double(m.UV[b][0]) - double(m.UV[a][0]);
    double t1 = double(m.UV[b][1]) - double(m.UV[a][1]);
    double s2 = double(m.UV[c][0]) - double(m.UV[a][0]);
    double t2 = double(m.UV[c][1]) - double(m.UV[a][1]);
    // Twice the signed area of the triangle in texture space, negative where the texture is
    // mirrored. Near zero the triangle gives no usable direction.
    double d = s1 * t2 - s2 * t1;
    if (!(std::fabs(d) >= 1e-20)) continue;  // also skips NaN
    double r = 1 / d;
    V3 t, bt;
    for (int k = 0; k < 3; ++k) {
      t[k] = (e1[k] * t2 - e2[k] * t1) * r;
      bt[k] = (e2[k] * s1 - e1[k] * s2) * r;
    }
    for (uint32_t v : {a, b, c})
      for (int k = 0; k < 3; ++k) {
        tan[v][k] += t[k];
        bit[v][k] += bt[k];
      }
  }
  std::vector<std::array<float, 4>> out(n);
  for (size_t v = 0; v < n; ++v) {
    V3 N{0, 0, 0};
    if (v < m.N.size()) N = {double(m.N[v][0]), double(m.N[v][1]), double(m.N[v][2])};
    auto ortho = [&](V3 t) {
      double d = N[0] * t[0] + N[1] * t[1] + N[2] * t[2];
      return V3{t[0] - N[0] * d, t[1] - N[1] * d, t[2] - N[2] * d};
    };
    auto len = [](const V3& t) { return std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]); };
    V3 t = ortho(tan[v]);
    double l = len(t);
    // Unused vertices and tangents that cancel out end up here and get a projected axis instead:
    // x, or y when N leans close to x, because x would vanish for N = (1, 0, 0). A NaN normal
    // fails both tests and gets the fixed vector.
    if (!(l >= 1e-12)) {
      t = ortho(std::fabs(N[0]) >= 0.9 ? V3{0, 1, 0} : V3{1, 0, 0});
      l = len(t);
      if (!(l >= 1e-12)) {
        t = {1, 0, 0};
        l = 1;
      }
    }
    for (auto& x : t) x /= l;
    V3 cr{N[1] * t[2] - N[2] * t[1], N[2] * t[0] - N[0] * t[2], N[0] * t[1] - N[1] * t[0]};
    // Negative when the summed bitangent runs against N x t, as with mirrored texture coordinates;
    // a zero sum gives +1.
    double h = cr[0] * bit[v][0] + cr[1] * bit[v][1] + cr[2] * bit[v][2];
    out[v] = {float(t[0]), float(t[1]), float(t[2]), h < 0 ? -1.0f : 1.0f};
  }
  return out;
}

void checkMesh(const wsMesh& m) {
  // Comes first because the last loop indexes N and UV by P's size.
  if (m.N.size() != m.P.size() || m.UV.size() != m.P.size())
    throw Error(fmt::format("mesh {}: vertex lists of unequal length", m.Name));
  if (m.P.size() > 0xffffffffull) throw Error(fmt::format("mesh {}: too many vertices", m.Name));
  for (uint32_t i : m.Idx)
    if (i >= m.P.size()) throw Error(fmt::format("mesh {}: index {} past {} vertices", m.Name, i, m.P.size()));
  auto finite = [](const auto& arr) {
    for (float f : arr)
      if (!std::isfinite(f)) return false;
    return true;
  };
  for (size_t v = 0; v < m.P.size(); ++v)
    if (!finite(m.P[v]) || !finite(m.N[v]) || !finite(m.UV[v]))
      throw Error(fmt::format("mesh {}: vertex {} is not a finite number", m.Name, v));
}

}  // namespace ov::tile
