// The ground under bridge decks is lowered so that the deck spans open space.
#include <algorithm>
#include <cmath>

#include "world/tile/kit/ground.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/water/model.h"
#include "world/tile/water/stages.h"
namespace ov::tile {

// For each bridge road the deck is rebuilt as a line in metres with heights above HMin and running
// lengths. Ground nodes near that line are then lowered to a set depth below the deck, never
// raised. Bridges with missing or non-finite data are skipped, and a malformed grid is left
// untouched.
void wl3ClearUnder(wtTileIn& t, wtGround& grid, bool shallow, double mpu) {
  if (grid.n < 2 || !(grid.cell > 0) || grid.h.size() != size_t(grid.n * grid.n)) return;
  for (const auto& r : t.Roads) {
    if (r.Bridge != 1 || r.Pts.size() < 2 || r.Y.size() != r.Pts.size() || r.Pts.size() > kMaxWaterEntryPoints) continue;
    wtPts line;
    std::vector<double> y, s;
    line.reserve(r.Pts.size());
    double minX = kWaterInf, minZ = kWaterInf, maxX = -kWaterInf, maxZ = -kWaterInf;
    bool finite = true;
    for (size_t i = 0; i < r.Pts.size(); ++i) {
      wtPt p{r.Pts[i][0] * mpu, r.Pts[i][1] * mpu};
      line.push_back(p);
      y.push_back(r.Y[i] - t.HMin);
      // Running length from the start, so s.back() is the deck's whole length.
      s.push_back(i == 0 ? 0.0 : s[i - 1] + std::hypot(p[0] - line[i - 1][0], p[1] - line[i - 1][1]));
      minX = std::min(minX, p[0]), maxX = std::max(maxX, p[0]);
      minZ = std::min(minZ, p[1]), maxZ = std::max(maxZ, p[1]);
      finite = finite && std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(y.back());
    }
    if (!finite) continue;
    const double L = s.back();
    // The extra three quarters of a cell catches nodes just beside the deck, whose slopes would
    // otherwise rise into it.
    const double radius = r.Width * 0.5 + grid.cell * 0.75;
    if (!(radius >= 0)) continue;
    // Only nodes within the radius of the deck's bounds can be reached.
    const int64_t last = grid.n - 1;
    const int64_t k0 = std::clamp<int64_t>(w3FloorI((minX - radius) / grid.cell), 0, last);
    const int64_t k1 = std::clamp<int64_t>(w3FloorI((maxX + radius) / grid.cell) + 1, 0, last);
    const int64_t j0 = std::clamp<int64_t>(w3FloorI((minZ - radius) / grid.cell), 0, last);
    const int64_t j1 = std::clamp<int64_t>(w3FloorI((maxZ + radius) / grid.cell) + 1, 0, last);
    for (int64_t j = j0; j <= j1; ++j)
      for (int64_t k = k0; k <= k1; ++k) {
        const wl3Seg q = wl3DistSeg(line, {double(k) * grid.cell, double(j) * grid.cell});
        if (q.d > radius) continue;
        const size_t i = size_t(q.i);
        const double st = s[i] + (s[i + 1] - s[i]) * q.t;
        // The last half metre at both ends stays as it is, where the deck meets the bank.
        if (st < 0.5 || st > L - 0.5) continue;
        const double deck = y[i] + (y[i + 1] - y[i]) * q.t;
        // The depth grows from the ends to 1.1 m at 4 m in; 2 m from an end it is 0.8 m.
        const double depth = shallow ? 0.15 : 0.5 + 0.6 * std::min(1.0, std::min(st, L - st) * 0.25);
        double& h = grid.h[size_t(j * grid.n + k)];
        // Taking the minimum lets crossing bridges be handled in any order.
        h = std::min(h, deck - depth);
      }
  }
}

}  // namespace ov::tile
