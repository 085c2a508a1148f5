// Roof parts with a regional flavour: the city mansard with dormers, the low
// mansard of small buildings and the church steeple.
#include <algorithm>
#include <array>
#include <cmath>

#include "world/tile/buildings/building_ctx.h"
#include "world/tile/kit/image_kit.h"
namespace ov::tile {

namespace {
constexpr int64_t kMaxDormers = 10000;  // per wall; a longer wall (hostile input) gets none
constexpr int64_t kFront = 1, kTop = 4, kBottom = 8, kEnds = 16 | 32;

w3V3 at3(const wl2P& p, double y) { return {p[0], y, p[1]}; }

// The slopes between an outer and an inner ring, rising from y0 to y1.
void slopes(wsMesh& m, const w3B& b, const std::vector<wl2P>& outer, const std::vector<wl2P>& inner, double y0,
            double y1, int64_t kind, double lean) {
  // Both rings need b.n corners in the same order, because corner s of one is joined to corner s
  // of the other.
  for (int64_t i = 0; i < b.n; i++) {
    const size_t s = size_t(i), e = size_t((i + 1) % b.n);
    w3SurfPlane(m, {at3(outer[s], y0), at3(outer[e], y0), at3(inner[e], y1), at3(inner[s], y1)}, kind,
                {b.fr[s].nx, lean, b.fr[s].nz});
  }
}
}  // namespace

// Returns false before drawing anything if the inset fails, which leaves the caller free to put
// another roof on.
bool w3Ctx::ctMansard(w3B& b, double T) {
  auto inner = w3InsetPoly(b.poly, b.fr, 1.4);
  if (!inner) return false;
  auto roof = roofs();
  slopes(*roof, b, b.poly, *inner, T, T + 3, 24, 0.4);
  for (int64_t i = 0; tier < 3 && i < b.n; i++) {
    const double L = b.el[size_t(i)];
    if (L < 4) continue;
    // Walls under 4 were skipped, so c is at least 1 and the division below holds. A wall of 10
    // gets 3 dormers, 3.33 apart.
    const int64_t c = w3FloorI(L / 3.2);
    if (c > kMaxDormers) continue;
    const double step = L / double(c), y0 = T + 0.9, y1 = y0 + 1.5;
    const w3F& f = b.fr[size_t(i)];
    for (int64_t k = 0; k < c; k++) {
      const double a = (double(k) + 0.5) * step - 0.5;
      if (a < 0.6 || a + 1 > L - 0.6) continue;
      auto part = parts();
      // The slope recedes 1.4 over a rise of 3, so at 0.9 up it lies 0.42 behind the wall: exactly
      // where the dormer's front stands. The back at 1.52 is buried in the roof.
      w3Box(*part, 64, 960, 64, 64, kFront | kEnds, f, a, a + 1, y0, y1, -1.52, -0.42);
      w3Box(*roof, 384, 960, 64, 64, kFront | kTop | kEnds, f, a - 0.08, a + 1.08, y1, y1 + 0.12, -1.62, -0.34);
      // The window lies 0.01 in front of the box and the lit pane another 0.01 in front of that,
      // so the surfaces don't fight for the same depth.
      w3Pic(*part, 128, 960, 64, 64, 1024, 2048, f, a + 0.16, a + 0.84, y0 + 0.15, y1 - 0.18, -0.41);
      if (wl2Hash(a + f.ox, double(i) + f.oz + b.seed) < 0.18) litPane(f, a + 0.2, a + 0.8, y0 + 0.2, y1 - 0.22, -0.4);
    }
  }
  flatRoofK(*inner, -1, T + 3);
  return true;
}

bool w3Ctx::ffMansard(w3B& b, double T) {
  // A negative inset pushes the ring outward: the eave ends 0.25 outside the walls, while the
  // slope's top lies 0.65 inside them.
  auto eave = w3InsetPoly(b.poly, b.fr, -0.25), inner = w3InsetPoly(b.poly, b.fr, 0.65);
  if (!eave || !inner) return false;
  static constexpr int64_t kKinds[3] = {14, 19, 13};
  // The clamp keeps the index at 2 should the draw be exactly 1; a draw of 0.5 gives index 1, kind
  // 19.
  const int64_t kind = kKinds[std::min<int64_t>(w3FloorI(3 * b.h(41)), 2)];
  auto roof = roofs();
  slopes(*roof, b, *eave, *inner, T, T + 1.4, kind, 0.3);
  for (int64_t i = 0; i < b.n; i++) {
    const size_t s = size_t(i), e = size_t((i + 1) % b.n);
    // Closes the underside between wall and eave, facing down.
    w3SurfPlane(*roof, {at3(b.poly[s], T), at3(b.poly[e], T), at3((*eave)[e], T), at3((*eave)[s], T)}, 10, {0, -1, 0});
  }
  flatRoofK(*inner, -1, T + 1.4);
  return true;
}

void w3Ctx::steeple(w3B& b) {
  const int64_t dw = b.in.doorWall;
  if (dw < 0 || dw >= b.n || !(b.el[size_t(dw)] >= 6)) return;
  const double area = std::fabs(w3Area(b.poly));
  if (!(area >= 70 && area <= 3000)) return;
  const w3F& f = b.fr[size_t(dw)];
  // The tower's width is 0.28 of the door wall, held between 3 and 5.5: a wall of 15 gives 4.2,
  // one of 6 gives 3.
  const double L = b.el[size_t(dw)], W = std::min(5.5, std::max(3.0, 0.28 * L));
  // The plan is a square of side W that projects 0.6 in front of the door wall.
  const double a0 = L / 2 - W / 2, a1 = L / 2 + W / 2, back = 0.6 - W, front = 0.6;
  const bool big = area > 900;
  const double top = b.in.top;
  double E = top + 2.5 + 2 * b.h(51) + (big ? 6 : 0);
  // With top 6 and rise 4, the tower reaches at least 11.2, which is 1.2 above the ridge. This
  // works only once the roof has set b.rise.
  if (b.rise > 0) E = std::max(E, top + b.rise + 1.2);
  int64_t kind = b.h(52) < 0.45 ? 0 : 5;
  if (!b.in.reg.empty() && b.in.reg != "us") kind = 11;

  auto wall = walls();
  w3Wall(*wall, {}, kind, f, a0, a1, b.in.base, E, front, 0);
  const w3V3 o1 = f.at(a0, 0, back), o2 = f.at(a1, 0, front);
  // side1 runs from back to front and side2 from front to back, so each normal points away from
  // the tower.
  const w3F side1{o1[0], o1[2], f.nx, f.nz, f.nz, -f.nx}, side2{o2[0], o2[2], -f.nx, -f.nz, -f.nz, f.nx};
  w3Wall(*wall, {}, kind, side1, 0, W, b.in.base, E, 0, 0);
  w3Wall(*wall, {}, kind, side2, 0, W, b.in.base, E, 0, 0);

  auto part = parts();
  w3Pic(*part, 768, 960, 64, 64, 1024, 2048, f, a0 + 0.5, a1 - 0.5, E - 2.6, E - 0.4, 0.62);
  w3Box(*part, 0, 960, 64, 64, kFront | kTop | kBottom, f, a0 - 0.05, a1 + 0.05, E - 2.9, E - 2.7, 0.6, 0.72);
  w3Box(*part, 0, 960, 64, 64, kFront | kTop | kBottom | kEnds, f, a0 - 0.12, a1 + 0.12, E - 0.1, E + 0.15,
        0.48 - W, 0.72);

  // Spire: four triangles from the tower's square up to the apex.
  const double S = 7 + 1.6 * W + (big ? 5 : 0), yb = E + 0.15;
  const std::array<w3V3, 4> sq{f.at(a0, yb, back), f.at(a1, yb, back), f.at(a1, yb, front), f.at(a0, yb, front)};
  const w3V3 centre = f.at((a0 + a1) / 2, yb, (back + front) / 2);
  const w3V3 apex{centre[0], yb + S, centre[2]};
  const int64_t spireKind = big && b.h(53) < 0.5 ? 24 : 13;
  auto roof = roofs();
  for (size_t k = 0; k < 4; k++) {
    const w3V3 &p = sq[k], &q = sq[(k + 1) % 4];
    // The direction from the centre to the middle of the base edge serves as the outward side,
    // whichever way the door wall is turned.
    const double mx = (p[0] + q[0]) / 2 - centre[0], mz = (p[2] + q[2]) / 2 - centre[2];
    w3SurfPlane(*roof, {p, q, apex}, spireKind, {mx, 0.2, mz});
  }

  // Cross on the apex, turned like the door wall.
  const w3F c{apex[0], apex[2], f.dx, f.dz, f.nx, f.nz};
  const int64_t all = kFront | kTop | kBottom | kEnds;
  w3Box(*part, 192, 960, 64, 64, all, c, -0.04, 0.04, apex[1], apex[1] + 1.2, -0.04, 0.04);
  w3Box(*part, 192, 960, 64, 64, all, c, -0.35, 0.35, apex[1] + 0.75, apex[1] + 0.83, -0.04, 0.04);
}

}  // namespace ov::tile
