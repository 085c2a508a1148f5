// House entrances and the ground before them: porches, stoops, the flat stoop of
// blocks and towers, driveways with their wishes and ground-hugging strips.
#include <algorithm>
#include <cmath>

#include "world/tile/buildings/piece_kit.h"
#include "world/tile/buildings/deco_notes.h"
#include "world/tile/ground/ground_ops.h"
#include "world/tile/kit/night.h"
namespace ov::tile {

namespace {
using w3k::box;
using w3k::kSoffit;
w3V3 lower(w3V3 p, double d) { return {p[0], p[1] - d, p[2]}; }
// Risers of at most 0.18 m from the ground to a floor.
int64_t stepCount(double rise) { return w3FloorI(std::ceil(rise / 0.18)); }
// Where a stair at a along the wall, d out, comes down: the ground there, never below the
// lowest corner nor above the floor, so a floor lifted over a slope keeps its steps to
// the ground they meet.
double stairFoot(const w3B& b, const wtGround* g, const w3F& f, double a, double d, double floor) {
  if (!g) return b.in.lo;
  const w3V3 p = f.at(a, 0, d);
  // The inner max keeps the upper bound from dropping below the lower one, which std::clamp
  // requires.
  return std::clamp(g->at(p[0], p[2]), b.in.lo, std::max(b.in.lo, floor));
}
// Whether a stair of n steps 0.28 m deep from d out over a0..a1 reaches over a street
// anywhere: its far end, and every 0.75 m on the way there.
bool stairOverRoad(const w3B& b, const w3F& f, double a0, double a1, double d, int64_t n) {
  // The top step is the landing itself, so n steps add n − 1 treads. For d = 1.1 and n = 4 the end
  // is 1.94 m, and 1.1 and 1.85 m are checked as well.
  const double end = double(std::max<int64_t>(n - 1, 0)) * 0.28 + d;
  if (b.overRoad(f, a0, a1, end)) return true;
  for (double o = d; o < end; o += 0.75)
    if (b.overRoad(f, a0, a1, o)) return true;
  return false;
}
wd3Notes* porchNotes(wu3Tile* ex) {
  if (!ex) return nullptr;
  if (!ex->wd) ex->wd = std::make_shared<wd3Notes>();
  return ex->wd.get();
}
}  // namespace

// Builds from the deck up: deck, steps, posts, railing, then roof. Everything is placed in the
// wall's frame, with w..v as the span along it and E as the depth outwards.
void w3Ctx::porch(w3B& b, int64_t wall, int64_t form, const w3Cell& trim, int64_t roofBand, double fy, double top,
                  double gA, double gB, bool garage) {
  if (wall < 0 || wall >= b.n) return;
  const w3F& f = b.fr[size_t(wall)];
  const double len = b.el[size_t(wall)];
  double w, v;
  if (form == 2) {
    w = 0.3, v = len - 0.3;
  } else {
    // The porch is centred and at most 8 m long: a 12 m wall gives 2 to 10, a 7 m wall 0.3 to 6.7.
    const double pl = std::min(len - 0.6, 8.0);
    w = (len - pl) / 2, v = (len + pl) / 2;
  }
  if (garage) {
    // A garage starting within the first metre pushes the porch's start past it; otherwise the
    // porch ends before it. Both leave 0.4 m between them.
    if (gA < 1) w = std::max(w, gB + 0.4);
    else v = std::min(v, gA - 0.4);
  }
  const double pl = v - w;
  // A span this short gets no porch at all, and no notes. The minimum also leaves room for the 0.9
  // m kept at both ends when N is chosen.
  if (!(pl >= 3.5)) return;
  const double E = form == 2 ? 2.8 : 2.4, L = fy - 0.05;
  auto sol = solid();
  w3Box(*sol, 960, 960, 64, 64, 49, f, w, v, b.in.base, L - 0.04, 0, E);
  w3Box(*sol, 448, 960, 64, 64, 61, f, w - 0.02, v + 0.02, L - 0.04, L, 0, E + 0.03);
  // The door is recognised by a hole about 2 m high. If several match, the last one counts; if
  // none does, the wall's middle is used.
  double door = len / 2;
  for (const auto& h : b.holes[size_t(wall)])
    if (h.y1 - h.y0 > 1.9 && h.y1 - h.y0 < 2.1) door = (h.a0 + h.a1) / 2;
  const double N = std::max(w + 0.9, std::min(v - 0.9, door)), foot = stairFoot(b, g, f, N, E + 0.1, L);
  // With 0.5 m to climb there are 3 risers. The loop below builds the 2 steps between deck and
  // ground, since the last riser ends on the ground.
  const int64_t n = std::min<int64_t>(stepCount(L - foot), 64);
  if (wd3Notes* wd = porchNotes(ex)) {
    if (wd->deck.size() < kWd3MaxDeck) wd->deck.push_back({f, w - 0.3, v + 0.3, -0.3, E + 0.35, wd->cur});
    if (wd->keep.size() < kWd3MaxKeep)
      wd->keep.push_back({f, N - 1.05, N + 1.05, E - 0.3, double(std::max<int64_t>(n, 1)) * 0.28 + E + 0.7, wd->cur});
  }
  // The steps stop where they would reach over a street.
  for (int64_t i = 1; i < n && !b.overRoad(f, N - 0.8, N + 0.8, E + 0.28 * double(i)); i++)
    w3Box(*sol, 384, 960, 64, 64, 53, f, N - 0.8, N + 0.8, b.in.base, L - (L - foot) * double(i) / double(n), E,
          E + 0.28 * double(i));
  // l is the roof line at the wall, held below the wall's top, and S is its height at the depth E
  // after falling 0.22 m per metre.
  const double l = std::min(top - 0.3 - 0.189, fy + 2.9), S = l - 0.22 * E;
  // Posts stand at most about 2.6 m apart: an 8 m porch has 4. The minimum of 2 also keeps count −
  // 1 from being zero in the spacing.
  const int64_t count = std::max<int64_t>(w3FloorI(pl / 2.6) + 1, 2);
  std::vector<double> xs;
  for (int64_t j = 0; j < count; j++) xs.push_back(w + 0.15 + double(j) * (pl - 0.3) / double(count - 1));
  auto part = parts();
  for (double x : xs) {
    if (form == 2) {
      const double m = (L + 0.95 + S) / 2;
      w3Box(*part, 320, 960, 64, 64, 61, f, x - 0.24, x + 0.24, L, L + 0.95, E - 0.5, E - 0.02);
      box(*part, trim, 51, f, x - 0.17, x + 0.17, L + 0.95, m, E - 0.43, E - 0.09);
      box(*part, trim, 51, f, x - 0.13, x + 0.13, m, S - 0.3, E - 0.39, E - 0.13);
    } else {
      box(*part, trim, 55, f, x - 0.1, x + 0.1, L, L + 0.12, E - 0.36, E - 0.16);
      box(*part, trim, 51, f, x - 0.075, x + 0.075, L + 0.12, S - 0.3, E - 0.34, E - 0.18);
    }
  }
  box(*part, trim, 59, f, w, v, S - 0.3, S, E - 0.4, E - 0.1);
  if (form != 2)
    for (size_t j = 0; j + 1 < xs.size(); j++) {
      const double a = xs[j] + 0.075, z = xs[j + 1] - 0.075;
      // The bay that holds the door's centre stays without a railing, so the steps remain
      // reachable.
      if (a < N && N < z) continue;
      wsMesh& fm = fine();
      box(fm, trim, 7, f, a, z, L + 0.86, L + 0.92, E - 0.32, E - 0.2);
      box(fm, trim, 7, f, a, z, L + 0.1, L + 0.15, E - 0.3, E - 0.22);
      for (double p = a + 0.12; p < z - 0.06; p += 0.2) box(fm, trim, 49, f, p - 0.022, p + 0.022, L + 0.15, L + 0.86, E - 0.282, E - 0.238);
    }
  // The eave runs 0.3 m past the depth E, and 0.066 is the further drop over that distance at the
  // same slope of 0.22.
  const w3V3 R0 = f.at(w - 0.25, S - 0.066, E + 0.3), R1 = f.at(v + 0.25, S - 0.066, E + 0.3);
  const w3V3 R2 = f.at(v + 0.25, l + 0.07, 0), R3 = f.at(w - 0.25, l + 0.07, 0);
  w3SurfPlane(*roofs(), {R0, R1, R2, R3}, roofBand, {0, 1, 0});
  w3Quad(*part, {lower(R0, 0.14), lower(R1, 0.14), lower(R2, 0.14), lower(R3, 0.14)}, kSoffit, {0, -1, 0});
  const w3V3 nrm{f.nx, 0, f.nz}, out8{0.08 * f.nx, 0, 0.08 * f.nz};
  w3Beam(*part, trim[0], trim[1], trim[2], trim[3], 9, 0.05, 0.22, lower(R0, 0.09), lower(R1, 0.09), nrm);
  wsMesh& fm = fine();
  w3Beam(fm, trim[0], trim[1], trim[2], trim[3], 9, 0.12, 0.12, lower(w3k::add(R0, out8), 0.09), lower(w3k::add(R1, out8), 0.09), nrm);
  w3Box(fine(), 0, 960, 64, 64, 61, f, N - 0.1, N + 0.1, S - 0.42, S - 0.3, E / 2 - 0.1, E / 2 + 0.1);
}

void w3Ctx::stoop(w3B& b, const w3F& f, double c, double fy, bool canopy, const w3Cell& trim, int64_t roofBand) {
  const double foot = stairFoot(b, g, f, c, 1.1, fy);
  // From tier 3 on there are no steps; the road check then covers just the 1.1 m landing.
  const int64_t n = tier < 3 ? std::min<int64_t>(stepCount(fy - foot), 64) : 0;
  double D = 1.1;
  if (stairOverRoad(b, f, c - 0.85, c + 0.85, 1.1, n)) {
    canopy = false;
    D = 0.1;
    // Near a street, steps and canopy are dropped and the landing takes the deepest listed size
    // that clears the road, or 0.1 m if none does.
    for (double d : {1.1, 0.9, 0.7, 0.5, 0.3})
      if (!b.overRoad(f, c - 0.85, c + 0.85, d)) {
        D = d;
        break;
      }
    auto sol = solid();
    w3Box(*sol, 384, 960, 64, 64, 61, f, c - 0.75, c + 0.75, b.in.base, fy - 0.02, 0, D);
    return;
  }
  auto sol = solid();
  w3Box(*sol, 384, 960, 64, 64, 61, f, c - 0.75, c + 0.75, b.in.base, fy - 0.02, 0, D);
  // Each step is a box from the base up, reaching 0.28 m further than the one before and standing
  // lower, so no gap opens beneath on sloping ground.
  for (int64_t i = 1; i < n; i++)
    w3Box(*sol, 384, 960, 64, 64, 53, f, c - 0.7, c + 0.7, b.in.base, (fy - 0.02) - (fy - foot) * double(i) / double(n),
          1.1, 1.1 + 0.28 * double(i));
  if (!canopy) return;
  const double Y = fy + 2.4;
  w3SurfPlane(*roofs(), {f.at(c - 0.85, Y - 0.3, 1.1), f.at(c + 0.85, Y - 0.3, 1.1), f.at(c + 0.85, Y, 0), f.at(c - 0.85, Y, 0)},
              roofBand, {0, 1, 0});
  auto part = parts();
  w3Beam(*part, trim[0], trim[1], trim[2], trim[3], 9, 0.04, 0.18, f.at(c - 0.85, Y - 0.38, 1.1), f.at(c + 0.85, Y - 0.38, 1.1),
         {f.nx, 0, f.nz});
  w3Quad(*part, {f.at(c - 0.85, Y - 0.06, 0), f.at(c + 0.85, Y - 0.06, 0), f.at(c + 0.85, Y - 0.36, 1.1), f.at(c - 0.85, Y - 0.36, 1.1)},
         kSoffit, {0, -1, 0});
  for (double s : {c - 0.75, c + 0.65}) box(*part, trim, 57, f, s, s + 0.1, Y - 0.7, Y - 0.3, 0, 0.5);
}

void w3Ctx::driveway(w3B& b, const w3F& f, double a0, double a1) {
  const int64_t dw = b.in.doorWall;
  // The length comes from the door wall's entry in b.sd, so doorWall must be a valid index even
  // though f is passed in. A value of 20 gives 14 m; below 8 no driveway is made.
  const double L = std::min(b.sd[size_t(dw)] - 6, 18.0);
  if (!(L >= 2)) return;
  if (!wta3Unpaved(b.in.photo, f, a0, a1, 0.5, L)) flatStrip(f, a0, a1, 0, L);
  // The wish is recorded even when the photo shows unpaved ground and no strip is drawn.
  if (b.in.drives) {
    const w3V3 p = f.at((a0 + a1) / 2, 0, 0);
    b.in.drives->push_back({b.in.bi, {p[0], p[2]}, {f.nx, f.nz}, a1 - a0, L});
  }
}

void w3Ctx::flatStrip(const w3F& f, double a0, double a1, double o0, double o1) {
  const double s = o1 - o0;
  if (!(s > 0)) return;
  // Pieces are at most 2 m long until the cap of 1000 is reached, so the strip can follow the
  // ground: 5 m gives 3 pieces.
  const int64_t n = std::min<int64_t>(w3FloorI(std::ceil(s * 0.5)), 1000);
  auto part = parts();
  // The coordinates stay one texel inside the 64-texel cell at 384, 960, which keeps texture
  // filtering away from its neighbours.
  const std::array<w3UV, 4> uv{w3UV{385.f / 1024, 1023.f / 2048}, w3UV{447.f / 1024, 1023.f / 2048},
                               w3UV{447.f / 1024, 961.f / 2048}, w3UV{385.f / 1024, 961.f / 2048}};
  auto on = [&](double a, double d) {
    w3V3 p = f.at(a, 0, d);
    // The 5 cm lift keeps the strip from flickering against the ground. Without a ground model the
    // height is taken as 0.
    p[1] = (g ? g->at(p[0], p[2]) : 0) + 0.05;
    return p;
  };
  for (int64_t i = 0; i < n; i++) {
    const double d0 = o0 + double(i) * s / double(n), d1 = o0 + double(i + 1) * s / double(n);
    w3Quad(*part, {on(a0, d0), on(a1, d0), on(a1, d1), on(a0, d1)}, uv, {0, 1, 0});
  }
}

double w3Ctx::walkAt(const w3B& b, const w3F& f, double a) {
  if (!g) return b.in.lo;
  const w3V3 p = f.at(a, 0, 0.6);
  // The ground 0.6 m out is followed only from 0.25 m below to 0.45 m above lo. With lo = 10 and
  // ground at 10.6 the result is 10.45.
  return std::max(b.in.lo - 0.25, std::min(b.in.lo + 0.45, g->at(p[0], p[2]) + 0.07));
}

void w3Ctx::stoopFlat(w3B& b, const w3F& f, double a) {
  const double y = walkAt(b, f, a);
  // The slab starts 0.12 m behind the wall face, so no gap shows between them.
  w3Box(*solid(), 384, 960, 64, 64, 61, f, a - 0.9, a + 0.9, b.in.base, y + 0.01, -0.12, 0.25);
  w3Keep(ex, f, a - 1.3, a + 1.3, -0.3, 2.2);
}

}  // namespace ov::tile
