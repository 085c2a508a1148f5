// The three-deck parking garage on one claimed parking site: decks with their ramp
// well, skirt, fascias, parapets, the two stacked ramps, columns, the stair tower, the
// "P" signs and clearance bar, stall lines, ceiling fixtures with their lights, the roof
// lamps and the drive to the road.
#include <algorithm>
#include <cmath>

#include "world/tile/kit/geometry_kit.h"
#include "world/tile/kit/ground.h"
#include "world/tile/kit/mesh.h"
#include "world/tile/kit/night.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/stage_types.h"
#include "world/tile/streets/furniture/mesh_kit.h"
#include "world/tile/streets/parking/occupancy.h"
#include "world/tile/streets/street_sheets.h"
#include "world/tile/streets/street_state.h"
namespace ov::tile {
namespace {
// Builds the garage in the site's own frame: u runs along the length L, v across the depth D, and
// decks stack up from the site's base. buildGarage first turns the site so that its entrance is at
// u = 0, since the steps after that read its origin and axes. Concrete then goes through GarageKit
// into the garage3 mesh, signs, door, bar and fixtures into street3, and stall paint into
// street3p.
constexpr double kGarageRise = 3.2;
constexpr double kGarageSlab = 0.3;
// With L = 84 and D = 36 the ramp well spans u 27 to 57 and v 14.7 to 21.3. L has to exceed this
// length, or no deck is left at the ends of the well.
constexpr double kGarageWellLen = 30;
constexpr double kGarageWellHalf = 3.3;

// Local (u, v) of a site and heights, mapped onto the ground; every garage3 quad
// carries the whole of the concrete cell.
struct GarageKit {
  const w3Site& s;
  wsMesh& m;
  std::array<w3UV, 4> uv{w3sUV(14, 0, 0), w3sUV(14, 1, 0), w3sUV(14, 1, 1), w3sUV(14, 0, 1)};

  w3V3 P(double u, double v, double y) const {
    const wl2P p = s.at(u, v);
    return {p[0], y, p[1]};
  }
  w3V3 dirV(double k) const { return {s.V[0] * k, 0, s.V[1] * k}; }
  w3V3 dirU(double k) const { return {s.U[0] * k, 0, s.U[1] * k}; }
  void quad(std::array<w3V3, 4> q, w3V3 n) { w3Quad(m, q, uv, n); }

  // A long wall from u = a to b at depth c, thickness t, bottoms p, q and tops r, s.
  void longWall(double a, double b, double c, double t, double p, double q, double r, double s2) {
    // Both faces use the same corner order and differ only in their normal; v == c is exact
    // because v is copied from the list. The ends and the underside get no quads.
    for (double v : {c, c + t})
      quad({P(a, v, p), P(b, v, q), P(b, v, s2), P(a, v, r)}, dirV(v == c ? -1 : 1));
    quad({P(a, c, r), P(b, c, s2), P(b, c + t, s2), P(a, c + t, r)}, {0, 1, 0});
  }
  // A cross wall from v = a to b at length c, thickness t, bottom p and top r.
  void crossWall(double a, double b, double c, double t, double p, double r) {
    for (double u : {c, c + t}) quad({P(u, a, p), P(u, b, p), P(u, b, r), P(u, a, r)}, dirU(u == c ? -1 : 1));
    quad({P(c, a, r), P(c + t, a, r), P(c + t, b, r), P(c, b, r)}, {0, 1, 0});
  }
  void slab(double a, double b, double c, double d, double y, bool under) {
    // Pieces are at most 8 m a side: 84 m gives 11 of about 7.64 m.
    const int64_t na = std::max<int64_t>(1, w3FloorI(std::ceil((b - a) / 8)));
    const int64_t nb = std::max<int64_t>(1, w3FloorI(std::ceil((d - c) / 8)));
    for (int64_t i = 0; i < na; i++)
      for (int64_t j = 0; j < nb; j++) {
        const double u0 = a + (b - a) * double(i) / double(na), u1 = a + (b - a) * double(i + 1) / double(na);
        const double v0 = c + (d - c) * double(j) / double(nb), v1 = c + (d - c) * double(j + 1) / double(nb);
        quad({P(u0, v0, y), P(u1, v0, y), P(u1, v1, y), P(u0, v1, y)}, {0, 1, 0});
        if (under) quad({P(u0, v0, y - kGarageSlab), P(u1, v0, y - kGarageSlab), P(u1, v1, y - kGarageSlab), P(u0, v1, y - kGarageSlab)}, {0, -1, 0});
      }
  }
};
}  // namespace

void w3St::buildGarage(w3Site& s) {
  count("parking garages");
  if (s.mapped) count("parking garages (mapped)");
  // Moves the origin to the opposite corner and reverses both axes: a site at (60, 60) with L 60
  // and D 36 then starts at (120, 96). The origin has to change first, as it is computed from the
  // old axes.
  if (s.acc == 1) {
    s.o = {s.o[0] + s.U[0] * s.L + s.V[0] * s.D, s.o[1] + s.U[1] * s.L + s.V[1] * s.D};
    s.U = {-s.U[0], -s.U[1]}, s.V = {-s.V[0], -s.V[1]}, s.acc = 0;
  }
  auto gm = get("garage3", "street3.dds", "0.2 1 0", true, true, 1500);
  auto sm = get("street3", "street3.dds", "0.35 1 0", false, true, 600);
  const double L = s.L, D = s.D;
  const double base = siteBase(s), y0 = base, y1 = base + kGarageRise, y2 = base + 2 * kGarageRise;
  const double uA = (L - kGarageWellLen) / 2, uB = uA + kGarageWellLen, vA = D / 2 - kGarageWellHalf, vB = D / 2 + kGarageWellHalf;
  GarageKit k{s, *gm};
  auto ground = [&](double u, double v) {
    const wl2P p = s.at(u, v);
    return g ? g->at(p[0], p[1]) : 0;
  };

  k.slab(0, L, 0, D, y0, false);
  const std::array<std::array<double, 4>, 4> edges{{{0, 0, L, 0}, {L, 0, L, D}, {L, D, 0, D}, {0, D, 0, 0}}};
  // The direction from the site's centre to the edge's midpoint, which on a rectangle is square to
  // the edge and stays right after the turn.
  auto outward = [&](const std::array<double, 4>& e) {
    const wl2P c = s.at(L / 2, D / 2), m = s.at((e[0] + e[2]) / 2, (e[1] + e[3]) / 2);
    const wl2P d = unit2({m[0] - c[0], m[1] - c[1]});
    return w3V3{d[0], 0, d[1]};
  };
  for (const auto& e : edges) {
    // The skirt reaches 0.2 below the ground at each corner, and at least a slab's thickness below
    // the deck: deck 1.12 over ground 1.0 gives min(0.8, 0.82) = 0.8.
    const double ys = std::min(ground(e[0], e[1]) - 0.2, y0 - kGarageSlab), ye = std::min(ground(e[2], e[3]) - 0.2, y0 - kGarageSlab);
    k.quad({k.P(e[0], e[1], ys), k.P(e[2], e[3], ye), k.P(e[2], e[3], y0), k.P(e[0], e[1], y0)}, outward(e));
  }
  for (double y : {y1, y2}) {
    // Four slabs leave the well open: two run the full length beside it, two fill its width at
    // either end.
    k.slab(0, L, 0, vA, y, true);
    k.slab(0, L, vB, D, y, true);
    k.slab(0, uA, vA, vB, y, true);
    k.slab(uB, L, vA, vB, y, true);
    for (const auto& e : edges)
      k.quad({k.P(e[0], e[1], y - kGarageSlab), k.P(e[2], e[3], y - kGarageSlab), k.P(e[2], e[3], y), k.P(e[0], e[1], y)}, outward(e));
    k.longWall(0, L, 0, 0.25, y, y, y + 1.1, y + 1.1);
    k.longWall(0, L, D - 0.25, 0.25, y, y, y + 1.1, y + 1.1);
    k.crossWall(0.25, D - 0.25, 0, 0.25, y, y + 1.1);
    k.crossWall(0.25, D - 0.25, L - 0.25, 0.25, y, y + 1.1);
    k.quad({k.P(uA, vA, y - kGarageSlab), k.P(uB, vA, y - kGarageSlab), k.P(uB, vA, y), k.P(uA, vA, y)}, k.dirV(1));
    k.quad({k.P(uA, vB, y - kGarageSlab), k.P(uB, vB, y - kGarageSlab), k.P(uB, vB, y), k.P(uA, vB, y)}, k.dirV(-1));
  }
  // The roof railing leaves the well open at uB, where the upper ramp arrives.
  k.longWall(uA, uB, vA - 0.2, 0.2, y2, y2, y2 + 1, y2 + 1);
  k.longWall(uA, uB, vB, 0.2, y2, y2, y2 + 1, y2 + 1);
  k.crossWall(vA, vB, uA - 0.2, 0.2, y2, y2 + 1);

  for (int j = 0; j < 2; j++) {
    const double yj = base + kGarageRise * j;
    // Five 6 m pieces, each climbing 0.64 m; the 0.01 keeps rounding from adding a sliver at uB.
    for (double w = uA; w < uB - 0.01; w += 6) {
      const double e = std::min(uB, w + 6);
      const double a = yj + (w - uA) / kGarageWellLen * kGarageRise, b = yj + (e - uA) / kGarageWellLen * kGarageRise;
      k.quad({k.P(w, vA, a), k.P(e, vA, b), k.P(e, vB, b), k.P(w, vB, a)}, {0, 1, 0});
      // The lower ramp's first piece rests on the ground deck, and its underside would start 0.3
      // below that deck's surface.
      if (!(j == 0 && w == uA))
        k.quad({k.P(w, vA, a - kGarageSlab), k.P(e, vA, b - kGarageSlab), k.P(e, vB, b - kGarageSlab), k.P(w, vB, a - kGarageSlab)}, {0, -1, 0});
      // The foot stays at deck level while the top follows the ramp, which closes the side under
      // the slope.
      k.longWall(w, e, vA, 0.2, yj, yj, a + 0.95, b + 0.95);
      k.longWall(w, e, vB - 0.2, 0.2, yj, yj, a + 0.95, b + 0.95);
    }
  }

  auto frame = [&](double u, double v, wl2P along, wl2P across) {
    const wl2P o = s.at(u, v);
    return w3F{o[0], o[1], along[0], along[1], across[0], across[1]};
  };
  for (int j = 0; j < 2; j++) {
    const double yj = base + kGarageRise * j;
    // L = 84 gives 11 columns per line, at u 0.4 to 81.4. The lines at 5.9 stand clear of the
    // stall paint, which ends at 5.45.
    for (double u = 0.4; u <= L - 0.3; u += 8.1)
      for (double v : {0.45, 5.9, D - 5.9, D - 0.45})
        w3sBox(*gm, 14, 51, frame(u, v, {-s.V[1], s.V[0]}, s.V), -0.25, 0.25, yj, yj + kGarageRise - kGarageSlab, -0.25, 0.25);
  }
  const w3F tower = frame(L - 2.4, 0, {s.V[1], -s.V[0]}, {-s.V[0], -s.V[1]});
  w3sBox(*gm, 2, 63, tower, -2.4, 2.4, y0, y2 + 3, -0.2, 5.4);
  w3sSign(*sm, 15, false, tower, -1, 1, y2 + 0.6, y2 + 2.6, -0.22);
  w3sBox(*sm, 9, 2, tower, -0.6, 0.6, y0, y0 + 2.2, -0.23, -0.2);
  const w3F gate = frame(-0.02, D / 2, {s.U[1], -s.U[0]}, {-s.U[0], -s.U[1]});
  w3sSign(*sm, 15, true, gate, -1.6, 1.6, y1 - 0.25, y1 + 1.05, 0.01);
  w3sBox(*sm, 7, 63, gate, -3.4, 3.4, y0 + 2.25, y0 + 2.45, 0.6, 0.72);

  auto pm = get("street3p", "street3.dds", "0.3 1 0", false, false, 450);
  const std::array<w3UV, 4> paint{w3sUV(6, 0.3, 0.3), w3sUV(6, 0.7, 0.3), w3sUV(6, 0.7, 0.7), w3sUV(6, 0.3, 0.7)};
  for (int j = 0; j < 3; j++) {
    // Raised 12 mm so the paint does not flicker against the deck.
    const double y = base + kGarageRise * j + 0.012;
    for (auto [r, e] : {std::array<double, 2>{0.35, 5.45}, std::array<double, 2>{D - 5.45, D - 0.35}})
      for (double u = 1.4; u <= L - 1.4; u += 2.7) {
        // With L = 84 this drops the lines at u 79.7 and 82.4, leaving 29 of 31.
        if (r == 0.35 && u > L - 5.2) continue;  // the stair tower's door
        w3Quad(*pm, {k.P(u - 0.06, r, y), k.P(u + 0.06, r, y), k.P(u + 0.06, e, y), k.P(u - 0.06, e, y)}, paint, {0, 1, 0});
      }
  }

  for (int j = 0; j < 2; j++) {
    const double c = base + kGarageRise * (j + 1) - kGarageSlab;
    for (double v : {9.0, D - 9}) {
      for (double u = 6; u <= L - 6; u += 12) {
        const w3F f = frame(u, v, {-s.V[1], s.V[0]}, s.V);
        w3sBox(*sm, 13, 51, f, -0.6, 0.6, c - 0.12, c, -0.15, 0.15);
        wu3Quad q;
        // The glowing panel hangs 5 mm below the fixture's box and is inset from its sides.
        q.p = {f.at(-0.55, c - 0.125, -0.12), f.at(0.55, c - 0.125, -0.12), f.at(0.55, c - 0.125, 0.12),
               f.at(-0.55, c - 0.125, 0.12)};
        q.n = {0, -1, 0};
        glow(0, q);
      }
      // Lights are placed by share of the length, not per fixture: at L = 84, 8 lights serve 28
      // fixtures.
      for (double u : {0.25 * L, 0.75 * L}) {
        const wl2P p = s.at(u, v);
        light(1, p[0], c - 0.3, p[1], 12);
      }
    }
  }

  // Two lamps stand on the roof along each long side, their direction pointing in over the deck.
  for (double u : {0.3 * L, 0.7 * L})
    for (auto [v, d] : {std::pair<double, wl2P>{0.6, s.V}, std::pair<double, wl2P>{D - 0.6, {-s.V[0], -s.V[1]}}}) {
      const wl2P p = s.at(u, v);
      lamps.push_back(p);
      cobra(p[0], y2, p[1], 6, 1.2, d);
    }
  // The height function ignores its point, because the ground deck is level at base.
  siteDrive(s, [base](wl2P) { return base; }, 7);
  if (out) out->garages++;
}

}  // namespace ov::tile
