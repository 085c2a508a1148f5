// Stall rows, planted islands and aisles of mapped parking lots, and the island and
// accessible-stall marking the rectangular surface lots use too.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "world/tile/kit/geometry_kit.h"
#include "world/tile/kit/ground.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/mesh.h"
#include "world/tile/kit/stage_types.h"
#include "world/tile/streets/parking/occupancy.h"
#include "world/tile/streets/street_sheets.h"
#include "world/tile/streets/street_state.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {
namespace {
// Lays stalls in a mapped lot by fitting a rectangle to its outline, stacking rows across the
// rectangle's depth and keeping the stretch of a row that lies inside the outline. lotPolyStalls
// drives this: it draws lines through flatPaintY, puts lotIsland at the ends of long rows and
// records the aisles between facing rows. Paint there takes its height from lotCellY, on the 6 m
// world grid of the mapped paving, while lotAccessible uses flatPaint, which follows a rectangular
// lot's own grid. Meshes, counters, isles, aisles and trees are tile state that these calls append
// to.
constexpr int64_t kIslandTrees = 120;  // per tile
double stallGround(const wtGround* g, wl2P p) { return g ? g->at(p[0], p[1]) : 0; }

// The island tree's height from a hash of its point: 6 … 9 m in steps of 0.1 m.
double islandTreeHeight(double x, double z) {
  const uint64_t a = uint64_t(w3TruncI(31.7 * x)) * 73856093u, b = uint64_t(w3TruncI(17.3 * z)) * 19349663u;
  uint32_t h = uint32_t(a ^ b);
  h ^= h >> 13;
  h *= 1540483477u;
  h ^= h >> 15;
  const double w = double(h & 0xffffu) / 65535;
  return double(w3RoundI((6 + 3 * w) * 10)) / 10;
}
}  // namespace

// Blends the heights at the corners of the 6 m cell holding the point. At x = 8, z = 3 the cell
// starts at (6, 0), fx is 1/3 and fz 1/2, so the corners at x = 6 weigh 1/3 each and those at x =
// 12 weigh 1/6 each.
double w3St::lotCellY(double x, double z) const {
  const double x0 = 6 * std::floor(x / 6), z0 = 6 * std::floor(z / 6);
  const double fx = (x - x0) / 6, fz = (z - z0) / 6;
  auto h = [&](double px, double pz) { return stallGround(g, {px, pz}) + 0.08; };
  return h(x0, z0) * (1 - fx) * (1 - fz) + h(x0 + 6, z0) * fx * (1 - fz) + h(x0 + 6, z0 + 6) * fx * fz +
         h(x0, z0 + 6) * (1 - fx) * fz;
}

void w3St::flatPaintY(const w3Site& f, int cell, double ua, double ub, double va, double vb) {
  auto m = get("street3p", "street3.dds", "0.3 1 0", false, false, 450);
  const int64_t nu = std::max<int64_t>(1, w3FloorI(std::ceil((ub - ua) / 1.5)));
  const int64_t nv = std::max<int64_t>(1, w3FloorI(std::ceil((vb - va) / 1.5)));
  const std::array<w3UV, 4> uv{w3sUV(cell, 0.3, 0.3), w3sUV(cell, 0.7, 0.3), w3sUV(cell, 0.7, 0.7), w3sUV(cell, 0.3, 0.7)};
  auto P = [&](double u, double v) {
    const wl2P p = f.at(u, v);
    return w3V3{p[0], lotCellY(p[0], p[1]) + 0.02, p[1]};
  };
  for (int64_t i = 0; i < nu; i++)
    for (int64_t j = 0; j < nv; j++) {
      const double u0 = ua + (ub - ua) * double(i) / double(nu), u1 = ua + (ub - ua) * double(i + 1) / double(nu);
      const double v0 = va + (vb - va) * double(j) / double(nv), v1 = va + (vb - va) * double(j + 1) / double(nv);
      w3Quad(*m, {P(u0, v0), P(u1, v0), P(u1, v1), P(u0, v1)}, uv, {0, 1, 0});
    }
}

void w3St::lotIsland(const w3Site& f, double ua, double ub, double va, double vb) {
  const std::array<wl2P, 4> c{f.at(ua + 0.1, va + 0.15), f.at(ub - 0.1, va + 0.15), f.at(ub - 0.1, vb - 0.15),
                              f.at(ua + 0.1, vb - 0.15)};
  // The ring ends on its first corner, so no end needs extending. The kerb top comes to 0.20 m
  // above the ground, 2 cm over the island's top face at 0.18.
  curbLineEx({c[0], c[1], c[2], c[3], c[0]}, [this](wl2P p) { return stallGround(g, p) + 0.10; }, 0, 0, 0);
  auto top = get("street3s", "street3.dds", "0.35 1 0", true, true, 700);
  auto P = [&](wl2P p) { return w3V3{p[0], stallGround(g, p) + 0.18, p[1]}; };
  w3Quad(*top, {P(c[0]), P(c[1]), P(c[2]), P(c[3])},
         {w3sUV(4, 0.1, 0.1), w3sUV(4, 0.9, 0.1), w3sUV(4, 0.9, 0.9), w3sUV(4, 0.1, 0.9)}, {0, 1, 0});
  count("lot islands");
  isles.push_back({c, stallGround(g, c[0]) + 0.18});
  // The shared counter doubles as the tile's tree budget. Positions are stored in input units,
  // hence the division by mpu, but the height is hashed from metres.
  const int64_t planted = n && n->count("lot island trees") ? n->at("lot island trees") : 0;
  if (t && mpu > 0 && planted < kIslandTrees) {
    const wl2P m = f.at((ua + ub) / 2, (va + vb) / 2);
    trees3.push_back({m[0] / mpu, m[1] / mpu, islandTreeHeight(m[0], m[1]), 0});
    count("lot island trees");
  }
}

void w3St::lotAccessible(const w3Site& s, double u, double va, double vb) {
  flatPaint(s, 6, u, u + 0.1, va, vb);
  flatPaint(s, 6, u + 1.4, u + 1.5, va, vb);
  for (int k = 0;; k++) {
    const double w = va + 0.6 + 0.75 * k;
    if (!(w < vb - 0.3)) break;
    flatPaint(s, 6, u + 0.1, u + 1.4, w, w + 0.12);
  }
  count("accessible stalls");
}

void w3St::lotPolyStalls(const std::vector<wl2P>& poly) {
  w3Site f;
  if (!w3RectOf(poly, f)) return;
  double area = 0;
  for (size_t i = 0; i < poly.size(); i++) {
    const auto &a = poly[i], &b = poly[(i + 1) % poly.size()];
    area += a[0] * b[1] - b[0] * a[1];
  }
  area = std::fabs(area / 2);
  // An outline that fills less than 1/1.35, about 74 %, of its rectangle is too irregular for
  // straight rows: a 40 by 30 m rectangle needs about 889 m² of lot.
  if (f.L < 12 || f.D < 12 || f.L * f.D > 1.35 * area || f.L * f.D > 40000) return;
  std::vector<std::array<double, 2>> rows;
  // A little slack: depths the rows exactly fill must keep them despite rounding.
  const double room = f.D - 0.5 + 1e-9;
  // A row is 5.5 m deep and its aisle 7.3 m; a facing row follows if it fits, then 0.3 m before
  // the next pair. With f.D = 40 the rows start at 1, 13.8, 19.6 and 32.4.
  for (double a = 1; room >= a + 5.5 + 7.3;) {
    rows.push_back({a, a + 5.5});
    a += 12.8;
    if (room >= a + 5.5) {
      rows.push_back({a, a + 5.5});
      a += 5.8;
    }
  }
  std::vector<w3V2> ring(poly.begin(), poly.end());
  auto inside = [&](double u, double v) {
    const wl2P p = f.at(u, v);
    return w3Inside(ring, p[0], p[1]);
  };
  for (const auto& [a, b] : rows) {
    double fu = NAN, gu = NAN;
    for (int k = 0;; k++) {
      const double u = 1 + 0.5 * k;
      if (u > f.L - 1) break;
      // fu and gu become the first and last half-metre station where both ends of the row are
      // inside; NAN means none was found.
      if (inside(u, a) && inside(u, b)) {
        if (std::isnan(fu)) fu = u;
        gu = u;
      }
    }
    if (std::isnan(fu) || gu - fu < 8) continue;
    if (gu - fu >= 30) {
      lotIsland(f, fu, fu + 2.7, a, b);
      lotIsland(f, gu - 2.7, gu, a, b);
      fu += 2.7, gu -= 2.7;
    }
    for (int k = 0;; k++) {
      const double u = fu + 2.7 * k;
      if (u > gu + 0.01) break;
      // Testing the line's four corners drops lines where a notch or slanted edge cuts into the
      // row between fu and gu.
      if (inside(u - 0.06, a) && inside(u + 0.06, a) && inside(u + 0.06, b) && inside(u - 0.06, b))
        flatPaintY(f, 6, u - 0.06, u + 0.06, a, b);
    }
    count("mapped lot stalls", w3TruncI((gu - fu) / 2.7));
  }
  for (size_t i = 1; i < rows.size(); i++) {
    // Facing rows lie 7.3 m apart and rows back to back 0.3 m, so this window picks out the
    // aisles.
    const double gap = rows[i][0] - rows[i - 1][1];
    if (gap > 7 && gap < 7.6)
      aisles.push_back({{f.at(0, rows[i - 1][1]), f.at(f.L, rows[i - 1][1]), f.at(f.L, rows[i][0]), f.at(0, rows[i][0])}, poly});
  }
}

}  // namespace ov::tile
