// Shop fronts on a sidewalk get a pair of the game's planters beside the door, one
// built flower box against the wall, or nothing.
#include <algorithm>
#include <cmath>

#include "world/tile/land/decoration/deco.h"
#include "world/tile/land/decoration/sheet.h"
#include "world/tile/kit/base_props.h"
namespace ov::tile {

namespace {
// Walks the shop records once and lets a position hash choose each front's furniture. A planter
// pair is written as text lines to the output and counted against this cap. A flower box is built
// here as mesh by wd3::box, then filled by plant with mounds and perhaps a shrub. Both paths test
// their ground points first and claim their spot with take afterwards, so a rejected front leaves
// nothing behind.
constexpr int64_t kGamePlantersMax = 160;
// Maps s metres along the wall and t metres out from it to the ground point (x, z).
wl2P boxesAt(const w3F& f, double s, double t) {
  const auto v = f.at(s, 0, t);
  return {v[0], v[2]};
}
}  // namespace

double wd3::walkTop(wl2P p) const { return lp.top(*st.g, p[0], p[1], gy(p[0], p[1]) + 0.6, 0); }

// Emits 13 quads (26 triangles): four outer walls, four rim strips, the soil and four inner walls.
// There is no underside, so y0 has to lie at or below the walk. u0..u1 is the stretch of the
// texture sheet the walls may use.
void wd3::box(const w3F& f, double a0, double a1, double o0, double o1, double y0, double ht, double u0, double u1) {
  if (full()) return;
  const double top = y0 + ht, soil = top - 0.07;
  const double ia0 = a0 + 0.06, ia1 = a1 - 0.06, io0 = o0 + 0.06, io1 = o1 - 0.06;
  auto P = [&](double s, double t, double y) { return f.at(s, y, t); };
  auto quad4 = [&](const std::array<w3V3, 4>& c, w3V3 n, const std::array<std::array<float, 2>, 4>& uv) {
    uint32_t v[4];
    for (size_t k = 0; k < 4; k++) v[k] = vert(c[k][0], c[k][1], c[k][2], n[0], n[1], n[2], uv[k]);
    quad(v[0], v[1], v[2], v[3], n[0], n[1], n[2]);
  };
  auto len = [](const w3V3& a, const w3V3& b) { return std::hypot(b[0] - a[0], b[2] - a[2]); };
  auto outer = [&](double sA, double tA, double sB, double tB, w3V3 n, double k) {
    const std::array<w3V3, 4> c = {P(sA, tA, y0), P(sB, tB, y0), P(sB, tB, top), P(sA, tA, top)};
    const double L = len(c[0], c[1]);
    // The offset k shows a different piece of the sheet on each wall, wrapped to keep u + L inside
    // the band: for band 3..5 and L = 1.7 the room is 0.25, so k = 0.1 gives 3.1..4.8.
    const double u = u0 + std::fmod(k, std::max(0.1, (u1 - u0) - L - 0.05));
    quad4(c, n, {wd3HardUV(u, 0.01), wd3HardUV(u + L, 0.01), wd3HardUV(u + L, ht), wd3HardUV(u, ht)});
  };
  outer(a0, o1, a1, o1, {f.nx, 0, f.nz}, 0.1);
  outer(a0, o0, a0, o1, {-f.dx, 0, -f.dz}, 0.4);
  outer(a1, o1, a1, o0, {f.dx, 0, f.dz}, 0.7);
  outer(a1, o0, a0, o0, {-f.nx, 0, -f.nz}, 0.2);
  auto rim = [&](const std::array<w3V3, 4>& c) {
    const double L = len(c[0], c[1]);
    quad4(c, {0, 1, 0},
          {wd3HardUV(u0 + 0.05, 0.02), wd3HardUV(u0 + 0.05 + L, 0.02), wd3HardUV(u0 + 0.05 + L, 0.08),
           wd3HardUV(u0 + 0.05, 0.08)});
  };
  // Opposite strips list their corners in opposite turns, so their facing rests on the upward
  // normal given to quad, not on corner order.
  rim({P(a0, o1, top), P(a1, o1, top), P(ia1, io1, top), P(ia0, io1, top)});
  rim({P(a0, o0, top), P(a1, o0, top), P(ia1, io0, top), P(ia0, io0, top)});
  rim({P(a0, o0, top), P(a0, o1, top), P(ia0, io1, top), P(ia0, io0, top)});
  rim({P(a1, o0, top), P(a1, o1, top), P(ia1, io1, top), P(ia1, io0, top)});
  quad4({P(ia0, io0, soil), P(ia1, io0, soil), P(ia1, io1, soil), P(ia0, io1, soil)}, {0, 1, 0},
        {wd3MulchUV(a0, 0.02), wd3MulchUV(a1, 0.02), wd3MulchUV(a1, o1 - o0 + 0.02), wd3MulchUV(a0, o1 - o0 + 0.02)});
  const w3V3 centre = P((a0 + a1) / 2, (o0 + o1) / 2, soil);
  const std::array<std::array<double, 2>, 4> in = {{{ia0, io0}, {ia1, io0}, {ia1, io1}, {ia0, io1}}};
  for (size_t e = 0; e < 4; e++) {
    const auto& A = in[e];
    const auto& B = in[(e + 1) % 4];
    const std::array<w3V3, 4> c = {P(A[0], A[1], soil), P(B[0], B[1], soil), P(B[0], B[1], top), P(A[0], A[1], top)};
    // Points from the wall's middle toward the box's centre, since these faces are seen from
    // inside.
    const w3V3 n = {centre[0] - (c[0][0] + c[1][0]) / 2, 0, centre[2] - (c[0][2] + c[1][2]) / 2};
    const double L = len(c[0], c[1]);
    quad4(c, n,
          {wd3HardUV(u0 + 0.1, 0.30), wd3HardUV(u0 + 0.1 + L, 0.30), wd3HardUV(u0 + 0.1 + L, 0.37),
           wd3HardUV(u0 + 0.1, 0.37)});
  }
}

void wd3::shopBoxes() {
  const auto& shops = notes->shops;
  for (size_t i = 0; i < shops.size(); i++) {
    if (full()) break;
    const wd3Shop& sh = shops[i];
    // Keyed by bi, so an entry in gb rules out every front with that bi.
    if (notes->gb.count(sh.bi)) continue;
    const w3F& f = sh.f;
    const double di = double(i);
    const double h = wl2Hash(1.3 * f.ox + di, 0.7 * f.oz);
    const double mid = (sh.s0 + sh.s1) / 2;
    // The walk has to reach 2.6 m out at the front's middle.
    if (!onWalk(boxesAt(f, mid, 0.3)) || !onWalk(boxesAt(f, mid, 1.2)) || !onWalk(boxesAt(f, mid, 2.6))) continue;
    const double d = sh.door < 0 ? mid : sh.door;
    if (h < 0.2) {
      // Tested before the pair, so a count of 159 still ends at 161. A front refused here gets no
      // flower box instead.
      if (boxes >= kGamePlantersMax) continue;
      wl2P pp[2];
      bool ok = true;
      for (int k = 0; k < 2 && ok; k++) {
        const double s = k == 0 ? d - 1.2 : d + 1.2;
        pp[k] = boxesAt(f, s, 0.45);
        // A planter may stand up to 0.2 m past the front's end. Both spots must pass before either
        // is written.
        ok = s > sh.s0 - 0.2 && s < sh.s1 + 0.2 && onWalk(pp[k]) && clear(0.35, 0, pp[k]) && !inBld(0.3, pp[k]);
      }
      if (!ok) continue;
      const auto v = int64_t(2 * wl2Hash(f.ox, f.oz + di));
      for (const auto& p : pp) {
        st.out->xmlMore.push_back(bp3Line("planter", v, p[0], walkTop(p), p[1], f.nx, f.nz));
        take(p[0], p[1], 0.35);
        boxes++;
      }
      st.count("deco pots (game)", 2);
      continue;
    }
    if (h > 0.78) continue;
    double L = std::min(1.7, (sh.s1 - sh.s0) / 8 + 0.9);
    // Free wall on each side, 0.75 m from the door's middle and 0.15 m from the front's end. A tie
    // goes left: front 0..4 with door 2 leaves 1.1 on both sides.
    const double rW = (sh.s1 - 0.15) - (d + 0.75), lW = (d - 0.75) - (sh.s0 + 0.15);
    const bool right = rW > lW;
    const double W = right ? rW : lW, c0 = right ? d + 0.75 : sh.s0 + 0.15;
    L = std::min(L, W);
    if (!(L >= 0.9)) continue;
    const double F = c0 + wl2Hash(f.ox, 1.7 * di) * (W - L), G = F + L, M = (F + G) / 2;
    bool ok = true;
    // The last point, 1.9 m beyond the box's outer face, keeps a passage open.
    for (const auto& [s, t] : {std::array<double, 2>{F, 0.14}, {G, 0.14}, {F, 0.54}, {G, 0.54}, {M, 2.44}}) {
      const auto p = boxesAt(f, s, t);
      if (!onWalk(p) || !clear(0.05, 0, p) || inBld(0.03, p)) {
        ok = false;
        break;
      }
    }
    if (!ok) continue;
    // The lowest corner sets the height, so on a sloping walk no corner floats.
    double K = INFINITY;
    for (const auto& [s, t] : {std::array<double, 2>{F, 0.04}, {G, 0.04}, {F, 0.54}, {G, 0.54}})
      K = std::min(K, walkTop(boxesAt(f, s, t)));
    const double mh = wl2Hash(double(sh.bi), 2.5);
    const double u0 = mh < 0.25 ? 3 : mh < 0.4 ? 5.5 : 0, u1 = mh < 0.25 ? 5 : mh < 0.4 ? 8 : 3;
    const double e = 0.45 + 0.05 * wl2Hash(f.oz, di);
    // Sunk 0.02 and made 0.02 taller, which leaves the top at K + e. ys below repeats box's 0.07
    // soil drop, so change both together.
    box(f, F, G, 0.04, 0.54, K - 0.02, e + 0.02, u0, u1);
    const double ys = K + e - 0.07;
    const int b = h < 0.48 ? 6 : 5;
    const bool shrub = L > 1.3 && h < 0.55;
    // At least two, as the spacing divides by n - 1.
    const int64_t n = std::max<int64_t>(2, int64_t(std::ceil((L - 0.3) / 0.36)));
    for (int64_t l = 0; l < n; l++) {
      const double U = F + 0.24 + (L - 0.48) * double(l) / double(n - 1);
      // Leaves room for the shrub: L = 1.7 gives four places, and the inner two, 0.2 m from M, are
      // dropped.
      if (shrub && std::abs(U - M) < 0.3) continue;
      const auto p = boxesAt(f, U, l % 2 == 0 ? 0.25 : 0.33);
      plant(b, 6, wd3Mound(), p[0], p[1], ys - 0.05, 0.25, 0.34, 2.3 * double(l) + f.ox);
    }
    const auto c = boxesAt(f, M, 0.29);
    if (shrub) plant(0, 7, wd3Ball(), c[0], c[1], ys - 0.02, 0.27, 0.55, f.oz);
    take(c[0], c[1], L / 2);
    st.count("deco flower boxes");
  }
}

}  // namespace ov::tile
