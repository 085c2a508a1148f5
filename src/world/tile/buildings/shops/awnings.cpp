// Fabric awnings over a span of a wall: a flat canopy and valance far off, a sagging
// canopy in segments with a two-sided valance and closed sides closer in, and the metal
// frame at full detail. The fabric rows live on the sign sheet.
#include <algorithm>
#include <cmath>

#include "world/tile/buildings/building_ctx.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/buildings/shops/shop_pieces.h"
namespace ov::tile {

namespace {
w3V3 awSub(w3V3 a, w3V3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
w3V3 awCrs(w3V3 a, w3V3 b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
w3V3 awNeg(w3V3 a) { return {-a[0], -a[1], -a[2]}; }
// Most segments of one awning.
constexpr int64_t kAwMaxSegs = 256;
}  // namespace

// Adds three vertices of its own per call, so neighbouring triangles share no normals and the
// folds stay sharp. A zero normal is kept as it is instead of being divided by its length.
void w3Tri(wsMesh& m, const std::array<w3V3, 3>& p, const std::array<w3UV, 3>& uv, w3V3 n) {
  const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (l > 0) n = {n[0] / l, n[1] / l, n[2] / l};
  const std::array<float, 3> nf{f32(n[0]), f32(n[1]), f32(n[2])};
  uint32_t i[3];
  for (int k = 0; k < 3; k++)
    i[k] = uint32_t(m.addVert({f32(p[size_t(k)][0]), f32(p[size_t(k)][1]), f32(p[size_t(k)][2])}, nf, uv[size_t(k)]));
  const w3V3 c = awCrs(awSub(p[1], p[0]), awSub(p[2], p[0]));
  // Compares the winding of the points with the wanted normal and swaps the last two indices if
  // they disagree. Callers can therefore pass points in either order, and get a back side by
  // negating n.
  const bool ccw = c[0] * n[0] + c[1] * n[1] + c[2] * n[2] >= 0;
  m.Idx.insert(m.Idx.end(), {i[0], ccw ? i[1] : i[2], ccw ? i[2] : i[1]});
}

w3AwningRows w3AwningRowsOf(int64_t fabric) {
  const int64_t k = w3Mod(fabric, 6);
  w3AwningRows r;
  // Fabric rows are 80 pixels apart and 78 high: k = 2 covers pixels 1185 to 1263. The margin
  // keeps neighbouring fabrics from bleeding in.
  r.vt = float(double(80 * k + 1025) / 2048), r.vb = float(double(80 * k + 1103) / 2048);
  // The upper 40 % of a row is for the canopy and the rest for the valance. The canopy stops at 85
  // % of its share, clear of the border.
  r.vm = r.vt + 0.4f * (r.vb - r.vt);
  r.vc = r.vt + 0.85f * (r.vm - r.vt);
  return r;
}

// Y is the height at the wall, P the reach outwards, D the drop to the front edge and V the height
// of the valance. Tier 2 and up gets two flat quads, tier 1 the sagging fabric, and tier 0 the
// frame as well.
void w3Ctx::awning3(int64_t fabric, bool shape, const w3F& f, double a0, double a1, double Y, double P, double D,
                    double V) {
  if (!std::isfinite(a0) || !std::isfinite(a1) || !std::isfinite(Y)) return;
  auto m = get("bld3_signs", "bld3_signs.dds", "0.25 1 0", false, true, 700);
  const w3AwningRows r = w3AwningRowsOf(fabric);
  const double yF = Y - D, yV = yF - V;
  const w3V3 n{f.nx, 0, f.nz}, d{f.dx, 0, f.dz};
  // u follows the position along the wall, one texture width per 2 m, so the pattern runs on
  // across segment borders.
  auto u = [](double a) { return f32(0.5 * a); };
  auto valance = [&](double back) {
    w3Quad(*m, {f.at(a0, yF, P - back), f.at(a1, yF, P - back), f.at(a1, yV, P - back), f.at(a0, yV, P - back)},
           {w3UV{u(a0), r.vm}, w3UV{u(a1), r.vm}, w3UV{u(a1), r.vb}, w3UV{u(a0), r.vb}}, back > 0 ? awNeg(n) : n);
  };
  if (tier >= 2) {
    // The normal (D outwards, P up) is at right angles to a slope that falls D over a reach of P.
    w3Quad(*m, {f.at(a0, Y, 0.02), f.at(a1, Y, 0.02), f.at(a1, yF, P), f.at(a0, yF, P)},
           {w3UV{u(a0), r.vt}, w3UV{u(a1), r.vt}, w3UV{u(a1), r.vc}, w3UV{u(a0), r.vc}}, {f.nx * D, P, f.nz * D});
    valance(0);
    return;
  }
  // Segments are about 1.1 m long: a 3 m awning gets three of 1 m, each sagging 0.03. The sag
  // stops growing at 0.035.
  const int64_t count = std::clamp<int64_t>(w3RoundI((a1 - a0) / 1.1), 1, kAwMaxSegs);
  const double seg = (a1 - a0) / double(count), sag = std::min(0.035, 0.03 * seg);
  const float vmid = r.vt + 0.5f * (r.vc - r.vt);
  for (int64_t i = 0; i < count; i++) {
    const double s0 = a0 + double(i) * seg, s1 = a0 + double(i + 1) * seg, sm = (s0 + s1) / 2;
    const w3V3 W0 = f.at(s0, Y, 0.02), W1 = f.at(s1, Y, 0.02), F0 = f.at(s0, yF, P), F1 = f.at(s1, yF, P);
    // The centre lies below the flat slope by the sag. The four triangles around it form a shallow
    // hollow, while the segment's corners stay on the slope and meet the next segment's.
    const w3V3 C = f.at(sm, Y - 0.5 * D - sag, 0.02 + 0.5 * (P - 0.02));
    const w3UV uW0{u(s0), r.vt}, uW1{u(s1), r.vt}, uF0{u(s0), r.vc}, uF1{u(s1), r.vc}, uC{u(sm), vmid};
    const std::array<std::pair<w3V3, w3UV>, 4> ring{{{W0, uW0}, {W1, uW1}, {F1, uF1}, {F0, uF0}}};
    for (size_t t = 0; t < 4; t++) {
      const auto& [pa, ua] = ring[t];
      const auto& [pb, ub] = ring[(t + 1) % 4];
      w3V3 nn = awCrs(awSub(pa, C), awSub(pb, C));
      // The cross product's sign depends on the wall's direction, so the normal is turned to face
      // up.
      if (nn[1] < 0) nn = awNeg(nn);
      w3Tri(*m, {C, pa, pb}, {uC, ua, ub}, nn);
      // The underside is the same triangle 0.01 lower and facing down, which keeps the two sides
      // from being coplanar.
      auto low = [](w3V3 p) { return w3V3{p[0], p[1] - 0.01, p[2]}; };
      w3Tri(*m, {low(C), low(pa), low(pb)}, {uC, ua, ub}, awNeg(nn));
    }
  }
  valance(0);
  // The second valance is set back 0.006 and faces the wall, for views from below the awning.
  valance(0.006);
  if (shape)
    for (double s : {a0, a1}) {
      const std::array<w3V3, 3> p{f.at(s, Y, 0.02), f.at(s, yF, P), f.at(s, yF, 0.02)};
      const std::array<w3UV, 3> uv{w3UV{0, r.vt}, w3UV{f32(0.5 * P), r.vc}, w3UV{0.01f, r.vc}};
      // Both sides use the same points; w3Tri reverses the winding for the negated normal.
      w3Tri(*m, p, uv, d);
      w3Tri(*m, p, uv, awNeg(d));
    }
  if (tier > 0) return;
  wsMesh& fm = fine();
  for (double s : {a0 + 0.02, a1 - 0.02}) {
    // The arms run 0.03 below the fabric, parallel to its slope.
    w3Beam(fm, 128, 960, 64, 64, 1 | 2 | 8, 0.025, 0.025, f.at(s, Y - 0.03, 0.02), f.at(s, yF - 0.03, P), d);
    // The brace rises from the wall, 0.55 below the front edge's height, to a point 92 % of the
    // way out, 0.04 under the fabric's slope there.
    w3Beam(fm, 128, 960, 64, 64, 1 | 2 | 8, 0.022, 0.022, f.at(s, yF - 0.55, 0.02),
           f.at(s, Y - 0.92 * D - 0.04, 0.02 + 0.92 * (P - 0.02)), d);
  }
  w3Beam(fm, 128, 960, 64, 64, 2 | 8, 0.03, 0.03, f.at(a0, yF - 0.03, P - 0.02), f.at(a1, yF - 0.03, P - 0.02), n);
}

}  // namespace ov::tile
