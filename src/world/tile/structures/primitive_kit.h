// The primitive kit: flat faces, boxes and the other simple solids textured from one
// cell of the 512-pixel surface atlas. It never makes a mesh or a node; the caller
// hands over the mesh and its node carries the atlas.
#pragma once
#include <cstdint>
#include "world/tile/geometry_kit.h"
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
}  // namespace ov::tile
