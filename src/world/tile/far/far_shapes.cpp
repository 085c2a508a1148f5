/*
 * Turns building data into flat-shaded geometry for far views, on two separate paths. For a tall
 * part, its tags choose a material name and a roof height, and rings that shrink towards the
 * footprint's centre form the needle or roof. For a house, a list of numbers is read into a small
 * struct, checked and built face by face, with normals turned away from a reference point and
 * triangles wound to match. Windows are a second pass over the same list, steered by a number made
 * from the house's position.
 */
#include "world/tile/far/far_shapes.h"

#include <algorithm>
#include <cmath>

#include "world/tile/buildings/city/crowns.h"
#include "world/tile/far/far_palette.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/mesh.h"

namespace ov::tile {
namespace {
bool wfsOneOf(const std::string& s, std::initializer_list<const char*> words) {
  for (auto w : words)
    if (s == w) return true;
  return false;
}
w3V2 wfsCentre(const std::vector<w3V2>& fp) {
  w3V2 c{0, 0};
  for (auto& p : fp) c[0] += p[0], c[1] += p[1];
  return {c[0] / double(fp.size()), c[1] / double(fp.size())};
}
std::array<w3UV, 4> wfsFour(w3UV uv) { return {uv, uv, uv, uv}; }
}  // namespace

// The first matching rule decides, so the order matters: a church of 1980 is stone, and an office
// of 1930 that is 70 high is stone rather than glass. A part with its own material or colour skips
// the guesses; with a colour alone the answer is empty.
std::string wfsMat(const wfbBldIn& p) {
  if (!p.m.empty() || !p.c.empty()) return p.m;
  if (wfsOneOf(p.k, {"chapel", "church", "mosque", "shrine", "temple", "cathedral", "synagogue"})) return "stone";
  if (p.yr >= 1 && p.yr <= 1945) return p.h >= 60 ? "stone" : "brick";
  if (wfsOneOf(p.k, {"hotel", "dormitory", "apartments", "residential"})) return p.h >= 100 ? "glass" : "concrete";
  if (wfsOneOf(p.k, {"office", "retail", "commercial", "government"})) return p.h >= 50 ? "glass" : "concrete";
  return p.h >= 120 ? "glass" : "";
}

double wfsRoofH(const std::vector<w3V2>& fp, double d, const wfbBldIn& p) {
  if (!wfsOneOf(p.rs, {"cone", "dome", "onion", "spire", "conical", "pyramidal"})) return 0;
  // With d = 40 a given height of 20 is kept, while 30 exceeds 0.7 of the span and gives way to
  // the default.
  if (p.rh > 0.5 && p.rh < 0.7 * d) return p.rh;
  return lm3RoofDefault(fp, p.rs, 0, d, 0);
}

bool wfsNeedle(wfbGroup& g, const std::vector<w3V2>& fp, double base, double top, const wfbBldIn& p, w3UV uv) {
  if (!lm3Thin(fp, p.rs, base, top, 0, p.mh)) return false;
  lm3Ring(*g.m, fp, base, 1, top, 0, wfsCentre(fp), wfsFour(uv));
  return true;
}

void wfsRoof(wfbGroup& g, const std::vector<w3V2>& fp, double e, double t, const wfbBldIn& p, w3UV uv) {
  if (t - e <= 0.5) return;
  w3V2 c = wfsCentre(fp);
  if (p.rs != "dome" && p.rs != "onion") {
    lm3Ring(*g.m, fp, e, 1, t, 0, c, wfsFour(uv));
    return;
  }
  // Pairs of height fraction and footprint scale, from the full outline at the wall top to a
  // point. For a dome from 20 to 30 the first ring climbs to 23.8 and narrows to 0.92; the onion
  // first swells to 1.15.
  static const double dome[5][2] = {{0, 1}, {0.38, 0.92}, {0.71, 0.71}, {0.92, 0.38}, {1, 0}};
  static const double onion[5][2] = {{0, 1}, {0.25, 1.15}, {0.55, 0.8}, {0.8, 0.3}, {1, 0}};
  const auto& prof = p.rs == "dome" ? dome : onion;
  for (int k = 0; k < 4; ++k)
    lm3Ring(*g.m, fp, e + prof[k][0] * (t - e), prof[k][1], e + prof[k + 1][0] * (t - e), prof[k + 1][1], c,
            wfsFour(uv));
}

// The cross product of the two edges is compared with n; if it points the other way, the last two
// indices swap.
void wfhTri(wsMesh& m, uint32_t i0, uint32_t i1, uint32_t i2, w3V3 n) {
  auto P = [&](uint32_t i) { return w3V3{m.P[i][0], m.P[i][1], m.P[i][2]}; };
  w3V3 a = P(i0), b = P(i1), c = P(i2);
  w3V3 u{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  w3V3 x{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  if (x[0] * n[0] + x[1] * n[1] + x[2] * n[2] >= 0) m.Idx.insert(m.Idx.end(), {i0, i1, i2});
  else m.Idx.insert(m.Idx.end(), {i0, i2, i1});
}

// Sums the normal over the edges, so its sign depends on the order of the points until the test
// against ref settles it. Points must follow the outline in either direction, and a quad must be
// convex, as it is split along one diagonal. A face without area adds nothing, not even vertices.
void wfhFace(wsMesh& m, const std::vector<w3V3>& pts, w3V3 ref, w3UV uv) {
  const size_t k = pts.size();
  if (k < 3 || k > 4) return;
  w3V3 n{0, 0, 0}, mean{0, 0, 0};
  for (size_t i = 0; i < k; ++i) {
    const auto& a = pts[i];
    const auto& b = pts[(i + 1) % k];
    n[0] += (a[1] - b[1]) * (a[2] + b[2]);
    n[1] += (a[2] - b[2]) * (a[0] + b[0]);
    n[2] += (a[0] - b[0]) * (a[1] + b[1]);
    for (int j = 0; j < 3; ++j) mean[size_t(j)] += a[size_t(j)] / double(k);
  }
  double L = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (L < 1e-9) return;
  for (auto& c : n) c /= L;
  if ((mean[0] - ref[0]) * n[0] + (mean[1] - ref[1]) * n[1] + (mean[2] - ref[2]) * n[2] < 0)
    n = {-n[0], -n[1], -n[2]};
  std::array<float, 3> nf{f32(n[0]), f32(n[1]), f32(n[2])};
  uint32_t first = uint32_t(m.P.size());
  for (auto& p : pts) m.addVert({f32(p[0]), f32(p[1]), f32(p[2])}, nf, uv);
  wfhTri(m, first, first + 1, first + 2, n);
  if (k == 4) wfhTri(m, first, first + 2, first + 3, n);
}

namespace {
// The numbers of one house record.
struct wfhHouse {
  double X, Z, L, W, th, wall, kind, roof, ground;
  int wallSlot, roofSlot;
};
// Needs at least 11 numbers, which both callers check first. Of the sizes, just the position is
// scaled by mpu. The clamps keep wall and roof cells apart: roof number 3 becomes 251, and 20
// becomes 255.
wfhHouse wfhRead(const std::vector<double>& r, double mpu) {
  return {r[0] * mpu, r[1] * mpu, r[2], r[3], r[4], r[5], r[6], r[7], r[8],
          int(std::clamp<int64_t>(w3TruncI(r[9]), 0, 247)), 248 + int(std::clamp<int64_t>(w3TruncI(r[10]), 0, 7))};
}
}  // namespace

bool wfhAdd(wsMesh& m, const std::vector<double>& rec, double mpu) {
  if (rec.size() <= 10) return false;
  for (double v : rec)
    if (!std::isfinite(v)) return false;
  auto hs = wfhRead(rec, mpu);
  if (!(hs.L >= 1 && hs.L <= 600 && hs.W >= 1 && hs.W <= 600 && hs.wall > 0 && hs.wall <= 60 && hs.roof >= 0 &&
        hs.roof <= 20))
    return false;
  const w3UV wallUV = wfbSlotUV(hs.wallSlot), roofUV = wfbSlotUV(hs.roofSlot);
  const double cs = std::cos(hs.th), sn = std::sin(hs.th);
  auto at = [&](double u, double v, double y) -> w3V3 {
    return {hs.X + u * cs - v * sn, y, hs.Z + u * sn + v * cs};
  };
  const double a = hs.L / 2, b = hs.W / 2;
  // With ground 100, wall 6 and roof 3 the walls run from 98.5 to 106 and the ridge lies at 109.
  const double bottom = hs.ground - 1.5, eave = hs.ground + hs.wall, ridge = eave + hs.roof;
  const double cu[4] = {-a, a, a, -a}, cv[4] = {-b, -b, b, b};
  auto C = [&](int k, double y) { return at(cu[(k - 1) % 4], cv[(k - 1) % 4], y); };
  for (int k = 1; k <= 4; ++k)
    wfhFace(m, {C(k, bottom), C(k + 1, bottom), C(k + 1, eave), C(k, eave)}, {hs.X, (bottom + eave) / 2, hs.Z}, wallUV);
  const w3V3 ref{hs.X, eave, hs.Z};
  if (hs.kind == 1 && hs.roof > 0) {
    w3V3 A = at(-a, 0, ridge), B = at(a, 0, ridge);
    wfhFace(m, {C(1, eave), C(2, eave), B, A}, ref, roofUV);
    wfhFace(m, {C(3, eave), C(4, eave), A, B}, ref, roofUV);
    wfhFace(m, {C(1, eave), A, C(4, eave)}, ref, wallUV);
    wfhFace(m, {C(3, eave), B, C(2, eave)}, ref, wallUV);
  } else if (hs.kind == 2 && hs.roof > 0) {
    // Half the ridge length. Pulling the ridge in by b at both ends gives the end slopes the same
    // pitch as the sides: L = 12 and W = 8 leave r = 2, a ridge of 4. A square house comes to a
    // point.
    double r = std::max(0.0, a - b);
    if (r < 0.05) {
      w3V3 apex{hs.X, ridge, hs.Z};
      for (int k = 1; k <= 4; ++k) wfhFace(m, {C(k, eave), C(k + 1, eave), apex}, ref, roofUV);
    } else {
      w3V3 A = at(-r, 0, ridge), B = at(r, 0, ridge);
      wfhFace(m, {C(1, eave), C(2, eave), B, A}, ref, roofUV);
      wfhFace(m, {C(3, eave), C(4, eave), A, B}, ref, roofUV);
      wfhFace(m, {C(4, eave), C(1, eave), A}, ref, roofUV);
      wfhFace(m, {C(2, eave), C(3, eave), B}, ref, roofUV);
    }
  } else {
    // The reference lies 1 below the eave so that the roof faces up; at eave height it would lie
    // in the roof's plane and decide nothing.
    wfhFace(m, {C(1, eave), C(2, eave), C(3, eave), C(4, eave)}, {hs.X, eave - 1, hs.Z}, roofUV);
  }
  return true;
}

void wfhWindows(wsMesh& m, const std::vector<double>& rec, double mpu) {
  const auto& panes = wfbLitPanes();
  if (rec.size() <= 10 || panes.empty()) return;
  // Uses the unscaled position, so mpu does not change the choice. The mask keeps K from going
  // negative, which the pane index below relies on.
  int64_t K = w3TruncI(7 * rec[0] + 13 * rec[1]) & 0x7fffffff;
  auto hs = wfhRead(rec, mpu);
  if (wfbHash(K) > 0.35 || hs.L < 4 || hs.wall < 2.4) return;
  const w3UV uv = panes[size_t(K % int64_t(panes.size()))];
  const double y0 = hs.ground + std::min(0.3 * hs.wall, 1.0), y1 = y0 + 1.2;
  const double cs = std::cos(hs.th), sn = std::sin(hs.th);
  for (int s : {-1, 1}) {
    // For L = 10 and a hash from 0 to 1 the pane's centre moves at most 3.75 from the middle, so
    // its edge reaches 4.4 of the 5 available.
    double t = (hs.L - 2.5) * (wfbHash(K + 3 * s) - 0.5);
    double cx = hs.X + t * cs + s * (hs.W / 2 + 0.06) * -sn;
    double cz = hs.Z + t * sn + s * (hs.W / 2 + 0.06) * cs;
    double qx = 0.65 * cs, qz = 0.65 * sn;
    w3V3 n{s * -sn, 0, s * cs};
    std::array<float, 3> nf{f32(n[0]), 0, f32(n[2])};
    uint32_t i = uint32_t(m.P.size());
    m.addVert({f32(cx - qx), f32(y0), f32(cz - qz)}, nf, uv);
    m.addVert({f32(cx + qx), f32(y0), f32(cz + qz)}, nf, uv);
    m.addVert({f32(cx + qx), f32(y1), f32(cz + qz)}, nf, uv);
    m.addVert({f32(cx - qx), f32(y1), f32(cz - qz)}, nf, uv);
    wfhTri(m, i, i + 1, i + 2, n);
    wfhTri(m, i, i + 2, i + 3, n);
  }
}
}  // namespace ov::tile
