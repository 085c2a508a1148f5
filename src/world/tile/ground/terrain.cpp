/*
 * Turns a height grid into normals, altitude and light, and holds small ground helpers: polygon
 * filling, unit conversion, a building density count and world noise. lx3TerrOf computes a normal
 * for each sample once; nAt blends those normals at a point, and at() adds altitude and shade from
 * the same grid. The terrain points to the grid instead of copying it, so the grid must outlive it
 * and keep its size.
 */
#include "world/tile/ground/terrain.h"

#include <algorithm>
#include <cmath>

#include "world/tile/kit/ground.h"
#include "world/tile/kit/image_kit.h"
namespace ov::tile {

lx3Terr lx3TerrOf(const wtGround& g, double hmin) {
  lx3Terr t;
  t.g = &g, t.n = g.n, t.hmin = hmin;
  const int64_t n = g.n;
  // A grid with too few heights gives n = 0, and nAt then answers straight up instead of indexing
  // missing normals.
  if (n < 1 || g.h.size() < size_t(n * n)) {
    t.n = 0;
    return t;
  }
  t.nrm.resize(size_t(n * n));
  auto h = [&](int64_t i, int64_t j) { return g.h[size_t(j * n + i)]; };
  for (int64_t j = 0; j < n; ++j)
    for (int64_t i = 0; i < n; ++i) {
      // Inside the grid the slope spans two cells, at the border one, and the divisor follows the
      // span actually used. A single-sample axis has no span and counts as level.
      const int64_t i0 = std::max<int64_t>(i - 1, 0), i1 = std::min(i + 1, n - 1);
      const int64_t j0 = std::max<int64_t>(j - 1, 0), j1 = std::min(j + 1, n - 1);
      const double dx = i1 > i0 ? (h(i1, j) - h(i0, j)) / (double(i1 - i0) * g.cell) : 0;
      const double dz = j1 > j0 ? (h(i, j1) - h(i, j0)) / (double(j1 - j0) * g.cell) : 0;
      const double L = std::sqrt(dx * dx + 1 + dz * dz);
      // The upward normal of a height surface: a slope of 1 along x gives (-0.707, 0.707, 0).
      t.nrm[size_t(j * n + i)] = {float(-dx / L), float(1 / L), float(-dz / L)};
    }
  return t;
}

std::array<double, 3> lx3Terr::nAt(double x, double z) const {
  if (n < 2 || !g || !(g->cell > 0)) return {0, 1, 0};
  const double c = g->cell;
  // Stopping at n - 2 keeps the next sample in range; outside the grid the border normal holds.
  const int64_t i = std::clamp<int64_t>(w3FloorI(x / c), 0, n - 2), j = std::clamp<int64_t>(w3FloorI(z / c), 0, n - 2);
  const double fx = std::clamp(x / c - double(i), 0.0, 1.0), fz = std::clamp(z / c - double(j), 0.0, 1.0);
  std::array<double, 3> r{};
  for (int k = 0; k < 3; ++k) {
    auto v = [&](int64_t a, int64_t b) { return double(nrm[size_t(b * n + a)][size_t(k)]); };
    r[size_t(k)] = (v(i, j) * (1 - fx) + v(i + 1, j) * fx) * (1 - fz) + (v(i, j + 1) * (1 - fx) + v(i + 1, j + 1) * fx) * fz;
  }
  // A blend of unit vectors is shorter than one, so the length is restored.
  const double L = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
  if (!(L > 0)) return {0, 1, 0};
  return {r[0] / L, r[1] / L, r[2] / L};
}

std::array<double, 3> lx3Terr::at(double x, double z) const {
  const auto nv = nAt(x, z);
  const double alt = (g ? g->at(x, z) : 0) + hmin;
  // The light comes from above and from the negative x and z sides. Level ground gets 0.95, and
  // the limits keep steep faces from going too dark or too bright.
  const double shade = std::clamp(0.5 * (-0.45 * nv[0] + 0.8 * nv[1] - 0.4 * nv[2]) + 0.55, 0.72, 1.06);
  return {alt, nv[1], shade};
}

// Fills cells whose centre lies inside the polygon by the even-odd rule and leaves the others as
// they were, so later polygons paint over earlier ones.
void lx3Raster(std::vector<uint8_t>& mask, int64_t n, const wtPts& poly, uint8_t value, double scale) {
  if (poly.size() < 3 || n <= 0 || mask.size() < size_t(n * n)) return;
  double zmin = poly[0][1] * scale, zmax = zmin;
  for (const auto& p : poly) zmin = std::min(zmin, p[1] * scale), zmax = std::max(zmax, p[1] * scale);
  // Limiting the rows to the mask keeps points far outside from costing extra rows or indexing
  // past it.
  const int64_t r0 = std::max<int64_t>(0, w3FloorI(zmin)), r1 = std::min<int64_t>(w3FloorI(std::ceil(zmax)), n - 1);
  std::vector<double> xs;
  for (int64_t r = r0; r <= r1; ++r) {
    const double y = double(r) + 0.5;
    xs.clear();
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
      const double ax = poly[j][0] * scale, az = poly[j][1] * scale, bx = poly[i][0] * scale, bz = poly[i][1] * scale;
      // An end exactly on the row's centre line counts on one side only, so a vertex is not
      // crossed twice, and level edges drop out before the division by bz - az.
      if ((az < y) != (bz < y)) xs.push_back(ax + (y - az) * (bx - ax) / (bz - az));
    }
    // An insertion sort: crossings are few, and equal values keep their order.
    for (size_t a = 1; a < xs.size(); ++a)
      for (size_t b = a; b > 0 && xs[b - 1] > xs[b]; --b) std::swap(xs[b - 1], xs[b]);
    for (size_t k = 0; k + 1 < xs.size(); k += 2) {
      // Crossings at 0 and 2 give columns 0 to 1, whose centres are 0.5 and 1.5. A centre exactly
      // on either crossing is filled.
      const int64_t c0 = std::max<int64_t>(0, w3FloorI(std::ceil(xs[k] - 0.5)));
      const int64_t c1 = std::min<int64_t>(w3FloorI(xs[k + 1] - 0.5), n - 1);
      for (int64_t c = c0; c <= c1; ++c) mask[size_t(c + n * r)] = value;
    }
  }
}

wtPts lx3ToM(const wtPts& pts, double mpu) {
  wtPts m;
  m.reserve(pts.size());
  for (const auto& p : pts) m.push_back({p[0] * mpu, p[1] * mpu});
  return m;
}

// For shades from at(), 0.72 to 1.06, the result runs from 0.8705 to 0.9895; the limits matter
// only for other input.
double lx3SnowLight(double shade) { return std::clamp(0.35 * (shade - 0.89) + 0.93, 0.86, 1.0); }

// The cell rule must match the one in builtUp, or points would be looked up under other keys than
// they were counted.
void lx3Density::add(double x, double z) { ++n[{w3TruncI(x / 60), w3TruncI(z / 60)}]; }

// Sums the point's 60 m cell and its eight neighbours; four counted points make it built up.
// Looking up with find adds no empty cells.
bool lx3Density::builtUp(double x, double z) const {
  const int64_t cx = w3TruncI(x / 60), cz = w3TruncI(z / 60);
  int64_t s = 0;
  for (int64_t dz = -1; dz <= 1; ++dz)
    for (int64_t dx = -1; dx <= 1; ++dx) {
      auto it = n.find({cx + dx, cz + dz});
      if (it != n.end()) s += it->second;
    }
  return s > 3;
}

double wg3N(int64_t octaves, int64_t seed, double x, double z, double feature) {
  return m3F(octaves, seed, x, z, kWg3NPeriod, kWg3NPeriod, feature);
}

// Uses the same period and argument order as wg3N, which must stay so for the plan to describe the
// same noise.
m3Octaves wg3NPlan(int64_t octaves, int64_t seed, double feature) {
  return m3FPlan(octaves, seed, kWg3NPeriod, kWg3NPeriod, feature);
}

}  // namespace ov::tile
