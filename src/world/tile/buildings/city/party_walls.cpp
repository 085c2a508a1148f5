/*
 * Finds, for each footprint edge, how high neighbouring footprints hide it. The footprints are
 * flattened into one list of directed edges, and pwCoverOf walks along a wall, testing the edges
 * that a candidates callback offers for each sampled cell. wl3CityCover answers that callback from
 * a hash grid and wl3CityCoverScan from a full scan, so both share the same geometric tests.
 * wl3CityPlan prepares polygons and heights from the tile's records and passes them to the grid
 * version.
 */
#include "world/tile/buildings/city/party_walls.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "world/tile/buildings/building_ops.h"
#include "world/tile/kit/footprints.h"
#include "world/tile/kit/image_kit.h"
namespace ov::tile {
namespace {
struct ctEdge {
  int64_t bi = 0;
  wtPt p{}, q{};
  double bottom = 0, top = 0;
};
constexpr double kPwCell = 24;

int64_t pwCellOf(double v) { return w3FloorI(v / kPwCell); }

// The cells (first kCtMaxEdgeCells, row by row) of an edge's bounding box; none for an
// edge too long to be covered.
template <class F> void pwForEdgeCells(const wtPt& a, const wtPt& b, F&& f) {
  const double L = std::hypot(b[0] - a[0], b[1] - a[1]);
  // Written as a negated comparison so that a NaN length is rejected too, before cell ranges are
  // computed.
  if (!(L <= kCtMaxCoverEdge)) return;
  const int64_t x0 = pwCellOf(std::min(a[0], b[0])), x1 = pwCellOf(std::max(a[0], b[0]));
  const int64_t z0 = pwCellOf(std::min(a[1], b[1])), z1 = pwCellOf(std::max(a[1], b[1]));
  int64_t count = 0;
  for (int64_t z = z0; z <= z1; ++z)
    for (int64_t x = x0; x <= x1; ++x) {
      // A diagonal over 3400 by 3400 m from the origin has a box of 142 by 142 cells; only its
      // first 28 rows and 120 cells of the next are registered.
      if (count++ >= kCtMaxEdgeCells) return;
      f(x, z);
    }
}

struct pwCellKey {
  int64_t x, z;
  bool operator==(const pwCellKey& o) const { return x == o.x && z == o.z; }
};
struct pwCellHash {
  size_t operator()(const pwCellKey& k) const {
    return std::hash<int64_t>()(k.x * 73856093) ^ std::hash<int64_t>()(k.z * 19349663);
  }
};

// The cover of edge a→b of footprint i, asking candidates(cell) for the edges to test.
template <class Cands>
double pwCoverOf(int64_t i, const wtPt& a, const wtPt& b, double bottom, double top, Cands&& candidates) {
  const double Le = std::hypot(b[0] - a[0], b[1] - a[1]);
  if (!(Le >= 1) || !(Le <= kCtMaxCoverEdge)) return -INFINITY;
  const double ux = (b[0] - a[0]) / Le, uz = (b[1] - a[1]) / Le;
  double e = -INFINITY;
  std::vector<int64_t> matched;
  // Samples lie half a cell apart, and running past Le makes sure the far end is tested: a 10 m
  // edge is sampled at 0, 10 and 10.
  for (double d = 0; d <= Le + 24; d += 12) {
    const double s = std::min(d, Le);
    const double px = a[0] + s * ux, pz = a[1] + s * uz;
    candidates(pwCellOf(px), pwCellOf(pz), [&](const ctEdge& r) {
      // A footprint counts once per wall, through its first edge that passes all the tests below.
      // Rejected edges are not recorded, so another edge of the same footprint may still match.
      if (r.bi == i || std::find(matched.begin(), matched.end(), r.bi) != matched.end()) return;
      if (r.bottom > bottom + 1.5) return;
      const double rx = r.q[0] - r.p[0], rz = r.q[1] - r.p[1], rl = std::hypot(rx, rz);
      if (!(rl >= 1)) return;
      // The cross product over rl is the sine of the angle between the edges: 5° gives 0.087 and
      // passes, 6.5° gives 0.113 and fails.
      if (std::fabs(rx * uz - rz * ux) / rl > 0.1) return;
      auto off = [&](const wtPt& p) { return std::fabs((p[0] - a[0]) * uz - (p[1] - a[1]) * ux); };
      if (off(r.p) > 0.8 || off(r.q) > 0.8) return;
      // Both ends are projected onto the wall and clamped to it. On a 10 m wall a neighbour
      // shifted by 2.5 m overlaps 7.5 m and passes; one shifted by 4 m does not. Overlaps of
      // separate edges are not added up.
      const double A = (r.p[0] - a[0]) * ux + (r.p[1] - a[1]) * uz, B = (r.q[0] - a[0]) * ux + (r.q[1] - a[1]) * uz;
      if (std::min(Le, std::max(A, B)) - std::max(0.0, std::min(A, B)) < 0.7 * Le) return;
      matched.push_back(r.bi);
      // With footprints wound the same way, a shared wall runs in opposite directions, while a
      // duplicate runs in the same one. Of two duplicates with tops 20 and 20.05 the later is
      // hidden, as they count as equal within 0.1. Infinity, once set, survives the later max.
      if (rx * ux + rz * uz < 0) {
        e = std::max(e, r.top);
      } else if (r.top > top + 0.1 || (std::fabs(r.top - top) <= 0.1 && r.bi < i)) {
        e = INFINITY;
      }
    });
  }
  return e;
}

std::vector<ctEdge> pwEdgesOf(const std::vector<wtPts>& polys, const std::vector<double>& bottoms,
                            const std::vector<double>& tops) {
  std::vector<ctEdge> all;
  for (size_t i = 0; i < polys.size(); ++i) {
    const auto& P = polys[i];
    for (size_t j = 0; j < P.size(); ++j)
      all.push_back({int64_t(i), P[j], P[(j + 1) % P.size()], i < bottoms.size() ? bottoms[i] : 0,
                     i < tops.size() ? tops[i] : 0});
  }
  return all;
}

template <class Cands>
std::vector<std::vector<double>> pwCoversBy(const std::vector<wtPts>& polys, const std::vector<double>& bottoms,
                                          const std::vector<double>& tops, Cands&& candidates) {
  std::vector<std::vector<double>> out(polys.size());
  for (size_t i = 0; i < polys.size(); ++i) {
    const auto& P = polys[i];
    out[i].reserve(P.size());
    const double bot = i < bottoms.size() ? bottoms[i] : 0, top = i < tops.size() ? tops[i] : 0;
    for (size_t j = 0; j < P.size(); ++j)
      out[i].push_back(pwCoverOf(int64_t(i), P[j], P[(j + 1) % P.size()], bot, top, candidates));
  }
  return out;
}
}  // namespace

std::vector<std::vector<double>> wl3CityCover(const std::vector<wtPts>& polys, const std::vector<double>& bottoms,
                                              const std::vector<double>& tops) {
  const auto all = pwEdgesOf(polys, bottoms, tops);
  std::unordered_map<pwCellKey, std::vector<uint32_t>, pwCellHash> grid;
  // Indices enter each cell in ascending order, the order in which the scan visits them. Since a
  // footprint's first match decides, both versions depend on this to agree.
  for (size_t k = 0; k < all.size(); ++k)
    pwForEdgeCells(all[k].p, all[k].q, [&](int64_t x, int64_t z) { grid[{x, z}].push_back(uint32_t(k)); });
  return pwCoversBy(polys, bottoms, tops, [&](int64_t x, int64_t z, auto&& visit) {
    const auto it = grid.find({x, z});
    if (it == grid.end()) return;
    for (uint32_t k : it->second) visit(all[k]);
  });
}

std::vector<std::vector<double>> wl3CityCoverScan(const std::vector<wtPts>& polys, const std::vector<double>& bottoms,
                                                  const std::vector<double>& tops) {
  const auto all = pwEdgesOf(polys, bottoms, tops);
  struct Box {
    int64_t x0, x1, z0, z1;
    bool ok;
  };
  std::vector<Box> boxes;
  boxes.reserve(all.size());
  for (const auto& r : all) {
    const double L = std::hypot(r.q[0] - r.p[0], r.q[1] - r.p[1]);
    boxes.push_back({pwCellOf(std::min(r.p[0], r.q[0])), pwCellOf(std::max(r.p[0], r.q[0])),
                     pwCellOf(std::min(r.p[1], r.q[1])), pwCellOf(std::max(r.p[1], r.q[1])), L <= kCtMaxCoverEdge});
  }
  return pwCoversBy(polys, bottoms, tops, [&](int64_t x, int64_t z, auto&& visit) {
    for (size_t k = 0; k < all.size(); ++k) {
      const Box& b = boxes[k];
      if (!b.ok || x < b.x0 || x > b.x1 || z < b.z0 || z > b.z1) continue;
      // The row-by-row position of the cell among the edge's registered cells.
      const double at = double(z - b.z0) * double(b.x1 - b.x0 + 1) + double(x - b.x0);
      if (at < double(kCtMaxEdgeCells)) visit(all[k]);
    }
  });
}

bool wl3TakesPart(const wtBldIn& b) { return b.Pts.size() >= 3 && b.Height > 0 && b.Height <= 900 && b.HP != 1; }

std::vector<std::vector<double>> wl3CityPlan(const wtTileIn& t, wtGround& grid, double mpu) {
  std::vector<wtPts> polys;
  std::vector<double> bottoms, tops;
  for (const auto* list : {&t.Bld, &t.Bp})
    for (const auto& b : *list) {
      if (!wl3TakesPart(b)) {
        // An empty polygon holds the record's place, so result i still belongs to record i,
        // counted through Bld and then Bp.
        polys.emplace_back(), bottoms.push_back(0), tops.push_back(0);
        continue;
      }
      polys.push_back(wl3BldPoly(b.Pts, mpu));
      const auto h = wl3Heights(b, polys.back(), grid);
      bottoms.push_back(h[2]), tops.push_back(h[3]);
    }
  return wl3CityCover(polys, bottoms, tops);
}
}  // namespace ov::tile
