// Berms beside walks: cover next to a walk that lies above the terrain rises to just
// under the walk's surface and fades out within 1.8 m.
#include <algorithm>
#include <cmath>

#include "world/tile/kit/ground.h"
#include "world/tile/ground/paved.h"
#include "world/tile/kit/image_kit.h"
namespace ov::tile {

namespace {
constexpr double kBermReach = 1.8;
// Maps a coordinate to its 2 m grid cell. It floors, so -0.5 goes to cell -1 and 3.9 to cell 1;
// the clamp keeps the narrowing cast in range for huge values.
int32_t bermCell(double v) { return int32_t(std::clamp<int64_t>(w3FloorI(v * 0.5), INT32_MIN, INT32_MAX)); }
}  // namespace

// Collects the near-level walk triangles and files them in a plan grid. Null means no ground or no
// usable triangle, which wg3Lift reads as no lift.
std::shared_ptr<wg3Berm> wg3BermOf(const std::vector<wl2Node>& nodes, const wtGround* g) {
  if (!g) return nullptr;
  auto b = std::make_shared<wg3Berm>();
  for (const auto& nd : nodes) {
    if (!nd.mesh) continue;
    const wsMesh& m = *nd.mesh;
    if (m.Name != "walks3" && m.Name != "walks3v" && m.Name != "street3s") continue;
    for (size_t k = 0; k + 2 < m.Idx.size(); k += 3) {
      if (m.Idx[k] >= m.P.size() || m.Idx[k + 1] >= m.P.size() || m.Idx[k + 2] >= m.P.size()) continue;
      const auto &p0 = m.P[m.Idx[k]], &p1 = m.P[m.Idx[k + 1]], &p2 = m.P[m.Idx[k + 2]];
      const double ux = double(p1[0]) - p0[0], uy = double(p1[1]) - p0[1], uz = double(p1[2]) - p0[2];
      const double vx = double(p2[0]) - p0[0], vy = double(p2[1]) - p0[1], vz = double(p2[2]) - p0[2];
      const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
      const double nl = std::sqrt(nx * nx + ny * ny + nz * nz);
      // The negated test drops degenerate and NaN triangles. The 0.85 limit keeps faces within
      // about 32° of level, and abs() makes the winding irrelevant.
      if (!(nl >= 1e-6) || std::abs(ny) / nl < 0.85) continue;
      const double my = (double(p0[1]) + p1[1] + p2[1]) / 3, mx = (double(p0[0]) + p1[0] + p2[0]) / 3,
                   mz = (double(p0[2]) + p1[2] + p2[2]) / 3;
      if (my > g->at(mx, mz) + 0.4) continue;
      wg3BermTri t;
      t.a = {p0[0], p0[1], p0[2]}, t.b = {p1[0], p1[1], p1[2]}, t.c = {p2[0], p2[1], p2[2]};
      t.lo = {std::min({t.a[0], t.b[0], t.c[0]}), std::min({t.a[2], t.b[2], t.c[2]})};
      t.hi = {std::max({t.a[0], t.b[0], t.c[0]}), std::max({t.a[2], t.b[2], t.c[2]})};
      // Bounds the grid work: a triangle spans at most 33 cells each way, reach included.
      if (!(t.hi[0] - t.lo[0] <= 60 && t.hi[1] - t.lo[1] <= 60)) continue;
      const auto i = uint32_t(b->tris.size());
      b->tris.push_back(t);
      // The box is padded by the full reach, so a lookup needs only the one cell that holds its
      // point. A wider reach in wg3Lift alone would miss triangles.
      for (int32_t x = bermCell(t.lo[0] - kBermReach); x <= bermCell(t.hi[0] + kBermReach); ++x)
        for (int32_t z = bermCell(t.lo[1] - kBermReach); z <= bermCell(t.hi[1] + kBermReach); ++z) b->grid[{x, z}].push_back(i);
    }
  }
  if (b->tris.empty()) return nullptr;
  return b;
}

// Returns the surface height at the plan point nearest to (x, z), and the plan distance to it.
// Inside the triangle that distance is 0.
wg3Nearest wg3TriNearest(const wg3BermTri& t, double x, double z) {
  const auto &a = t.a, &b = t.b, &c = t.c;
  const double den = (a[2] - c[2]) * (c[0] - b[0]) + (a[0] - c[0]) * (b[2] - c[2]);
  // No area in plan, so the weights below would divide by zero; corner a stands in.
  if (std::abs(den) < 1e-12) return {a[1], std::hypot(x - a[0], z - a[2])};
  const auto bary = [&](double px, double pz) {
    const double u = ((pz - c[2]) * (c[0] - b[0]) + (px - c[0]) * (b[2] - c[2])) / den;
    const double v = ((pz - c[2]) * (a[0] - c[0]) + (px - c[0]) * (c[2] - a[2])) / den;
    return std::pair{u, v};
  };
  const auto [u, v] = bary(x, z);
  if (u >= 0 && v >= 0 && u + v <= 1) return {u * a[1] + v * b[1] + (1 - u - v) * c[1], 0};
  const std::array<double, 3>* ends[3][2] = {{&a, &b}, {&b, &c}, {&c, &a}};
  double bx = 0, bz = 0, bd = INFINITY;
  for (auto& e : ends) {
    const auto &p = *e[0], &q = *e[1];
    const double ex = q[0] - p[0], ez = q[2] - p[2], L = ex * ex + ez * ez;
    const double s = L > 0 ? std::clamp(((x - p[0]) * ex + (z - p[2]) * ez) / L, 0.0, 1.0) : 0;
    const double px = p[0] + ex * s, pz = p[2] + ez * s, d = std::hypot(x - px, z - pz);
    if (d < bd) bd = d, bx = px, bz = pz;
  }
  // The height is taken at the nearest edge point, so it is never extrapolated beyond the
  // triangle.
  const auto [nu, nv] = bary(bx, bz);
  return {nu * a[1] + nv * b[1] + (1 - nu - nv) * c[1], bd};
}

double wg3Lift(const wg3Berm* b, double x, double z, double y) {
  if (!b) return 0;
  auto it = b->grid.find({bermCell(x), bermCell(z)});
  if (it == b->grid.end()) return 0;
  double best = kBermReach, target = 0;
  for (uint32_t i : it->second) {
    const auto& t = b->tris[i];
    // The box test tightens as best shrinks, skipping triangles that can no longer win.
    if (x < t.lo[0] - best || x > t.hi[0] + best || z < t.lo[1] - best || z > t.hi[1] + best) continue;
    const auto n = wg3TriNearest(t, x, z);
    if (n.d < best) best = n.d, target = n.h - 0.025;
  }
  if (best >= kBermReach) return 0;
  const double rise = std::min(0.4, target - y);
  if (!(rise > 0)) return 0;
  return rise * (1 - w3Smooth(0.05, kBermReach, best));
}

}  // namespace ov::tile
