/*
 * Works out from a terrain's heights and normals where a tile is rock, where talus lies below it
 * and how the ground curves, and mixes the colours of rock and scree. lx3SlopeOf fills the fields
 * once, reading the height grid through the terrain's pointer, so that grid must still exist;
 * lx3Slope::at then samples them. The colour functions hold no state: the same point and arguments
 * give the same colour, whichever tile asks. The region functions divide the plane into irregular
 * patches, and a patch's id alone fixes how its texture coordinates are scaled, turned and
 * shifted.
 */
#include "world/tile/ground/slope.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "world/tile/kit/ground.h"
#include "world/tile/ground/raster.h"
#include "world/tile/ground/terrain.h"
#include "world/tile/kit/image_kit.h"
namespace ov::tile {

namespace {
// The noise wraps at 2^24 on both axes, far enough apart that no repeat shows within a tile.
double slopeNoise(int64_t oct, int64_t seed, double x, double z, double f) {
  return m3F(oct, seed, x, z, 16777216, 16777216, f);
}
lx3Col slopeTo(const lx3Col& a, const lx3Col& b, double t) {
  return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}
lx3Col slopeMul(const lx3Col& a, double k) { return {a[0] * k, a[1] * k, a[2] * k}; }
}  // namespace

lx3Slope lx3SlopeOf(const lx3Terr& terr, double treeLine) {
  lx3Slope s;
  const wtGround* g = terr.g;
  // Without a usable grid the result keeps n = 0, for which at() answers zeros.
  if (!g || terr.n < 1 || g->h.size() < size_t(terr.n * terr.n) || terr.nrm.size() < size_t(terr.n * terr.n)) return s;
  const int64_t n = terr.n;
  const size_t N = size_t(n * n);
  s.n = n, s.cell = g->cell;
  s.rock.assign(N, 0.f), s.foot.assign(N, 0.f), s.curv.assign(N, 0.f);
  const auto& h = g->h;
  // Neighbours two samples away in eight directions, so with 3 m cells the curvature compares
  // points 6 m apart, or 8.5 m on the diagonals.
  static constexpr int kOff[8][2] = {{-2, 0}, {2, 0}, {0, -2}, {0, 2}, {-2, -2}, {2, 2}, {-2, 2}, {2, -2}};
  std::vector<float> a(N), b(N);
  for (int64_t j = 0; j < n; ++j)
    for (int64_t i = 0; i < n; ++i) {
      const size_t k = size_t(j * n + i);
      const double alt = h[k] + terr.hmin;
      // 1 - normal.y grows with steepness. Low down, rock starts at 0.17 (about 34°) and is full
      // at 0.24 (about 41°); from 400 m above the tree line it starts at 0.12 (about 28°), so high
      // ground turns to rock on gentler slopes.
      const double c = 0.17 - 0.05 * w3Smooth(treeLine - 200, treeLine + 400, alt);
      s.rock[k] = float(w3Smooth(c, c + 0.07, 1 - double(terr.nrm[k][1])));
      double sum = 0;
      int cnt = 0;
      for (const auto& o : kOff) {
        const int64_t ii = i + o[0], jj = j + o[1];
        if (ii < 0 || jj < 0 || ii >= n || jj >= n) continue;
        sum += h[size_t(jj * n + ii)], ++cnt;
      }
      // Positive on bumps, negative in hollows. On grids under three samples wide no offset fits
      // and the value stays 0.
      if (cnt > 0) s.curv[k] = float(h[k] - sum / cnt);
      // Talus starts only from clear rock: nothing up to a share of 0.45, full strength from 0.8.
      a[k] = float(w3Smooth(0.45, 0.8, double(s.rock[k])));
    }
  const double cell = g->cell > 0 ? g->cell : 1;
  // Each pass carries talus one sample further, so this many passes reach about 90 m: 30 at 3 m
  // cells, 3 at 30 m. The cap of 40 shortens the reach on finer grids; 2 m cells would need 45.
  s.passes = int(std::min<int64_t>(std::max<int64_t>(w3FloorI(std::ceil(90 / cell)), 0), 40));
  const double dd[2] = {cell, cell * std::sqrt(2.0)};
  // Strength lost per step, by distance: a 3 m step keeps 0.905, and about 0.37 is left after 30
  // m.
  const double fall[2] = {std::exp(-dd[0] / 30), std::exp(-dd[1] / 30)};
  for (int p = 0; p < s.passes; ++p) {
    // A pass reads one buffer and writes the other, so the result does not depend on the order in
    // which the parallel rows run. The swap afterwards leaves the newest values in a.
    const std::vector<float>& old = a;
    std::vector<float>& nw = b;
    // Each row writes only its own samples of the other buffer.
    m3Par(0, n, [&](int64_t j) {
      for (int64_t i = 0; i < n; ++i) {
        const size_t k = size_t(j * n + i);
        float v = old[k];
        for (int64_t dj = -1; dj <= 1; ++dj)
          for (int64_t di = -1; di <= 1; ++di) {
            if (!di && !dj) continue;
            const int64_t ii = i + di, jj = j + dj;
            if (ii < 0 || jj < 0 || ii >= n || jj >= n) continue;
            const int diag = (di && dj) ? 1 : 0;
            const size_t q = size_t(jj * n + ii);
            // Talus comes only from a neighbour higher by more than a 15 % grade, 0.45 m at 3 m
            // cells, so it runs downhill and stops on level ground. Taking the maximum keeps
            // several faces from adding up beyond their own strength.
            if (h[q] > h[k] + 0.15 * dd[diag]) v = std::max(v, float(double(old[q]) * fall[diag]));
          }
        nw[k] = v;
      }
    });
    std::swap(a, b);
  }
  s.foot = std::move(a);
  int64_t rocky = 0;
  for (float r : s.rock) rocky += r > 0.5f;
  const auto [lo, hi] = std::minmax_element(h.begin(), h.begin() + int64_t(N));
  // A mountain tile has at least 0.3 % rocky samples or 150 m of relief. On a 33 × 33 grid that
  // takes 4 samples, since 4000 ≥ 3267.
  s.mtn = rocky * 1000 >= 3 * n * n || (*hi - *lo) >= 150;
  return s;
}

std::array<double, 3> lx3Slope::at(double x, double z) const {
  if (n < 2 || rock.size() < size_t(n * n)) return {0, 0, 0};
  const double c = cell > 0 ? cell : 1;
  // The cell index stops at n - 2 so that the sample after it exists; the clamped fractions then
  // hold the border value outside the tile.
  const int64_t i = std::max<int64_t>(std::min<int64_t>(w3FloorI(x / c), n - 2), 0);
  const int64_t j = std::max<int64_t>(std::min<int64_t>(w3FloorI(z / c), n - 2), 0);
  const double fx = std::clamp(x / c - double(i), 0.0, 1.0), fz = std::clamp(z / c - double(j), 0.0, 1.0);
  auto bl = [&](const std::vector<float>& v) {
    auto e = [&](int64_t a, int64_t b) { return double(v[size_t(b * n + a)]); };
    return (e(i, j) + (e(i + 1, j) - e(i, j)) * fx) * (1 - fz) + (e(i, j + 1) + (e(i + 1, j + 1) - e(i, j + 1)) * fx) * fz;
  };
  return {bl(rock), bl(foot), bl(curv)};
}

lx3Col lx3RockCol(double x, double z, double alt, double nx, double nz, double rockiness, double shade, lx3Col base) {
  // r is the height measured across gently tilted layers, bent by up to 3.5 m of noise. Layers are
  // 6.5 m thick: r = 500 gives t = 76.92, so layer 76 at 0.92 of its thickness. Hashing the layer
  // number gives the whole layer one tint.
  const double r = 0.06 * x + alt - 0.035 * z + (slopeNoise(2, 3521, x, z, 220) - 0.5) * 7;
  const double t = r / 6.5;
  const double kf = std::floor(t), f = t - kf;
  const int64_t k = w3FloorI(t);
  const double a = m3H(k, 0, 3522);
  lx3Col c = base;
  if (a < 0.22)
    c = slopeTo(base, {92, 88, 84}, 0.35);
  else if (a < 0.45)
    c = slopeTo(base, {150, 144, 134}, 0.35);
  else if (a < 0.58)
    c = slopeTo(base, {148, 128, 104}, 0.3);
  c = slopeMul(c, 0.96 + 0.08 * m3H(k, 1, 3523));
  const double band = 0.93 + 0.07 * std::fabs(std::sin(r / 1.55 * M_PI));
  // Brightens the top tenth of a layer and darkens its foot, which reads as a ledge. At the very
  // foot q is 0.8, applied in full at rockiness 1 but only as a factor of 0.92 at rockiness 0.
  const double q = 1 + 0.12 * w3Smooth(0.9, 0.99, f) - 0.2 * (1 - w3Smooth(0, 0.14, f));
  c = slopeMul(c, band * (1 + (0.4 + 0.6 * rockiness) * (q - 1)));
  const double L = std::hypot(nx, nz);
  // Near-level ground has no clear fall line, and the test also keeps the divisions by L away from
  // zero.
  if (L > 0.2) {
    // The coordinate runs level across the slope. Streak noise changes quickly along it but takes
    // only 8 % of the height, so streaks stretch down the face.
    const double along = (-nz / L) * x + (nx / L) * z;
    const double s = w3Smooth(0.66, 0.84, slopeNoise(2, 3524, along, 0.08 * alt, 3.2)) * 0.12 * rockiness;
    c = slopeTo(c, {70, 62, 56}, s);
    // A crack lies where the sine crosses zero, about every 2.7 m across the slope, with noise
    // bending the lines.
    const double cr = w3Smooth(0, 0.12, std::fabs(std::sin(slopeNoise(2, 3525, x, z, 9) * 2.2 + along / 2.7 * M_PI)));
    c = slopeMul(c, 1 - (1 - cr) * 0.18 * rockiness);
  }
  return slopeMul(c, shade);
}

lx3Col lx3ScreeCol(double x, double z, double shade, double red) {
  // One hash per square of about 0.45 m gives each stone its own grey.
  const double h = m3H(w3FloorI(2.2 * x), w3FloorI(2.2 * z), 3531);
  lx3Col c = slopeTo({98, 96, 92}, {168, 162, 152}, h);
  if (red > 0) c = slopeTo(c, slopeTo({158, 102, 74}, {168, 162, 152}, 0.3 * h), 0.7 * red);
  const double m = 0.55 + 0.35 * slopeNoise(2, 3532, x, z, 1.3);
  c = slopeTo({120, 112, 100}, c, m);
  c = slopeTo(c, {142, 136, 126}, 0.35);
  return slopeMul(c, (0.92 + 0.1 * slopeNoise(2, 3533, x, z, 11)) * shade);
}

double lx3Tongue(double x, double z, double alt, double nx, double nz) {
  // hypot near zero means no fall line, so plain noise is used. Otherwise height counts a quarter,
  // which makes the tongues four times longer downhill.
  const double L = std::hypot(nx, nz);
  if (L < 0.05) return slopeNoise(3, 3534, x, z, 14);
  return slopeNoise(3, 3534, x * (-nz / L) + z * (nx / L), 0.25 * alt, 12);
}

// Each 40 m cell owns one point, hashed to between 0.15 and 0.85 of its sides, and the nearest
// point among the 3 × 3 cells around wins. Ids repeat after 1024 cells, about 41 km; cell (-1, 0)
// gives 1023 · 1024 = 1047552.
int lx3RegionOf(double x, double z, std::array<double, 2>* cell) {
  const int64_t cx0 = w3FloorI(x / 40), cz0 = w3FloorI(z / 40);
  double best = INFINITY;
  int64_t bx = cx0, bz = cz0;
  for (int64_t cz = cz0 - 1; cz <= cz0 + 1; ++cz)
    for (int64_t cx = cx0 - 1; cx <= cx0 + 1; ++cx) {
      const double px = (double(cx) + 0.15 + 0.7 * m3H(cx, cz, 4201)) * 40;
      const double pz = (double(cz) + 0.15 + 0.7 * m3H(cx, cz, 4202)) * 40;
      const double d = (px - x) * (px - x) + (pz - z) * (pz - z);
      if (d < best) best = d, bx = cx, bz = cz;
    }
  if (cell) *cell = {double(bx) * 40, double(bz) * 40};
  // Low ten bits of each index, read as two's complement without signed overflow.
  return int((uint64_t(bx) & 1023u) * 1024u + (uint64_t(bz) & 1023u));
}

int lx3RegionAt(const wg3Ground& wg, double x, double z, std::array<double, 2>* cell) {
  // Read in the world, so that a region reaching over the tile's edge is the neighbour's too.
  return lx3RegionOf(wg.ox + x, wg.oz + z, cell);
}

std::pair<double, double> lx3UVRegion(int region, bool upright, double u0, double v0) {
  const double s = 0.8 + 0.45 * m3H(region, 1, 4203);
  const double a = m3H(region, 2, 4204);
  // Upright textures tilt by at most 0.085 rad, about 5°, while others may turn to any angle.
  const double ang = upright ? 0.17 * (a - 0.5) : 2 * M_PI * a;
  const double ou = 7 * m3H(region, 3, 4205), ov = 7 * m3H(region, 4, 4206);
  const double u = u0 * s, v = v0 * s;
  return {double(float(u * std::cos(ang) - v * std::sin(ang) + ou)), double(float(v * std::cos(ang) + u * std::sin(ang) + ov))};
}

}  // namespace ov::tile
