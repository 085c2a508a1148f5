// Paved ground as a bit grid of 0.25 m cells, filled from the paved meshes of the tile.
#include <algorithm>
#include <cmath>
#include <set>

#include "world/tile/kit/image_kit.h"
#include "world/tile/structures/barriers/barriers.h"
#include "world/tile/kit/seg_dist.h"
namespace ov::tile {
namespace {
constexpr int64_t kBoMaxTriCells = 8000;  // a triangle spanning more cells on an axis is skipped
constexpr const char* kBoPaved[] = {"roads_", "walks3", "street3s", "garage3", "bridges",
                                  "tunnel3", "strips3", "rail3",  "air3Rwy"};

bool boPaved(const std::string& name) {
  for (const char* p : kBoPaved)
    if (name.rfind(p, 0) == 0) return true;
  return false;
}
}  // namespace

bool bwOcc::get(int64_t j, int64_t i) const {
  if (j < 0 || i < 0 || j >= n || i >= n) return false;
  const uint64_t b = uint64_t(j) + uint64_t(i) * uint64_t(n);
  return (bits[b >> 6] >> (b & 63)) & 1;
}

void bwOcc::set(int64_t j, int64_t i) {
  if (j < 0 || i < 0 || j >= n || i >= n) return;
  const uint64_t b = uint64_t(j) + uint64_t(i) * uint64_t(n);
  bits[b >> 6] |= uint64_t(1) << (b & 63);
}

bool bwOcc::near(double x, double z, double r) const {
  if (n <= 0) return false;
  const int64_t R = w3FloorI(std::ceil(4 * r)) + 1;
  const int64_t ci = w3FloorI(4 * z), cj = w3FloorI(4 * x);
  for (int64_t i = std::max<int64_t>(0, ci - R); i <= std::min(n - 1, ci + R); ++i)
    for (int64_t j = std::max<int64_t>(0, cj - R); j <= std::min(n - 1, cj + R); ++j) {
      const double dx = std::max({0.0, double(j) / 4 - x, x - double(j + 1) / 4});
      const double dz = std::max({0.0, double(i) / 4 - z, z - double(i + 1) / 4});
      if (std::hypot(dx, dz) <= r && get(j, i)) return true;
    }
  return false;
}

double bwTriDist(double x, double z, double x0, double z0, double x1, double z1, double x2, double z2) {
  const double c0 = (x1 - x0) * (z - z0) - (z1 - z0) * (x - x0);
  const double c1 = (x2 - x1) * (z - z1) - (z2 - z1) * (x - x1);
  const double c2 = (x0 - x2) * (z - z2) - (z0 - z2) * (x - x2);
  const bool neg = c0 < 0 || c1 < 0 || c2 < 0, pos = c0 > 0 || c1 > 0 || c2 > 0;
  if (!(neg && pos)) return 0;
  return std::min({bwSegDist(x, z, x0, z0, x1, z1), bwSegDist(x, z, x1, z1, x2, z2), bwSegDist(x, z, x2, z2, x0, z0)});
}

namespace {
constexpr double kBoReach = 0.1775;  // a cell centre this near a paved triangle is paved

// The cells of rows rowLo..rowHi within reach of the triangle. A cell already set is
// passed over, and so is a cell beyond the line of an edge, on the side away from the
// third corner, by more than the reach plus a centimetre: it is farther than the reach
// from the whole triangle (rounding stays far below the centimetre), so measuring it
// could not set it.
void boFillRows(bwOcc& occ, int64_t rowLo, int64_t rowHi, double x0, double z0, double x1, double z1, double x2,
                double z2) {
  const int64_t j0 = w3FloorI(4 * std::min({x0, x1, x2})), j1 = w3FloorI(4 * std::max({x0, x1, x2}));
  const int64_t i0 = w3FloorI(4 * std::min({z0, z1, z2})), i1 = w3FloorI(4 * std::max({z0, z1, z2}));
  if (j1 - j0 > kBoMaxTriCells || i1 - i0 > kBoMaxTriCells) return;
  struct Edge {
    double ax, az, ex, ez, far;  // outward direction (ex, ez) from a; beyond when the cross passes far
  };
  Edge edges[3];
  int ne = 0;
  const double xs[3] = {x0, x1, x2}, zs[3] = {z0, z1, z2};
  for (size_t k = 0; k < 3; ++k) {
    const double ax = xs[k], az = zs[k], ex = xs[(k + 1) % 3] - ax, ez = zs[(k + 1) % 3] - az;
    const double L = std::sqrt(ex * ex + ez * ez), o = ex * (zs[(k + 2) % 3] - az) - ez * (xs[(k + 2) % 3] - ax);
    if (!(L >= 1e-3) || !(std::fabs(o) > 0)) continue;  // too short, no side, or not a number
    const double s = o > 0 ? -1 : 1;
    edges[ne++] = {ax, az, s * ex, s * ez, (kBoReach + 0.01) * L};
  }
  for (int64_t i = std::max({int64_t(0), i0, rowLo}); i <= std::min({occ.n - 1, i1, rowHi}); ++i)
    for (int64_t j = std::max<int64_t>(0, j0); j <= std::min(occ.n - 1, j1); ++j) {
      if (occ.get(j, i)) continue;
      const double x = (double(j) + 0.5) / 4, z = (double(i) + 0.5) / 4;
      bool beyond = false;
      for (int k = 0; k < ne && !beyond; ++k) {
        const Edge& e = edges[k];
        beyond = e.ex * (z - e.az) - e.ez * (x - e.ax) > e.far;
      }
      if (!beyond && bwTriDist(x, z, x0, z0, x1, z1, x2, z2) <= kBoReach) occ.set(j, i);
    }
}
}  // namespace

void bwFillTri(bwOcc& occ, double x0, double z0, double x1, double z1, double x2, double z2) {
  boFillRows(occ, 0, occ.n - 1, x0, z0, x1, z1, x2, z2);
}

bwOcc bwOccOf(const std::vector<wl2Node>& nodes, double size) {
  bwOcc occ;
  if (!(size > 0 && size <= kBwMaxOccSize)) return occ;  // bounded work: larger tiles get no grid
  occ.n = w3FloorI(std::ceil(4 * size)) + 1;
  occ.bits.assign(size_t((occ.n * occ.n + 63) / 64), 0);
  // Filled in bands of 64 rows side by side: a band's bits are whole words of its own,
  // and a cell is set whichever triangle sets it first.
  constexpr int64_t kBand = 64;
  struct Tri {
    const wsMesh* m;
    size_t k;
  };
  std::vector<std::vector<Tri>> bands(size_t((occ.n + kBand - 1) / kBand));
  std::set<const wsMesh*> done;
  for (const auto& nd : nodes) {
    if (!nd.mesh || !boPaved(nd.mesh->Name) || !done.insert(nd.mesh.get()).second) continue;
    const wsMesh& m = *nd.mesh;
    for (size_t k = 0; k + 2 < m.Idx.size(); k += 3) {
      if (m.Idx[k] >= m.P.size() || m.Idx[k + 1] >= m.P.size() || m.Idx[k + 2] >= m.P.size()) continue;
      const double za = m.P[m.Idx[k]][2], zb = m.P[m.Idx[k + 1]][2], zc = m.P[m.Idx[k + 2]][2];
      const int64_t i0 = std::max<int64_t>(0, w3FloorI(4 * std::min({za, zb, zc})));
      const int64_t i1 = std::min(occ.n - 1, w3FloorI(4 * std::max({za, zb, zc})));
      if (i1 < i0) continue;  // no row of the grid
      for (int64_t b = i0 / kBand; b <= i1 / kBand; ++b) bands[size_t(b)].push_back({&m, k});
    }
  }
  m3Par(0, int64_t(bands.size()), [&](int64_t b) {
    for (const Tri& t : bands[size_t(b)]) {
      const auto &a = t.m->P[t.m->Idx[t.k]], &p = t.m->P[t.m->Idx[t.k + 1]], &c = t.m->P[t.m->Idx[t.k + 2]];
      boFillRows(occ, b * kBand, b * kBand + kBand - 1, a[0], a[2], p[0], p[2], c[0], c[2]);
    }
  });
  return occ;
}
}  // namespace ov::tile
