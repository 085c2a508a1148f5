/*
 * Chooses animal spots and appends them as wild lines to fx, working through deer, gulls,
 * alligators and pasture herds in that order. Each candidate passes through WlPlacer::place, which
 * checks the ground raster, the animals already placed and, for wide road gaps, lx3RoadIndex. The
 * placed list is shared by all kinds, so an earlier group can take room from a later one.
 * Positions and headings come from the input and from hashes, so a tile repeats exactly.
 */
#include "world/tile/land/landuse/wildlife.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <set>

#include <fmt/format.h>

#include "world/tile/kit/gen2_prims.h"
#include "world/tile/kit/ground.h"
#include "world/tile/land/landuse/crop_fields.h"
#include "world/tile/land/landuse/land_steps.h"
#include "world/tile/kit/lonlat.h"
#include "world/tile/ground/paved.h"
#include "world/tile/ground/raster.h"
#include "world/tile/ground/stages.h"
#include "world/tile/kit/i3d_writer.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {
namespace {

struct WlPlacer {
  const wtTileIn& t;
  const wtGround& g;
  const wg3Ground& wg;
  lx3FX& fx;
  const lx3RoadIndex& roads;
  double mpu, size;
  std::vector<w3V2> placed;

  // Returns true only when a line was written, so callers count on that. Spacing is measured to
  // animals of every kind, but with the newcomer's own distance.
  bool place(const std::string& kind, double x, double z, double r, double spacing, double road) {
    // Written as a negated range so that a NaN coordinate is refused too.
    if (!(x >= 3 && x <= size - 3 && z >= 3 && z <= size - 3)) return false;
    const size_t k = wg.at(x, z);
    // The raster is asked for 8.5 m at most; a wider gap is settled by the road index below. The
    // size test also refuses everything when rd is empty.
    if (k >= wg.rd.size() || !(wg.rd[k] > std::min(road, 8.5)) || wg.mask[k] != 0) return false;
    for (const auto& p : placed)
      if (std::hypot(p[0] - x, p[1] - z) < spacing) return false;
    // dist returns the limit itself when no road is nearer, so the strict comparison accepts a
    // spot with exactly the wanted gap.
    if (road > 8.5 && roads.dist(x, z, road) < road) return false;
    fx.wild.push_back(fmt::format("  <wild k=\"{}\" x=\"{:.2f}\" y=\"{:.2f}\" z=\"{:.2f}\" yaw=\"{:.2f}\" r=\"{:.1f}\"/>",
                                  xmlAttr(kind), x, g.at(x, z), z, wl2Hash(0.7 * x, 1.3 * z) * 2 * std::numbers::pi, r));
    placed.push_back({x, z});
    return true;
  }
  bool onTile(double x, double z) const { return x > 0 && x < size && z > 0 && z < size; }

  // Walks an outline's segments every step and tries the two points off each midpoint.
  void shore(const wtPts& pts, size_t div, double off, const std::string& kind, double r, double spacing,
             double road, int64_t& n, int64_t most) {
    const size_t np = pts.size();
    if (np > kLx3MaxOutline) return;
    // Samples roughly div segments spread over the outline: 100 points with div 6 give step 16 and
    // segments 0, 16 up to 96. The floor of 1 keeps short outlines from looping forever.
    const size_t step = std::max<size_t>(np / div, 1);
    // n belongs to the caller and runs on over several outlines, so most caps the whole group and
    // not one shore.
    for (size_t i = 0; i + 1 < np && n < most; i += step) {
      const double ax = pts[i][0] * mpu, az = pts[i][1] * mpu, bx = pts[i + 1][0] * mpu, bz = pts[i + 1][1] * mpu;
      const double dx = bx - ax, dz = bz - az, L = std::hypot(dx, dz);
      // Also keeps the division by L below away from zero.
      if (!(L >= 1)) continue;
      const double mx = (ax + bx) / 2, mz = (az + bz) / 2, nx = -dz / L, nz = dx / L;
      // Both sides are tried because the outline's winding is not relied on; the first that
      // succeeds ends the segment, so it gets one animal at most.
      for (const double s : {-1.0, 1.0}) {
        const double x = mx + s * off * nx, z = mz + s * off * nz;
        // The tile test has to come first, before the point is used to index the raster.
        if (!onTile(x, z) || wg.mask[wg.at(x, z)] != 0) continue;
        if (place(kind, x, z, r, spacing, road)) {
          ++n;
          break;
        }
      }
    }
  }
};

int64_t wlCell(double v, double cell) { return w3TruncI(v / cell); }

}  // namespace

// Distances are to the road's edge, so a point on the centre line of a 6 m road gives -3 and one
// 10 m from that line gives 7, if limit allows.
double lx3RoadDist(const wtTileIn& t, double mpu, double x, double z, double limit) {
  double d = limit;
  for (const auto& r : t.Roads) {
    const double hw = r.Width / 2;
    for (size_t j = 0; j + 1 < r.Pts.size(); ++j) {
      const double ax = r.Pts[j][0] * mpu, az = r.Pts[j][1] * mpu, bx = r.Pts[j + 1][0] * mpu, bz = r.Pts[j + 1][1] * mpu;
      // A segment whose box grown by d + hw misses the point cannot lower d. The box shrinks as
      // nearer roads are found.
      const double m = d + hw;
      if (x < std::min(ax, bx) - m || x > std::max(ax, bx) + m || z < std::min(az, bz) - m || z > std::max(az, bz) + m)
        continue;
      d = std::min(d, wg3SegDist(x, z, ax, az, bx, bz) - hw);
    }
  }
  return d;
}

namespace {
constexpr double kWlCell = 32;
}  // namespace

// The index covers the square from lo_ to hi_ on both axes. Each segment is listed in every cell
// that its box, widened by half the road, touches.
lx3RoadIndex::lx3RoadIndex(const wtTileIn& t, double mpu, double margin)
    : lo_(-margin), hi_(t.Units * mpu + margin) {
  for (const auto& r : t.Roads)
    for (size_t j = 0; j + 1 < r.Pts.size(); ++j) {
      const Seg s{r.Pts[j][0] * mpu, r.Pts[j][1] * mpu, r.Pts[j + 1][0] * mpu, r.Pts[j + 1][1] * mpu, r.Width / 2};
      const uint32_t id = uint32_t(segs_.size());
      segs_.push_back(s);
      const double x0 = std::max(lo_, std::min(s.ax, s.bx) - std::abs(s.hw));
      const double x1 = std::min(hi_, std::max(s.ax, s.bx) + std::abs(s.hw));
      const double z0 = std::max(lo_, std::min(s.az, s.bz) - std::abs(s.hw));
      const double z1 = std::min(hi_, std::max(s.az, s.bz) + std::abs(s.hw));
      // A segment wholly outside stays in segs_ without a cell, because the full scan in dist
      // still needs it.
      if (!(x0 <= x1 && z0 <= z1)) continue;
      for (int64_t i = w3FloorI(x0 / kWlCell); i <= w3FloorI(x1 / kWlCell); ++i)
        for (int64_t k = w3FloorI(z0 / kWlCell); k <= w3FloorI(z1 / kWlCell); ++k) cells_[{i, k}].push_back(id);
    }
  seen_.assign(segs_.size(), 0);
}

// Writes seen_ and stamp_ although const, so one index must not be queried from two threads at
// once.
double lx3RoadIndex::dist(double x, double z, double limit) const {
  double d = limit;
  const auto visit = [&](const Seg& s) {
    const double m = d + s.hw;
    if (x < std::min(s.ax, s.bx) - m || x > std::max(s.ax, s.bx) + m || z < std::min(s.az, s.bz) - m ||
        z > std::max(s.az, s.bz) + m)
      return;
    d = std::min(d, wg3SegDist(x, z, s.ax, s.az, s.bx, s.bz) - s.hw);
  };
  const double reach = std::abs(limit);
  // Beyond the indexed square the cells could lack a road, so all segments are scanned. With the
  // default margin of 64 a point on the tile and a limit of 30 stay inside.
  if (!(x - reach >= lo_ && x + reach <= hi_ && z - reach >= lo_ && z + reach <= hi_)) {
    for (const Seg& s : segs_) visit(s);
    return d;
  }
  // A new stamp marks all segments unseen without clearing the array. When the counter wraps to 0,
  // old stamps could match again, so the array is reset and counting restarts at 1.
  if (++stamp_ == 0) std::fill(seen_.begin(), seen_.end(), 0), stamp_ = 1;
  // With x = 100 and a reach of 30 this visits cells 2 to 4.
  for (int64_t i = w3FloorI((x - reach) / kWlCell); i <= w3FloorI((x + reach) / kWlCell); ++i)
    for (int64_t k = w3FloorI((z - reach) / kWlCell); k <= w3FloorI((z + reach) / kWlCell); ++k) {
      const auto it = cells_.find({i, k});
      if (it == cells_.end()) continue;
      for (const uint32_t id : it->second)
        if (seen_[id] != stamp_) seen_[id] = stamp_, visit(segs_[id]);
    }
  return d;
}

void lx3Wild(const wtTileIn& t, const wtGround& g, const wg3Ground& wg, lx3FX& fx, double mpu) {
  if (wg.S <= 0 || wg.mask.empty()) return;
  const lx3RoadIndex roads(t, mpu);
  WlPlacer P{t, g, wg, fx, roads, mpu, wg.size, {}};
  const auto [lon, lat] = lx3LonLat(t, mpu, wg.size / 2, wg.size / 2);

  // Deer at the edges of woods, away from buildings.
  std::set<std::pair<int64_t, int64_t>> built;
  // A building counts by its first outline point alone, in 100 m cells.
  for (const auto& b : t.Bld)
    if (!b.Pts.empty()) built.insert({wlCell(b.Pts[0][0] * mpu, 100), wlCell(b.Pts[0][1] * mpu, 100)});
  std::map<std::pair<int64_t, int64_t>, int64_t> trees;  // (z cell, x cell) → trees
  for (const auto& tr : t.Trees)
    if (tr.size() >= 3) ++trees[{wlCell(tr[1] * mpu, 20), wlCell(tr[0] * mpu, 20)}];
  int64_t deer = 0;
  for (const auto& [cell, n] : trees) {
    if (deer >= 6) break;
    // Three trees in a 20 m cell make a wood; a neighbour cell with no tree at all makes its edge.
    // Cells come in rising z, then x, so the cap of six fills from the low-z side.
    if (n < 3) continue;
    const int64_t cz = cell.first, cx = cell.second;
    for (const auto& [ox, oz] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
      const int64_t nx = cx + ox, nz = cz + oz;
      if (trees.count({nz, nx})) continue;
      const double x = (double(nx) + 0.5) * 20, z = (double(nz) + 0.5) * 20;
      if (!P.onTile(x, z)) continue;
      const int c = wg.cls[wg.at(x, z)];
      if (c != 1 && c != 2) continue;
      const int64_t bx = w3FloorI(x / 100), bz = w3FloorI(z / 100);
      bool nearBuilt = false;
      // With the 3 by 3 block of cells empty, each building's first point is over 100 m away.
      for (int64_t i = -1; i <= 1; ++i)
        for (int64_t j = -1; j <= 1; ++j) nearBuilt = nearBuilt || built.count({bx + i, bz + j});
      if (nearBuilt) continue;
      if (P.place("deer", x, z, 6, 120, 30)) {
        ++deer;
        break;
      }
    }
  }

  // Gulls along seas, beaches and larger lakes.
  int64_t gulls = 0;
  for (const auto& s : t.Sea) P.shore(s.Pts, 6, 5, "gull", 0, 35, 8, gulls, 8);
  if (t.WX)
    for (const auto& b : t.WX->Beach) P.shore(b.P, 6, 5, "gull", 0, 35, 8, gulls, 8);
  // Lakes need at least 13 outline points, which stands in for size; they only get what seas and
  // beaches left of the eight gulls.
  for (const auto& w : t.WaterL)
    if (w.Line == 0 && (w.K == "lake" || w.K == "reservoir" || w.K == "bay" || w.K == "lagoon") && w.Pts.size() >= 13)
      P.shore(w.Pts, 6, 5, "gull", 0, 35, 8, gulls, 8);

  // Alligators on the Gulf coast.
  if (lat > 24.5 && lat < 33.5 && lon > -98 && lon < -79.5) {
    int64_t gators = 0;
    if (t.WX)
      for (const auto& a : t.WX->Wet)
        if (a.K == "swamp" || a.K == "marsh" || a.K == "mangrove" || a.K == "saltmarsh")
          P.shore(a.P, 4, 1.5, "gator", 2, 70, 25, gators, 3);
    for (const auto& w : t.WaterL)
      if (w.Line == 0 && (w.K == "pond" || w.K == "lake" || w.K == "water"))
        P.shore(w.Pts, 4, 1.5, "gator", 2, 70, 25, gators, 3);
  }

  // Cows and horses on pastures.
  if (!t.LX) return;
  const bool horseBox = (lat > 37.6 && lat < 38.6 && lon > -85.2 && lon < -84) ||
                        (lat > 28.8 && lat < 29.5 && lon > -82.5 && lon < -81.8);
  int64_t herd = 0;
  for (size_t j = 0; j < t.LX->Past.size() && herd < 16; ++j) {
    const lx3Area& a = t.LX->Past[j];
    if (a.P.size() < 3 || a.P.size() > kLx3MaxOutline) continue;
    std::string kind = a.K;
    // The draw depends on the pasture's index, so in these boxes about 70 percent of the
    // unlabelled pastures hold horses, the same ones on every run.
    if (kind.empty()) kind = (horseBox && wl2Hash(double(j), 2.2) < 0.7) ? "horse" : "cow";
    const int64_t most = kind == "horse" ? 3 : 8;
    wg3Poly poly;
    for (const auto& p : a.P) poly.push_back({p[0] * mpu, p[1] * mpu});
    double x0 = poly[0][0], z0 = poly[0][1], x1 = x0, z1 = z0;
    for (const auto& p : poly)
      x0 = std::min(x0, p[0]), x1 = std::max(x1, p[0]), z0 = std::min(z0, p[1]), z1 = std::max(z1, p[1]);
    int64_t here = 0;
    // Sixty tries bound the work, so a thin or crowded pasture may end with fewer animals than its
    // share.
    for (int k = 0; k < 60 && here < most && herd < 16; ++k) {
      // x and z step their hashes by 7 and 5 per pasture. With equal steps, neighbouring pastures
      // would repeat the same pairs of fractions.
      const double x = x0 + (x1 - x0) * wl2Hash(7.0 * double(j) + k, 1.1);
      const double z = z0 + (z1 - z0) * wl2Hash(5.0 * double(j) + k, 2.3);
      if (!wg3InPoly(poly, x, z)) continue;
      double r = 12;
      // The radius is 12 only if the points 12 m away along both axes are in the pasture too, else
      // 4. It also sets the road gap: 27 m or 19 m.
      for (const auto& [ox, oz] : {std::pair{12.0, 0.0}, {-12.0, 0.0}, {0.0, 12.0}, {0.0, -12.0}})
        if (!wg3InPoly(poly, x + ox, z + oz)) r = 4;
      if (P.place(kind, x, z, r, 7, 15 + r)) ++here, ++herd;
    }
  }
}

}  // namespace ov::tile
