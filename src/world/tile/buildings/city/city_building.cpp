// One downtown building: facade kinds cut into whole bays and storeys, a shop or lobby
// ground floor, window rows near the street, parapet, trims, lit windows and home glow,
// then a mansard, a crown or a flat roof with its rooftop structures, and the core.
#include "world/tile/buildings/city/city_building.h"

#include <algorithm>
#include <cmath>

#include "world/tile/buildings/building_ctx.h"
#include "world/tile/buildings/city/crowns.h"
#include "world/tile/buildings/city/facade_kinds.h"
#include "world/tile/buildings/city/wall_mapping.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/night.h"
namespace ov::tile {

// Splits the wall height diff into a ground floor f and g upper storeys of hu metres. With diff
// 30, m 3, gh 4.5 and fh 3.5, two storeys of 12.75 m fall outside 2.6 to 6 m, so g becomes
// round(25.5 / 3.5) = 7 and hu 3.64.
ctStoreys ctStoreysOf(double diff, int64_t m, int64_t ground, double gh, bool raised, double fh) {
  ctStoreys s;
  m = std::max<int64_t>(m, 1);
  // No separate ground floor without a ground kind, for a raised part, or for a single storey less
  // than 1 m taller than gh. Any other single storey is all ground floor, which leaves g at 0.
  s.f = (ground < 0 || raised || (m == 1 && gh + 1 > diff)) ? 0 : gh;
  if (s.f > 0 && m == 1) s.f = diff;
  s.g = s.f == 0 ? m : m - 1;
  if (s.g > 0) {
    s.hu = (diff - s.f) / double(s.g);
    if (s.hu < 2.6 || s.hu > 6) {
      s.g = std::max<int64_t>(1, w3RoundI((diff - s.f) / fh));
      s.hu = (diff - s.f) / double(s.g);
    }
  }
  return s;
}

// A repeatable value from 0 to 1 made from two numbers alone. Inputs are truncated after scaling,
// so very close ones give the same result; changing a constant moves the lit windows of every
// building.
double ctQ(double a, double b) {
  const uint64_t n = uint64_t(w3TruncI(a * 31.7)) * 73856093u ^ uint64_t(w3TruncI(b * 17.3)) * 19349663u;
  uint32_t x = uint32_t(n);
  x ^= x >> 13;
  x = uint32_t(uint64_t(x) * 1540483477u);
  x ^= x >> 15;
  return double(x & 0xffff) / 65535;
}

namespace {
// A wall's window bays as its facade lays them out: nb bays of R metres, the kind's first
// window, and s the storey's scale against the facade's own storey height.
struct ctBays {
  // F and w refer into the w3B and ctKind passed to ctBaysOf, so this record must not outlive
  // them.
  const w3F& F;
  int64_t nb;
  double R, s;
  const ctWin& w;
};

// Bays are stretched to fill the wall: 10 m at a 3 m bay gives 3 bays of 3.33 m. It reads
// K.wins[0], so both callers return first when the kind has no windows.
ctBays ctBaysOf(const w3B& b, int64_t i, const ctKind& K, double M) {
  const double C = b.el[size_t(i)];
  const int64_t nb = std::max<int64_t>(1, w3RoundI(C / K.bay));
  return {b.fr[size_t(i)], nb, C / double(nb), M / K.fh, K.wins[0]};
}
}  // namespace

// Lights at most one pane per storey, on roughly a fifth of the storeys. The budget is shared by
// all walls of the building and counts down here, so earlier walls use it first.
void ctLitWindows(w3Ctx& c, const w3B& b, int64_t i, const ctKind& K, double M, double L, double O, int64_t storeys,
                  bool wide, int64_t& budget) {
  if (K.wins.empty()) return;
  const auto [F, nb, R, s, w] = ctBaysOf(b, i, K, M);
  const double di = double(i);
  for (int64_t k = 0; k < std::min<int64_t>(storeys, 60) && budget > 0; ++k) {
    const double dk = double(k);
    if (ctQ(1.7 * dk + F.ox, 2.3 * di + F.oz + b.seed) > 0.22) continue;
    const int64_t j0 = w3TruncI(ctQ(0.3 * F.ox + dk, 0.7 * F.oz) * double(nb));
    int64_t wb = 1;
    // A wide pane spans two or more neighbouring bays and is cut off at the wall's last bay.
    if (wide) wb = w3TruncI(ctQ(3.1 * dk + 0.9 * F.ox, 1.3 * F.oz + di) * 4) + 2;
    const double S = dk * M + L;
    // Window edges are scaled from the kind's own bay and storey to this wall's, then drawn in by
    // a few centimetres. Storeys below O have modelled openings, so their pane sits slightly
    // behind the wall line; above O it must stand in front of the flat wall to be seen.
    c.litPane(F, w.x0 * R / K.bay + double(j0) * R + 0.04, w.x1 * R / K.bay + double(std::min(wb + j0, nb) - 1) * R - 0.04,
              w.y0 * s + S + 0.05, w.y1 * s + S - 0.05, S < O - 0.01 ? -0.02 : 0.03);
    --budget;
  }
}

// Unlike the lit windows, this covers every bay of up to 40 storeys, with no random choice and no
// budget.
void ctHomeWindows(w3Ctx& c, const w3B& b, int64_t i, const ctKind& K, double M, double L, double O, int64_t storeys) {
  if (K.wins.empty()) return;
  const auto [F, nb, R, s, w] = ctBaysOf(b, i, K, M);
  for (int64_t k = 0; k < std::min<int64_t>(storeys, 40); ++k) {
    const double S = double(k) * M + L;
    for (int64_t l = 0; l < nb; ++l)
      c.homePane(F, w.x0 * R / K.bay + double(l) * R, w.x1 * R / K.bay + double(l) * R, w.y0 * s + S, w.y1 * s + S,
                 S < O - 0.01 ? -0.02 : 0.035);
  }
}

// Intersects wall i's inset line with those of its two neighbours. On a square with 10 m walls all
// inset by 0.3 the span is 0.3 to 9.7; next to a wall with inset 0 it runs to the corner itself.
// The three lists must have one entry per wall.
std::array<double, 2> ctInnerSpan(const std::vector<w3F>& fr, const std::vector<double>& len,
                                  const std::vector<double>& inset, int64_t i) {
  const int64_t n = int64_t(fr.size());
  const w3F& F = fr[size_t(i)];
  const double C = len[size_t(i)], d = inset[size_t(i)];
  // Along the wall, the meeting point of its inner line with neighbour k's, k before it
  // (meeting at the wall's start) or after it (at its end).
  const auto meet = [&](int64_t k, double at) {
    const w3F& G = fr[size_t(k)];
    const double e = inset[size_t(k)];
    const double rx = F.nx * d - G.nx * e, rz = F.nz * d - G.nz * e;
    const double det = -F.dx * G.dz + F.dz * G.dx;
    // Walls within about 3 degrees of parallel have no stable crossing, so the wall's own end is
    // kept.
    if (std::fabs(det) < 0.05) return at;
    return at + (-rx * G.dz + rz * G.dx) / det;
  };
  // At sharp corners the crossing can lie far away; the clamp lets the span pass the wall's ends
  // by little more than twice the inset.
  const double reach = 2 * std::max(d, 0.0) + 0.01;
  const double a0 = std::clamp(meet((i + n - 1) % n, 0), -reach, C), a1 = std::clamp(meet((i + 1) % n, C), 0.0, C + reach);
  return {a0, a1};
}

// Fixes the facade kinds and heights first, then builds wall by wall, and adds corner trims, roof
// and core last. It changes b.in.top and b.in.rh, which the later steps read.
void w3Ctx::cityBuilding(w3B& b) {
  wl3In& in = b.in;
  if (lm3Thin(in.poly, in.rs, in.lo, in.top, in.rh, in.minH)) {
    lmSpire(b);
    return;
  }
  // A default roof is taken out of the walls, not added above them: a top of 50 with a 5 m roof
  // leaves walls to 45, and the total height stays.
  if (const double r = lm3RoofDefault(in.poly, in.rs, in.lo, in.top, in.rh); r > 0) in.top -= r, in.rh = r;

  const ctPickAns pick = ctPick(b);
  const int64_t U = pick.upper, Gk = pick.ground;
  const ctKind& KU = ctKindOf(U);
  // The minimum of 2.4 m keeps diff positive for the divisions that follow.
  const double top = std::max(in.top, in.lo + 2.4), diff = top - in.lo;
  const int64_t m = std::max<int64_t>(in.levels, 1);
  const bool raised = in.minH > 0.5;
  const ctStoreys st = ctStoreysOf(diff, m, Gk, pick.gh, raised, KU.fh);
  const double f = st.f, hu = st.hu;
  const int64_t g = st.g;
  double p = pick.glass ? 0.6 : 0.9 + 0.5 * b.h(6);
  if (hu > 0) p = std::min(p, KU.plain * hu / KU.fh);
  const double K = top + p;
  // A raised part starts at lo with nothing beneath it; others reach down to in.base, and the
  // plinth fills the strip between the two.
  const double base = raised ? in.lo : in.base;
  const int64_t n = b.n;
  // A wall without an entry counts as uncovered, since minus infinity lies below every height it
  // is compared with.
  auto cover = [&](int64_t i) { return i >= 0 && size_t(i) < in.covers.size() ? in.covers[size_t(i)] : -INFINITY; };
  double nearSt = INFINITY;
  for (int64_t i = 0; i < n; ++i)
    if (b.el[size_t(i)] >= 3 && size_t(i) < b.sd.size()) nearSt = std::min(nearSt, b.sd[size_t(i)]);
  const double roomDepth = b.boxDepth(0.9);
  const int64_t trimCell = b.h(7) < 0.4 ? 192 : 256;
  const int64_t bayShift = w3FloorI(b.h(8) * 20);
  std::vector<bool> exposed(static_cast<size_t>(n)), street(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    const double c = cover(i), el = b.el[size_t(i)];
    const double sd = size_t(i) < b.sd.size() ? b.sd[size_t(i)] : INFINITY;
    exposed[size_t(i)] = el >= 0.3 && c <= base && c < K - 0.2;
    // Besides the door wall, a wall faces the street when it is within 22 m of one and less than 8
    // m farther than the nearest wall: with the nearest at 10 m, walls under 18 m count.
    street[size_t(i)] = exposed[size_t(i)] && el >= 3 && c < in.lo + 1 &&
                        (i == in.doorWall || (sd < 22 && sd < nearSt + 8));
  }
  // The walls that rise into a parapet (a party wall above its neighbour too): each has a
  // face towards the roof a little inside it, whose ends meet the neighbours'.
  std::vector<double> inset(static_cast<size_t>(n), 0.0);
  for (int64_t i = 0; i < n; ++i) {
    const double c = cover(i);
    if (b.el[size_t(i)] >= 0.3 && c < K - 0.2 && (!pick.glass || c > base)) inset[size_t(i)] = kCtParapetDepth;
  }
  // The roof side of wall i's parapet, top to K on the kind's storeys from floorBase: its
  // inner face and, where no coping caps it, its top.
  auto parapetBack = [&](int64_t i, int64_t kind, double snap, double shift, double M, double floorBase, bool capped) {
    const w3F& F = b.fr[size_t(i)];
    const auto [a0, a1] = ctInnerSpan(b.fr, b.el, inset, i);
    if (!(a1 - a0 >= 0.02) || !(K - top >= 0.02)) return;
    const double d = kCtParapetDepth;
    const w3V3 o = F.at(a1, 0, -d);
    // The frame starts at the far end and runs backwards with its normal reversed, so the face
    // looks towards the roof.
    const w3F back{o[0], o[2], -F.dx, -F.dz, -F.nx, -F.nz};
    ctWallRect(*city(kind), kind, back, 0, a1 - a0, top, K, snap, shift, M, floorBase);
    if (capped) return;
    const ctFrame up{{F.ox, K, F.oz}, {F.dx, 0, F.dz}, {-F.nx, 0, -F.nz}, {0, 1, 0}};
    ctPlane(*city(kind), {{0, 0}, {b.el[size_t(i)], 0}, {a1, d}, {a0, d}}, kind, snap, shift, M,
            (K - floorBase - d) / M, up);
  };
  auto isExposed = [&](int64_t j) { return j >= 0 && j < n && exposed[size_t(j)]; };
  auto isStreet = [&](int64_t j) { return j >= 0 && j < n && street[size_t(j)]; };
  auto P = parts();
  int64_t budget = tier <= 2 ? 36 : tier == 3 ? 14 : 8;
  auto plinth = [&](int64_t kind, const w3F& F, double C, double snap, double shift, double vBase) {
    const w3UV u0{f32(shift / 32), ctV(kind, vBase)}, u1{f32((snap * C + shift) / 32), ctV(kind, vBase)},
        u2{u1[0], ctV(kind, 0)}, u3{u0[0], ctV(kind, 0)};
    // Uses the snap and shift of the wall above so the columns line up, and stretches only the
    // lowest sliver of the facade over the strip.
    w3Quad(*city(kind), {F.at(0, base, 0), F.at(C, base, 0), F.at(C, in.lo, 0), F.at(0, in.lo, 0)}, {u0, u1, u2, u3},
           {F.nx, 0, F.nz});
  };

  for (int64_t i = 0; i < n; ++i) {
    const w3F& F = b.fr[size_t(i)];
    const double C = b.el[size_t(i)], c = cover(i);
    if (C < 0.3 || c >= K - 0.2) continue;
    // A party wall shows only above its neighbour, from c up, as plain kind 14 without ground
    // floor, windows or trims.
    if (c > base) {
      ctWallRect(*city(14), 14, F, 0, C, c, K, 1, 8 * b.h(9) + b.uo[size_t(i)], 4, in.lo);
      parapetBack(i, 14, 1, 8 * b.h(9) + b.uo[size_t(i)], 4, in.lo, false);
      continue;
    }
    const bool onStreet = street[size_t(i)];
    double L = in.lo;
    if (f > 0) {
      // Gives -1 when the wall has no ground floor of its own; L then stays at in.lo and the upper
      // facade runs down to the ground.
      const int64_t gw = onStreet ? Gk : (U >= 5 && U <= 7) ? 11 : -1;
      if (gw >= 0) {
        const double snap = ctSnap(gw, C), shift = double(w3FloorI(b.h(i + 10) * 8)) * ctKindOf(gw).bay;
        bool opened = false;
        if (onStreet && tier <= 2) {
          opened = ctGroundOpen(b, gw, F, C, snap, shift, in.lo, in.lo + f, f);
          if (opened) b.setDeep(i);
        }
        if (!opened) ctWallRect(*city(gw), gw, F, 0, C, in.lo, in.lo + f, snap, shift, f, in.lo);
        plinth(gw, F, C, snap, shift, 0.01);
        if (onStreet && pick.shop && tier < 3) ctAwnings(b, gw, F, C, in.lo, f);
        if (i == in.doorWall && onStreet && pick.shop) ctNameBoards(b, F, C, in.lo, f);
        L = in.lo + f;
      }
    }
    const double snap = ctSnap(U, C), shift = double(w3FloorI(b.h(i + 20) * 4) + bayShift) * KU.bay;
    // A wall without the ground floor spreads g + 1 equal storeys over its full height: diff 15
    // with f 4.2 and g 3 gives 3.75 m here, against 3.6 m on walls that have one.
    double M = (L == in.lo && f > 0) ? diff / double(g + 1) : hu;
    // M is a divisor in the mapping, so it must not be 0 when there are no upper storeys.
    if (M <= 0) M = KU.fh;
    double O = L;
    if (onStreet && g > 0) {
      const int64_t rows = (tier <= 1 ? 2 : 0) + (ex && ex->ultra ? 1 : 0);
      // Returns the height up to which storeys were modelled with openings; the flat wall below
      // then starts at O, so the two do not overlap.
      const double o = ctUpperOpen(b, U, rows, F, C, snap, shift, M, L, top, roomDepth);
      if (o > L) O = o, b.setDeep(i);
    }
    if (top > O + 0.01) ctWallRect(*city(U), U, F, 0, C, O, top, snap, shift, M, L);
    if (L == in.lo && L - base > 0.02) plinth(U, F, C, snap, shift, 0.02);
    if (!pick.glass) {
      ctWallRect(*city(U), U, F, 0, C, top, K, snap, shift, M, top);
      // The capped flag must match the condition for the coping call below, or the parapet top is
      // left open or covered twice.
      parapetBack(i, U, snap, shift, M, top, onStreet || tier < 3);
    }
    if (onStreet && f > 0 && pick.masonry && tier < 3)
      trimRun(*P, b, i, [&](int64_t j) { return isStreet(j) && f > 0 && pick.masonry && tier < 3; }, isExposed, 13,
              in.lo + f - 0.08, in.lo + f + 0.12, 0.1, 0.04, 0.5, {320, 960, 64, 64});
    if (pick.glass) {
      w3Box(*P, trimCell, 960, 64, 64, 7, F, -0.06, C + 0.06, top, top + 1.6, -0.25, 0.08);
    } else {
      if (onStreet && pick.masonry && tier < 3)
        trimRun(*P, b, i, [&](int64_t j) { return isStreet(j) && pick.masonry && !pick.glass && tier < 3; }, isExposed,
                13, K - 0.55, K - 0.1, 0.5, 0.25, 0.8, {320, 960, 64, 64});
      if (onStreet || tier < 3) coping(U, F, C, K);
    }
    if (g > 0 && !KU.wins.empty()) {
      ctLitWindows(*this, b, i, KU, M, L, O, g, pick.glass && diff >= 60, budget);
      if (home) ctHomeWindows(*this, b, i, KU, M, L, O, g);
    }
  }

  if (tier < 4)
    for (int64_t k = 0; k < n; ++k) {
      const int64_t k2 = (k + 1) % n;
      if (k == k2 || !exposed[size_t(k)] || !exposed[size_t(k2)] || !(street[size_t(k)] || street[size_t(k2)]))
        continue;
      if (b.el[size_t(k)] < 0.3 || b.el[size_t(k2)] < 0.3) continue;
      const w3F &A = b.fr[size_t(k)], &B = b.fr[size_t(k2)];
      // Passes only outward corners that turn by roughly 58 to 122 degrees; a square one gives -1,
      // and an inward one is positive.
      if (!(A.nx * B.dx + A.nz * B.dz < -0.85)) continue;
      const bool both = tier <= 2 && diff <= 12 && pick.masonry && street[size_t(k)] && street[size_t(k2)];
      if (!both && !pick.glass && !(f > 0 && street[size_t(k)] != street[size_t(k2)])) continue;
      const int64_t cx = pick.glass ? trimCell : (U == 3 || U == 6) ? 384 : 320;
      // Stops where the next piece begins: the glass band at top, the cornice at K - 0.55, or just
      // under the parapet's edge.
      const double y = pick.glass ? top : (pick.masonry && tier < 3) ? K - 0.55 : K - 0.1;
      cornerTrim(b, k, pick.glass, both, {cx, 960, 64, 64}, base, y);
    }

  bool roofDone = false;
  if (U == 16 && in.minH <= 0.5 && diff > 8 && in.rh <= 0.5) roofDone = ctMansard(b, top);
  // The flat deck is laid even beneath a dome or pyramid, and also when ctMansard declines.
  if (!roofDone) {
    flatRoofK(in.poly, b.flatKind(), top);
    const double area = std::fabs(w3Area(in.poly));
    double cx = 0, cz = 0;
    for (const auto& q : in.poly) cx += q[0], cz += q[1];
    if (!in.poly.empty()) cx /= double(in.poly.size()), cz /= double(in.poly.size());
    const bool dome = in.rs == "dome" || in.rs == "onion";
    const bool pointed =
        in.rs == "pyramidal" || in.rs == "cone" || in.rs == "conical" || in.rs == "spire" || in.rs == "hipped";
    if (in.rh > 0.5 && (dome || pointed)) {
      if (dome) lmDome(b, top, in.rh, in.rs == "onion", pick);
      else ctPyramid(b, top, in.rh, pick.masonry);
      const w3V3 tip{cx, top + in.rh + 0.4, cz};
      lmAirLights(b, &tip, false, top + in.rh);
    } else {
      // Small roofs get structures only at tiers below 3; beyond that the roof must exceed 300
      // square metres.
      if ((area > 60 && tier < 3) || area > 300) ctRooftop(b, top, area, pick);
      lmAirLights(b, nullptr, true, K);
    }
  }
  coreWalls(b, top);
}

}  // namespace ov::tile
