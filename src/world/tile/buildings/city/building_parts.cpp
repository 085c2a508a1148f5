// The building-part records of a tile, built after the main buildings in order of their
// starting height, each through the building dispatcher with a name atlas of their own.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "world/tile/buildings/building_ops.h"
#include "world/tile/kit/footprints.h"
#include "world/tile/buildings/city/party_walls.h"
#include "world/tile/kit/style_regions.h"
#include "world/tile/kit/building_limits.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/night.h"
namespace ov::tile {
// Picks the edge whose midpoint lies nearest any street. The strict comparison keeps the earlier
// edge on a tie, and 0 is returned when no edge reaches 3 m or there are no streets.
int64_t wl3PartDoorWall(const wtPts& poly, const std::vector<std::vector<wl2P>>& streets) {
  int64_t best = 0;
  double bestD = INFINITY;
  for (size_t i = 0; i < poly.size(); ++i) {
    const auto& a = poly[i];
    const auto& b = poly[(i + 1) % poly.size()];
    if (!(std::hypot(b[0] - a[0], b[1] - a[1]) >= 3)) continue;
    const double mx = (a[0] + b[0]) / 2, mz = (a[1] + b[1]) / 2;
    for (const auto& s : streets) {
      const double d = wl2Dist(s, mx, mz);
      if (d < bestD) bestD = d, best = int64_t(i);
    }
  }
  return best;
}

void wl3Pieces(const wtTileIn& t, wtGround& grid, const wl2GetFn& get, wl2Out& out,
               const std::vector<std::vector<wl2P>>& streets, const std::vector<double>& streetHW, int64_t tier,
               double mpu, const std::vector<std::vector<double>>& covers) {
  w3ShopNames names;
  names.tex = "shopnames3p";
  names.at = std::make_shared<w3Blades>(newW3Blades());
  for (const auto& b : t.Bp)
    if (!b.SN.empty()) names.any = true;
  std::vector<size_t> order(t.Bp.size());
  std::iota(order.begin(), order.end(), size_t(0));
  // The stable sort keeps parts with equal starting heights in record order, so the build order
  // and the shared meshes come out the same each time.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return t.Bp[a].MinH < t.Bp[b].MinH; });
  const std::string region = w3RegionOf(&t, mpu);
  const bool sun = w3SunOf(&t, mpu);
  wu3Tile* ex = wu3TileOf(t, out);
  for (size_t j : order) {
    const wtBldIn& p = t.Bp[j];
    if (!wl3TakesPart(p) || !p.Held) continue;  // a part whose centroid another tile holds is that tile's
    const wtPts poly = wl3BldPoly(p.Pts, mpu);
    const auto h = wl3Heights(p, poly, grid);
    const double base = h[2], top = h[3];
    // Without a storey count, one is estimated from the height: a part 10 m tall gives (10 - 0.8)
    // / 3.3 = 2.8, so 3 storeys, and never fewer than 1.
    const int64_t levels = p.Levels > 0 ? p.Levels : std::max<int64_t>(1, w3RoundI((top - base - 0.8) / 3.3));
    // The same caps as the main buildings: more storeys or bays than any real building.
    if (levels > kWl2MaxStoreys) continue;
    bool tooWide = false;
    for (size_t i = 0; i < poly.size() && !tooWide; ++i) {
      const auto& a = poly[i];
      const auto& c = poly[(i + 1) % poly.size()];
      // Written as a negated test so that a bay count that does not compare, such as NaN, also
      // rejects the part.
      tooWide = !(wl2Bays(std::hypot(c[0] - a[0], c[1] - a[1])) <= kWl2MaxBays);
    }
    if (tooWide) continue;
    wl3In r;
    r.kind = p.Kind, r.fac = p.Facade, r.roof = p.Roof;
    r.poly.assign(poly.begin(), poly.end());
    r.base = base - 0.4, r.lo = base, r.top = top;
    r.levels = levels, r.doorWall = streets.empty() ? 0 : wl3PartDoorWall(poly, streets);
    // The offset keeps part numbers apart from the plain indices of the main buildings: part 5
    // becomes 100005.
    r.bi = int64_t(j) + 100000;
    r.streets = streets, r.streetHW = streetHW, r.tier = tier;
    r.half = t.Units * mpu / 2;
    r.drives = &out.drives;
    r.minH = p.MinH, r.rh = p.RH, r.rs = p.Rs, r.col = p.Col, r.mat = p.Mat;
    // The covers list the main buildings first and the parts after them, by record index j and not
    // by build order.
    const size_t ci = t.Bld.size() + j;
    if (ci < covers.size()) r.covers = covers[ci];
    r.shopK = p.SK, r.shopN = p.SN, r.names = &names;
    r.ex = ex;
    r.yr = p.Yr;
    r.reg = region, r.sun = sun;
    wl3Building(get, grid, r);
    out.bld++;
  }
  // Slots are painted as the parts ask for them, so the atlas is handed over only after the last
  // part. The parts' names pointer refers to this local and must not be kept beyond this call.
  names.finish(out);
}
}  // namespace ov::tile
