// Small structures on and against city walls: coping on the parapet, shop awnings,
// pyramid roofs, and the rooftop head houses, water tanks, penthouses and masts.
#include <algorithm>
#include <cmath>

#include "world/tile/buildings/building_ctx.h"
#include "world/tile/buildings/city/facade_kinds.h"
#include "world/tile/buildings/city/roof_frame.h"
#include "world/tile/buildings/city/wall_mapping.h"
#include "world/tile/kit/image_kit.h"
namespace ov::tile {
namespace {
// The roof frame ctMovedFrame t along and u across.
w3F ctMovedFrame(const w3F& f, double t, double u) {
  // Only the origin moves. Direction and normal are kept, so whatever is built on the result stays
  // parallel to the longest wall.
  w3F g = f;
  g.ox += f.dx * t + f.nx * u, g.oz += f.dz * t + f.nz * u;
  return g;
}
// Whether the square (t ± s, u ± s) of the frame lies inside the footprint.
bool ctSquareFits(const std::vector<wl2P>& poly, const w3F& f, double t, double u, double s) {
  for (double a : {-s, s})
    for (double c : {-s, s}) {
      // The height passed is 0 because the test is made in plan: only world x and z of the corner
      // are used.
      const w3V3 p = f.at(t + a, 0, u + c);
      if (!w3Inside(poly, p[0], p[2])) return false;
    }
  return true;
}
}  // namespace

void w3Ctx::coping(int64_t kind, const w3F& f, double C, double K) {
  // Outer, inner and top faces: seen from the roof the cap's edge stands over the parapet.
  w3Box(*parts(), kind == 3 || kind == 6 ? 384 : 320, 960, 64, 64, 7, f, -0.03, C + 0.03, K, K + 0.08, -0.3, 0.04);
}

void w3Ctx::ctAwnings(w3B& b, int64_t kind, const w3F& f, double C, double lo, double storey) {
  const double bay = ctKindOf(kind).bay;
  const int64_t nb = std::max<int64_t>(1, w3RoundI(C / bay));
  const double w = C / double(nb), k = kind == 9 ? 0.7 : 0.45;
  for (int64_t i = 0; i < nb; ++i) {
    if (b.h(400 + i) > 0.4) continue;
    const double a0 = double(i) * w + k * w / bay + 0.05, a1 = double(i + 1) * w - 0.05;
    // The awning reaches 1.2 m out, so the road test looks 5 cm further.
    if (b.overRoad(f, a0, a1, 1.25)) continue;
    awning3(w3TruncI(b.h(410 + i) * 6) % 6, false, f, a0, a1, lo + 3.1 * storey / 4.6, 1.2, 0.6, 0.25);
  }
}

// The apex stands over the mean of the corners, not the centre of area: corners (0,0), (12,0),
// (3,9) put it at (5,3). The footprint may run either way round, since ctTriUp turns each face up.
void w3Ctx::ctPyramid(const w3B& b, double y, double rh, bool masonry) {
  const auto& poly = b.in.poly;
  if (poly.size() < 3) return;
  double cx = 0, cz = 0;
  for (const auto& p : poly) cx += p[0], cz += p[1];
  cx /= double(poly.size()), cz /= double(poly.size());
  const int64_t x = masonry ? 384 : 256;
  // The corners sit one pixel inside the 64-pixel cell, so that filtering does not pick up
  // neighbouring cells.
  const w3UV u0{float(x + 1) / 1024, 1023.f / 2048}, u1{float(x + 63) / 1024, 1023.f / 2048},
      ua{float(x + 63) / 1024, 961.f / 2048};
  auto m = parts();
  for (size_t i = 0; i < poly.size(); ++i) {
    const auto& p = poly[i];
    const auto& q = poly[(i + 1) % poly.size()];
    ctTriUp(*m, {p[0], y, p[1]}, {q[0], y, q[1]}, {cx, y + rh, cz}, u0, u1, ua);
  }
}

// Heights above the roof y: legs to 3.2, platform 3 to 3.2, barrel to 7.4, tip of the lid 8.5. The
// direction and normal turn only the legs and platform; the eight-sided barrel keeps to the world
// axes.
void w3Ctx::ctTank(double x, double z, double dx, double dz, double nx, double nz, double y) {
  auto m = parts();
  const w3F f{x, z, dx, dz, nx, nz};
  for (double a : {-1.4, 1.4})
    for (double c : {-1.4, 1.4}) w3Box(*m, 128, 960, 64, 64, 0x33, f, a - 0.1, a + 0.1, y, y + 3.2, c - 0.1, c + 0.1);
  w3Box(*m, 128, 960, 64, 64, 0x3f, f, -1.9, 1.9, y + 3, y + 3.2, -1.9, 1.9);
  constexpr double kR = 1.8;
  const w3UV s0{449.f / 1024, 1023.f / 2048}, s1{511.f / 1024, 1023.f / 2048}, s2{511.f / 1024, 961.f / 2048},
      s3{449.f / 1024, 961.f / 2048};
  const w3UV l0{129.f / 1024, 1023.f / 2048}, l1{191.f / 1024, 1023.f / 2048}, l2{191.f / 1024, 961.f / 2048};
  for (int j = 0; j < 8; ++j) {
    const double t0 = 2 * M_PI * j / 8, t1 = 2 * M_PI * (j + 1) / 8, tm = (t0 + t1) / 2;
    const w3V3 b0{x + kR * std::cos(t0), y + 3.2, z + kR * std::sin(t0)}, b1{x + kR * std::cos(t1), y + 3.2, z + kR * std::sin(t1)};
    const w3V3 c0{b0[0], y + 7.4, b0[2]}, c1{b1[0], y + 7.4, b1[2]};
    const w3V3 n{std::cos(tm), 0, std::sin(tm)};
    w3Quad(*m, {b1, b0, c0, c1}, {s0, s1, s2, s3}, n);
    ctTriUp(*m, c0, c1, {x, y + 8.5, z}, l0, l1, l2);
    // The hoop is pushed 4 cm out along the facet's normal, otherwise it would be centred in the
    // barrel's face.
    const w3V3 o{n[0] * 0.04, 0, n[2] * 0.04};
    w3Beam(*m, 128, 960, 64, 64, 1, 0.04, 0.06, {b0[0] + o[0], y + 4.6, b0[2] + o[2]}, {b1[0] + o[0], y + 4.6, b1[2] + o[2]},
           n);
  }
}

void w3Ctx::ctRooftop(w3B& b, double y, double area, const ctPickAns& pick) {
  const auto& poly = b.in.poly;
  double L = 0;
  const w3F rf = ctRoofFrame(poly, &L);
  // A level count of zero or less is treated as one storey.
  const int64_t m = std::max<int64_t>(b.in.levels, 1);
  auto P = parts();
  if (!pick.glass && m < 25) {
    // From 7 to 24 storeys a head house is always tried, at 5 or 6 only when the hash is under
    // 0.4, and lower roofs get none.
    if (m >= 7 || ((m == 5 || m == 6) && b.h(34) < 0.4)) {
      const double t = (b.h(30) - 0.5) * L * 0.4, u = (b.h(31) - 0.5) * 3;
      // The half side 1.8 covers the slab's 1.7 overhang. A place that does not fit drops the head
      // house; no other spot is tried.
      if (ctSquareFits(poly, rf, t, u, 1.8)) {
        const w3F g = ctMovedFrame(rf, t, u);
        w3Box(*P, 384, 960, 64, 64, 0x33, g, -1.6, 1.6, y, y + 3, -1.4, 1.4);
        w3Box(*P, 128, 960, 64, 64, 0x3f, g, -1.7, 1.7, y + 3, y + 3.15, -1.5, 1.5);
      }
    }
    if (pick.tank && tier < 4) {
      const double t = (b.h(32) - 0.5) * L * 0.4, u = (b.h(33) - 0.5) * 4;
      if (ctSquareFits(poly, rf, t, u, 2.6)) {
        const w3F g = ctMovedFrame(rf, t, u);
        ctTank(g.ox, g.oz, rf.dx, rf.dz, rf.nx, rf.nz, y);
      }
    }
    roofExtras(b, true, y, area);
    return;
  }
  // Half sizes of the penthouse. L = 30 and an area of 400 give A = 6.6 and B = 4; the caps take
  // over above about 40.9 m and 900 m².
  const double A = std::min(0.22 * L, 9.0), B = std::min(0.2 * std::sqrt(std::max(0.0, area)), 6.0), s = std::min(A, B);
  if (ctSquareFits(poly, rf, 0, 0, s)) {
    w3Box(*P, 768, 960, 64, 64, 0x33, rf, -A, A, y, y + 4.5, -B, B);
    // The mask omits the top face because flatRoofK lays it at the same height below.
    w3Box(*P, 256, 960, 64, 64, 0x3b, rf, -A - 0.2, A + 0.2, y + 4.5, y + 4.75, -B - 0.2, B + 0.2);
    std::vector<wl2P> cap;
    for (auto [a, c] : {std::pair{-A - 0.2, -B - 0.2}, {A + 0.2, -B - 0.2}, {A + 0.2, B + 0.2}, {-A - 0.2, B + 0.2}}) {
      const w3V3 p = rf.at(a, 0, c);
      cap.push_back({p[0], p[2]});
    }
    // Swapping corners 1 and 3 reverses the outline, so flatRoofK gets a non-negative area
    // whichever way the frame is handed.
    if (w3Area(cap) < 0) std::swap(cap[1], cap[3]);
    flatRoofK(cap, -1, y + 4.75);
  }
  if (tier < 4 && b.h(36) < 0.5 && ctSquareFits(poly, rf, 0, 0, 1)) {
    // Masts rise 4 m plus up to 6 m by hash above the penthouse slab: a hash of 0.5 gives 7 m.
    const double top = y + 4.75 + 4 + 6 * b.h(37);
    for (double a : {-0.5 * A, 0.4 * A}) w3Box(fine(), 128, 960, 64, 64, 0x37, rf, a - 0.05, a + 0.05, y + 4.75, top, -0.05, 0.05);
  }
  roofExtras(b, true, y, area);
}

}  // namespace ov::tile
