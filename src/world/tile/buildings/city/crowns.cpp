/*
 * Shapes the tops of tall buildings by stacking bands of the footprint, each scaled about a centre
 * point and set at its own height. lmSpire and lmDome differ mainly in the list of heights and
 * scales they feed to lm3Ring, which closes to a point once the upper scale is almost zero. The
 * footprint's equivalent radius drives the thin-tower test, the default roof heights and the size
 * of the box on a dome. A spire also passes its tip on to the warning lights, which go into a mesh
 * separate from the crown itself.
 */
#include "world/tile/buildings/city/crowns.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "world/tile/buildings/building_ctx.h"
#include "world/tile/buildings/city/roof_frame.h"
#include "world/tile/buildings/city/wall_mapping.h"

namespace ov::tile {
namespace {
// Shoelace sum: the sign follows the order of the points, so lmRadius takes the absolute value and
// works for either order.
double lmArea(const std::vector<w3V2>& p) {
  double s = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const auto& a = p[i];
    const auto& b = p[(i + 1) % p.size()];
    s += a[0] * b[1] - b[0] * a[1];
  }
  return s / 2;
}
// Radius of the circle with the same area; an 8 m square gives sqrt(64 / pi), about 4.51 m.
double lmRadius(const std::vector<w3V2>& p) { return std::sqrt(std::fabs(lmArea(p)) / std::numbers::pi); }
w3V3 lmCross(w3V3 a, w3V3 b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
w3V3 lmSub(w3V3 a, w3V3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double lmDot(w3V3 a, w3V3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// The normal of the face spanned by edge and side, turned so that it points away from
// the centre (horizontally, towards the bottom edge's midpoint).
w3V3 lmOutward(w3V3 edge, w3V3 side, w3V3 away) {
  w3V3 n = lmCross(edge, side);
  if (n[0] * away[0] + n[2] * away[2] < 0) n = {-n[0], -n[1], -n[2]};
  return n;
}
}  // namespace

bool lm3Thin(const std::vector<w3V2>& poly, std::string_view rs, double lo, double top, double rh, double minH) {
  if (poly.size() < 3) return false;
  double H = rh + top - lo;
  double R = lmRadius(poly);
  // H counts walls and roof together. For an 8 m square the limit 7 * R is about 31.6 m, so 30 m
  // of wall with a 6 m roof passes and 25 m with the same roof does not. A part that is neither
  // raised nor pointed never counts as thin.
  if (R > 7 || R < 0.3 || H < 12) return false;
  if (minH > 0.5 || rs == "spire" || rs == "cone" || rs == "conical") return H >= 7 * R;
  return false;
}

double lm3RoofDefault(const std::vector<w3V2>& poly, std::string_view rs, double lo, double top, double rh) {
  // A height above 0.5 counts as given, so no default is offered and the result is 0.
  if (rh > 0.5) return 0;
  double k = 0;
  if (rs == "cone" || rs == "conical") k = 1.2;
  else if (rs == "dome") k = 1.0;
  else if (rs == "onion") k = 1.5;
  else if (rs == "spire") k = 3.0;
  else if (rs == "pyramidal") k = 0.6;
  // The roof is taken out of the height between lo and top, not added to it. A spire with a radius
  // of 4 m on a 30 m body gets 12 m, under the cap of 13.5 m, and leaves 18 m of wall. Shapes
  // without a factor end at r = 0 and so return 0 below.
  double r = std::min(k * lmRadius(poly), 0.45 * (top - lo));
  if ((top - lo) - r < 2.4 || r < 1) return 0;
  return r;
}

void lm3Ring(wsMesh& m, const std::vector<w3V2>& poly, double y0, double s0, double y1, double s1, w3V2 c,
             const std::array<w3UV, 4>& uv) {
  const size_t n = poly.size();
  auto at = [&](size_t i, double s, double y) -> w3V3 {
    return {c[0] + (poly[i][0] - c[0]) * s, y, c[1] + (poly[i][1] - c[1]) * s};
  };
  for (size_t i = 0; i < n; ++i) {
    size_t j = (i + 1) % n;
    w3V3 a = at(i, s0, y0), b = at(j, s0, y0);
    // Points from the centre to the middle of the bottom edge, which lets the normal face outwards
    // whichever way the footprint is ordered. This needs c inside the footprint and s0 above zero.
    w3V3 away = {(a[0] + b[0]) / 2 - c[0], 0, (a[2] + b[2]) / 2 - c[1]};
    if (s1 < 0.001) {
      w3V3 apex = {c[0], y1, c[1]};
      w3V3 nv = lmOutward(lmSub(b, a), lmSub(apex, a), away);
      double L = std::sqrt(lmDot(nv, nv));
      if (L > 0) nv = {nv[0] / L, nv[1] / L, nv[2] / L};
      std::array<float, 3> nf{f32(nv[0]), f32(nv[1]), f32(nv[2])};
      // Each triangle has three vertices of its own because they carry the flat face normal;
      // sharing them with the next face would need a blended one.
      uint32_t i0 = uint32_t(m.addVert({f32(a[0]), f32(a[1]), f32(a[2])}, nf, uv[0]));
      uint32_t i1 = uint32_t(m.addVert({f32(b[0]), f32(b[1]), f32(b[2])}, nf, uv[1]));
      uint32_t i2 = uint32_t(m.addVert({f32(apex[0]), f32(apex[1]), f32(apex[2])}, nf, uv[2]));
      // The index order follows the normal, so winding and lighting agree for both footprint
      // orders.
      if (lmDot(lmCross(lmSub(b, a), lmSub(apex, a)), nv) >= 0) m.Idx.insert(m.Idx.end(), {i0, i1, i2});
      else m.Idx.insert(m.Idx.end(), {i0, i2, i1});
      continue;
    }
    w3V3 bt = at(j, s1, y1), at_ = at(i, s1, y1);
    w3V3 nv = lmOutward(lmSub(b, a), lmSub(at_, a), away);
    // A repeated footprint point gives an edge of no length and no normal, so that quad is left
    // out.
    if (std::sqrt(lmDot(nv, nv)) < 1e-9) continue;
    w3Quad(m, {a, b, bt, at_}, uv, nv);
  }
}

void lm3Ledge(wsMesh& m, const std::vector<w3V2>& poly, double y, double outer, double inner, w3V2 c,
              const std::array<w3UV, 4>& uv) {
  auto at = [&](size_t i, double s) -> w3V3 {
    return {c[0] + (poly[i][0] - c[0]) * s, y, c[1] + (poly[i][1] - c[1]) * s};
  };
  for (size_t i = 0; i < poly.size(); ++i) {
    const size_t j = (i + 1) % poly.size();
    w3Quad(m, {at(i, outer), at(j, outer), at(j, inner), at(i, inner)}, uv, {0, 1, 0});
  }
}

std::vector<w3V3> lm3AirLightPoints(const std::vector<w3V2>& poly, double lo, double minH, const w3V3* tip,
                                    bool corners, double h) {
  std::vector<w3V3> out;
  // lo less minH is the ground level: a part with lo = 20 and minH = 20 stands over ground at 0,
  // so h = 100 just qualifies.
  if (!(h - (lo - std::max(0.0, minH)) >= 100) || poly.empty()) return out;
  if (corners) {
    size_t pick[4] = {0, 0, 0, 0};
    for (size_t i = 1; i < poly.size(); ++i) {
      // Strict comparisons keep the first point on a tie. On an axis-aligned square one corner can
      // win two of the four searches, and the index check below then drops the repeat, leaving
      // three lights.
      if (poly[i][0] < poly[pick[0]][0]) pick[0] = i;
      if (poly[i][0] > poly[pick[1]][0]) pick[1] = i;
      if (poly[i][1] < poly[pick[2]][1]) pick[2] = i;
      if (poly[i][1] > poly[pick[3]][1]) pick[3] = i;
    }
    for (int k = 0; k < 4; ++k) {
      if (std::find(pick, pick + k, pick[k]) != pick + k) continue;
      out.push_back({poly[pick[k]][0], h + 0.9, poly[pick[k]][1]});
    }
  }
  if (tip) {
    out.push_back(*tip);
  } else if (!corners) {
    double cx = 0, cz = 0;
    for (const auto& p : poly) cx += p[0], cz += p[1];
    out.push_back({cx / double(poly.size()), h + 0.3, cz / double(poly.size())});
  }
  return out;
}

void w3Ctx::lmAirLights(const w3B& b, const w3V3* tip, bool corners, double h) {
  const auto pts = lm3AirLightPoints(b.in.poly, b.in.lo, b.in.minH, tip, corners, h);
  // Returning before get means that a part without lights does not ask for the mesh.
  if (pts.empty()) return;
  auto m = get("windowsLit", "window_lit.dds", "0.1 1 0", false, false, 2500);
  const w3UV uv{2.65625f, 0.5f};
  for (const auto& p : pts) {
    // Two upright 1.2 m squares cross at the point, one facing along z and one along x, so the
    // light does not thin to a line from either side. All corners share one texture coordinate,
    // which gives an even colour.
    w3Quad(*m, {w3V3{p[0] - 0.6, p[1] - 0.6, p[2]}, {p[0] + 0.6, p[1] - 0.6, p[2]}, {p[0] + 0.6, p[1] + 0.6, p[2]},
                {p[0] - 0.6, p[1] + 0.6, p[2]}},
           {uv, uv, uv, uv}, {0, 0, -1});
    w3Quad(*m, {w3V3{p[0], p[1] - 0.6, p[2] - 0.6}, {p[0], p[1] - 0.6, p[2] + 0.6}, {p[0], p[1] + 0.6, p[2] + 0.6},
                {p[0], p[1] + 0.6, p[2] - 0.6}},
           {uv, uv, uv, uv}, {1, 0, 0});
  }
}

void w3Ctx::lmSpire(w3B& b) {
  const auto& in = b.in;
  if (in.poly.size() < 3) return;
  const double rh = std::max(0.0, in.rh), tip = in.top + rh, H = tip - in.lo;
  const bool stone = in.mat == "stone" || in.mat == "brick" || in.mat == "concrete" || in.mat == "plaster";
  const auto uv = ctCellUV(stone ? 384 : 256);
  double cx = 0, cz = 0;
  for (const auto& p : in.poly) cx += p[0], cz += p[1];
  const w3V2 c{cx / double(in.poly.size()), cz / double(in.poly.size())};
  auto m = parts();
  if (H < 40) {
    lm3Ring(*m, in.poly, in.lo, 1, tip, 0, c, uv);
  } else {
    double prev = -1;
    for (const auto& t : kLm3SpireTiers) {
      // A ledge closes the step where a tier starts narrower than the last one ended. At H = 100
      // the first tier ends at 18 m with scale 0.9 and the next starts at 0.7, so a flat ring
      // fills the gap; prev = -1 skips this for the first tier.
      if (prev >= 0 && t.s0 < prev) lm3Ledge(*m, in.poly, in.lo + t.f0 * H, prev, t.s0, c, uv);
      lm3Ring(*m, in.poly, in.lo + t.f0 * H, t.s0, in.lo + t.f1 * H, t.s1, c, uv);
      prev = t.s1;
    }
  }
  // The walls stop within the first tier, whose top is also 0.18 * H: 3.6 m for H = 20, and 6 m at
  // most.
  if (in.minH <= 0.5) coreWalls(b, in.lo + std::min(0.18 * H, 6.0));
  const w3V3 p{c[0], tip + 0.4, c[1]};
  lmAirLights(b, &p, false, tip);
}

void w3Ctx::lmDome(w3B& b, double base, double d, bool onion, const ctPickAns& pick) {
  const auto& in = b.in;
  if (in.poly.size() < 3) return;
  const int64_t x = pick.glass || in.mat == "metal" || in.mat == "glass" ? 256 : b.h(61) < 0.35 ? 192 : 384;
  const auto uv = ctCellUV(x);
  // Pairs of height fraction and footprint scale, from the base up. The onion swells to 1.16
  // before it narrows; the dome follows a quarter circle in seven steps, so step 2 is at about
  // 0.43 of the height with scale 0.90.
  std::array<w3V2, 8> prof;
  if (onion) {
    prof = {{{0, 1}, {0.12, 1.16}, {0.3, 1.14}, {0.48, 0.86}, {0.64, 0.5}, {0.78, 0.22}, {0.9, 0.08}, {1, 0}}};
  } else {
    for (int j = 0; j < 8; ++j) {
      const double t = double(j) / 7 * std::numbers::pi / 2;
      prof[size_t(j)] = {std::sin(t), std::cos(t)};
    }
    prof[7][1] = 0;
  }
  double cx = 0, cz = 0;
  for (const auto& p : in.poly) cx += p[0], cz += p[1];
  const w3V2 c{cx / double(in.poly.size()), cz / double(in.poly.size())};
  auto m = parts();
  for (size_t j = 0; j + 1 < prof.size(); ++j)
    lm3Ring(*m, in.poly, base + prof[j][0] * d, prof[j][1], base + prof[j + 1][0] * d, prof[j + 1][1], c, uv);
  if (!onion && tier < 4) {
    // The box ends level with the apex and starts at 0.9 of the height; a radius of 10 m makes it
    // 1.6 m wide.
    const double w = std::max(0.4, 0.08 * lmRadius(in.poly));
    const w3F f{c[0], c[1], 1, 0, 0, -1};
    w3Box(*m, 256, 960, 64, 64, 55, f, -w, w, base + 0.9 * d, base + d, -w, w);
  }
}
}  // namespace ov::tile
