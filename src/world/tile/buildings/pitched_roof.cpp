// Gable and hip roofs over four corners with their eaves, soffits, fascias, gutters,
// caps, gable ends and vents; the dormers set into a front slope; window trims and
// shutters; and the chimney with its smoke line.
#include <fmt/format.h>

#include <cmath>

#include "world/tile/buildings/piece_kit.h"
#include "world/tile/kit/night.h"
namespace ov::tile {


// Tests just the first four corners, closing the ring from corner 3 back to corner 0, so a fifth
// corner would go unnoticed. A corner passes while the cosine between its two edges is at most
// 0.12 in size, roughly 7 degrees off square.
bool w3IsRect(const std::vector<wl2P>& poly) {
  if (poly.size() < 4) return false;
  for (size_t j = 0; j < 4; j++) {
    const wl2P &a = poly[j], &b = poly[(j + 1) % 4], &c = poly[(j + 2) % 4];
    const double d1x = b[0] - a[0], d1z = b[1] - a[1], d2x = c[0] - b[0], d2z = c[1] - b[1];
    const double l1 = std::hypot(d1x, d1z), l2 = std::hypot(d2x, d2z);
    // A vanishing edge passes the angle test but gives no roof.
    if (!(l1 >= 0.05) || !(l2 >= 0.05)) return false;
    if (std::fabs(d1x * d2x + d1z * d2z) > 0.12 * l1 * l2) return false;
  }
  return true;
}

// Builds a roof whose ridge runs parallel to wall i, spanning the width W of the neighbouring
// wall. The returned w3Pitch is what dormers and chimney work from: eave wall e, wall top y, slope
// k and ridge ends a and b. On an early return it still holds y, ov and e, and both callers turn
// away a slope that is not positive.
w3Pitch w3Ctx::pitchedRoof(w3B& b, int64_t i, double y0, double p, double ov, bool hip, int64_t roofBand,
                           int64_t wallBand, const w3Cell& trim) {
  using namespace w3k;
  w3Pitch res;
  res.y = y0, res.ov = ov, res.e = i;
  if (b.n < 4 || i < 0 || i > 3) return res;
  const wl2P &P0 = b.poly[size_t(i)], &P1 = b.poly[size_t((i + 1) % 4)], &P2 = b.poly[size_t((i + 2) % 4)],
             &P3 = b.poly[size_t((i + 3) % 4)];
  const double L = std::hypot(P1[0] - P0[0], P1[1] - P0[1]), W = std::hypot(P2[0] - P1[0], P2[1] - P1[1]);
  const double W3 = std::hypot(P3[0] - P0[0], P3[1] - P0[1]);
  res.a = res.b = at3(P0, y0);
  if (!(L >= 0.05) || !(W >= 0.05) || !(W3 >= 0.05)) return res;  // no roof: k 0, a = b
  // The rise is capped at 5.2 and k is recomputed from the capped value, so everything below
  // follows the real slope. With W 20 and p 0.8 the wanted rise of 8 becomes 5.2 and k becomes
  // 0.52.
  const double ph = std::min(5.2, p * W * 0.5), k = ph / (W / 2), yr = y0 + ph;
  // steeple reads b.rise to lift its tower clear of the ridge, so the roof has to be built before
  // it.
  b.rise = std::max(b.rise, yr - b.in.top);
  const w3V3 u{(P1[0] - P0[0]) / L, 0, (P1[1] - P0[1]) / L}, v{(P3[0] - P0[0]) / W, 0, (P3[1] - P0[1]) / W};
  w3V3 A{(P0[0] + P3[0]) / 2, yr, (P0[1] + P3[1]) / 2}, B{(P1[0] + P2[0]) / 2, yr, (P1[1] + P2[1]) / 2};
  const double g = b.tight ? 0.05 : 0.3;
  if (hip) {
    // Hip ends lean in by half the width, which gives them the same slope as the long sides. A 12
    // by 8 plan leaves a ridge of 4; when L is no more than W, A and B meet in the centre and the
    // roof is a pyramid.
    const double hh = std::min(W / 2, L / 2);
    A = add(A, mul(u, hh)), B = sub(B, mul(u, hh));
  } else {
    A = sub(A, mul(u, g)), B = add(B, mul(u, g));
  }
  // The eaves drop by k * ov so that the slope still passes through the wall top: with k 0.6 and
  // ov 0.5 they hang 0.3 lower. Along the ridge direction a hip overhangs by ov, a gable just by
  // g.
  const double ye = y0 - k * ov, s = hip ? ov : g;
  const w3V3 E0 = sub(sub(at3(P0, ye), mul(u, s)), mul(v, ov)), E1 = sub(add(at3(P1, ye), mul(u, s)), mul(v, ov));
  const w3V3 E2 = add(add(at3(P2, ye), mul(u, s)), mul(v, ov)), E3 = add(sub(at3(P3, ye), mul(u, s)), mul(v, ov));
  auto roof = roofs();
  w3SurfPlane(*roof, {E0, E1, B, A}, roofBand, {0, 1, 0});
  w3SurfPlane(*roof, {E2, E3, A, B}, roofBand, {0, 1, 0});
  if (hip) {
    w3SurfPlane(*roof, {E1, E2, B}, roofBand, {0, 1, 0});
    w3SurfPlane(*roof, {E3, E0, A}, roofBand, {0, 1, 0});
  }
  const w3Cell gutter{b.h(70) < 0.3 ? 192 : 0, 960, 64, 64}, cap{128, 960, 64, 64};
  auto part = parts();
  struct Seg {
    w3V3 S, T, n;
  };
  // The front eave must stay first, because the downspouts below are made for index 0 alone.
  std::vector<Seg> segs{{E0, E1, mul(v, -1)}, {E2, E3, v}};
  if (hip) segs.push_back({E1, E2, u}), segs.push_back({E3, E0, mul(u, -1)});
  for (size_t si = 0; si < segs.size(); si++) {
    const auto& [S, T, n] = segs[si];
    // Lifts the inner soffit edge from ye - 0.12 to y0 - 0.12 at the wall, which keeps the soffit
    // parallel to the slope and 0.12 beneath it.
    const double back = y0 - ye - 0.12;
    w3Quad(*part, {add(S, up(-0.12)), add(T, up(-0.12)), add(sub(T, mul(n, ov)), up(back)), add(sub(S, mul(n, ov)), up(back))},
           kSoffit, {0, -1, 0});
    if (tier < 3) beam(*part, trim, 9, 0.05, 0.24, add(S, up(-0.1)), add(T, up(-0.1)), n);
    beam(fine(), gutter, 9, 0.13, 0.13, add(add(S, mul(n, 0.08)), up(-0.1)), add(add(T, mul(n, 0.08)), up(-0.1)), n);
    if (si != 0) continue;
    const double len = std::hypot(T[0] - S[0], T[2] - S[2]);
    if (!(len > 0)) continue;
    for (int end = 0; end < 2; end++) {
      const w3V3 Q = end ? T : S;
      w3V3 t = mul(sub(T, S), 1 / len);
      if (end) t = mul(t, -1);
      // From the eave corner, step back to 0.08 in front of the wall and inward past the overhang
      // s, ending 0.12 from the building's corner. t points inward from either end because it is
      // flipped for the second.
      const w3V3 F = add(add(Q, mul(n, 0.08 - ov)), mul(t, 0.12 + s));
      // The member needs this-> here, since the local g is the gable overhang. Without a ground
      // the pipe ends relative to b.in.lo.
      const double gy = this->g ? this->g->at(F[0], F[2]) : b.in.lo;
      beam(fine(), gutter, 15, 0.08, 0.08, atY(F, gy + 0.25), atY(F, ye - 0.12), t);
    }
  }
  const double ridge = std::hypot(B[0] - A[0], B[2] - A[2]);
  // A pyramid has no ridge to cover, so a hip with a ridge of 0.05 or less skips this cap and
  // keeps the four along its hips.
  if (tier < 3 && (!hip || ridge > 0.05)) beam(*part, cap, 7, 0.26, 0.05, add(A, up(0.03)), add(B, up(0.03)), v);
  if (hip) {
    if (tier < 3) {
      for (auto [c, r] : {std::pair{E0, A}, {E1, B}, {E2, B}, {E3, A}}) beam(*part, cap, 7, 0.2, 0.045, add(c, up(0.03)), add(r, up(0.03)), add(u, v));
    }
  } else {
    auto wall = walls();
    for (int kk = 0; kk < 2; kk++) {
      // Index 0 is the gable at the B end, index 1 the one at the A end. A set cut drops the whole
      // end: triangle, trims, soffits and vent.
      if (b.cut[size_t(kk)]) continue;
      const size_t w = size_t(kk == 0 ? (i + 1) % 4 : (i + 3) % 4);
      if (w >= b.fr.size()) continue;
      const w3F& f = b.fr[w];
      const double len = b.el[w];
      w3Surf(*wall, {{0, y0}, {len, y0}, {len / 2, yr}}, wallBand, b.uo[w], 0, {f.ox, 0, f.oz}, {f.dx, 0, f.dz},
             {0, 1, 0}, {f.nx, 0, f.nz});
      // These points coincide with the eave corners and the ridge end of the slopes, so the
      // sloping trims follow the roof's edge.
      const w3V3 V0 = f.at(-ov, ye, g), V1 = f.at(len + ov, ye, g), X = f.at(len / 2, yr, g);
      if (tier < 3) {
        beam(*part, trim, 9, 0.05, 0.24, add(V0, up(-0.06)), add(X, up(-0.06)), {f.nx, 0, f.nz});
        beam(*part, trim, 9, 0.05, 0.24, add(V1, up(-0.06)), add(X, up(-0.06)), {f.nx, 0, f.nz});
      }
      w3Quad(*part, {f.at(-ov, ye - 0.12, 0), f.at(-ov, ye - 0.12, g), f.at(len / 2, yr - 0.12, g), f.at(len / 2, yr - 0.12, 0)},
             kSoffit, {0, -1, 0});
      w3Quad(*part, {f.at(len + ov, ye - 0.12, 0), f.at(len + ov, ye - 0.12, g), f.at(len / 2, yr - 0.12, g), f.at(len / 2, yr - 0.12, 0)},
             kSoffit, {0, -1, 0});
      // The vent needs a tall enough triangle. At a rise of 3 its centre lies 1.35 below the
      // ridge, 1.65 above the wall top.
      if (ph > 1.6 && tier < 3) {
        const double yc = yr - 0.9 - 0.15 * ph;
        wsMesh& fm = fine();
        w3Box(fm, 768, 960, 64, 64, 1, f, len / 2 - 0.32, len / 2 + 0.32, yc - 0.4, yc + 0.4, 0, 0.03);
        box(fm, trim, 61, f, len / 2 - 0.4, len / 2 + 0.4, yc - 0.48, yc + 0.48, 0, 0.02);
      }
    }
  }
  res.a = A, res.b = B, res.k = k;
  return res;
}

void w3Ctx::windowTrim(const w3B& b, const w3F& f, double a0, double a1, double y0, double y1, bool stone,
                       const w3Cell& trim, bool shutters, const w3Cell& shutter, bool noRight, bool noLeft) {
  using namespace w3k;
  // An opening taller than 1.9 counts as a door and gets neither sill nor shutters.
  const bool door = y0 < y1 - 1.9;
  auto part = parts();
  if (tier < 3) {
    if (stone) {
      if (!door) w3Box(*part, 320, 960, 64, 64, 13, f, a0 - 0.08, a1 + 0.08, y0 - 0.08, y0, -0.02, 0.07);
      w3Box(*part, 320, 960, 64, 64, 9, f, a0 - 0.12, a1 + 0.12, y1, y1 + 0.2, 0, 0.018);
    } else if (tier <= 1) {
      if (!noLeft) box(fine(), trim, 1, f, a0 - 0.1, a0, y0, y1, 0, 0.025);
      if (!noRight) box(fine(), trim, 1, f, a1, a1 + 0.1, y0, y1, 0, 0.025);
      // A side without casing has its head and sill cut back from 0.13 to 0.04 beyond the opening,
      // leaving room for whatever adjoins there.
      const double L = noLeft ? a0 - 0.04 : a0 - 0.13, R = noRight ? a1 + 0.04 : a1 + 0.13;
      box(*part, trim, 13, f, L, R, y1, y1 + 0.18, 0, 0.04);
      // A sill more than 2 above b.in.lo is seen from below and gets front and bottom faces (9); a
      // lower one gets front and top (5).
      if (!door) box(*part, trim, y0 > b.in.lo + 2 ? 9 : 5, f, L, R, y0 - 0.05, y0, -0.02, 0.06);
    } else if (!door) {
      box(*part, trim, 5, f, a0 - 0.08, a1 + 0.08, y0 - 0.05, y0, -0.02, 0.06);
    }
  }
  if (shutters && !door) {
    // Each shutter is 0.48 of the opening's width, so the pair would nearly cover it. They start
    // 0.13 out, clear of the 0.1 casing.
    const double sw = (a1 - a0) * 0.48;
    box(*part, shutter, 1, f, a0 - 0.13 - sw, a0 - 0.13, y0, y1, 0.02, 0.05);
    box(*part, shutter, 1, f, a1 + 0.13, a1 + 0.13 + sw, y0, y1, 0.02, 0.05);
  }
}

void w3Ctx::dormers(w3B& b, int64_t wallBand, int64_t roofBand, const w3Cell& trim, const w3Pitch& r,
                    const std::vector<int64_t>& styles) {
  using namespace w3k;
  // An empty style list would make the modulo below divide by zero, and the slope is a divisor
  // too.
  if (styles.empty() || !(r.k > 0) || r.e < 0 || r.e >= b.n) return;
  const w3F& f = b.fr[size_t(r.e)];
  const double m = b.el[size_t(r.e)];
  auto wall = walls();
  auto part = parts();
  auto roof = roofs();
  // The dormer face stands 1.1 behind the wall, and o is the height of the slope there.
  const double o = r.y + 1.1 * r.k, yr = r.a[1];
  const int64_t count = m >= 13 ? 3 : 2;
  // t is the dormer's eave height and u its peak. With r.y 0 and k 0.6, o is 0.66, t 2.11 and u
  // 2.66, so the main ridge must reach 2.96 or no dormer is built.
  const double t = o + 1.45, u = t + 0.55;
  if (u > yr - 0.3) return;
  const w3V3 fo = f.at(0, 0, -1.1);
  const w3F ff{fo[0], fo[2], f.dx, f.dz, f.nx, f.nz};
  // Distance behind the face at which the main slope reaches the peak; in the same example 2.66 /
  // 0.6 - 1.1, about 3.33.
  const double v = (u - r.y) / r.k - 1.1;
  for (int64_t j = 0; j < count; j++) {
    // Even spacing with a full gap at both ends: two dormers on a wall of 12 are centred at 4 and
    // 8.
    const double w = double(j + 1) * m / double(count + 1);
    const double a0 = w - 0.38, a1 = w + 0.38, y0 = o + 0.25, y1 = o + 1.3;
    w3Wall(*wall, {w3Hole{a0, a1, y0, y1}}, wallBand, ff, w - 0.8, w + 0.8, o - 0.1, t, 0, w);
    w3Surf(*wall, {{w - 0.8, t}, {w + 0.8, t}, {w, u}}, wallBand, w, 0, {ff.ox, 0, ff.oz}, {f.dx, 0, f.dz}, {0, 1, 0},
           {f.nx, 0, f.nz});
    w3Reveal(*part, -1, trim[0], trim[1], trim[2], trim[3], 16 | 32 | 4 | 8, ff, a0, a1, y0, y1, 0.08, 0);
    const int64_t st = styles[size_t(j) % styles.size()];
    w3Pic(*part, st * 128, 0, 128, 192, 1024, 2048, ff, a0, a1, y0, y1, -0.07);
    windowTrim(b, ff, a0, a1, y0, y1, false, trim, false, trim, false, false);
    if (b.h(400 + j) < 0.4) litPane(ff, a0 + 0.05, a1 - 0.05, y0 + 0.05, y1 - 0.05, -0.05);
    for (double s : {-1.0, 1.0}) {
      const w3V3 so = ff.at(w + 0.8 * s, 0, 0);
      const w3F side{so[0], so[2], -f.nx, -f.nz, s * f.dx, s * f.dz};
      // The cheek is a triangle whose lower edge runs parallel to the main slope, 0.1 beneath it,
      // so no gap shows along the join.
      w3Surf(*wall, {{0, o - 0.1}, {(t - o + 0.1) / r.k, t}, {0, t}}, wallBand, 0, 0, {side.ox, 0, side.oz},
             {side.dx, 0, side.dz}, {0, 1, 0}, {side.nx, 0, side.nz});
    }
    for (double s : {-1.0, 1.0}) {
      const double W = w + 0.98 * s;
      // The back edge goes 0.25 past the meeting point to end inside the main roof.
      w3SurfPlane(*roof, {ff.at(W, t - 0.1, 0.18), ff.at(W, t - 0.1, -(v + 0.25)), ff.at(w, u, -(v + 0.25)), ff.at(w, u, 0.18)},
                  roofBand, {0, 1, 0});
      beam(*part, trim, 9, 0.04, 0.2, ff.at(W, t - 0.16, 0.18), ff.at(w, u - 0.06, 0.18), {f.nx, 0, f.nz});
    }
    beam(*part, {128, 960, 64, 64}, 7, 0.16, 0.04, ff.at(w, u + 0.03, 0.18), ff.at(w, u + 0.03, -v), {f.dx, 0, f.dz});
  }
}

void w3Ctx::chimney(w3B& b, const w3Pitch& r) {
  using namespace w3k;
  if (r.e < 0 || r.e >= b.n || !(r.k > 0)) return;
  const double t = b.h(80) < 0.5 ? 0.82 : 0.18;
  const w3V3 D = sub(r.b, r.a);
  // A pyramid or very short ridge carries no chimney.
  if (!(std::hypot(D[0], D[1], D[2]) >= 1)) return;
  const w3F& wf = b.fr[size_t(r.e)];
  const double cx = r.a[0] + t * D[0] - 0.7 * wf.nx, cz = r.a[2] + t * D[2] - 0.7 * wf.nz;
  // The stack's far face is 0.7 + 0.32 = 1.02 behind the ridge, where the roof is 1.02 * k lower;
  // the extra 0.25 sinks its foot below the surface.
  const double top = r.a[1] + 1, bottom = r.a[1] - 1.02 * r.k - 0.25;
  static constexpr int64_t kBricks[3] = {5, 6, 8};
  const int64_t band = kBricks[b.pick(81, 3)];
  const double dx = wf.dx, dz = wf.dz, nx = wf.nx, nz = wf.nz;
  struct Side {
    double ox, oz, dx, dz, nx, nz, w;
  } sides[4] = {
      {cx - 0.42 * dx + 0.32 * nx, cz - 0.42 * dz + 0.32 * nz, dx, dz, nx, nz, 0.84},
      {cx + 0.42 * dx - 0.32 * nx, cz + 0.42 * dz - 0.32 * nz, -dx, -dz, -nx, -nz, 0.84},
      {cx + 0.42 * dx + 0.32 * nx, cz + 0.42 * dz + 0.32 * nz, -nx, -nz, dx, dz, 0.64},
      {cx - 0.42 * dx - 0.32 * nx, cz - 0.42 * dz - 0.32 * nz, nx, nz, -dx, -dz, 0.64},
  };
  auto wall = walls();
  for (int k = 0; k < 4; k++) {
    const Side& s = sides[k];
    w3Wall(*wall, {}, band, w3F{s.ox, s.oz, s.dx, s.dz, s.nx, s.nz}, 0, s.w, bottom, top, 0, double(k));
  }
  const w3F c{cx, cz, dx, dz, nx, nz};
  auto part = parts();
  w3Box(*part, 384, 960, 64, 64, 61, c, -0.48, 0.48, top, top + 0.1, -0.38, 0.38);
  w3Box(*part, 128, 960, 64, 64, 51, c, -0.2, -0.02, top + 0.1, top + 0.35, -0.1, 0.1);
  w3Box(*part, 128, 960, 64, 64, 51, c, 0.08, 0.24, top + 0.1, top + 0.28, -0.09, 0.09);
  // At most 400 smoke lines, within the 3000 extra lines of the tile.
  if (ex && ex->smokes < 400 && ex->props.size() < 3000 && b.h(83) < 0.45) {
    ex->smokes++;
    // The smoke starts at the middle of the first pot, which spans -0.2 to -0.02, and at its top
    // edge.
    ex->props.push_back(fmt::format("  <smoke x=\"{:.2f}\" y=\"{:.2f}\" z=\"{:.2f}\"/>", cx - 0.11 * dx, top + 0.35, cz - 0.11 * dz));
  }
}

}  // namespace ov::tile
