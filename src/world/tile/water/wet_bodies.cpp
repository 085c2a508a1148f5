// Wetlands: bodies whose open water lies where an openness noise passes the kind's
// threshold and the ground before the water stage lies near the lattice level.
#include <algorithm>
#include <cmath>
#include <string_view>

#include "world/tile/kit/ground.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/water/model.h"
namespace ov::tile {

namespace {
// Wetlands carry a field instead of one fixed level: wa3WetBodies gives the bodies a common level
// lattice and ground copy, and field() combines outline, noise and ground at the point asked for.
// The threshold is what open() has to exceed; open() stays within 0 to 1, so kinds at 9.0 never
// open.
double threshold(const std::string& k) {
  static const std::map<std::string, double, std::less<>> kThr = {
      {"swamp", 0.5},  {"mangrove", 0.5},   {"marsh", 0.56},      {"saltmarsh", 0.56},
      {"reedbed", 0.6}, {"bog", 0.62},      {"fen", 0.62},        {"string_bog", 0.62},
      {"wet_meadow", 0.74}, {"palsa_bog", 0.9}, {"tidalflat", 9.0}, {"saltern", 9.0}};
  auto it = kThr.find(k);
  return it == kThr.end() ? 0.58 : it->second;
}
}  // namespace

// The four lattice corners get hashed values from 0 to 1, blended with smoothstep weights. Cells
// that share a corner agree on its value, so the noise has no jumps at whole coordinates.
double wa3VNoise(int64_t seed, double x, double z) {
  const double fi = std::floor(x), fj = std::floor(z);
  const int64_t i = w3FloorI(x), j = w3FloorI(z);
  const double fx = x - fi, fz = z - fj;
  const double sx = fx * fx * (3 - 2 * fx), sz = fz * fz * (3 - 2 * fz);
  auto v = [seed](int64_t p, int64_t q) {
    const uint64_t h = uint64_t(p) * 374761393u + uint64_t(q) * 668265263u + uint64_t(seed) * 2147483647u;
    uint32_t u = uint32_t(h);
    u = u ^ ((u ^ 0x5bd1e995u) >> 13) ^ 0x5bd1e995u;
    const uint32_t m = u * 1274126177u;
    return double(m & 0xFFFFu) / 65535.0;
  };
  return (1 - sz) * ((1 - sx) * v(i, j) + sx * v(i + 1, j)) + sz * ((1 - sx) * v(i, j + 1) + sx * v(i + 1, j + 1));
}

// Blends the lattice corners that exist and divides by their weight. In the middle of a lattice
// cell one corner alone weighs 0.25 and its level is returned; at fx = fz = 0.6 the corner (i, j)
// alone weighs 0.16 and the result is NaN.
double wa3Wet::level(double x, double z) const {
  if (!lv || !(step > 0)) return kWaterNaN;
  const double a = x / step, b = z / step;
  const int64_t i = w3FloorI(a), j = w3FloorI(b);
  const double fx = a - std::floor(a), fz = b - std::floor(b);
  const int64_t pi[4] = {i, i + 1, i, i + 1}, pj[4] = {j, j, j + 1, j + 1};
  const double wt[4] = {(1 - fx) * (1 - fz), fx * (1 - fz), (1 - fx) * fz, fx * fz};
  double ws = 0, sum = 0;
  for (int c = 0; c < 4; ++c) {
    auto it = lv->find({pi[c], pj[c]});
    if (it == lv->end()) continue;
    ws += wt[c];
    sum += wt[c] * it->second;
  }
  if (ws < 0.25) return kWaterNaN;
  return sum / ws;
}

double wa3Wet::ground0(double x, double z) const {
  if (!g0 || n < 2 || !(cell > 0) || g0->size() != size_t(n * n)) return 0;
  const double a = x / cell, b = z / cell;
  // Held to n - 2 so that i + 1 and j + 1 stay in the grid; a point outside takes the height at
  // the nearest edge.
  const int64_t i = std::clamp<int64_t>(w3FloorI(a), 0, n - 2), j = std::clamp<int64_t>(w3FloorI(b), 0, n - 2);
  const double fx = std::clamp(a - double(i), 0.0, 1.0), fz = std::clamp(b - double(j), 0.0, 1.0);
  const auto& h = *g0;
  auto H = [&](int64_t c, int64_t r) { return h[size_t(c + n * r)]; };
  return (1 - fz) * ((1 - fx) * H(i, j) + fx * H(i + 1, j)) + fz * ((1 - fx) * H(i, j + 1) + fx * H(i + 1, j + 1));
}

double wa3Wet::open(double x, double z) const {
  // The tile's offset turns local into world positions, so neighbouring tiles sample one
  // continuous noise.
  const double X = x + gx, Z = z + gz;
  return 0.65 * wa3VNoise(1301, X / 70, Z / 70) + 0.35 * wa3VNoise(1302, X / 23, Z / 23);
}

std::pair<double, double> wa3Wet::field(double sd0, double x, double z) const {
  const double l = level(x, z);
  if (std::isnan(l)) return {kWaterInf, kWaterNaN};
  // Negative only where all three terms are. With sd0 = -10, thr = 0.56, openness 0.66 and ground
  // 5 cm above the level, they are -10, -3 and -0.42, and the result is -0.42.
  const double s = std::max({sd0, 30 * (thr - open(x, z)), 6 * (ground0(x, z) - (l + 0.12))});
  return {s, l};
}

std::vector<wl3Body> wa3WetBodies(const wtTileIn& t, const wtGround& grid, const std::vector<double>& g0, double mpu) {
  std::vector<wl3Body> r;
  if (!t.WX || t.WX->Wet.empty() || t.WX->WetLv.empty()) return r;
  const double size = t.Units * mpu;
  const double step = 0.0625 * size;
  if (!(step > 0) || !std::isfinite(step)) return r;
  auto lv = std::make_shared<std::map<std::pair<int64_t, int64_t>, double>>();
  for (const auto& e : t.WX->WetLv) {
    // A level that isn't finite is left out, and level() then treats that node as missing.
    const double level = e[2] - t.HMin;
    if (!std::isfinite(level)) continue;
    (*lv)[{w3RoundI(e[0] * mpu / step), w3RoundI(e[1] * mpu / step)}] = level;
  }
  // One copy of the heights is shared by all bodies, so they don't depend on the caller's vector
  // afterwards.
  auto g0s = std::make_shared<const std::vector<double>>(g0);
  for (const auto& a : t.WX->Wet) {
    if (a.P.size() <= 2 || a.P.size() > kMaxWaterEntryPoints) continue;
    auto w = std::make_shared<wa3Wet>();
    w->kind = a.K;
    w->thr = threshold(a.K);
    w->lv = lv;
    w->step = step;
    w->g0 = g0s;
    w->n = grid.n;
    w->cell = grid.cell;
    w->gx = double(t.X) * size;
    w->gz = double(t.Y) * size;
    wl3Body b;
    b.kind = "wetland";
    b.y = {0};
    bool ok = true;
    for (const auto& p : a.P) {
      b.pts.push_back({p[0] * mpu, p[1] * mpu});
      b.grow(b.pts.back());
      ok = ok && std::isfinite(b.pts.back()[0]) && std::isfinite(b.pts.back()[1]);
    }
    if (!ok) continue;
    // ring repeats the first point at its end, while pts stays open.
    b.ring = b.pts;
    b.ring.push_back(b.pts[0]);
    b.wet = std::move(w);
    r.push_back(std::move(b));
  }
  return r;
}

}  // namespace ov::tile
