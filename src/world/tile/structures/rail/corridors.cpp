// Road corridors, the clearance tests and the node map of the rail and airfield stage.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "world/tile/kit/image_kit.h"
#include "world/tile/structures/rail/rail_air.h"
#include "world/tile/kit/polyline.h"
namespace ov::tile {

namespace ra3_corridors_impl {
// The distance wl3DistSeg gives for a line of the two points.
double segDist(const ra3P& a, const ra3P& b, double x, double z) {
  double dx = b[0] - a[0], dz = b[1] - a[1], l2 = dx * dx + dz * dz;
  // Clamping keeps the nearest point on the segment; two equal points count as a single point.
  double u = l2 > 0 ? std::min(1.0, std::max(0.0, ((x - a[0]) * dx + (z - a[1]) * dz) / l2)) : 0.0;
  return std::hypot(a[0] + u * dx - x, a[1] + u * dz - z);
}
}  // namespace ra3_corridors_impl
using namespace ra3_corridors_impl;

namespace ra3_corridors_impl {
std::atomic<bool> gIndexed{true};
}  // namespace ra3_corridors_impl
// Only stores the setting: neither ra3RoadAt nor ra3RoadIndex::at consults it.
bool ra3RoadIndexOn() { return ra3_corridors_impl::gIndexed.load(); }
void ra3SetRoadIndex(bool on) { ra3_corridors_impl::gIndexed.store(on); }

bool ra3Usable(double x, double z, double size) {
  return std::isfinite(x) && std::isfinite(z) && x > -kRa3FarAway && z > -kRa3FarAway && x < size + kRa3FarAway &&
         z < size + kRa3FarAway;
}

// Converts the tile's roads to metres with a bounding box each. Roads with fewer than two points,
// or a width that is NaN, not positive or above 60, are left out, and one unusable point or height
// drops the whole road. Positions in the result are what ra3RoadIndex stores, so the list must not
// be reordered afterwards.
ra3Roads_t ra3Roads(const wtTileIn& t, double mpu) {
  ra3Roads_t out;
  const double size = t.Units * mpu;
  for (const auto& r : t.Roads) {
    if (r.Pts.size() < 2 || !(r.Width > 0) || r.Width > 60) continue;
    ra3Road c;
    c.hw = r.Width * 0.5;
    // Wider roads lie slightly higher, up to a width of 20: width 7 gives 0.064, width 20 or more
    // gives 0.09.
    c.lift = std::min(r.Width, 20.0) * 0.002 + 0.05;
    c.oneWay = r.OneWay == 1;
    c.brid = r.Bridge == 1;
    // Heights count only when there is one per point; otherwise each y is NaN, which roadTest
    // reads as following the ground.
    bool ok = true, hasY = r.Y.size() == r.Pts.size();
    c.minX = c.minZ = std::numeric_limits<double>::infinity();
    c.maxX = c.maxZ = -std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < r.Pts.size(); ++i) {
      double x = r.Pts[i][0] * mpu, z = r.Pts[i][1] * mpu;
      double y = hasY ? r.Y[i] - t.HMin : std::nan("");
      if (!ra3Usable(x, z, size) || (hasY && !(std::fabs(y) <= kRa3MaxHeight))) ok = false;
      c.p.push_back({x, z});
      c.y.push_back(y);
      c.minX = std::min(c.minX, x), c.maxX = std::max(c.maxX, x);
      c.minZ = std::min(c.minZ, z), c.maxZ = std::max(c.maxZ, z);
    }
    if (ok) out.push_back(std::move(c));
  }
  return out;
}

namespace ra3_corridors_impl {
// One road's part of the corridor lookup: best changes only when this road lies deeper.
void roadTest(const ra3Road& r, const wtGround& g, double margin, double x, double z, ra3RoadHit& best) {
  // Bridges never count as a hit, because the ground below them stays free.
  if (r.brid) return;
  double e = r.hw + margin;
  if (x < r.minX - e || x > r.maxX + e || z < r.minZ - e || z > r.maxZ + e) return;
  auto hit = wl3DistSeg(r.p, {x, z});
  double depth = r.hw - hit.d;
  // Depth is how far inside the road's edge the point lies, negative outside. With hw 3.5, margin
  // 0.5 and distance 3.8 it is -0.3, which still counts. The strict comparison lets the earlier
  // road win a tie, so the order of testing matters.
  if (depth > -margin && depth > best.depth) {
    double h = g.at(x, z);
    // The road's height is interpolated along the hit segment but never falls below the ground.
    if (!std::isnan(r.y[hit.i]) && hit.i + 1 < r.y.size()) h = std::max(r.y[hit.i] + (r.y[hit.i + 1] - r.y[hit.i]) * hit.t, h);
    best = {&r, h + r.lift, depth};
  }
}
}  // namespace ra3_corridors_impl

// Tests each road in turn; without a hit, road is null and depth minus infinity. ra3RoadIndex::at
// must give the same answer.
ra3RoadHit ra3RoadAt(const ra3Roads_t& roads, const wtGround& g, double margin, double x, double z) {
  ra3RoadHit best{nullptr, 0, -std::numeric_limits<double>::infinity()};
  for (const auto& r : roads) ra3_corridors_impl::roadTest(r, g, margin, x, z, best);
  return best;
}

// Sorts roads into a square grid of at most 256 cells a side, then stretches the cell so that
// whole cells cover the tile exactly. A size of zero gives one cell of side 1.
ra3RoadIndex::ra3RoadIndex(const ra3Roads_t& roads, double size) {
  nx = nz = std::clamp<int64_t>(w3FloorI(std::ceil(size / cell)), 1, 256);
  cell = size > 0 ? size / double(nx) : 1;
  cells.resize(size_t(nx * nz));
  // Each segment's box widened by hw + reach: a point the road can hold with a margin up
  // to reach lies in one of them, so such lookups read the point's own cell alone.
  for (size_t i = 0; i < roads.size(); ++i) {
    const auto& r = roads[i];
    if (r.brid) continue;
    const double e = r.hw + reach;
    // The extra condition lets a road of a single point register once, with that point as both
    // ends.
    for (size_t k = 0; k + 1 < r.p.size() || (k == 0 && r.p.size() == 1); ++k) {
      const auto& a = r.p[k];
      const auto& b = r.p[std::min(k + 1, r.p.size() - 1)];
      const int64_t c0 = std::clamp<int64_t>(w3FloorI((std::min(a[0], b[0]) - e) / cell), 0, nx - 1);
      const int64_t c1 = std::clamp<int64_t>(w3FloorI((std::max(a[0], b[0]) + e) / cell), 0, nx - 1);
      const int64_t l0 = std::clamp<int64_t>(w3FloorI((std::min(a[1], b[1]) - e) / cell), 0, nz - 1);
      const int64_t l1 = std::clamp<int64_t>(w3FloorI((std::max(a[1], b[1]) + e) / cell), 0, nz - 1);
      for (int64_t l = l0; l <= l1; ++l)
        for (int64_t c = c0; c <= c1; ++c) {
          auto& v = cells[size_t(c + l * nx)];
          // Roads are entered in rising order, so a look at the last entry is enough to avoid
          // duplicates, and each list stays sorted.
          if (v.empty() || v.back() != uint32_t(i)) v.push_back(uint32_t(i));
        }
    }
  }
}

// Needs the same road list the index was built from, since the cells hold only positions in it.
ra3RoadHit ra3RoadIndex::at(const ra3Roads_t& roads, const wtGround& g, double margin, double x, double z) const {
  ra3RoadHit best{nullptr, 0, -std::numeric_limits<double>::infinity()};
  // An empty index, or a negative or NaN margin, falls back to the full scan.
  if (cells.empty() || !(margin >= 0)) return ra3RoadAt(roads, g, margin, x, z);
  // Clamping keeps overlaps: a box that reaches the point shares a cell with it.
  const double m = std::max(0.0, margin - reach);
  const int64_t c0 = std::clamp<int64_t>(w3FloorI((x - m) / cell), 0, nx - 1);
  const int64_t c1 = std::clamp<int64_t>(w3FloorI((x + m) / cell), 0, nx - 1);
  const int64_t l0 = std::clamp<int64_t>(w3FloorI((z - m) / cell), 0, nz - 1);
  const int64_t l1 = std::clamp<int64_t>(w3FloorI((z + m) / cell), 0, nz - 1);
  if (c0 == c1 && l0 == l1) {
    for (uint32_t i : cells[size_t(c0 + l0 * nx)]) ra3_corridors_impl::roadTest(roads[i], g, margin, x, z, best);
    return best;
  }
  // Kept per thread to save an allocation on each lookup, hence the clear.
  thread_local std::vector<uint32_t> cand;
  cand.clear();
  for (int64_t l = l0; l <= l1; ++l)
    for (int64_t c = c0; c <= c1; ++c) {
      const auto& v = cells[size_t(c + l * nx)];
      cand.insert(cand.end(), v.begin(), v.end());
    }
  // A road can appear in several cells. Sorting removes the repeats and restores list order, so
  // ties fall as they do in ra3RoadAt.
  std::sort(cand.begin(), cand.end());
  cand.erase(std::unique(cand.begin(), cand.end()), cand.end());
  for (uint32_t i : cand) ra3_corridors_impl::roadTest(roads[i], g, margin, x, z, best);
  return best;
}

bool ra3NearTrack(const std::vector<ra3Track>& tracks, double margin, double x, double z) {
  for (const auto& tr : tracks)
    for (const auto& run : tr.runs)
      for (size_t i = 0; i + 1 < run.size(); ++i)
        if (segDist(run[i].p, run[i + 1].p, x, z) < tr.bt + 0.9 + margin) return true;
  return false;
}

// Eases from 0 to 1 with level ends: 0.25 gives 0.15625 and 0.5 gives 0.5. Input outside that
// range is clamped.
double ra3Smooth(double x) {
  double t = std::clamp(x, 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

// Returns the mesh of that name, creating its node on first use. The first call fixes texture,
// clip distance and the other settings; later calls with the same name ignore theirs. The vector
// order records the sequence of creation.
wsMesh& ra3Out::mesh(const std::string& name, const std::string& tex, const std::string& spec, bool isStatic,
                     bool shadows, int64_t clip, const std::string& glow) {
  if (auto it = nodes.find(name); it != nodes.end()) return *it->second.mesh;
  wl2Node n;
  n.mesh = newMesh(name);
  n.tex = tex;
  n.spec = spec;
  n.isStatic = isStatic;
  n.shadows = shadows;
  n.clip = clip;
  n.glow = glow;
  order.push_back(name);
  return *nodes.emplace(name, std::move(n)).first->second.mesh;
}

bool ra3Out::clear(double margin, double x, double z) const {
  // The negated test makes points outside the tile, and NaN, count as not clear.
  if (!(x >= 0 && x < size && z >= 0 && z < size)) return false;
  return roadAt(margin + 0.4, x, z).road == nullptr;
}

// Probes 21 even points per segment instead of computing a crossing, so a 1000 m segment is
// checked every 50 m. Fewer than two points give false.
bool ra3Out::anyIn(const std::vector<ra3P>& pts) const {
  for (size_t i = 0; i + 1 < pts.size(); ++i)
    for (int k = 0; k <= 20; ++k) {
      double f = k / 20.0;
      double x = pts[i][0] + (pts[i + 1][0] - pts[i][0]) * f, z = pts[i][1] + (pts[i + 1][1] - pts[i][1]) * f;
      if (x >= 0 && x < size && z >= 0 && z < size) return true;
    }
  return false;
}

// The factor k scales the footprints to metres and must match the one used for x and z. Outlines
// of two points or fewer enclose nothing and are skipped.
bool ra3Out::onBuilding(double k, double x, double z) const {
  for (const auto& b : in->Bld) {
    if (b.Pts.size() <= 2) continue;
    std::vector<ra3P> poly;
    poly.reserve(b.Pts.size());
    for (const auto& p : b.Pts) poly.push_back({p[0] * k, p[1] * k});
    if (wl3InPoly(poly, {x, z})) return true;
  }
  return false;
}
}  // namespace ov::tile
