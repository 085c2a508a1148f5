// Fascia trims (surround, stepped cornice, bead, side strips), the rows of gooseneck
// lamps over sign boards, tubes along polylines and sign-sheet boxes.
#include "world/tile/buildings/shops/fascia_hardware.h"

#include <algorithm>
#include <cmath>

#include "world/tile/buildings/building_ctx.h"
#include "world/tile/kit/image_kit.h"
namespace ov::tile {

namespace {
w3V3 fhAdd(w3V3 a, w3V3 b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
w3V3 fhSub(w3V3 a, w3V3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
w3V3 fhMul(w3V3 a, double k) { return {a[0] * k, a[1] * k, a[2] * k}; }
double fhDot(w3V3 a, w3V3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
w3V3 fhCrs(w3V3 a, w3V3 b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
// A zero vector comes back unchanged, so a caller sees zero and not NaN; w3TubeAlong tests for
// that.
w3V3 fhUnit(w3V3 a) {
  const double l = std::sqrt(fhDot(a, a));
  return l > 0 ? fhMul(a, 1 / l) : a;
}
bool fhEndsWith(const std::string& s, std::string_view e) {
  return s.size() >= e.size() && s.compare(s.size() - e.size(), e.size(), e) == 0;
}
// The near-black patch of the parts sheet and its centre.
constexpr int64_t kFhBlackX = 128, kFhPatchY = 960;
// The centre of the 64-pixel patch at 128, 960: 160 / 1024 and 992 / 2048.
constexpr w3UV kFhBlackUV{0.15625f, 0.484375f};
// Most lamps one sign row gets.
constexpr int64_t kFhMaxLamps = 256;
}  // namespace

// Puts a ring of n vertices at each point and joins it to the ring before. The ends stay open.
// Fewer than two points, or n outside 3 to 64, adds nothing.
void w3TubeAlong(wsMesh& m, const std::vector<w3V3>& pts, int64_t n, double r, w3UV uv) {
  if (pts.size() < 2 || n < 3 || n > 64) return;
  std::vector<uint32_t> prev;
  w3V3 N{0, 0, 0};
  std::vector<w3V3> prevNormals;
  for (size_t j = 0; j < pts.size(); j++) {
    // The direction is that of the one adjoining segment at the ends and runs from the previous to
    // the next point in between, so a ring at a bend sits midway between both segments.
    w3V3 T = j == 0 ? fhSub(pts[1], pts[0]) : j + 1 < pts.size() ? fhSub(pts[j + 1], pts[j - 1]) : fhSub(pts[j], pts[j - 1]);
    T = fhUnit(T);
    w3V3 side = N;
    if (j == 0 || fhDot(N, N) == 0) {
      side = fhCrs(T, {0, 1, 0});
      // Close to vertical, the cross product with the up axis nearly vanishes and gives no usable
      // side, so the x axis is used.
      if (std::sqrt(fhDot(side, side)) < 0.1) side = fhCrs(T, {1, 0, 0});
    }
    // Takes the previous ring's N and removes the part along the new direction. Carrying N on this
    // way keeps the tube from twisting between rings; choosing it afresh at each point could make
    // it jump.
    N = fhUnit(fhSub(side, fhMul(T, fhDot(T, side))));
    const w3V3 B = fhUnit(fhCrs(T, N));
    std::vector<uint32_t> ring;
    std::vector<w3V3> normals;
    for (int64_t k = 0; k < n; k++) {
      const double a = 2 * M_PI * double(k) / double(n);
      const w3V3 e = fhAdd(fhMul(N, std::cos(a)), fhMul(B, std::sin(a)));
      const w3V3 p = fhAdd(pts[j], fhMul(e, r));
      ring.push_back(uint32_t(m.addVert({f32(p[0]), f32(p[1]), f32(p[2])}, {f32(e[0]), f32(e[1]), f32(e[2])}, uv)));
      normals.push_back(e);
    }
    if (!prev.empty())
      for (int64_t k = 0; k < n; k++) {
        const size_t a = size_t(k), b = size_t((k + 1) % n);
        // The sum of two neighbouring normals points out of the face between them and tells
        // wl2Face which way it should look.
        const w3V3 s = fhAdd(prevNormals[a], prevNormals[b]);
        wl2Face(m, prev[a], ring[a], ring[b], prev[b], f32(s[0]), f32(s[1]), f32(s[2]));
      }
    prev = std::move(ring), prevNormals = std::move(normals);
  }
}

// Cells here are pixels of a sheet 512 by 2048, unlike the parts sheet. The bits in faces are 1
// front at d1, 4 top, 8 underside, 16 the a0 end and 32 the a1 end; no bit draws a back.
void w3SignBox(wsMesh& m, int64_t px, int64_t py, int64_t pw, int64_t ph, int64_t faces, const w3F& f, double a0,
               double a1, double y0, double y1, double d0, double d1) {
  const float u0 = f32(double(px + 1) / 512), u1 = f32(double(px + pw - 1) / 512), vl = f32(double(py + ph - 1) / 2048),
              vu = f32(double(py + 1) / 2048);
  const std::array<w3UV, 4> uv{w3UV{u0, vl}, w3UV{u1, vl}, w3UV{u1, vu}, w3UV{u0, vu}};
  const w3V3 n{f.nx, 0, f.nz}, d{f.dx, 0, f.dz};
  if (faces & 1) w3Quad(m, {f.at(a0, y0, d1), f.at(a1, y0, d1), f.at(a1, y1, d1), f.at(a0, y1, d1)}, uv, n);
  if (faces & 4) w3Quad(m, {f.at(a0, y1, d1), f.at(a1, y1, d1), f.at(a1, y1, d0), f.at(a0, y1, d0)}, uv, {0, 1, 0});
  if (faces & 8) w3Quad(m, {f.at(a0, y0, d0), f.at(a1, y0, d0), f.at(a1, y0, d1), f.at(a0, y0, d1)}, uv, {0, -1, 0});
  if (faces & 16) w3Quad(m, {f.at(a0, y0, d0), f.at(a0, y0, d1), f.at(a0, y1, d1), f.at(a0, y1, d0)}, uv, fhMul(d, -1));
  if (faces & 32) w3Quad(m, {f.at(a1, y0, d1), f.at(a1, y0, d0), f.at(a1, y1, d0), f.at(a1, y1, d1)}, uv, d);
}

void w3Ctx::fasciaTrim(const w3Cell& c, const w3F& f, double a0, double a1, double y0, double y1) {
  auto p = parts();
  // 60 is 61 without the front bit, leaving the surround's face to whatever covers it.
  w3Box(*p, c[0], c[1], c[2], c[3], 60, f, a0 - 0.03, a1 + 0.03, y0 - 0.03, y1 + 0.03, 0, 0.065);
  // Each cornice step starts at the height where the one below ends and stands out further: 0.065,
  // 0.12, then 0.17.
  w3Box(*p, c[0], c[1], c[2], c[3], 61, f, a0 - 0.08, a1 + 0.08, y1 + 0.03, y1 + 0.09, 0, 0.12);
  w3Box(*p, c[0], c[1], c[2], c[3], 61, f, a0 - 0.13, a1 + 0.13, y1 + 0.09, y1 + 0.125, 0, 0.17);
  w3Box(*p, c[0], c[1], c[2], c[3], 61, f, a0 - 0.05, a1 + 0.05, y0 - 0.08, y0 - 0.03, 0, 0.095);
  wsMesh& fm = fine();
  // The strips start at 0.065, the surround's front, so a change to its depth must be made here
  // too.
  for (double s : {a0 - 0.03, a1 + 0.03})
    w3Box(fm, c[0], c[1], c[2], c[3], 49, f, s - 0.045, s + 0.045, y0 - 0.03, y1 + 0.03, 0.065, 0.1);
}

void w3Ctx::signLights(const w3F& f, double a0, double a1, double y) {
  if (tier > 0) return;
  const double L = a1 - a0;
  // Stops NaN and infinite lengths before they are rounded to an integer.
  if (!std::isfinite(L)) return;
  // About one lamp per 2 m, but at least two: a board 8 m long gets four, at 1, 3, 5 and 7 m.
  const int64_t count = std::clamp<int64_t>(w3RoundI(L / 2), 2, kFhMaxLamps);
  for (int64_t i = 0; i < count; i++) gooseneck(f, a0 + (double(i) + 0.5) * L / double(count), y);
}

void w3Ctx::gooseneck(const w3F& f, double a, double y) {
  if (tier > 0) return;
  wsMesh& m = fine();
  w3Box(m, kFhBlackX, kFhPatchY, 64, 64, 1, f, a - 0.05, a + 0.05, y + 0.02, y + 0.14, 0, 0.018);
  // Control points of a cubic Bézier curve as offset from the wall and height. The arm leaves the
  // plate, arches over and comes down at 0.5; halfway it is at offset 0.245 and height y + 0.4175.
  const double P[4][2] = {{0.018, y + 0.08}, {0.06, y + 0.5}, {0.42, y + 0.5}, {0.5, y + 0.26}};
  std::vector<w3V3> arm;
  for (int k = 0; k <= 4; k++) {
    const double t = k * 0.25, s = 1 - t;
    const double o = s * s * s * P[0][0] + 3 * s * s * t * P[1][0] + 3 * s * t * t * P[2][0] + t * t * t * P[3][0];
    const double u = s * s * s * P[0][1] + 3 * s * s * t * P[1][1] + 3 * s * t * t * P[2][1] + t * t * t * P[3][1];
    arm.push_back(f.at(a, u, o));
  }
  w3TubeAlong(m, arm, 3, 0.012, kFhBlackUV);
  // The shade hangs from the arm's last point, so this must equal the fourth control point.
  const w3V3 T = f.at(a, y + 0.26, 0.5);
  // A is the shade's axis: down and tilted back to the wall, so that the lamp faces the board. D
  // and V span the plane across it.
  const w3V3 A = fhUnit(fhAdd(fhMul({f.nx, 0, f.nz}, -0.45), {0, -1, 0})), D{f.dx, 0, f.dz}, V = fhUnit(fhCrs(A, D));
  auto O = [&](int k) {
    const double t = k * M_PI / 3;
    return fhAdd(T, fhMul(fhAdd(fhMul(D, std::cos(t)), fhMul(V, std::sin(t))), 0.025));
  };
  auto I = [&](int k) {
    const double t = k * M_PI / 3;
    return fhAdd(fhAdd(T, fhMul(A, 0.09)), fhMul(fhAdd(fhMul(D, std::cos(t)), fhMul(V, std::sin(t))), 0.11));
  };
  const std::array<w3UV, 4> uv{kFhBlackUV, kFhBlackUV, kFhBlackUV, kFhBlackUV};
  for (int k = 0; k < 6; k++) {
    const int q = (k + 1) % 6;
    // M runs from the arm's end to the middle of the panel. Removing its part along A leaves the
    // direction straight out from the axis.
    const w3V3 M = fhSub(fhMul(fhAdd(O(k), I(q)), 0.5), T);
    const w3V3 r = fhUnit(fhSub(M, fhMul(A, fhDot(A, M))));
    // The shade widens along A, so its outer side looks partly backwards; hence the share of A
    // taken off.
    const w3V3 out = fhSub(r, fhMul(A, 0.6));
    w3Quad(m, {O(k), O(q), I(q), I(k)}, uv, out);
    // The same panel facing the other way, so the shade can be seen from inside.
    w3Quad(m, {O(k), O(q), I(q), I(k)}, uv, fhMul(out, -1));
  }
  auto lit = get("windowsLit", "window_lit.dds", "0.1 1 0", false, false, 2500);
  // A lit mesh whose name ends in _gb gets no lamp face; the arm and shade are already in place by
  // then.
  if (!lit || fhEndsWith(lit->Name, "_gb")) return;
  // The glowing square sits 0.005 short of the mouth. Its u of 2.84375 is 2 + 13.5 / 16, column 13
  // by roomBox's formula.
  const w3V3 C = fhAdd(T, fhMul(A, 0.085));
  const w3UV L{2.84375f, 0.5f};
  w3Quad(*lit,
         {fhSub(fhSub(C, fhMul(D, 0.08)), fhMul(V, 0.08)), fhSub(fhAdd(C, fhMul(D, 0.08)), fhMul(V, 0.08)),
          fhAdd(fhAdd(C, fhMul(D, 0.08)), fhMul(V, 0.08)), fhAdd(fhSub(C, fhMul(D, 0.08)), fhMul(V, 0.08))},
         {L, L, L, L}, A);
}

}  // namespace ov::tile
