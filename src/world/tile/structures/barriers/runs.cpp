// A barrier record's line cut into runs: sampled every 0.25 m, kept inside the tile,
// out of its gates and off paved ground; collinear samples merge so that straight runs
// carry a point every 1.75 to 2 m.
#include <algorithm>
#include <cmath>

#include "world/tile/kit/image_kit.h"
#include "world/tile/structures/barriers/barriers.h"
namespace ov::tile {
namespace {
struct brGate {
  double x, z, r;
};

double brLen(const bwRun& r) {
  double L = 0;
  for (size_t i = 1; i < r.size(); ++i) L += std::hypot(r[i][0] - r[i - 1][0], r[i][1] - r[i - 1][1]);
  return L;
}
}  // namespace

std::vector<bwRun> bwRuns(const bwOcc* occ, double mpu, double size, double clear, const wl3BarIn& r,
                          int64_t& budget) {
  std::vector<bwRun> out;
  std::vector<brGate> gates;
  for (const auto& g : r.G) {
    const double w = g[2] > 0 ? g[2] : 3;  // NaN counts as no width too
    gates.push_back({g[0] * mpu, g[1] * mpu, std::min(8.0, w) / 2});
  }
  bwRun cur;
  const auto end = [&] {
    if (cur.size() >= 2 && brLen(cur) >= 0.5) out.push_back(cur);
    cur.clear();
  };
  const auto good = [&](double x, double z) {
    if (!(x >= 0 && x <= size && z >= 0 && z <= size)) return false;
    for (const auto& g : gates)
      if (std::hypot(x - g.x, z - g.z) < g.r) return false;
    return !(occ && occ->near(x, z, clear));
  };
  for (size_t s = 0; s + 1 < r.Pts.size() && budget > 0; ++s) {
    const double ax = r.Pts[s][0] * mpu, az = r.Pts[s][1] * mpu;
    const double bx = r.Pts[s + 1][0] * mpu, bz = r.Pts[s + 1][1] * mpu;
    const double L = std::hypot(bx - ax, bz - az);
    if (!(L >= 1e-6 && L <= 5000)) continue;  // NaN lengths are skipped too
    const int64_t m = w3FloorI(std::ceil(4 * L));
    for (int64_t k = s == 0 ? 0 : 1; k <= m; ++k) {
      if (--budget < 0) break;  // bounded work: the tile's sampling stops here
      const double f = double(k) / double(m);
      const std::array<double, 2> p{ax + (bx - ax) * f, az + (bz - az) * f};
      if (!good(p[0], p[1])) {
        end();
        continue;
      }
      if (cur.size() >= 2 && k < m) {
        const auto &q = cur[cur.size() - 2], &l = cur.back();
        const double cross = (p[0] - q[0]) * (l[1] - q[1]) - (p[1] - q[1]) * (l[0] - q[0]);
        if (std::hypot(p[0] - q[0], p[1] - q[1]) < 2 && std::abs(cross) < 1e-6) {
          cur.back() = p;
          continue;
        }
      }
      cur.push_back(p);
    }
  }
  end();
  return out;
}
}  // namespace ov::tile
