// The landmark pass of the extras stage: the ten most important landmarks of a tile on
// their spots, with paving, benches, planters, lamps, name signs and fronts.
#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include "world/tile/structures/landmarks/site.h"
#include "world/tile/structures/landmarks/sites.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/atlas.h"
#include "world/tile/structures/extras.h"
#include "world/tile/kit/primitive_kit.h"
#include "world/tile/structures/stages.h"
#include "world/tile/water/model.h"
namespace ov::tile {
namespace {
// Chooses a tile's highest-scored landmarks and builds them with their surroundings. l3Landmarks
// scales roads and building outlines to metres into one l3Site, then gives each chosen landmark an
// anchor, a free spot, a facing direction and perhaps a sign slot before its kind picks the
// builder. The site holds what the builders share: the meshes, the obstacles that nearRoad and
// inBuilding test, and the count of paved cells. Roads and buildings must therefore be filled in
// before the first placement query. The texts returned are in slot order, matching the numbers the
// signs were built with.
constexpr size_t kKept = 10;

// A height of zero, a negative one or NaN counts as unknown and takes the default.
double lpHeight(double H, double dflt) { return H > 0 ? H : dflt; }

// An empty list would divide by zero, so both callers rule it out first.
wtPt lpMean(const wtPts& pts) {
  double x = 0, z = 0;
  for (const auto& p : pts) x += p[0], z += p[1];
  return {x / double(pts.size()), z / double(pts.size())};
}

struct lpTexts {
  std::vector<std::string> list;
  // The search comes before the limit, so a repeated text still finds its slot when all four are
  // taken. The texts A, B, A, C, D, E get 0, 1, 0, 2, 3 and -1.
  int slot(const std::string& text) {
    if (text.empty()) return -1;
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i] == text) return int(i);
    if (list.size() >= 4) return -1;
    list.push_back(text);
    return int(list.size() - 1);
  }
};

// A water tower is not listed: its lettering goes through towerName and must not use up one of the
// four slots.
bool lpSigned(const std::string& k) {
  static const char* const kinds[] = {"park",    "plaza",    "tower",      "statue",  "obelisk",  "fountain",
                                      "monument", "lighthouse", "museum", "historic", "viewpoint", "attraction"};
  return std::any_of(std::begin(kinds), std::end(kinds), [&](const char* s) { return k == s; });
}
bool lpFront(const std::string& k) { return k == "museum" || k == "historic" || k == "viewpoint" || k == "attraction"; }
}  // namespace

// The box starts from the first point rather than from zero, which would stretch it to the tile's
// corner. Where no index is made, inside and nearest work on the points directly.
l3Shape::l3Shape(wtPts p, bool closed) : pts(std::move(p)) {
  if (!pts.empty()) x0 = x1 = pts[0][0], z0 = z1 = pts[0][1];
  for (const auto& q : pts) x0 = std::min(x0, q[0]), x1 = std::max(x1, q[0]), z0 = std::min(z0, q[1]), z1 = std::max(z1, q[1]);
  idx = wl3SegIndex::make(pts, closed);
}
bool l3Shape::inside(double x, double z) const {
  // Written as a negated test so that NaN coordinates count as outside.
  if (!(x >= x0 && x <= x1 && z >= z0 && z <= z1)) return false;
  return idx ? idx->inside(pts, {x, z}) : wl3InPoly(pts, {x, z});
}
wl3Seg l3Shape::nearest(double x, double z) const { return idx ? idx->nearest(pts, {x, z}) : wl3DistSeg(pts, {x, z}); }

// The margin is measured from the road's edge: on a 10 m wide road a margin of 1.2 rejects points
// less than 6.2 m from the centre line. roads and roadHW are read by the same index and must grow
// together.
bool l3Site::nearRoad(double margin, double x, double z) const {
  for (size_t i = 0; i < roads.size(); ++i) {
    const double reach = roadHW[i] + margin;
    const auto& r = roads[i];
    // A point farther than the reach from the line's box is farther from the line.
    if (x < r.x0 - reach || x > r.x1 + reach || z < r.z0 - reach || z > r.z1 + reach) continue;
    if (r.nearest(x, z).d < reach) return true;
  }
  return false;
}

// Returns the distance and the nearest point on a road's centre line. Without roads the distance
// is infinite and the point is the one asked about, which callers have to expect.
std::array<double, 3> l3Site::roadNear(double x, double z) const {
  std::array<double, 3> best{INFINITY, x, z};
  for (const auto& r : roads) {
    const wl3Seg s = r.nearest(x, z);
    if (!(s.d < best[0])) continue;
    const size_t i = size_t(s.i);
    const wtPt& a = r.pts[i];
    const wtPt& b = r.pts[std::min(i + 1, r.pts.size() - 1)];
    best = {s.d, a[0] + (b[0] - a[0]) * s.t, a[1] + (b[1] - a[1]) * s.t};
  }
  return best;
}

// Gives a unit vector towards the nearest road. With no road, or on the centre line itself where
// no direction exists, it falls back to +z.
std::array<double, 2> l3Site::facing(double x, double z) const {
  const auto [d, px, pz] = roadNear(x, z);
  if (!std::isfinite(d) || d <= 0.01) return {0, 1};
  const double L = std::hypot(px - x, pz - z);
  if (!(L > 0.01)) return {0, 1};
  return {(px - x) / L, (pz - z) / L};
}

bool l3Site::inBuilding(double x, double z) const {
  for (const auto& b : bld)
    if (b.inside(x, z)) return true;
  return false;
}

template <class Test> void l3Site::pave(const Test& test, double x0, double z0, double x1, double z1) {
  // Only cells whose centre lies within [1, size − 1] can be laid, so the rows and
  // columns outside the tile are never visited.
  const int64_t lim = w3FloorI(size / 2) + 1;
  // Rows i run along z and columns j along x, rounded outwards to whole 2 m cells. Clamping to the
  // tile keeps a plaza with far-off corners from costing a huge loop.
  const int64_t i0 = std::max<int64_t>(w3FloorI(z0 / 2), 0), i1 = std::min<int64_t>(-w3FloorI(-z1 / 2), lim);
  const int64_t j0 = std::max<int64_t>(w3FloorI(x0 / 2), 0), j1 = std::min<int64_t>(-w3FloorI(-x1 / 2), lim);
  std::map<std::pair<int64_t, int64_t>, uint32_t> corner;
  // Neighbouring cells of one call share their corner vertices. A shared vertex can hold just one
  // texture position, so it is picked by whether the corner number is odd or even, and the picture
  // is mirrored from cell to cell instead of breaking at the seams.
  auto vert = [&](int64_t a, int64_t b) {
    auto [it, fresh] = corner.try_emplace({a, b}, 0);
    if (fresh) {
      const double x = 2.0 * double(a), z = 2.0 * double(b);
      const float u = (a & 1) ? 125.0f / 512 : 3.0f / 512, v = (b & 1) ? 253.0f / 512 : 131.0f / 512;
      it->second = uint32_t(m.addVert({float(x), float(ground(x, z) + 0.06), float(z)}, {0, 1, 0}, {u, v}));
    }
    return it->second;
  };
  for (int64_t i = i0; i <= i1; ++i)
    for (int64_t j = j0; j <= j1; ++j) {
      // The count lives in the site and is not reset between landmarks, so the limit holds for the
      // whole tile and earlier, higher-scored landmarks are paved first.
      if (paved >= kL3MaxPaved) return;
      const double cx = (double(j) + 0.5) * 2, cz = (double(i) + 0.5) * 2;
      if (cx < 1 || cx > size - 1 || cz < 1 || cz > size - 1) continue;
      if (!test(cx, cz) || nearRoad(1.2, cx, cz) || inBuilding(cx, cz)) continue;
      if (w && w->at(cx, cz).first) continue;
      ++paved;
      wsQuadUp(m, vert(j, i), vert(j + 1, i), vert(j + 1, i + 1), vert(j, i + 1));
    }
}

// (dx, dz) is the way a sitter looks, so the backrest is set 0.24 m behind. The yaw turns the
// box's long axis to (-dz, dx), across that direction. The base is raised by 0.06 m, the height at
// which pave lays its stones.
void l3Site::bench(double dx, double dz, double x, double z) {
  if (nearRoad(1.0, x, z)) return;
  const double b = ground(x, z) + 0.06, yaw = std::atan2(dx, -dz);
  l3Box(m, {x, b + 0.44, z}, yaw, 0.9, 0.03, 0.22, 9, 2, kL3All);
  l3Box(m, {x - 0.24 * dx, b + 0.78, z - 0.24 * dz}, yaw, 0.9, 0.16, 0.025, 9, 2, kL3All);
  const double ax = std::cos(yaw), az = std::sin(yaw);
  for (double s : {-0.75, 0.75}) l3Box(m, {x + s * ax, b + 0.22, z + s * az}, yaw, 0.03, 0.22, 0.24, 8, 2, kL3Sides);
}

void l3Site::planter(double x, double z) {
  if (nearRoad(0.75, x, z)) return;
  const double b = ground(x, z) + 0.06;
  l3Box(m, {x, b + 0.25, z}, 0, 0.6, 0.25, 0.6, 0, 4, kL3Sides | kL3Top);
  // This box starts at 0.48 m, 2 cm below the rim of the lower one, so no gap shows between them.
  l3Box(m, {x, b + 0.68, z}, 0.4, 0.5, 0.2, 0.5, 10, 2, kL3Sides | kL3Top);
}

void l3Site::lamp(double x, double z) {
  if (nearRoad(0.4, x, z)) return;
  const double b = ground(x, z) + 0.06;
  l3Prism(m, x, z, b, b + 0.4, 0.16, 0.12, 6, 8, 2, false);
  l3Prism(m, x, z, b + 0.4, b + 3.6, 0.06, 0.05, 6, 8, 2, false);
  l3Box(m, {x, b + 4.15, z}, 0, 0.2, 0.06, 0.2, 8, 2, kL3All);
  // The lantern body goes into its own mesh; without one the pole and cap are still built.
  if (lit) l3Prism(*lit, x, z, b + 3.65, b + 4.05, 0.17, 0.2, 6, 3, 1, false);
}

// A sign too near a road is dropped, not moved. A negative slot still builds the board, only
// without lettering, so callers that want no blank board must test the slot themselves.
void l3Site::sign(int slot, double dx, double dz, double x, double z) {
  // A sign pushed out by an absurd height would land beyond any tile.
  if (!(std::abs(x) < kL3Far && std::abs(z) < kL3Far)) return;
  if (nearRoad(1.8, x, z)) return;
  const double b = ground(x, z), yaw = std::atan2(dx, -dz);
  l3Box(m, {x, b + 0.1, z}, yaw, 1.7, 0.2, 0.45, 5, 2, kL3Sides | kL3Top);
  l3Box(m, {x, b + 0.75, z}, yaw, 1.5, 0.45, 0.25, 5, 2, kL3Sides | kL3Top);
  if (slot < 0) return;
  // The plate is made at the board's centre and its new vertices are then moved. This relies on
  // l3Plaque adding the face towards (dx, dz) as its first four vertices and the back after them.
  const size_t v0 = m.P.size();
  l3Plaque(m, {x, b + 0.75, z}, dx, dz, 2.7, 0.68, slot);
  // Both faces of the plate sit just outside the board.
  for (size_t k = v0; k < m.P.size(); ++k) {
    const double s = k < v0 + 4 ? 0.205 : -0.205;
    m.P[k][0] += float(s * dx), m.P[k][2] += float(s * dz);
  }
}

// The pieces are mirrored about the facing direction: benches 4.2 m to either side look at each
// other across the middle, planters stand ahead and lamps 3 m behind. Each piece checks the roads
// itself, so a front may be built in part.
void l3Site::placeFront(int slot, bool viewpoint, double dx, double dz, double x, double z) {
  const double nx = -dz, nz = dx;
  pave([&](double px, double pz) { return std::hypot(px - x, pz - z) < 7; }, x - 8, z - 8, x + 8, z + 8);
  if (slot >= 0) sign(slot, dx, dz, x + 5.5 * dx, z + 5.5 * dz);
  for (double s : {-1.0, 1.0}) {
    bench(-s * nx, -s * nz, x + 4.2 * s * nx, z + 4.2 * s * nz);
    planter(x + 4.4 * s * nx + 3.2 * dx, z + 4.4 * s * nz + 3.2 * dz);
    lamp(x + 5.6 * s * nx - 3 * dx, z + 5.6 * s * nz - 3 * dz);
  }
  if (!viewpoint) return;
  const double tx = x - 2 * dx, tz = z - 2 * dz;
  if (nearRoad(0.4, tx, tz)) return;
  const double b = ground(x, z) + 0.06;
  l3Prism(m, tx, tz, b, b + 1.1, 0.08, 0.07, 6, 8, 2, false);
  l3Box(m, {tx, b + 1.25, tz}, std::atan2(dz, dx), 0.28, 0.12, 0.1, 8, 2, kL3All);
}

// Tests the centre and eight points on the circle of radius r, then tries rings 2 to 40 m out in
// 16 directions; the smallest ring with a free spot wins. If nothing is free the original point
// comes back, so the result may still be blocked.
std::array<double, 2> l3Site::freeSpot(double r, double x, double z) const {
  auto free = [&](double px, double pz) {
    if (px < r || px > size - r || pz < r || pz > size - r) return false;
    if (nearRoad(r + 1, px, pz)) return false;
    for (int k = 0; k < 8; ++k)
      if (inBuilding(px + r * std::cos(45 * k * kL3Deg), pz + r * std::sin(45 * k * kL3Deg))) return false;
    return !inBuilding(px, pz);
  };
  if (free(x, z)) return {x, z};
  for (int ring = 2; ring <= 40; ring += 2)
    for (int k = 0; k < 16; ++k) {
      const double px = x + ring * std::cos(22.5 * k * kL3Deg), pz = z + ring * std::sin(22.5 * k * kL3Deg);
      if (free(px, pz)) return {px, pz};
    }
  return {x, z};
}

void l3Site::plazaEdges(const wtPts& poly, double ax, double az) {
  double c = 0;
  for (size_t k = 0; k < poly.size(); ++k) {
    const wtPt& a = poly[k];
    const wtPt& b = poly[(k + 1) % poly.size()];
    const double L = std::hypot(b[0] - a[0], b[1] - a[1]);
    // An infinite or NaN length would spoil c for the edges that follow. Edges over kL3LongEdge
    // get no furniture but still advance c.
    if (!std::isfinite(L)) continue;
    if (L <= kL3LongEdge) {
      for (double h = 6 - c; h < L; h += 12) {
        const double t = h / L, px = a[0] + (b[0] - a[0]) * t, pz = a[1] + (b[1] - a[1]) * t;
        const double D = std::hypot(ax - px, az - pz);
        // Pieces are pulled 2 m towards the anchor and face it, so a point closer than 3 m would
        // land almost on the anchor or have no usable direction.
        if (D < 3) continue;
        const double ux = (ax - px) / D, uz = (az - pz) / D, qx = px + 2 * ux, qz = pz + 2 * uz;
        if (qx < 2 || qx > size - 2 || qz < 2 || qz > size - 2) continue;
        if (nearRoad(1.5, qx, qz) || inBuilding(qx, qz)) continue;
        // On the first edge, where c is 0, pieces fall at 6, 18, 30 and 42 m if it is long enough:
        // bench, bench, planter, bench.
        if (w3TruncI(h / 12) % 3 == 2) planter(qx, qz);
        else bench(ux, uz, qx, qz);
      }
    }
    c = std::fmod(c + L, 12.0);
  }
}

// The radius to keep free, or 0 for kinds that stay on their anchor. It uses the raw height: a
// tower with H 0 gets 4 m and one with H 90 gets 9. An absurd height gives a radius no spot can
// satisfy, and freeSpot then leaves the anchor alone.
double l3Footprint(const wl3MarkIn& m) {
  const double H = m.H;
  if (m.K == "tower") return std::max(4.0, 1.5 + std::max(10.0, H) / 12);
  if (m.K == "statue") return 2;
  if (m.K == "obelisk") return std::max(3.0, 0.13 * std::max(6.0, H));
  if (m.K == "fountain") return 6;
  if (m.K == "monument") return 3;
  if (m.K == "lighthouse") return std::max(3.0, 1.2 + std::max(8.0, H) / 9);
  if (m.K == "watertower") return std::max(5.0, 0.22 * std::max(12.0, H));
  return 0;
}

// Walks in 0.5 m steps to the first point outside, then adds the margin. From z 60.25 towards a
// wall at 70, the step of 10 m is the first one out, and a margin of 3 gives 73.25. If 299.5 m are
// not enough, the start is returned.
std::array<double, 2> l3OutOf(const l3Shape& poly, double margin, double x, double z, double tx, double tz) {
  double ux = 0, uz = 1;
  const double D = std::hypot(tx - x, tz - z);
  if (D > 0.01) ux = (tx - x) / D, uz = (tz - z) / D;
  for (int k = 1; k < 600; ++k) {
    const double t = 0.5 * k;
    if (!poly.inside(x + t * ux, z + t * uz)) return {x + (t + margin) * ux, z + (t + margin) * uz};
  }
  return {x, z};
}

std::vector<std::string> l3Landmarks(const wtTileIn& t, const wtGround& g, wsMesh& lm, wsMesh* lit, wl3Water* w,
                                     const NewMeshFn& newMesh, std::vector<std::array<double, 3>>& beams, double mpu) {
  if (t.Marks.empty()) return {};
  // The size counts the gaps between grid points: 65 points 2 m apart make 128 m.
  l3Site S{g, double(g.n - 1) * g.cell, lm, lit, w, newMesh, {}, {}, {}, 0, &beams};
  for (const auto& r : t.Roads) {
    if (r.Pts.size() < 2) continue;
    wtPts p;
    p.reserve(r.Pts.size());
    for (const auto& q : r.Pts) p.push_back({q[0] * mpu, q[1] * mpu});
    S.roads.emplace_back(std::move(p), false);
    // Unlike the points, the width is not scaled by mpu.
    S.roadHW.push_back(r.Width / 2);
  }
  {
    // If wl3MarkSites returns a tile, its building list replaces t's for the tests below, so a
    // building left out there blocks no landmark. The copy is needed just until the outlines are
    // scaled.
    const std::optional<wtTileIn> kept = wl3MarkSites(t, mpu);
    for (const auto& b : (kept ? *kept : t).Bld) {
      if (b.Pts.size() <= 2) continue;
      wtPts p;
      p.reserve(b.Pts.size());
      for (const auto& q : b.Pts) p.push_back({q[0] * mpu, q[1] * mpu});
      S.bld.emplace_back(std::move(p), true);
    }
  }
  std::vector<size_t> order(t.Marks.size());
  std::iota(order.begin(), order.end(), size_t(0));
  // The stable sort lets the earlier of two equal scores win. The cut to ten comes before the
  // position checks, so a landmark skipped later is not replaced by the eleventh.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return t.Marks[a].Sc > t.Marks[b].Sc; });
  if (order.size() > kKept) order.resize(kKept);
  // Gathered before anything is built, because a park may have a higher score than the fountain
  // inside it and must know of it already.
  wtPts fountains;
  for (size_t i : order) {
    const auto& mk = t.Marks[i];
    if (mk.K == "fountain" && !mk.Pts.empty()) {
      const wtPt c = lpMean(mk.Pts);
      fountains.push_back({c[0] * mpu, c[1] * mpu});
    }
  }
  lpTexts texts;
  for (size_t i : order) {
    const auto& mk = t.Marks[i];
    if (mk.Pts.empty()) continue;
    wtPts pts;
    pts.reserve(mk.Pts.size());
    for (const auto& q : mk.Pts) pts.push_back({q[0] * mpu, q[1] * mpu});
    const bool area = pts.size() >= 3;
    const l3Shape shape(pts, true);
    wtPt a = lpMean(pts);
    // The mean of a horseshoe's points can lie in its gap; the first point then serves as the
    // anchor.
    if (area && !shape.inside(a[0], a[1])) a = pts[0];
    double x = a[0], z = a[1];
    if (!(x >= 3 && x <= S.size - 3 && z >= 3 && z <= S.size - 3)) continue;
    const double r = l3Footprint(mk);
    if (r > 0) {
      const auto spot = S.freeSpot(r, x, z);
      x = spot[0], z = spot[1];
    }
    auto [dx, dz] = S.facing(x, z);
    const std::string& k = mk.K;
    // A park or plaza with fewer than three points builds nothing, so it must not take a slot from
    // a lower-scored landmark.
    const bool builds = lpSigned(k) && (area || (k != "park" && k != "plaza"));
    const int slot = builds ? texts.slot(l3SignText(mk.Nm)) : -1;
    if (k == "park") {
      if (!area) continue;
      size_t best = 0;
      double bestD = INFINITY;
      bool any = false;
      for (size_t q = 0; q < pts.size(); ++q) {
        const auto& p = pts[q];
        if (!(p[0] >= 3 && p[0] <= S.size - 3 && p[1] >= 3 && p[1] <= S.size - 3)) continue;
        const double d = S.roadNear(p[0], p[1])[0];
        // Without roads each distance is infinite and no comparison succeeds; the flag then lets
        // the first corner on the tile win.
        if (!any || d < bestD) best = q, bestD = d, any = true;
      }
      // The sign moves 8 % of the way to the anchor: from a corner at (20, 20) with the anchor at
      // (64, 64) it stands at (23.52, 23.52).
      const double ex = pts[best][0] + (x - pts[best][0]) * 0.08, ez = pts[best][1] + (z - pts[best][1]) * 0.08;
      const auto [fx, fz] = S.facing(ex, ez);
      S.sign(slot, fx, fz, ex, ez);
      const bool holds = std::any_of(fountains.begin(), fountains.end(),
                                     [&](const wtPt& f) { return shape.inside(f[0], f[1]); });
      if (!holds && shape.inside(x, z) && !S.inBuilding(x, z) && !S.nearRoad(10, x, z))
        S.placeFront(-1, false, fx, fz, x, z);
    } else if (k == "plaza") {
      if (!area) continue;
      S.pave([&](double px, double pz) { return shape.inside(px, pz); }, shape.x0, shape.z0, shape.x1, shape.z1);
      S.plazaEdges(pts, x, z);
      if (slot >= 0) S.sign(slot, dx, dz, x, z);
    } else if (k == "tower") {
      const double h = lpHeight(mk.H, 30);
      S.tower(mk.Sub, std::clamp(h, 10.0, 200.0), x, z);
      const double o = h / 12 + 5;
      S.sign(slot, dx, dz, x + o * dx, z + o * dz);
    } else if (k == "statue") {
      S.statue(slot, dx, dz, x, z);
      S.pave([&](double px, double pz) { return std::hypot(px - x, pz - z) < 4.5; }, x - 5, z - 5, x + 5, z + 5);
    } else if (k == "obelisk") {
      // At 20 m the paving reaches 11 m out, the lamps stand at 9.5 m on the diagonals and the
      // sign at 6.2 m.
      const double h = std::clamp(lpHeight(mk.H, 20), 6.0, 170.0), R = 0.25 * h + 6;
      S.obelisk(h, x, z);
      S.pave([&](double px, double pz) { return std::hypot(px - x, pz - z) < R; }, x - R, z - R, x + R, z + R);
      const double o = 0.16 * h + 3;
      S.sign(slot, dx, dz, x + o * dx, z + o * dz);
      for (int q = 0; q < 4; ++q) {
        const double an = (45 + 90 * q) * kL3Deg;
        S.lamp(x + (R - 1.5) * std::cos(an), z + (R - 1.5) * std::sin(an));
      }
    } else if (k == "fountain") {
      double fr = 4;
      if (area) {
        fr = 0;
        // Measured from the final spot, which freeSpot may have moved. A ring of 20 m radius is
        // cut to 12.
        for (const auto& p : pts) fr = std::max(fr, std::hypot(p[0] - x, p[1] - z));
        fr = std::clamp(fr, 2.5, 12.0);
      }
      const double R = fr + 6;
      S.fountain(fr, x, z);
      S.pave(
          [&](double px, double pz) {
            const double d = std::hypot(px - x, pz - z);
            // The paving is a ring that leaves out the basin and 0.2 m around it.
            return d > fr + 0.2 && d < R;
          },
          x - R, z - R, x + R, z + R);
      for (int q = 0; q < 4; ++q) {
        // Benches stand on the four axes looking at the basin; between them lamps at 45 and 225
        // degrees alternate with planters at 135 and 315.
        const double th = 90 * q * kL3Deg, th2 = th + 45 * kL3Deg;
        S.bench(-std::cos(th), -std::sin(th), x + (fr + 3.2) * std::cos(th), z + (fr + 3.2) * std::sin(th));
        const double px = x + (R - 1.2) * std::cos(th2), pz = z + (R - 1.2) * std::sin(th2);
        if (q % 2 == 0) S.lamp(px, pz);
        else S.planter(px, pz);
      }
      if (slot >= 0) S.sign(slot, dx, dz, x + (R + 1.5) * dx, z + (R + 1.5) * dz);
    } else if (k == "monument") {
      S.monument(slot, dx, dz, mk.H, x, z);
      S.pave([&](double px, double pz) { return std::hypot(px - x, pz - z) < 5.5; }, x - 6, z - 6, x + 6, z + 6);
    } else if (k == "lighthouse") {
      const double l = lpHeight(mk.H, 20);
      S.lighthouse(std::clamp(l, 8.0, 70.0), x, z);
      // The sign's distance comes from the height before clamping: H 100 builds a 70 m lighthouse,
      // but the sign stands 100 / 9 + 4 = 15.1 m away.
      const double o = l / 9 + 4;
      S.sign(slot, dx, dz, x + o * dx, z + o * dz);
    } else if (k == "watertower") {
      const double c = std::clamp(lpHeight(mk.H, 35), 12.0, 60.0);
      S.waterTower(c, x, z);
      // The lettering must get the same clamped height as the tower, since both are sized from it.
      S.towerName(mk.Tn, c, x, z);
    } else if (lpFront(k)) {
      // These kinds have no footprint, so freeSpot has not moved them and the anchor may lie
      // inside a building. The front leaves the first one found towards the nearest road, and its
      // direction is taken again from the new place.
      for (const auto& b : S.bld) {
        if (!b.inside(x, z)) continue;
        const auto near = S.roadNear(x, z);
        const auto out = l3OutOf(b, 3, x, z, near[1], near[2]);
        x = out[0], z = out[1];
        const auto f = S.facing(x, z);
        dx = f[0], dz = f[1];
        break;
      }
      S.placeFront(slot, k == "viewpoint", dx, dz, x, z);
    }
  }
  return texts.list;
}
}  // namespace ov::tile
