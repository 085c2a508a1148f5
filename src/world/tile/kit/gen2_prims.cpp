/*
 * Supplies repeatable position hashes, distances to polylines, box and quad geometry, and evenly
 * subdivided polylines. The box builder appends a face's vertices first, then passes their indices
 * to the quad helper, which picks the winding. Subdivision counts its output before reserving
 * memory, and both steps share one rule for the parts per segment, so count and result agree.
 */
#include "world/tile/kit/gen2_prims.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "world/tile/kit/image_kit.h"
namespace ov::tile {

// Both ends of the range can come up, since 0xFFFF / 65535 is exactly 1; scaling the result to an
// index must allow for 1.0.
double wl2HashI(int64_t a, int64_t b) {
  // Products in 64 bits, wrapping like the game's own code; only the low 32 bits count.
  uint64_t p = uint64_t(a) * 73856093ull ^ uint64_t(b) * 19349663ull;
  uint32_t h = uint32_t(p);
  h ^= h >> 13;
  h = uint32_t(uint64_t(h) * 1540483477ull);
  h ^= h >> 15;
  return double(h & 0xFFFFu) / 65535.0;
}

// Positions whose scaled coordinates cut to the same integers share one value: (-7.9, 123.4)
// scales to about -250.43 and 2134.82, so it hashes -250 and 2134.
double wl2Hash(double x, double z) { return wl2HashI(w3TruncI(x * 31.7), w3TruncI(z * 17.3)); }

double wl2SegDist(const wl2P& a, const wl2P& b, double x, double z) {
  double dx = b[0] - a[0], dz = b[1] - a[1];
  double L2 = dx * dx + dz * dz, t = 0;
  // The clamp keeps the nearest point on the segment: from (0, 0) to (10, 0), point (12, 0) gives
  // 120 / 100, cut to 1, so distance 2. A zero-length segment keeps t = 0 and measures to a.
  if (L2 > 0) t = std::max(0.0, std::min(1.0, ((x - a[0]) * dx + (z - a[1]) * dz) / L2));
  return std::hypot(a[0] + t * dx - x, a[1] + t * dz - z);
}

double wl2Dist(const std::vector<wl2P>& pts, double x, double z) {
  double best = std::numeric_limits<double>::infinity();
  for (size_t i = 0; i + 1 < pts.size(); i++) {
    double d = wl2SegDist(pts[i], pts[i + 1], x, z);
    if (d < best) best = d;
  }
  return best;
}

// The vertices must already be in m. Only the first triangle is tested and the second follows it,
// so the quad should be flat and convex.
void wl2Face(wsMesh& m, uint32_t i0, uint32_t i1, uint32_t i2, uint32_t i3, float nx, float ny, float nz) {
  auto p0 = m.P[i0], p1 = m.P[i1], p2 = m.P[i2];
  float ax = p1[0] - p0[0], ay = p1[1] - p0[1], az = p1[2] - p0[2];
  float bx = p2[0] - p0[0], by = p2[1] - p0[1], bz = p2[2] - p0[2];
  float cx = ay * bz - az * by, cy = az * bx - ax * bz, cz = ax * by - ay * bx;
  float s = cx * nx + cy * ny + cz * nz;
  if (s >= 0) m.Idx.insert(m.Idx.end(), {i0, i1, i2, i0, i2, i3});
  else m.Idx.insert(m.Idx.end(), {i0, i2, i1, i0, i3, i2});  // also when s is not a number
}

void wl2Box(wsMesh& m, double cx, double cy, double cz, double hx, double hy, double hz, double yaw, double uvScale) {
  using V = std::array<double, 3>;
  const V faces[5][4] = {
      {{-hx, -hy, -hz}, {hx, -hy, -hz}, {hx, hy, -hz}, {-hx, hy, -hz}},
      {{hx, -hy, hz}, {-hx, -hy, hz}, {-hx, hy, hz}, {hx, hy, hz}},
      {{-hx, -hy, hz}, {-hx, -hy, -hz}, {-hx, hy, -hz}, {-hx, hy, hz}},
      {{hx, -hy, -hz}, {hx, -hy, hz}, {hx, hy, hz}, {hx, hy, -hz}},
      {{-hx, hy, -hz}, {hx, hy, -hz}, {hx, hy, hz}, {-hx, hy, hz}},
  };
  double cs = std::cos(yaw), sn = std::sin(yaw);
  auto sub = [](V a, V b) { return V{a[0] - b[0], a[1] - b[1], a[2] - b[2]}; };
  auto len = [](V a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); };
  for (const auto& c : faces) {
    V e1 = sub(c[1], c[0]), e2 = sub(c[2], c[0]);
    V n{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    double nl = len(n);
    if (nl == 0) continue;  // a zero extent collapses this face
    n = {n[0] / nl, n[1] / nl, n[2] / nl};
    V mid{(c[0][0] + c[2][0]) / 2, (c[0][1] + c[2][1]) / 2, (c[0][2] + c[2][2]) / 2};
    // The corner order alone does not give outward normals: the back face's cross product points
    // to +z, so it is turned to the side where the face's centre lies.
    if (n[0] * mid[0] + n[1] * mid[1] + n[2] * mid[2] < 0) n = {-n[0], -n[1], -n[2]};
    std::array<float, 3> tn{float(n[0] * cs - n[2] * sn), float(n[1]), float(n[0] * sn + n[2] * cs)};
    double B = len(e1) / uvScale, A = len(sub(c[3], c[0])) / uvScale;
    // v grows downward from 0 at the c[2]-c[3] edge. Half extents 1, 2, 3 with uvScale 2 give the
    // back face B = 2 / 2 and A = 4 / 2.
    const std::array<float, 2> uv[4] = {{0, float(A)}, {float(B), float(A)}, {float(B), 0}, {0, 0}};
    uint32_t ix[4];
    for (int k = 0; k < 4; k++) {
      const V& l = c[k];
      ix[k] = uint32_t(m.addVert({float(cx + l[0] * cs - l[2] * sn), float(cy + l[1]), float(cz + l[0] * sn + l[2] * cs)},
                                 tn, uv[k]));
    }
    wl2Face(m, ix[0], ix[1], ix[2], ix[3], tn[0], tn[1], tn[2]);
  }
}

namespace {
int64_t partsOf(const wl2P& a, const wl2P& b, double step) {
  double L = std::hypot(b[0] - a[0], b[1] - a[1]);
  // 10 m at step 4 is 2.5, so 3 parts. A zero-length segment still counts as one part, which keeps
  // its start point.
  return std::max<int64_t>(1, w3TruncI(std::ceil(L / step)));
}
}  // namespace

int64_t wl2DenseCount(const std::vector<wl2P>& pts, double step) {
  if (pts.empty()) return 0;
  // Written as a negation so that a NaN step is refused too.
  if (!(step > 0)) return kWl2DenseMax + 1;
  int64_t n = 1;
  for (size_t i = 0; i + 1 < pts.size(); i++) {
    n += partsOf(pts[i], pts[i + 1], step);
    if (n > kWl2DenseMax) return kWl2DenseMax + 1;
  }
  return n;
}

std::pair<std::vector<wl2P>, std::vector<double>> wl2Dense(const std::vector<wl2P>& pts, const std::vector<double>& ys,
                                                           double step) {
  std::pair<std::vector<wl2P>, std::vector<double>> out;
  auto& [p, y] = out;
  if (pts.empty() || ys.size() < pts.size()) return out;
  int64_t n = wl2DenseCount(pts, step);
  if (n > kWl2DenseMax) return out;
  p.reserve(size_t(n));
  y.reserve(size_t(n));
  for (size_t i = 0; i + 1 < pts.size(); i++) {
    const wl2P &a = pts[i], &b = pts[i + 1];
    int64_t k = partsOf(a, b, step);
    // Stops before j = k: the segment's end is the next one's start, so joints are not doubled,
    // and the last point is added after the loop.
    for (int64_t j = 0; j < k; j++) {
      double t = double(j) / double(k);
      p.push_back({a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t});
      y.push_back(ys[i] + (ys[i + 1] - ys[i]) * t);
    }
  }
  p.push_back(pts.back());
  y.push_back(ys[pts.size() - 1]);
  return out;
}

}  // namespace ov::tile
