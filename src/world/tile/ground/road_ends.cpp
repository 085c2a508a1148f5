// The paved roads' free ends, where the cover tests take a road's clearance as ending
// square with its paving rather than round as the raster's road distance does.
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "world/tile/ground/paved.h"
#include "world/tile/ground/raster.h"
#include "world/tile/ground/stages.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {

namespace {
// Segments the painting skips (no longer than this) measure nothing.
constexpr double kReShortest = 0.000001;
// A road's end is joined when another centre line comes within this share of its width.
constexpr double kReJoined = 0.25;
// The paving must come this close to the end for it to count as the paving's end.
constexpr double kRePaved = 0.25;
// The cells of the segments, metres.
constexpr double kReCell = 8;
// An end this close to the tile's edge (metres) lies on it: the road goes on beyond.
constexpr double kReEdge = 0.01;
// The segments are listed in cells no farther than this off the tile, metres.
constexpr double kReOff = 64;

// Whether p lies past the end of segment a–b at b (its foot on the line beyond b).
bool rePast(wg3Pt p, wg3Pt a, wg3Pt b) { return (p[0] - b[0]) * (b[0] - a[0]) + (p[1] - b[1]) * (b[1] - a[1]) > 0; }
}  // namespace

std::shared_ptr<wg3RoadEnds> wg3RoadEndsOf(const wtTileIn& t, const wg3Ground& wg, double mpu) {
  auto ends = std::make_shared<wg3RoadEnds>();
  if (!wg.pv || wg.pv->tris.empty() || !(wg.size > 0) || !(wg.px > 0)) return ends;
  // The segments the painting measures, in its order, and the roads they belong to.
  struct Road {
    size_t from = 0, to = 0;  // its segments
    double w = 0;
  };
  std::vector<Road> roads;
  for (const auto& r : t.Roads) {
    if (!wg3RoadPainted(r)) continue;
    Road rd{ends->segs.size(), 0, r.Width / 2};
    for (size_t s = 0; s + 1 < r.Pts.size(); ++s) {
      wg3RoadEnds::Seg g;
      g.a = {r.Pts[s][0] * mpu, r.Pts[s][1] * mpu}, g.b = {r.Pts[s + 1][0] * mpu, r.Pts[s + 1][1] * mpu};
      g.w = rd.w;
      if (!(std::hypot(g.b[0] - g.a[0], g.b[1] - g.a[1]) > kReShortest)) continue;
      if (!std::isfinite(g.a[0] + g.a[1] + g.b[0] + g.b[1])) continue;  // (nor measures one that is not finite)
      ends->segs.push_back(g);
    }
    rd.to = ends->segs.size();
    if (rd.to > rd.from) roads.push_back(rd);
  }
  const auto dist = [](wg3Pt p, const wg3RoadEnds::Seg& g) { return wg3SegDist(p[0], p[1], g.a[0], g.a[1], g.b[0], g.b[1]); };
  // The segments by cells, each listed where its clearance comes within a metre.
  std::unordered_map<std::pair<int64_t, int64_t>, std::vector<uint32_t>, wg3CellHash> bySeg;
  const auto cell8 = [&](double v) { return int64_t(std::floor(std::clamp(v, -kReOff, wg.size + kReOff) / kReCell)); };
  for (size_t k = 0; k < ends->segs.size(); ++k) {
    const auto& g = ends->segs[k];
    const double m = g.w + 1;
    for (int64_t cx = cell8(std::min(g.a[0], g.b[0]) - m); cx <= cell8(std::max(g.a[0], g.b[0]) + m); ++cx)
      for (int64_t cz = cell8(std::min(g.a[1], g.b[1]) - m); cz <= cell8(std::max(g.a[1], g.b[1]) + m); ++cz)
        bySeg[{cx, cz}].push_back(uint32_t(k));
  }
  // A road's end is free when no centre line but its own end segment comes near it, it
  // lies inside the tile (a road whose points reach the tile's edge goes on in the next
  // tile; one that ends short of the edge ends there, however close) and the paving
  // reaches it. Its cap reaches past the rounding by a pixel and half a metre, and lists
  // the segments whose clearance comes within a metre of that.
  const double pixel = 1 / wg.px;
  std::vector<uint32_t> near;
  for (const Road& rd : roads) {
    // The road's ends: the outer points of its first and last measured segments.
    for (const auto& [seg, atB] : {std::pair{rd.from, false}, std::pair{rd.to - 1, true}}) {
      const wg3RoadEnds::Seg& g = ends->segs[seg];
      wg3RoadEnds::Cap c;
      c.e = atB ? g.b : g.a;
      c.r = g.w + 0.5 + pixel;
      const wg3Pt e = c.e;
      if (!(e[0] > kReEdge && e[1] > kReEdge && e[0] < wg.size - kReEdge && e[1] < wg.size - kReEdge)) continue;
      if (!wg.pv->near(e[0], e[1], kRePaved)) continue;
      near.clear();
      for (int64_t cx = cell8(e[0] - c.r); cx <= cell8(e[0] + c.r); ++cx)
        for (int64_t cz = cell8(e[1] - c.r); cz <= cell8(e[1] + c.r); ++cz)
          if (auto it = bySeg.find({cx, cz}); it != bySeg.end()) near.insert(near.end(), it->second.begin(), it->second.end());
      std::sort(near.begin(), near.end());
      near.erase(std::unique(near.begin(), near.end()), near.end());
      bool joined = false;
      for (uint32_t k : near) {
        const auto& o = ends->segs[k];
        joined = joined || (k != seg && dist(e, o) < kReJoined * 2 * g.w);
        if (dist(e, o) - o.w < c.r + 1) c.segs.push_back(k);
      }
      if (joined) continue;
      const wg3Pt o = atB ? g.a : g.b;
      const double L = std::hypot(e[0] - o[0], e[1] - o[1]);
      c.u = {(e[0] - o[0]) / L, (e[1] - o[1]) / L};
      // (Only the geometry above is read in this loop, not which ends are free.)
      (atB ? ends->segs[seg].freeB : ends->segs[seg].freeA) = true;
      ends->caps.push_back(std::move(c));
    }
  }
  if (ends->caps.empty()) return ends;
  // The caps by cells over the tile, each listed in the cells its rounding's box covers.
  ends->cell = std::max(4.0, wg.size / 256);
  ends->n = int64_t(std::ceil(wg.size / ends->cell)) + 1;
  const auto cellOf = [&](double v) {
    return std::clamp<int64_t>(int64_t(std::floor(v / ends->cell)), 0, ends->n - 1);
  };
  std::vector<std::vector<uint32_t>> lists(size_t(ends->n * ends->n));
  for (size_t i = 0; i < ends->caps.size(); ++i) {
    const auto& c = ends->caps[i];
    for (int64_t cz = cellOf(c.e[1] - c.r); cz <= cellOf(c.e[1] + c.r); ++cz)
      for (int64_t cx = cellOf(c.e[0] - c.r); cx <= cellOf(c.e[0] + c.r); ++cx)
        lists[size_t(cx + ends->n * cz)].push_back(uint32_t(i));
  }
  ends->start.assign(lists.size() + 1, 0);
  for (size_t k = 0; k < lists.size(); ++k) ends->start[k + 1] = ends->start[k] + uint32_t(lists[k].size());
  ends->ids.reserve(ends->start.back());
  for (const auto& l : lists) ends->ids.insert(ends->ids.end(), l.begin(), l.end());
  return ends;
}

const wg3RoadEnds::Cap* wg3RoadEnds::capAt(double x, double z, double thr) const {
  if (caps.empty() || !std::isfinite(x) || !std::isfinite(z)) return nullptr;
  const double fx = std::floor(x / cell), fz = std::floor(z / cell);
  if (fx < 0 || fz < 0 || fx >= double(n) || fz >= double(n)) return nullptr;
  const size_t k = size_t(int64_t(fx) + n * int64_t(fz));
  const wg3Pt p{x, z};
  for (uint32_t i = start[k]; i < start[k + 1]; ++i) {
    const Cap& c = caps[ids[i]];
    const double dx = x - c.e[0], dz = z - c.e[1];
    if (!(dx * c.u[0] + dz * c.u[1] > 0) || !(dx * dx + dz * dz < c.r * c.r)) continue;
    // Past this end: each road's clearance, a free end's rounding left out.
    // (The least clearance only falls: once it is at most thr this end is not the one.)
    // Only whether the least is above thr is read, so a clearance that is surely above it
    // needs no root: thr + w below 0, or the square over that of thr + w and a micrometre
    // (far over the rounding of the root and the difference).
    double m = 9;
    for (uint32_t s : c.segs) {
      const Seg& g = segs[s];
      if ((g.freeB && rePast(p, g.a, g.b)) || (g.freeA && rePast(p, g.b, g.a))) continue;
      const double ex = g.b[0] - g.a[0], ez = g.b[1] - g.a[1], L = ex * ex + ez * ez;
      const double t = L == 0 ? 0 : std::clamp(((x - g.a[0]) * ex + (z - g.a[1]) * ez) / L, 0.0, 1.0);
      const double dx = g.a[0] + ex * t - x, dz = g.a[1] + ez * t - z, d2 = dx * dx + dz * dz;
      const double above = thr + g.w, sure = above + 1e-6;
      if (above < 0 || (above >= 0 && d2 > sure * sure)) continue;
      m = std::min(m, std::sqrt(d2) - g.w);
      if (!(m > thr)) break;
    }
    if (m > thr) return &c;
  }
  return nullptr;
}

bool wg3RoadEnds::clear(double x, double z, double thr) const { return capAt(x, z, thr) != nullptr; }

std::optional<wg3Pt> wg3RoadEnds::beyond(double x, double z, double thr) const {
  const Cap* c = capAt(x, z, thr);
  if (!c) return std::nullopt;
  const double dx = x - c->e[0], dz = z - c->e[1], d = std::hypot(dx, dz);
  if (!(d > 1e-9)) return wg3Pt{c->e[0] + c->u[0] * c->r, c->e[1] + c->u[1] * c->r};
  return wg3Pt{c->e[0] + dx / d * c->r, c->e[1] + dz / d * c->r};
}

bool wg3RoadEnds::reaches(wg3Pt lo, wg3Pt hi) const {
  if (caps.empty() || !(lo[0] <= hi[0]) || !(lo[1] <= hi[1])) return false;
  const auto cellOf = [&](double v) { return int64_t(std::clamp(std::floor(v / cell), 0.0, double(n - 1))); };
  for (int64_t cz = cellOf(lo[1]); cz <= cellOf(hi[1]); ++cz)
    for (int64_t cx = cellOf(lo[0]); cx <= cellOf(hi[0]); ++cx) {
      const size_t k = size_t(cx + n * cz);
      for (uint32_t i = start[k]; i < start[k + 1]; ++i) {
        const Cap& c = caps[ids[i]];
        if (lo[0] <= c.e[0] + c.r && hi[0] >= c.e[0] - c.r && lo[1] <= c.e[1] + c.r && hi[1] >= c.e[1] - c.r) return true;
      }
    }
  return false;
}

}  // namespace ov::tile
