// Textured primitives and outline measures shared by the land builders (farm
// buildings, towers, lifts, signs, plants). Every primitive is textured from one
// cell of the 8 × 8 land atlas; positions are tile-local metres, y up.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "world/tile/kit/geometry_kit.h"
#include "world/tile/kit/mesh.h"
namespace ov::tile {

// Usable corners of an atlas cell, three atlas pixels inside its edges.
struct lx3Region {
  double ua = 0, ub = 0, va = 0, vb = 0;
};
lx3Region lx3Reg(int64_t cell);
// Metres per repeat of an atlas cell (2 m for a cell without its own length).
double lx3Rep(int64_t cell);

// The face o, o+eu, o+eu+ev, o+ev tiled with the cell; at most 300 quads (past that,
// 16 repeats along the longer edge).
void lx3Tex(wsMesh& m, int64_t cell, w3V3 o, w3V3 eu, w3V3 ev, w3V3 n);
// One triangle showing the whole cell, base on p0–p1, wound to face n.
void lx3Tri(wsMesh& m, int64_t cell, w3V3 p0, w3V3 p1, w3V3 p2, w3V3 n);
// Box turned by yaw about the vertical axis. Faces: 1 the four sides, 2 the top, 4 the bottom.
void lx3Box(wsMesh& m, int64_t cell, int64_t faces, double yaw, double hx, double hy, double hz, w3V3 c);
// Four-sided beam p0→p1 of width w (along the side square to up) and height h, ends open.
void lx3Beam(wsMesh& m, int64_t cell, double w, double h, w3V3 p0, w3V3 p1, w3V3 up);
// Cone band around the vertical axis at (cx, cz) from (y0, r0) to (y1, r1), at most 40 rows.
void lx3Ring(wsMesh& m, int64_t segs, int64_t cell, bool twoSided, double cx, double cz, double y0, double y1,
             double r0, double r1);
// Dome of `steps` rings (a cone with one) on a ring of radius r at y0, h high; its top
// stays open at radius 0.04 m.
void lx3Cap(wsMesh& m, int64_t segs, int64_t steps, int64_t cell, double cx, double cz, double y0, double r, double h);

// Smallest turned rectangle around an outline; its long axis lies along theta, fill is
// the share of it the outline covers. All zero when no rectangle has an area.
struct lx3RectFit {
  double cx = 0, cz = 0, theta = 0, hl = 0, hw = 0, fill = 0;
};
lx3RectFit lx3Rect(const std::vector<w3V2>& pts);
// Mean point, mean distance from it and smallest / largest distance (at most 0.5 for
// outlines of fewer than 6 points).
struct lx3RoundFit {
  double cx = 0, cz = 0, radius = 0, roundness = 0;
};
lx3RoundFit lx3Round(const std::vector<w3V2>& pts);
// Corners of the turned rectangle, in the order (−l, −w), (l, −w), (l, w), (−l, w).
std::array<w3V2, 4> lx3RectPts(double cx, double cz, double theta, double hl, double hw);

}  // namespace ov::tile
