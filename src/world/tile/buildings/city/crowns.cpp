#include "world/tile/buildings/city/crowns.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ov::tile {
namespace {
double lmArea(const std::vector<w3V2>& p) {
  double s = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const auto& a = p[i];
    const auto& b = p[(i + 1) % p.size()];
    s += a[0] * b[1] - b[0] * a[1];
  }
  return s / 2;
}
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
  if (R > 7 || R < 0.3 || H < 12) return false;
  if (minH > 0.5 || rs == "spire" || rs == "cone" || rs == "conical") return H >= 7 * R;
  return false;
}

double lm3RoofDefault(const std::vector<w3V2>& poly, std::string_view rs, double lo, double top, double rh) {
  if (rh > 0.5) return 0;
  double k = 0;
  if (rs == "cone" || rs == "conical") k = 1.2;
  else if (rs == "dome") k = 1.0;
  else if (rs == "onion") k = 1.5;
  else if (rs == "spire") k = 3.0;
  else if (rs == "pyramidal") k = 0.6;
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
    w3V3 away = {(a[0] + b[0]) / 2 - c[0], 0, (a[2] + b[2]) / 2 - c[1]};
    if (s1 < 0.001) {
      w3V3 apex = {c[0], y1, c[1]};
      w3V3 nv = lmOutward(lmSub(b, a), lmSub(apex, a), away);
      double L = std::sqrt(lmDot(nv, nv));
      if (L > 0) nv = {nv[0] / L, nv[1] / L, nv[2] / L};
      std::array<float, 3> nf{f32(nv[0]), f32(nv[1]), f32(nv[2])};
      uint32_t i0 = uint32_t(m.addVert({f32(a[0]), f32(a[1]), f32(a[2])}, nf, uv[0]));
      uint32_t i1 = uint32_t(m.addVert({f32(b[0]), f32(b[1]), f32(b[2])}, nf, uv[1]));
      uint32_t i2 = uint32_t(m.addVert({f32(apex[0]), f32(apex[1]), f32(apex[2])}, nf, uv[2]));
      if (lmDot(lmCross(lmSub(b, a), lmSub(apex, a)), nv) >= 0) m.Idx.insert(m.Idx.end(), {i0, i1, i2});
      else m.Idx.insert(m.Idx.end(), {i0, i2, i1});
      continue;
    }
    w3V3 bt = at(j, s1, y1), at_ = at(i, s1, y1);
    w3V3 nv = lmOutward(lmSub(b, a), lmSub(at_, a), away);
    if (std::sqrt(lmDot(nv, nv)) < 1e-9) continue;
    w3Quad(m, {a, b, bt, at_}, uv, nv);
  }
}
}  // namespace ov::tile
