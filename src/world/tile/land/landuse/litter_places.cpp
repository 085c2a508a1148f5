// Three figures-only steps of the land-use pass: the litter count of leaf-dropping
// trees, the lawn sprinklers of suburban houses and the tile's named places.
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "world/tile/buildings/building_ctx.h"
#include "world/tile/kit/gen2_prims.h"
#include "world/tile/kit/ground.h"
#include "world/tile/land/landuse/land_steps.h"
#include "world/tile/kit/lonlat.h"
#include "world/tile/ground/paved.h"
#include "world/tile/ground/raster.h"
#include "world/tile/ground/tile_state.h"
#include "world/tile/kit/i3d_writer.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {
namespace {
// Any name outside this list, an unknown one too, counts as a leaf-dropping tree.
bool lpEvergreen(const std::string& sp) {
  return sp == "fir" || sp == "pine" || sp == "bush" || sp == "palm" || sp == "cactus" || sp == "joshua" ||
         sp == "cypress";
}
// The catch-all kind "yes" is let in here because the caller's area limits sort out what is too
// small or too large for a house.
bool lpHouse(const std::string& k) { return w3IsHouse(k) || k == "bungalow" || k == "yes"; }

// Mean of the points in metres, a closing copy of the first left out; false below 3 points.
bool lpCentre(const wtPts& p, double mpu, double& x, double& z) {
  size_t n = p.size();
  if (n > 1 && p.front() == p.back()) --n;
  if (p.size() < 3 || n == 0) return false;
  x = z = 0;
  for (size_t i = 0; i < n; ++i) x += p[i][0] * mpu, z += p[i][1] * mpu;
  x /= double(n), z /= double(n);
  return true;
}
std::string lpPlace(const char* k, const std::string& name, double x, double z) {
  return fmt::format("  <place k=\"{}\" name=\"{}\" x=\"{:.1f}\" z=\"{:.1f}\"/>", k, xmlAttr(name), x, z);
}
}  // namespace

// Leaves fx.litter as it was when the raster is empty or the tile has no tree state; otherwise one
// pass over the species names gives the count.
void lx3Litter(const wtTileIn& t, const wtGround&, const wg3Ground& wg, const NewMeshFn&, wl2Out&,
               const lx3TileState* st, lx3FX& fx, double mpu) {
  if (wg.S <= 0 || !st || st->sp.empty()) return;
  // Tested at the tile's middle and on both sides of the equator: nearer to it than 28 degrees no
  // litter is counted.
  if (std::abs(lx3LonLat(t, mpu, wg.size / 2, wg.size / 2).second) < 28) return;
  int64_t n = 0;
  for (const auto& sp : st->sp) n += !lpEvergreen(sp);
  fx.litter = n;
}

// Works in two passes: the first gathers the centres of house-sized buildings, the second tries
// spots around each until ten sprinklers stand, at most one to a house.
void lx3Sprinklers(const wtTileIn& t, const wtGround& g, const wg3Ground& wg, lx3FX& fx, double mpu) {
  if (wg.S <= 0 || wg.mask.empty()) return;
  std::vector<std::array<double, 2>> houses;
  for (const auto& b : t.Bld) {
    if (!lpHouse(b.Kind) || b.Pts.size() < 3) continue;
    double a = 0;
    // Shoelace sum in square metres, halved below. The modulo joins the last point to the first,
    // and a closing copy of the first adds zero. A 10 by 12 m house sums to 240 either way round,
    // so 120, which is within the limits.
    for (size_t i = 0; i < b.Pts.size(); ++i) {
      const auto &p = b.Pts[i], &q = b.Pts[(i + 1) % b.Pts.size()];
      a += (p[0] * q[1] - q[0] * p[1]) * mpu * mpu;
    }
    a = std::abs(a) / 2;
    double cx = 0, cz = 0;
    if (a >= 60 && a <= 450 && lpCentre(b.Pts, mpu, cx, cz)) houses.push_back({cx, cz});
  }
  if (houses.size() < 6) return;
  const double size = wg.size;
  int64_t placed = 0;
  for (size_t i = 0; i < houses.size() && placed < 10; ++i) {
    const double cx = houses[i][0], cz = houses[i][1];
    // The choice hangs on the house's centre alone, so a rebuilt tile picks the same houses.
    if (!(wl2Hash(0.31 * cx, 0.27 * cz) <= 0.18)) continue;
    for (int k = 0; k < 8; ++k) {
      // Eight spots 45 degrees apart, 12 m from the centre, turned by one radian per house so that
      // neighbours don't all start on the same side. The first spot that passes wins.
      const double a = double(k) * std::numbers::pi / 4 + double(i);
      const double x = cx + 12 * std::cos(a), z = cz + 12 * std::sin(a);
      // Must come before wg.at, so that the raster is asked only for points at least 2 m inside
      // the tile.
      if (!(x >= 2 && x <= size - 2 && z >= 2 && z <= size - 2)) continue;
      const size_t p = wg.at(x, z);
      if (wg.cls[p] != 1 || !(wg.rd[p] > 3) || wg.mask[p] != 0 || (wg.pv && wg.pv->near(x, z, 2))) continue;
      fx.spr.push_back(fmt::format("  <sprinkler x=\"{:.2f}\" y=\"{:.2f}\" z=\"{:.2f}\"/>", x, g.at(x, z), z));
      ++placed;
      break;
    }
  }
}

// Reads fx.lifts and fx.parks, so both must be filled before this runs.
void lx3Places(const wtTileIn& t, lx3FX& fx, double mpu) {
  if (!t.LX) return;
  const double size = t.Units * mpu;
  // Half open: a centre exactly on the far edge is left out here.
  const auto inTile = [size](double x, double z) { return x >= 0 && x < size && z >= 0 && z < size; };
  double x = 0, z = 0;
  for (const auto& a : t.LX->Golf)
    if (a.K == "course" && lpCentre(a.P, mpu, x, z) && inTile(x, z)) fx.places.push_back(lpPlace("golf", a.Nm, x, z));
  for (const auto& a : t.LX->WS)
    if (lpCentre(a.P, mpu, x, z) && inTile(x, z)) fx.places.push_back(lpPlace("ski", a.Nm, x, z));
  // A lift gives the ski place only when the input lists no WS area; the first one with a path is
  // used, at its first point.
  if (t.LX->WS.empty())
    for (const auto& l : fx.lifts)
      if (!l.path.empty()) {
        fx.places.push_back(lpPlace("ski", l.name, l.path[0][0], l.path[0][2]));
        break;
      }
  for (const auto& p : fx.parks) fx.places.push_back(lpPlace("natpark", p.name, p.x, p.z));
}

}  // namespace ov::tile
