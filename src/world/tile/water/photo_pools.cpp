// Swimming pools seen in the ground photo: turquoise patches fitted with a rectangle
// and built as a water quad with a concrete coping.
#include <algorithm>
#include <cmath>

#include "world/tile/kit/gen1_content.h"
#include "world/tile/kit/geometry_kit.h"
#include "world/tile/kit/ground.h"
#include "world/tile/ground/raster.h"
#include "world/tile/ground/photo_sampling.h"
#include "world/tile/ground/raster.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/water/model.h"
#include "world/tile/water/photo_finds.h"
#include "world/tile/water/pool_ops.h"
namespace ov::tile {

// Finds swimming pools by colour and builds them into meshes. wta3BuildPools gets the candidates
// from wta3Pools, which floods connected pool-coloured pixels with wta3Blobs, fits a rectangle to
// each region with wta3Rect and drops poor fits. Candidates are in tile metres, and a pool's
// height comes from the ground under its outer corners. The water and coping meshes are requested
// only once a candidate exists, and the texture is added only once a pool is built.
bool wta3IsPoolWater(double r, double g, double b) {
  const double m = std::max(g, b);
  // (80, 120, 110) just passes: b - r is 30 and (120 - 80) / 120 = 0.33. Pale (200, 240, 240)
  // fails, since 40 / 240 = 0.17.
  return b >= 110 && g >= 120 && b - r >= 30 && g - r >= 30 && std::fabs(g - b) <= 45 && m > 0 && (m - r) / m >= 0.25;
}

std::vector<wta3Blob> wta3Blobs(int S, const std::function<bool(int64_t)>& test, int64_t min, int64_t max) {
  std::vector<wta3Blob> out;
  if (S <= 0) return out;
  const int64_t N = int64_t(S) * S;
  std::vector<uint8_t> seen(size_t(N), 0);
  std::vector<int32_t> stack;
  for (int64_t k = 0; k < N; ++k) {
    if (seen[size_t(k)] || !test(k)) continue;
    seen[size_t(k)] = 1;
    stack.push_back(int32_t(k));
    wta3Blob region;
    bool over = false;
    while (!stack.empty()) {
      const int32_t p = stack.back();
      stack.pop_back();
      if (!over) {
        region.push_back(p);
        if (int64_t(region.size()) > max) {
          // The list is freed but the flood goes on, so the rest of an oversized region is marked
          // seen and can't start a smaller one later.
          wta3Blob().swap(region);
          over = true;
        }
      }
      const int64_t i = p % S, j = p / S;
      const int64_t nb[4][2] = {{i - 1, j}, {i + 1, j}, {i, j - 1}, {i, j + 1}};
      for (const auto& q : nb) {
        // Without the column check the last pixel of a row would join the first of the next.
        if (q[0] < 0 || q[1] < 0 || q[0] >= S || q[1] >= S) continue;
        const int64_t c = q[1] * S + q[0];
        if (seen[size_t(c)] || !test(c)) continue;
        seen[size_t(c)] = 1;
        stack.push_back(int32_t(c));
      }
    }
    if (!over && int64_t(region.size()) >= min) out.push_back(std::move(region));
  }
  return out;
}

wta3Pool wta3Rect(const wta3Blob& blob, int S, double px) {
  wta3Pool r;
  if (blob.empty() || S <= 0 || !(px > 0)) return r;
  const double n = double(blob.size());
  double mx = 0, mz = 0;
  for (int32_t k : blob) mx += double(k % S) + 0.5, mz += double(k / S) + 0.5;
  mx /= n, mz /= n;
  double sxx = 0, szz = 0, sxz = 0;
  for (int32_t k : blob) {
    const double x = double(k % S) + 0.5 - mx, z = double(k / S) + 0.5 - mz;
    sxx += x * x, szz += z * z, sxz += x * z;
  }
  sxx /= n, szz /= n, sxz /= n;
  const double tr = sxx + szz, det = sxx * szz - sxz * sxz, d = std::sqrt(std::max(0.0, tr * tr / 4 - det));
  // The larger eigenvalue of the pixel covariance gives the long side. A run of n pixels has
  // variance (n * n - 1) / 12, so 9 pixels give 80 / 12 and sqrt(80 + 1) = 9; dividing by px turns
  // that into metres.
  r.L = std::sqrt(12 * (tr / 2 + d) + 1) / px;
  r.W = std::sqrt(12 * std::max(0.0, tr / 2 - d) + 1) / px;
  const double th = std::atan2(2 * sxz, sxx - szz) / 2;
  r.ax = {std::cos(th), std::sin(th)};
  r.c = {mx / px, mz / px};
  return r;
}

std::vector<wta3Pool> wta3Pools(const wtTileIn& t, double mpu) {
  std::vector<wta3Pool> out;
  const auto photo = wta3PhotoOf(t, mpu);
  if (!photo) return out;
  const ddsImage& img = *photo->img;
  const int S = img.W;
  const wg3Ground mask = wta3BaseMask(t, *photo, mpu, 0.5);
  auto test = [&](int64_t k) {
    if (mask.mask[size_t(k)]) return false;
    const uint8_t* p = img.at(int(k % S), int(k / S));
    return wta3IsPoolWater(p[0], p[1], p[2]);
  };
  const double px = photo->px, q = px * px;
  const int64_t mn = std::max<int64_t>(10, w3TruncI(3 * q)), mx = w3TruncI(400 * q);
  for (const auto& b : wta3Blobs(S, test, mn, mx)) {
    const double n = double(b.size()), area = n / q;
    const wta3Pool r = wta3Rect(b, S, px);
    // At 1 pixel a metre, a 12 by 12 square with an 8 by 8 hole has 80 pixels but fits a 14.4 by
    // 14.4 rectangle, a fill of 0.38, and is dropped. Patches under 30 pixels skip the fill test.
    if (area < 3 || area > 400 || r.L / r.W > 5 || (n >= 30 && area / (r.L * r.W) < 0.6)) continue;
    // Each side length gains two pixels, one at either end, and is then held to at least 3 by 2 m.
    out.push_back({r.c, r.ax, std::max(3.0, r.L + 2 / px), std::max(2.0, r.W + 2 / px)});
    if (out.size() >= 300) break;
  }
  return out;
}

namespace {
// One pool quad: corners in tile metres, the normal, texture scale s.
void poolQuad(wsMesh& m, const std::array<w3V3, 4>& c, w3V3 n, double s) {
  uint32_t v[4];
  for (int k = 0; k < 4; ++k)
    v[k] = uint32_t(m.addVert({float(c[k][0]), float(c[k][1]), float(c[k][2])}, {float(n[0]), float(n[1]), float(n[2])},
                              {float((c[k][0] + c[k][1]) / s), float(c[k][2] / s)}));
  if (n[1] > 0.5) wsQuadUp(m, v[0], v[1], v[2], v[3]);
  else wsFaceTowards(m, v[0], v[1], v[2], v[3], {float(n[0]), float(n[1]), float(n[2])});
}
}  // namespace

int64_t wta3BuildPools(const wtTileIn& t, wtGround& grid, const wl2GetFn& get, wl2Out& out, double mpu) {
  const auto pools = wta3Pools(t, mpu);
  if (pools.empty()) return 0;
  auto water = get("pool3w", "pool3.dds", "0.9 1 0", false, false, 500);
  auto coping = get("pool3c", "concrete.dds", "0.2 1 0", true, false, 500);
  const double T = t.Units * mpu;
  int64_t count = 0;
  for (const auto& p : pools) {
    const double cx = p.c[0], cz = p.c[1];
    // The centre must be at least L from each edge. With L and W both 3 m the outer coping corner
    // is 1.85 * sqrt(2) = 2.62 m out, so even a turned pool stays on the tile.
    if (p.L > cx || p.L > cz || cx > T - p.L || cz > T - p.L) continue;
    const std::array<double, 2> u = p.ax, v{-p.ax[1], p.ax[0]};
    const double hl = p.L / 2, hw = p.W / 2;
    auto pt = [&](double a, double b) -> std::array<double, 2> { return {cx + a * u[0] + b * v[0], cz + a * u[1] + b * v[1]}; };
    const double oa = hl + 0.35, ob = hw + 0.35;
    const std::array<double, 2> O[4] = {pt(-oa, -ob), pt(oa, -ob), pt(oa, ob), pt(-oa, ob)};
    const std::array<double, 2> I[4] = {pt(-hl, -hw), pt(hl, -hw), pt(hl, hw), pt(-hl, hw)};
    double top = -kWaterInf;
    // The whole pool gets one level, from its highest outer corner, which keeps the rim above the
    // ground at the other corners.
    for (const auto& o : O) top = std::max(top, grid.at(o[0], o[1]));
    if (water) {
      const double y = top + 0.08;
      poolQuad(*water, {{{I[0][0], y, I[0][1]}, {I[1][0], y, I[1][1]}, {I[2][0], y, I[2][1]}, {I[3][0], y, I[3][1]}}},
               {0, 1, 0}, 4);
    }
    if (coping)
      for (int k = 0; k < 4; ++k) {
        const int k2 = (k + 1) % 4;
        const double yt = top + 0.12;
        poolQuad(*coping,
                 {{{O[k][0], yt, O[k][1]}, {O[k2][0], yt, O[k2][1]}, {I[k2][0], yt, I[k2][1]}, {I[k][0], yt, I[k][1]}}},
                 {0, 1, 0}, 2);
        const double dx = O[k2][0] - O[k][0], dz = O[k2][1] - O[k][1], len = std::hypot(dx, dz);
        // The corner order makes (dz, -dx) point outward: with the axis along x, side 0 runs
        // towards +x and its normal is -z.
        const w3V3 n{len > 0 ? dz / len : 0, 0, len > 0 ? -dx / len : 0};
        poolQuad(*coping,
                 {{{O[k][0], top - 0.4, O[k][1]}, {O[k2][0], top - 0.4, O[k2][1]}, {O[k2][0], yt, O[k2][1]},
                   {O[k][0], yt, O[k][1]}}},
                 n, 2);
        // The inner face ends at top + 0.06, below the water at top + 0.08, so no gap shows at the
        // water line.
        poolQuad(*coping,
                 {{{I[k][0], yt, I[k][1]}, {I[k2][0], yt, I[k2][1]}, {I[k2][0], top + 0.06, I[k2][1]},
                   {I[k][0], top + 0.06, I[k][1]}}},
                 {-n[0], -n[1], -n[2]}, 2);
      }
    ++count;
  }
  if (count > 0) out.texs["pool3"] = wtFlatTexture(64, 176, 206, 255, 10);
  return count;
}

}  // namespace ov::tile
