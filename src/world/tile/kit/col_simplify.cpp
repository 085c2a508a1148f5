// The simplified collision twin of a mesh (flat regions thinned), which the collision
// writer uses for meshes marked ColSimple.
#include <algorithm>
#include <cmath>

#include "world/tile/kit/collision.h"
#include "world/tile/kit/fan_math.h"

namespace ov::tile {
namespace colsimp_impl {

using namespace fan;

// A point shared by more live triangles than this stays: the candidate tests would be
// quadratic in the fan.
constexpr size_t kMaxFan = 512;

// Removes points from flat areas by folding them onto a neighbour. The tests run on the double
// positions, while pts32 keeps the source floats so that the twin's vertices match the mesh
// exactly.
struct Simplifier : FanMesh {
  std::vector<std::array<float, 3>> pts32;
  std::vector<uint32_t> seen, border, cands;  // tryPoint's lists, kept between calls
  std::vector<std::pair<uint32_t, int>> count;

  bool tryPoint(uint32_t v) {
    auto& fan = liveFan(v);
    if (fan.empty() || fan.size() > kMaxFan) return false;
    // The first live triangle sets the plane that the rest of the fan is compared with; without
    // area it has no direction to offer.
    Measure ref = of(tris[fan[0]]);
    if (ref.area == 0) return false;
    const D3& n = ref.n;
    const D3& P = pts[v];
    seen.clear(), count.clear(), border.clear(), cands.clear();
    for (size_t f = 0; f < fan.size(); ++f) {
      const uint32_t t = fan[f];
      const Measure m = f == 0 ? ref : of(tris[t]);  // (the first was measured above)
      // 0.9998 is the cosine of about 1.15 degrees. The distance test below also refuses a long
      // triangle that tilts less than that but leaves the plane.
      if (m.area == 0 || dot(m.n, n) < 0.9998) return false;
      for (uint32_t h : tris[t]) {
        if (h == v) continue;
        if (std::fabs(dot(sub(pts[h], P), n)) > 0.001) return false;
        seen.push_back(h);
      }
    }
    // The neighbours in ascending point order with the triangles naming each.
    std::sort(seen.begin(), seen.end());
    for (uint32_t h : seen)
      if (!count.empty() && count.back().first == h)
        ++count.back().second;
      else
        count.push_back({h, 1});
    // A neighbour named by two triangles is an inner spoke, one named once lies on the border, and
    // three or more triangles on an edge keep the point in place.
    for (auto [h, c] : count) {
      if (c == 1)
        border.push_back(h);
      else if (c != 2)
        return false;
    }
    if (border.empty()) {
      for (auto& hc : count) cands.push_back(hc.first);
    } else if (border.size() == 2) {
      // A border point may go only if it lies on the line between its two border neighbours, or
      // the outline would change. The cross product over L is its distance from that line, and the
      // test of L keeps the division sound.
      const D3 &a = pts[border[0]], &b = pts[border[1]];
      double L = len(sub(b, a));
      if (L < 1e-9 || len(cross(sub(P, a), sub(b, a))) / L > 0.0005) return false;
    } else {
      return false;
    }
    // A border point folds only along the border; an inner one may go to any neighbour.
    return foldOnto(v, border.empty() ? cands : border, n, 0.99);
  }
};

}  // namespace colsimp_impl

bool wl3MeshOK(const wsMesh& m) {
  if (m.N.size() != m.P.size() || m.UV.size() != m.P.size()) return false;
  for (uint32_t i : m.Idx)
    if (i >= m.P.size()) return false;
  return true;
}

std::shared_ptr<wsMesh> wl3ColSimplify(const wsMesh& m) {
  using namespace colsimp_impl;
  auto copyOf = [&] {
    auto c = std::make_shared<wsMesh>(m);
    // The copy must not carry along a twin of the source.
    c->col.reset();
    return c;
  };
  if (!wl3MeshOK(m)) return copyOf();
  Simplifier s;
  size_t T = m.Idx.size() / 3;
  std::vector<uint32_t> pointOf;
  for (uint32_t i : weldCorners(m.P, m.Idx, pointOf)) {
    const auto& p = m.P[i];
    s.pts.push_back({double(p[0]), double(p[1]), double(p[2])});
    s.pts32.push_back(p);
  }
  for (size_t t = 0; t < T; ++t) {
    uint32_t a = pointOf[3 * t], b = pointOf[3 * t + 1], c = pointOf[3 * t + 2];
    // A triangle with two corners on one point has no area and would enter that point's fan twice.
    if (a != b && b != c && a != c) s.tris.push_back({a, b, c});
  }
  s.removed.assign(s.tris.size(), 0);
  s.fans.resize(s.pts.size());
  {
    std::vector<uint32_t> corners(s.pts.size(), 0);  // each fan's room made once
    for (auto& t : s.tris)
      for (uint32_t p : t) ++corners[p];
    for (size_t p = 0; p < s.pts.size(); ++p) s.fans[p].reserve(corners[p]);
  }
  for (uint32_t t = 0; t < s.tris.size(); ++t)
    for (uint32_t p : s.tris[t]) s.fans[p].push_back(t);
  s.settled.assign(s.pts.size(), 0);
  // A fold can flatten the way for another point, so the sweeps repeat until one changes nothing,
  // six at most.
  for (int sweep = 0; sweep < 6; ++sweep) {
    bool any = false;
    for (uint32_t v = 0; v < s.pts.size(); ++v)
      if (!s.settled[v]) {
        const bool folded = s.tryPoint(v);
        any |= folded;
        s.settled[v] = !folded;
      }
    if (!any) break;
  }
  auto twin = std::make_shared<wsMesh>(m.Name, 0);
  twin->Solid = true;
  std::vector<int64_t> vertOf(s.pts.size(), -1);
  for (uint32_t t = 0; t < s.tris.size(); ++t) {
    if (s.removed[t]) continue;
    for (uint32_t p : s.tris[t]) {
      // Vertices are made on first use, so folded points never reach the twin. The normal and
      // coordinates are fillers, as the collision block reads only positions and indices.
      if (vertOf[p] < 0) vertOf[p] = twin->addVert(s.pts32[p], {0, 1, 0}, {0, 0});
      twin->Idx.push_back(uint32_t(vertOf[p]));
    }
  }
  if (twin->Idx.empty()) return copyOf();
  return twin;
}

}  // namespace ov::tile
