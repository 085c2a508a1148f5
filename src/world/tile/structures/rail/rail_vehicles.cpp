// The seven rail vehicles of the shared model file and the list of all nine vehicles.
#include <cmath>

#include "world/tile/structures/rail/vehicle_kit.h"
namespace ov::tile {
namespace ra3_rail_vehicles_impl {
using Profile = std::vector<std::array<double, 2>>;

// Points run counter-clockwise in x, y from the lower left, and edge e joins point e to point e +
// 1, wrapping at the end. Edge 0 is thus the floor, 2 and 10 the lower walls and 5 to 7 the roof.
// The cell choices and the nose normals depend on this order, so an inserted point shifts them.
const Profile kCoach{{-1.45, 0.95}, {1.45, 0.95}, {1.6, 1.15},  {1.6, 3.0},    {1.48, 4.15}, {1.1, 4.62},
                     {0.5, 4.8},    {-0.5, 4.8},  {-1.1, 4.62}, {-1.48, 4.15}, {-1.6, 3.0},  {-1.6, 1.15}};
const Profile kLcar{{-1.28, 0.95}, {1.28, 0.95}, {1.4, 1.1},    {1.4, 2.2},    {1.34, 3.3}, {1.05, 3.62},
                    {0.5, 3.74},   {-0.5, 3.74}, {-1.05, 3.62}, {-1.34, 3.3}, {-1.4, 2.2}, {-1.4, 1.1}};

int coachCell(int e) { return e == -1 || e == 0 ? 22 : (e >= 5 && e <= 7) ? 21 : 3; }
int lcarCell(int e) { return e == -1 || e == 0 ? 22 : (e == 2 || e == 10) ? 27 : (e >= 5 && e <= 7) ? 21 : 3; }

// A picture quad on the side s at x, z from z0 to z1, y from y0 to y1.
void sidePic(wsMesh& m, int cell, double x, double s, double z0, double z1, double y0, double y1) {
  w3Quad(m, {w3V3{x, y0, z0}, w3V3{x, y0, z1}, w3V3{x, y1, z1}, w3V3{x, y1, z0}}, rvSideUV(cell, s), {s, 0, 0});
}

// Tapers a profile point for the cab nose: t = 0 leaves it as it is, t = 1 narrows x by 6% and
// squashes what lies above y 3.4 to a quarter of its rise. The roof point (0.5, 4.8) ends at
// (0.47, 3.75).
std::array<double, 2> shrunk(const std::array<double, 2>& p, double t) {
  const double x = p[0] * (1 - 0.06 * t);
  return {x, p[1] <= 3.4 ? p[1] : 3.4 + (p[1] - 3.4) * (1 - 0.75 * t)};
}

void loco(wsMesh& m) {
  rvBogies(m, 22, 3.1);
  rvBox(m, 9, -1.55, 1.55, 0.95, 1.4, -11, 11);
  rvBox(m, 9, -1.2, 1.2, 0.45, 0.95, -3, 3);
  rvBox(m, 4, -1.3, 1.3, 1.4, 4.0, -10.5, 6.8);
  rvBox(m, 4, -1.55, 1.55, 1.4, 4.6, 6.8, 10.2);
  rvBox(m, 2, -1.56, 1.56, 3.4, 4.1, 7, 10);
  rvBox(m, 4, -1.4, 1.4, 1.4, 3.1, 10.2, 11);
  rvBox(m, 5, -1.57, 1.57, 1.45, 1.75, -10.6, 11.02);
  rvBox(m, 10, -0.35, 0.35, 2.7, 3.0, 11, 11.05);
  rvBox(m, 11, -0.35, 0.35, 3.6, 3.85, -10.55, -10.5);
}
}  // namespace ra3_rail_vehicles_impl
using namespace ra3_rail_vehicles_impl;

void rvCoachDetail(wsMesh& m, bool cab) {
  // The straight body of a cab coach stops at 10.7, since the four nose rings below fill 10.7 to
  // 12.3.
  const double b = cab ? 10.7 : 12.3;
  rvExtrude(m, kCoach, coachCell, true, -12.3, b);
  const double doors[2] = {-4.428, 4.428};
  for (double s : {-1.0, 1.0}) {
    // Near the door centred on -4.428 the window at -4.3 is dropped while those at -5.62 and -2.98
    // stay. The upper quad has no such test and is drawn at every step, above the doors too.
    for (double d = -10.9; d < b - 1; d += 1.32) {
      if (std::fabs(d - doors[0]) >= 1.15 && std::fabs(d - doors[1]) >= 1.15) rvSideWin(m, 1.612 * s, s, d, 1.55, 2.3, 1.0);
      // The x of the sloping edge from (1.6, 3.0) to (1.48, 4.15) at y 3.25 and 3.95, pushed out
      // by 0.012: 1.6 - 0.12 * 0.25 / 1.15 + 0.012 = 1.585913. Nothing ties these numbers to
      // kCoach, so a change there has to be carried over by hand.
      const double x1 = 1.585913 * s, x2 = 1.512870 * s;
      w3Quad(m, {w3V3{x1, 3.25, d - 0.5}, w3V3{x1, 3.25, d + 0.5}, w3V3{x2, 3.95, d + 0.5}, w3V3{x2, 3.95, d - 0.5}},
             rvSideUV(17, s), {s, 0.12, 0});
    }
    for (double z : doors) {
      for (double o : {-0.55, 0.55}) sidePic(m, 16, 1.612 * s, s, z + o - 0.52, z + o + 0.52, 1.05, 3.0);
      rvBox(m, 9, 1.55 * s - 0.08, 1.55 * s + 0.08, 0.72, 0.8, z - 1.1, z + 1.1);
    }
    rvBox(m, 3, 1.5 * s - 0.03, 1.5 * s + 0.03, 4.2, 4.26, -12, b - 0.3);
  }
  rvBox(m, 22, -1.3, 1.3, 0.55, 0.95, -6.5, -2.5);
  rvBox(m, 22, -1.1, 1.1, 0.6, 0.95, 1.5, 5.5);
  rvBox(m, 22, -0.8, 0.8, 0.7, 0.95, -1.8, 0.8);
  rvBogieDetail(m, false, -9.3, 3.2);
  rvBogieDetail(m, false, 9.3, 3.2);
  rvBox(m, 16, -0.45, 0.45, 1.0, 3.0, -12.32, -12.3);
  rvBox(m, 19, -0.75, 0.75, 0.95, 3.2, -12.55, -12.3);
  rvCoupler(m, -12.55, -1, 0.95);
  // A coach without a cab repeats the end at -12.3 here and returns; all that follows is for the
  // cab end.
  if (!cab) {
    rvBox(m, 16, -0.45, 0.45, 1.0, 3.0, 12.3, 12.32);
    rvBox(m, 19, -0.75, 0.75, 0.95, 3.2, 12.3, 12.55);
    rvCoupler(m, 12.55, 1, 0.95);
    return;
  }
  const size_t n = kCoach.size();
  for (int j = 0; j < 4; ++j) {
    // Ring j spans 0.4 in z and a quarter of the taper. Its far edge uses the same t as the next
    // ring's near edge, so the rings join without gaps, and t = 0 at z 10.7 meets the straight
    // body.
    const double za = 10.7 + 0.4 * j, zb = 10.7 + 0.4 * (j + 1), t0 = j / 4.0, t1 = (j + 1) / 4.0;
    for (size_t w = 0; w < n; ++w) {
      const auto a = shrunk(kCoach[w], t0), bb = shrunk(kCoach[(w + 1) % n], t0);
      const auto c = shrunk(kCoach[(w + 1) % n], t1), d = shrunk(kCoach[w], t1);
      int cell = coachCell(int(w));
      if (j >= 2 && w >= 4 && w <= 8) cell = 20;
      const w3V3 A{a[0], a[1], za}, B{bb[0], bb[1], za}, C{c[0], c[1], zb}, D{d[0], d[1], zb};
      const w3V3 e1{B[0] - A[0], B[1] - A[1], B[2] - A[2]}, e2{D[0] - A[0], D[1] - A[1], D[2] - A[2]};
      // The cross product of the profile direction and the run toward +z points outward because
      // kCoach is counter-clockwise: on edge 2, going up at x 1.6, it has a positive x. It isn't
      // scaled to length 1 here.
      const w3V3 nn{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
      const w3UV uv = rvUV(cell);
      w3Quad(m, {A, B, C, D}, {uv, uv, uv, uv}, nn);
    }
  }
  Profile plate;
  for (const auto& p : kCoach) plate.push_back(shrunk(p, 1));
  rvExtrude(m, plate, [](int) { return 4; }, true, 12.299, 12.3);
  for (double c : {-1.0, 1.0}) {
    // With c = -1 the products are -0.05 and -1.05, so min and max put the lower bound first. The
    // 0.1 gap between the two boxes is filled by the strip drawn after this loop.
    rvBox(m, 20, std::min(0.05 * c, 1.05 * c), std::max(0.05 * c, 1.05 * c), 2.75, 3.35, 12.3, 12.33);
    rvBox(m, 10, 1.1 * c - 0.18, 1.1 * c + 0.18, 1.35, 1.6, 12.3, 12.36);
    rvBox(m, 10, 1.25 * c - 0.12, 1.25 * c + 0.12, 1.05, 1.22, 12.3, 12.36);
    rvBox(m, 11, 0.6 * c - 0.08, 0.6 * c + 0.08, 3.45, 3.6, 12.3, 12.35);
  }
  rvBox(m, 17, -0.05, 0.05, 2.75, 3.35, 12.3, 12.335);
  rvBox(m, 29, -0.5, 0.5, 2.2, 2.5, 12.3, 12.33);
  rvBox(m, 9, -0.12, 0.12, 4.0, 4.15, 11.1, 11.4);
  rvBox(m, 5, -1.4, 1.4, 0.75, 1.0, 12.3, 12.65);
  rvCoupler(m, 12.65, 1, 0.95);
}

void rvLcarDetail(wsMesh& m) {
  rvExtrude(m, kLcar, lcarCell, true, -6.55, 6.55);
  for (double s : {-1.0, 1.0}) {
    for (double e = -5.8; e < 6.1; e += 1.05)
      if (std::fabs(e + 3.35) >= 1.05 && std::fabs(e - 3.35) >= 1.05) rvSideWin(m, 1.412 * s, s, e, 2.05, 2.85, 0.85);
    for (double z : {-3.35, 3.35})
      for (double g : {-0.33, 0.33}) sidePic(m, 16, 1.412 * s, s, z + g - 0.32, z + g + 0.32, 1.0, 2.95);
    rvBox(m, 26, 1.4 * s - 0.02, 1.4 * s + 0.03, 1.55, 1.62, -6.4, 6.4);
  }
  for (double v : {1.0, -1.0}) {
    // v mirrors the end: zc is where the body stops, d the outer face of the 0.15 thick end wall,
    // f the face of the pictures on it. At v = -1 they are -6.55, -6.7 and -6.72, so the bounds
    // need sorting.
    const double zc = 6.55 * v, d = zc + 0.15 * v, f = d + 0.02 * v;
    const double z0 = std::min(d, f), z1 = std::max(d, f);
    rvBox(m, 3, -1.35, 1.35, 0.95, 3.6, std::min(zc, d), std::max(zc, d));
    rvBox(m, 20, -1.15, -0.15, 2.0, 2.95, z0, z1);
    rvBox(m, 20, 0.25, 1.15, 2.0, 2.95, z0, z1);
    rvBox(m, 16, -0.15, 0.25, 1.0, 2.95, z0, z1);
    rvBox(m, 29, -0.9, 0.9, 3.08, 3.38, z0, z1);
    const double la = std::min(z0, z1 + 0.02 * v), lb = std::max(z0, z1 + 0.02 * v);
    for (double g : {-1.0, 1.0}) {
      rvBox(m, 10, g - 0.13, g + 0.13, 1.35, 1.55, la, lb);
      rvBox(m, 28, 1.2 * g - 0.07, 1.2 * g + 0.07, 1.62, 1.74, la, lb);
    }
    rvBox(m, 26, -1.0, 1.0, 1.02, 1.14, std::min(d, d + 0.18 * v), std::max(d, d + 0.18 * v));
    rvCoupler(m, d, v, 0.95);
  }
  rvBogieDetail(m, true, -4.3, 2.8);
  rvBogieDetail(m, true, 4.3, 2.8);
  rvBox(m, 22, -1.1, 1.1, 0.6, 0.95, -3, 3);
  rvBox(m, 21, -0.7, 0.7, 3.72, 3.88, -2.2, 2.2);
}

std::vector<std::shared_ptr<wsMesh>> ra3VehMeshes() {
  const char* names[] = {"ra3_loco", "ra3_box", "ra3_hopper", "ra3_tank", "ra3_coach", "ra3_cab", "ra3_lcar", "ra3_jet", "ra3_rj"};
  std::vector<std::shared_ptr<wsMesh>> out;
  // Mesh i gets the number i + 1, and the fills below address meshes by position, so names, loop
  // count and indices must be changed together. Each call makes new meshes.
  for (int i = 0; i < 9; ++i) out.push_back(std::make_shared<wsMesh>(names[i], i + 1));
  loco(*out[0]);
  rvBogies(*out[1], 17, 3);
  rvBox(*out[1], 9, -1.5, 1.5, 0.95, 1.3, -8.5, 8.5);
  rvBox(*out[1], 6, -1.5, 1.5, 1.3, 4.5, -8.5, 8.5);
  rvBogies(*out[2], 16, 3);
  rvBox(*out[2], 9, -1.5, 1.5, 0.95, 1.3, -8, 8);
  rvBox(*out[2], 7, -1.5, 1.5, 1.6, 4.1, -7.6, 7.6);
  rvBox(*out[2], 7, -1.1, 1.1, 1.0, 1.6, -5, 5);
  rvBogies(*out[3], 18, 3);
  rvBox(*out[3], 9, -1.5, 1.5, 0.95, 1.3, -9, 9);
  rvTube(*out[3], 12, [](int) { return 8; }, true, 0, 2.7, 1.45, 1.45, -8.6, 8.6);
  rvBox(*out[3], 8, -0.5, 0.5, 4.1, 4.5, -0.6, 0.6);
  rvCoachDetail(*out[4], false);
  rvCoachDetail(*out[5], true);
  rvLcarDetail(*out[6]);
  rvPlaneDetail(*out[7], false, 38, 1.95, 34, 1);
  rvPlaneDetail(*out[8], true, 30, 1.5, 26, 0.72);
  return out;
}
}  // namespace ov::tile
