// The primitive kit: flat faces, boxes and the other simple solids textured from one
// cell of the 512-pixel surface atlas. It never makes a mesh or a node; the caller
// hands over the mesh and its node carries the atlas.
#pragma once
#include <array>
#include <cstdint>
#include "world/tile/kit/geometry_kit.h"
namespace ov::tile {

// Face mask of the boxes: the four sides, the top, the bottom.
inline constexpr int kL3Sides = 1, kL3Top = 2, kL3Bottom = 4;
// Largest number of pieces one face is cut into (the tile grows past it).
inline constexpr int64_t kL3MaxPieces = 400;

// The flat face origin, origin + first, origin + first + second, origin + second,
// cut into pieces of at most `tile` metres, each showing the matching part of the
// cell's window; seen from the side `normal` points to.
void l3Tex(wsMesh& m, int cell, double tile, w3V3 origin, w3V3 first, w3V3 second, w3V3 normal);
// A box centred on c with the horizontal axes ax, az (unit vectors) and the vertical.
void l3BoxAxes(wsMesh& m, w3V3 c, w3V3 ax, w3V3 az, double hx, double hy, double hz, int cell, double tile, int mask);
// A box centred on c, turned by yaw (radians) about the vertical through c.
void l3Box(wsMesh& m, w3V3 c, double yaw, double hx, double hy, double hz, int cell, double tile, int mask);
// A closed rectangular beam from a to b: width along the up hint made square to it,
// height across both (never pointing down).
void l3Beam(wsMesh& m, w3V3 a, w3V3 b, w3V3 up, double width, double height, int cell, double tile);
// Largest number of bands one four-cornered face is cut into.
inline constexpr int64_t kL3MaxBands = 60;
// One face p0 p1 (bottom edge) p2 p3 (top edge, p2 above p0) cut into bands up its left side.
void l3Trap(wsMesh& m, int cell, double tile, const std::array<w3V3, 4>& p, w3V3 normal);
// An n-sided prism or frustum about the vertical through (x, z), with a top disc when asked.
void l3Prism(wsMesh& m, double x, double z, double y0, double y1, double r0, double r1, int n, int cell, double tile,
             bool top);
// An n-segment ring wall about the vertical through (x, z) from y0 to y1: outer faces at rOut,
// inner faces at rIn and the top annulus between them, tiled every 2 m with the cell.
void l3Ring(wsMesh& m, int n, int cell, double x, double z, double y0, double y1, double rOut, double rIn);
// A flat n-gon facing up (down when asked) showing the circle inscribed in the cell's window.
void l3Disc(wsMesh& m, int n, int cell, bool down, double x, double y, double z, double radius);
// A two-sided upright sign plate centred on c facing (nx, nz), showing text slot `slot`
// of the atlas on both faces.
void l3Plaque(wsMesh& m, w3V3 c, double nx, double nz, double width, double height, int slot);
}  // namespace ov::tile
