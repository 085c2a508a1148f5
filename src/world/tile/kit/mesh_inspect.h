// Test helpers: look at a built node by name, count its parts and check which way
// its faces point.
#pragma once
#include <array>
#include <cmath>
#include <string>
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

}  // namespace ov::tile::testutil
