// Trees found in the ground photo: clusters of dark-green crowns off roads, buildings,
// water, parking and pitches join the tile's tree list.
#include <algorithm>
#include <cmath>
#include <set>

#include "world/tile/kit/gen2_prims.h"
#include "world/tile/ground/ground_ops.h"
#include "world/tile/ground/raster.h"
#include "world/tile/ground/stages.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {

namespace {
// Applied after sorting, so the cells with the smallest dark share are the ones dropped.
constexpr size_t kMaxPhotoTrees = 700;
std::vector<std::array<double, 2>> photoTreePts(const wtPts& p, double mpu) {
  std::vector<std::array<double, 2>> o;
  o.reserve(p.size());
  for (const auto& q : p) o.push_back({q[0] * mpu, q[1] * mpu});
  return o;
}
bool darkGreen(const uint8_t* p) {
  const wta3RGB c = wta3Tone(p[0], p[1], p[2]);
  const wta3Class k = wta3Kind(c.r, c.g, c.b);
  return k.cls == 4 && k.weight >= 0.5;
}
struct Candidate {
  double x, z, frac;
};
}  // namespace

// Appends the trees it finds to t.Trees and returns how many it added, or 0 when there is no
// usable photo. It works in metres and pixels and goes back to tile units only when storing.
int wta3Trees(wtTileIn& t, double mpu) {
  const std::optional<wta3Photo> ph = wta3PhotoOf(t, mpu);
  if (!ph) return 0;
  const ddsImage& img = *ph->img;
  const int W = img.W;
  const double size = t.Units * mpu, px = ph->px;
  wg3Ground mask;
  mask.S = W, mask.size = size, mask.px = px;
  mask.mask.assign(size_t(W) * size_t(W), 0);
  for (const auto& r : t.Roads)
    if (r.Pts.size() >= 2 && r.Bridge == 0 && r.Layer == 0)
      mask.line(photoTreePts(r.Pts, mpu), 1, std::max(1.5, r.Width / 2) + 1.5);
  for (const auto& b : t.Bld) {
    auto pts = photoTreePts(b.Pts, mpu);
    mask.fill(pts, 1);
    // The first point is repeated so that the 1 m outline also covers the closing edge. The
    // outline widens the footprint beyond its fill.
    if (pts.size() >= 2) {
      pts.push_back(pts.front());
      mask.line(pts, 1, 1);
    }
  }
  for (const auto& w : t.Water) mask.fill(photoTreePts(w.Pts, mpu), 1);
  for (const auto& w : t.WaterL) {
    if (w.Line == 1)
      mask.line(photoTreePts(w.Pts, mpu), 1, std::max(1.0, w.W / 2) + 1);
    else
      mask.fill(photoTreePts(w.Pts, mpu), 1);
  }
  for (const auto& p : t.Park) mask.fill(photoTreePts(p.Pts, mpu), 1);
  for (const auto& g : t.Green)
    if (g.K == "pitch") mask.fill(photoTreePts(g.Pts, mpu), 1);
  std::set<std::pair<int64_t, int64_t>> cells;
  for (const auto& r : t.Trees)
    if (r.size() >= 2) cells.insert({w3TruncI(r[0] * mpu / 5), w3TruncI(r[1] * mpu / 5)});

  std::vector<Candidate> cand;
  // Whole 10 m cells only: a 256 m tile gives 25 a side, and the last 6 m yield no candidates.
  const int64_t n = std::clamp<int64_t>(w3FloorI(size / 10), 0, W);
  const double c = 10 * px;
  for (int64_t i = 0; i < n; ++i)
    for (int64_t j = 0; j < n; ++j) {
      int64_t total = 0, dark = 0;
      double sx = 0, sz = 0;
      const int64_t r0 = w3TruncI(double(i) * c), r1 = std::min<int64_t>(w3TruncI(double(i + 1) * c), W);
      const int64_t c0 = w3TruncI(double(j) * c), c1 = std::min<int64_t>(w3TruncI(double(j + 1) * c), W);
      for (int64_t row = r0; row < r1; ++row)
        for (int64_t col = c0; col < c1; ++col) {
          ++total;
          // Masked pixels stay in `total`, so a cell more than 55 % masked can never qualify.
          if (mask.mask[size_t(col) + size_t(row) * size_t(W)] || !darkGreen(img.at(int(col), int(row)))) continue;
          ++dark, sx += double(col) + 0.5, sz += double(row) + 0.5;
        }
      if (total == 0 || dark == 0) continue;
      const double frac = double(dark) / double(total);
      if (frac < 0.45) continue;
      // Mean of the dark pixel centres, in metres. At 4 px per metre, 40 columns by 18 rows give x
      // = 20 / 4 = 5 and z = 9 / 4 = 2.25.
      const double x = sx / double(dark) / px, z = sz / double(dark) / px;
      const int64_t mr = std::min<int64_t>(w3TruncI(px * z), W - 1), mc = std::min<int64_t>(w3TruncI(px * x), W - 1);
      // The mean can land on masked ground although no masked pixel was counted, as with crowns on
      // both sides of a road.
      if (mask.mask[size_t(mc) + size_t(mr) * size_t(W)]) continue;
      bool near = false;
      // Looks at the 5 m cell and its eight neighbours. New candidates are not entered in `cells`,
      // so they do not suppress each other.
      for (int64_t dx = -1; dx <= 1 && !near; ++dx)
        for (int64_t dz = -1; dz <= 1 && !near; ++dz) near = cells.count({w3TruncI(x / 5) + dx, w3TruncI(z / 5) + dz}) > 0;
      if (!near) cand.push_back({x, z, frac});
    }
  // Ties are broken by position, so the cap keeps the same trees on every run.
  std::stable_sort(cand.begin(), cand.end(), [](const Candidate& a, const Candidate& b) {
    if (a.frac != b.frac) return a.frac > b.frac;
    if (a.z != b.z) return a.z < b.z;
    return a.x < b.x;
  });
  if (cand.size() > kMaxPhotoTrees) cand.resize(kMaxPhotoTrees);
  constexpr double kPi = 3.14159265358979323846;
  for (const auto& k : cand) {
    const double N = std::clamp((k.frac - 0.45) / 0.55, 0.0, 1.0);
    const double D = wl2Hash(1.31 * k.x + 0.7, 0.77 * k.z + 2.9);
    double E = 7 + 8 * N + 4 * D;
    double F = 1.5;
    // Widens a ring of 16 samples by 0.75 m while at least half are dark; samples outside the
    // photo count as misses. F ends at the first radius that failed, or at 6.75 when all passed.
    while (F <= 6) {
      int hits = 0;
      for (int a = 0; a < 16; ++a) {
        const int64_t qx = w3TruncI(px * (k.x + F * std::cos(a * kPi / 8)));
        const int64_t qz = w3TruncI(px * (k.z + F * std::sin(a * kPi / 8)));
        if (qx >= 0 && qz >= 0 && qx < W && qz < W && darkGreen(img.at(int(qx), int(qz)))) ++hits;
      }
      if (hits < 8) break;
      F += 0.75;
    }
    // F still at 1.5 means the first ring failed, and the height from the dark share stands.
    // Otherwise F = 2.25 gives 9.75 m before the hash varies it.
    if (F > 1.5) E = std::clamp((3 + 3 * F) * (0.9 + 0.2 * D), 6.0, 24.0);
    const double h = double(w3RoundI(E * 10)) / 10;
    t.Trees.push_back({k.x / mpu, k.z / mpu, h, 0});
  }
  return int(cand.size());
}

}  // namespace ov::tile
