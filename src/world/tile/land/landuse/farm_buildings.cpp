// Barns, sheds, tower silos, grain bins, grain elevators and cooling towers, drawn in
// the frame of their footprint: centre C on the floor, long axis U, cross axis W, Y up.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "world/tile/land/landuse/build_context.h"
#include "world/tile/land/landuse/land_kit.h"
#include "world/tile/land/landuse/vec3.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/mesh.h"
namespace ov::tile {
namespace {
constexpr w3V3 kFbY{0, 1, 0};

// C is the footprint's centre at floor height; U and W are horizontal unit vectors at right
// angles, so factors on them are metres. At theta 0, U is +X and W is +Z.
struct FbFrame {
  w3V3 C, U, W;
};
FbFrame fbFrame(double cx, double base, double cz, double theta) {
  return {{cx, base, cz}, {std::cos(theta), 0, std::sin(theta)}, {-std::sin(theta), 0, std::cos(theta)}};
}
std::vector<w3V2> fbRing8(double cx, double cz, double r) {
  std::vector<w3V2> ring;
  for (int k = 0; k < 8; ++k) {
    const double a = double(k) * std::numbers::pi / 4;
    ring.push_back({cx + r * std::cos(a), cz + r * std::sin(a)});
  }
  return ring;
}
std::vector<w3V2> fbCorners(const std::array<w3V2, 4>& c) { return {c.begin(), c.end()}; }

// The long walls and the gable walls up to the eaves.
void fbWalls(wsMesh& m, int64_t cell, const FbFrame& f, double hl, double hw, double wh) {
  lx3Tex(m, cell, lx3At(f.C, -hl, f.U, hw, f.W), lx3Mul(f.U, 2 * hl), lx3Mul(kFbY, wh), f.W);
  lx3Tex(m, cell, lx3At(f.C, hl, f.U, -hw, f.W), lx3Mul(f.U, -2 * hl), lx3Mul(kFbY, wh), lx3Mul(f.W, -1));
}
// s is −1 or 1 and picks the end. It turns the start corner, the run along W and the normal
// together, so one end is the other given a half turn.
void fbEndWall(wsMesh& m, int64_t cell, const FbFrame& f, double s, double hl, double hw, double wh) {
  const w3V3 E = lx3At(f.C, s * hl, f.U);
  lx3Tex(m, cell, lx3At(E, -s * hw, f.W), lx3Mul(f.W, 2 * s * hw), lx3Mul(kFbY, wh), lx3Mul(f.U, s));
}
// A roof face and its underside 0.04 m lower, the normal turned upward.
void fbRoof(wsMesh& solid, wsMesh& deco, int64_t cell, w3V3 o, w3V3 e1, w3V3 e2) {
  w3V3 n = lx3Cross(e1, e2);
  // Callers need not mind the order of the edges: the shed's slope with e = −1 gives a product
  // that points down, and without the flip its outer face would get a downward normal.
  if (n[1] < 0) n = lx3Mul(n, -1);
  lx3Tex(solid, cell, o, e1, e2, n);
  lx3Tex(deco, cell, lx3Add(o, {0, -0.04, 0}), e1, e2, lx3Mul(n, -1));
}
// A door face on an end wall, dw half wide and dh high, 0.05 m over the floor.
void fbDoor(wsMesh& m, int64_t cell, const FbFrame& f, double s, double hl, double dw, double dh) {
  lx3Tex(m, cell, lx3At(f.C, s * (hl + 0.03), f.U, -s * dw, f.W, 0.05, kFbY), lx3Mul(f.W, 2 * s * dw),
         lx3Mul(kFbY, dh), lx3Mul(f.U, s));
}
}  // namespace

void lx3Build::barn(bool red, double cx, double cz, double theta, double hl, double hw, double wh) {
  const auto corners = fbCorners(rectPts(cx, cz, theta, hl, hw));
  // Leaves before a mesh is touched, so a rejected barn adds no geometry and no count.
  if (!clear(corners, 0.8)) return;
  const FbFrame f = fbFrame(cx, baseY(corners), cz, theta);
  const int64_t cw = red ? 0 : 2, cr = red ? 7 : 6;
  wsMesh& s = farm();
  wsMesh& d = decoM();
  fbWalls(s, cw, f, hl, hw, wh);
  // With hw 5 and wh 4 the roof climbs from the eaves at 4 m to knees at 7.1 m, 3.1 m off the
  // middle, and on to the ridge at 8.3 m. The roof faces use 1.04 of the widths to overhang the
  // walls; the gables use the widths as they are.
  const std::array<w3V2, 5> P{{{-hw, wh}, {-0.62 * hw, wh + 0.62 * hw}, {0, wh + 0.86 * hw}, {0.62 * hw, wh + 0.62 * hw},
                               {hw, wh}}};
  for (size_t k = 0; k < 4; ++k) {
    const w3V3 o = lx3At(f.C, -hl - 0.35, f.U, 1.04 * P[k][0], f.W, P[k][1], kFbY);
    const w3V3 e2 = lx3At({}, 1.04 * (P[k + 1][0] - P[k][0]), f.W, P[k + 1][1] - P[k][1], kFbY);
    fbRoof(s, d, cr, o, lx3Mul(f.U, 2 * (hl + 0.35)), e2);
  }
  // The shares keep the door inside the wall of a small barn, the fixed limits stop it growing on
  // a big one: hw 5 gives 2.4 rather than 2.75, and wh 4 gives 3.4.
  const double dw = std::min(0.55 * hw, 2.4), dh = std::min(0.85 * wh, 3.6);
  for (const double e : {-1.0, 1.0}) {
    const w3V3 E = lx3At(f.C, e * hl, f.U), n = lx3Mul(f.U, e);
    fbEndWall(s, cw, f, e, hl, hw, wh);
    for (size_t k = 0; k < 4; ++k)
      lx3Tri(s, cw, lx3At(E, P[k][0], f.W, P[k][1], kFbY), lx3At(E, P[k + 1][0], f.W, P[k + 1][1], kFbY),
             lx3At(E, wh, kFbY), n);
    fbDoor(d, 14, f, e, hl, dw, dh);
    for (const double side : {-1.0, 1.0}) {
      const w3V3 c = lx3At(f.C, e * (hl + 0.06), f.U, side * dw, f.W, dh / 2, kFbY);
      lx3Box(d, 1, 7, theta, 0.04, dh / 2, 0.09, c);
    }
    lx3Box(d, 1, 7, theta, 0.04, 0.09, dw + 0.09, lx3At(f.C, e * (hl + 0.06), f.U, dh + 0.05, kFbY));
    lx3Tex(d, 14, lx3At(f.C, e * (hl + 0.03), f.U, -0.7 * e, f.W, wh + 0.2 * hw, kFbY), lx3Mul(f.W, 1.4 * e),
           lx3Mul(kFbY, std::min(1.4, 0.4 * hw)), n);
  }
  for (const double su : {-1.0, 1.0})
    for (const double sw : {-1.0, 1.0})
      lx3Box(d, 1, 1, theta, 0.1, wh / 2, 0.1, lx3At(f.C, su * (hl + 0.02), f.U, sw * (hw + 0.02), f.W, wh / 2, kFbY));
  ++counts["barn"];
}

void lx3Build::shed(double cx, double cz, double theta, double hl, double hw, double wh) {
  const auto corners = fbCorners(rectPts(cx, cz, theta, hl, hw));
  if (!clear(corners, 0.8)) return;
  const FbFrame f = fbFrame(cx, baseY(corners), cz, theta);
  wsMesh& s = farm();
  wsMesh& d = decoM();
  fbWalls(s, 3, f, hl, hw, wh);
  const double dw = std::min(0.6 * hw, 4.0), dh = std::min(0.9 * wh, 4.2);
  for (const double e : {-1.0, 1.0}) {
    const w3V3 E = lx3At(f.C, e * hl, f.U);
    fbEndWall(s, 3, f, e, hl, hw, wh);
    lx3Tri(s, 3, lx3At(E, -hw, f.W, wh, kFbY), lx3At(E, hw, f.W, wh, kFbY), lx3At(E, wh + 0.27 * hw, kFbY),
           lx3Mul(f.U, e));
    fbDoor(d, 29, f, e, hl, dw, dh);
  }
  for (const double e : {-1.0, 1.0}) {
    // The eave lies 0.08 m under the wall top because the slope goes on past the wall: with hw 5
    // and wh 4 it falls from 5.35 m at the ridge to 3.92 m at 5.3 m out, crossing the wall at
    // about 4 m.
    const w3V3 eave = lx3At(f.C, -hl - 0.3, f.U, e * (hw + 0.3), f.W, wh - 0.08, kFbY);
    const w3V3 ridge = lx3At(f.C, -hl - 0.3, f.U, wh + 0.27 * hw, kFbY);
    fbRoof(s, d, 6, eave, lx3Mul(f.U, 2 * (hl + 0.3)), lx3Sub(ridge, eave));
  }
  ++counts["shed"];
}

void lx3Build::silo(double cx, double cz, double r, double h) {
  if (!circleClear(cx, cz, r + 0.3, 0.8)) return;
  const double base = baseY(fbRing8(cx, cz, r));
  wsMesh& s = farm();
  lx3Ring(s, 16, 4, false, cx, cz, base, base + h, r, r);
  lx3Cap(s, 16, 3, 15, cx, cz, base + h, 1.02 * r, 0.75 * r);
  lx3Box(decoM(), 29, 7, 0, 0.25, h / 2, 0.35, {cx + r + 0.25, base + h / 2, cz});
  ++counts["silo"];
}

void lx3Build::bin(double cx, double cz, double r, double h) {
  if (!circleClear(cx, cz, r + 0.3, 0.8)) return;
  const double base = baseY(fbRing8(cx, cz, r));
  wsMesh& s = farm();
  lx3Ring(s, 20, 3, false, cx, cz, base, base + h, r, r);
  lx3Cap(s, 20, 1, 15, cx, cz, base + h, 1.03 * r, 0.55 * r);
  // Starts below the cap's tip at 0.55 r and ends above it, so no gap shows between them.
  lx3Ring(decoM(), 10, 15, false, cx, cz, base + h + 0.5 * r, base + h + 0.58 * r, 0.12 * r, 0.1 * r);
  ++counts["bin"];
}

void lx3Build::elevator(double cx, double cz, double theta, double hl, double hw, double h) {
  const auto corners = fbCorners(rectPts(cx, cz, theta, hl, hw));
  if (!clear(corners, 0.8)) return;
  const double base = baseY(corners);
  const FbFrame f = fbFrame(cx, base, cz, theta);
  const double d = std::max(4.0, std::min(2 * hw, 9.0));
  // Whole tubes only, and at least one: hl 20 and hw 5 give d 9 and 40 / 9 = 4.4, so 4 tubes,
  // centred at −15.5, −6.5, 2.5 and 11.5 m along U.
  const int64_t n = std::clamp<int64_t>(w3FloorI(2 * hl / d), 1, 1000);
  wsMesh& s = farm();
  for (int64_t k = 0; k < n; ++k) {
    const w3V3 P = lx3At(f.C, (double(k) + 0.5) * d - hl, f.U);
    lx3Ring(s, 16, 5, false, P[0], P[2], base, base + h, d / 2, d / 2);
    lx3Cap(s, 16, 1, 5, P[0], P[2], base + h, d / 2, 0.15);
  }
  // Over the first tube; a centre 6 m up with a half height of 6 puts the foot of the box level
  // with the tube tops.
  const w3V3 Q = lx3At(f.C, d / 2 - hl, f.U, h + 6, kFbY);
  lx3Box(s, 5, 7, theta, d / 2, 6, 0.45 * d, Q);
  wsMesh& dm = decoM();
  lx3Box(dm, 5, 7, theta, hl, 1.2, 1.4, {cx, base + h + 1.2, cz});
  for (const double up : {3.0, 6.0, 9.0}) {
    w3V3 c = lx3At(Q, -0.51 * d, f.U);
    c[1] = base + h + up;
    lx3Box(dm, 14, 1, theta, 0.02, 0.5, 0.8, c);
  }
  ++counts["elevator"];
}

std::optional<w3V3> lx3Build::cooling(double cx, double cz, double r, double h) {
  if (!circleClear(cx, cz, r + 0.5, 1.0)) return std::nullopt;
  const double base = baseY(fbRing8(cx, cz, r));
  static constexpr std::array<w3V2, 7> kProfile{
      {{0, 1}, {0.2, 0.86}, {0.45, 0.72}, {0.7, 0.64}, {0.82, 0.645}, {0.92, 0.665}, {1, 0.69}}};
  wsMesh& s = farm();
  // Each ring starts at the height and radius where the last one ended, so the shell has no gaps.
  // With r 40 and h 100 it narrows to 25.6 m at 70 m and opens to 27.6 m at the top.
  for (size_t k = 0; k + 1 < kProfile.size(); ++k)
    lx3Ring(s, 28, 5, true, cx, cz, base + kProfile[k][0] * h, base + kProfile[k + 1][0] * h, kProfile[k][1] * r,
            kProfile[k + 1][1] * r);
  // With h 100 the band ends at 7 m, where the shell is already in to about 0.95 r, so a band of
  // 1.005 to 0.99 r stays outside it.
  lx3Ring(decoM(), 28, 14, false, cx, cz, base + 0.05, base + std::min(8.0, 0.07 * h), 1.005 * r, 0.99 * r);
  ++counts["cooling"];
  return w3V3{cx, base + h, cz};
}

}  // namespace ov::tile
