/*
 * Builds a small city house from wall rectangles with lit windows, closed by a hip roof or a flat
 * one. cityHouse takes one wall top from ctHouseTop and hands it to the walls, the roof and the
 * core walls, so that they agree on one height. For a hip roof, ctHipRoof gets the faces from
 * ctHipFaces and expresses each in its own plane for ctPlane.
 */
#include "world/tile/buildings/city/city_house.h"

#include <algorithm>
#include <cmath>

#include "world/tile/buildings/building_ctx.h"
#include "world/tile/buildings/city/city_building.h"
#include "world/tile/buildings/city/facade_kinds.h"
#include "world/tile/buildings/city/wall_mapping.h"
#include "world/tile/kit/image_kit.h"
namespace ov::tile {

double ctHouseTop(double lo, int64_t levels) {
  return lo + 0.5 + 2.8 * double(std::max<int64_t>(1, std::min<int64_t>(levels, 3)));
}

std::array<ctRoofFace, 4> ctHipFaces(const w3F& f, double a, double b, double y) {
  // The ridge ends lie s in from either end, so the hips run at 45 degrees in plan while a is at
  // least b. With a = 10.8 and b = 8.8 the ridge runs from 4.4 to 6.4; with a = b it shrinks to a
  // point.
  const double s = std::min(b / 2, a / 2), ry = y + 0.58 * b / 2;
  // (along, across) from the eave corner 0.4 m out and 0.4 m before the wall's start.
  auto P = [&](double al, double ac, double h) -> w3V3 {
    const double ox = f.ox + 0.4 * f.nx - 0.4 * f.dx, oz = f.oz + 0.4 * f.nz - 0.4 * f.dz;
    return {ox + al * f.dx + ac * f.nx, h, oz + al * f.dz + ac * f.nz};
  };
  const w3V3 e0 = P(0, 0, y), e1 = P(a, 0, y), e2 = P(a, -b, y), e3 = P(0, -b, y);
  const w3V3 r0 = P(s, -b / 2, ry), r1 = P(a - s, -b / 2, ry);
  return {{{e0, e1, r1, r0}, {e2, e3, r0, r1}, {e1, e2, r1}, {e3, e0, r0}}};
}

namespace {
w3V3 ctHouseSub(w3V3 a, w3V3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
w3V3 ctHouseCross(w3V3 a, w3V3 b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double ctHouseDot(w3V3 a, w3V3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double ctHouseLen(w3V3 a) { return std::sqrt(ctHouseDot(a, a)); }
}  // namespace

void w3Ctx::ctHipRoof(w3B& b, double y) {
  if (b.n < 4 || b.el.size() < 4) return;
  // The longer of two adjacent walls becomes the front, which keeps a at or above w: a 10 by 8 m
  // house gives 10.8 and 8.8.
  const size_t r = b.el[1] > b.el[0] ? 1 : 0;
  const double a = b.el[r] + 0.8, w = b.el[r + 1] + 0.8;
  const double shift = 8 * b.h(40);
  auto m = city(15);
  for (const auto& face : ctHipFaces(b.fr[r], a, w, y)) {
    const w3V3 p0 = face[0];
    w3V3 X = ctHouseSub(face[1], p0);
    const double xl = ctHouseLen(X);
    if (!(xl > 0)) continue;
    X = {X[0] / xl, X[1] / xl, X[2] / xl};
    w3V3 N{0, 0, 0};
    // The first two points lie on the eave, so X is level; the first later point off that line
    // fixes the plane.
    for (size_t k = 2; k < face.size(); ++k) {
      const w3V3 c = ctHouseCross(X, ctHouseSub(face[k], p0));
      if (ctHouseLen(c) > 1e-6) {
        N = c;
        break;
      }
    }
    const double nl = ctHouseLen(N);
    if (!(nl > 0)) continue;
    N = {N[0] / nl, N[1] / nl, N[2] / nl};
    if (N[1] < 0) N = {-N[0], -N[1], -N[2]};
    w3V3 Y = ctHouseCross(N, X);
    if (Y[1] < 0) Y = {-Y[0], -Y[1], -Y[2]};
    std::vector<w3V2> pts;
    for (const auto& p : face) pts.push_back({ctHouseDot(X, ctHouseSub(p, p0)), ctHouseDot(Y, ctHouseSub(p, p0))});
    ctPlane(*m, pts, 15, 1, shift, 4, 0, {p0, X, Y, N});
  }
}

void w3Ctx::cityHouse(w3B& b) {
  const wl3In& in = b.in;
  const int64_t k = (in.fac == "brick" || b.h(1) < 0.25) ? 13 : 12;
  const double c = ctHouseTop(in.lo, in.levels);
  // Same clamp as in ctHouseTop; change both together, or the window rows no longer fit the wall
  // height.
  const int64_t storeys = std::max<int64_t>(1, std::min<int64_t>(in.levels, 3));
  auto m = city(k);
  // Lit windows as the city buildings light theirs, on the walls no neighbour hides.
  int64_t budget = tier <= 2 ? 36 : tier == 3 ? 14 : 8;
  for (int64_t i = 0; i < b.n; ++i) {
    const double el = b.el[size_t(i)];
    if (el < 0.2) continue;
    // The shift moves in steps of 4 m, the bay width of kinds 12 and 13, so whole bays are
    // skipped: 0.3 gives 2 steps, 8 m.
    ctWallRect(*m, k, b.fr[size_t(i)], 0, el, in.base, c, ctSnap(k, el), 4 * double(w3FloorI(b.h(i + 2) * 8)), 2.8,
               in.lo + 0.5);
    if (size_t(i) < in.covers.size() && in.covers[size_t(i)] > in.base) continue;
    ctLitWindows(*this, b, i, ctKindOf(k), 2.8, in.lo + 0.5, in.lo + 0.5, storeys, false, budget);
    if (home) ctHomeWindows(*this, b, i, ctKindOf(k), 2.8, in.lo + 0.5, in.lo + 0.5, storeys);
  }
  if (in.poly.size() == 4 && w3IsRect(in.poly) && in.roof != "flat") ctHipRoof(b, c);
  else flatRoofK(in.poly, -1, c);
  coreWalls(b, c);
}

}  // namespace ov::tile
