// Mapping city walls onto the facade kinds: whole bays (the u scale of a wall), band
// repeats cut from any planar polygon, the wall-rectangle form, and the pick of a
// building's facade kinds.
#pragma once
#include <array>
#include <cstdint>
#include <vector>
#include "world/tile/kit/geometry_kit.h"
namespace ov::tile {

// The u scale that fits a whole number of the kind's bays (at least one) on a wall.
double ctSnap(int64_t kind, double length);

// A plane frame: origin, in-plane x axis, in-plane y axis and normal.
struct ctFrame {
  w3V3 o{}, x{}, y{}, n{};
};
// The polygon (plane coordinates, metres) as textured triangles on the kind's band, one
// fan per band repeat: floors count y / floorH + floorOffset.
void ctPlane(wsMesh& m, const std::vector<w3V2>& poly, int64_t kind, double uScale, double uOffset, double floorH,
             double floorOffset, const ctFrame& frame);
// The rectangle a0..a1 along wall f and y0..y1 in height on the kind; floors start at
// floorBase every floorH metres. Slivers under 2 cm are dropped.
void ctWallRect(wsMesh& m, int64_t kind, const w3F& f, double a0, double a1, double y0, double y1, double uScale,
                double uOffset, double floorH, double floorBase);

// A building's facade pick: upper kind, ground kind (−1 none), ground-floor height, shop
// front, glass, masonry and the water-tank flag.
struct ctPickAns {
  int64_t upper = 3, ground = -1;
  double gh = 0;
  bool shop = false, glass = false, masonry = false, tank = false;
};
// The era rule: a facade kind 0..7 for a building year, level count, office flag and a
// value x in 0..1; −1 for years outside 1700..2100.
int64_t lmEraUp(int64_t year, int64_t levels, bool office, double x);

}  // namespace ov::tile
