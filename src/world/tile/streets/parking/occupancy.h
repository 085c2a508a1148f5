// Where off-street parking may go: a one-metre occupancy grid of the tile (roads,
// buildings, trees, claimed ground), the rectangular parking site, and the fitting of a
// rectangle to a mapped parking polygon.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "world/tile/kit/gen2_prims.h"
namespace ov::tile {
struct w3Rd;

// Cell values only ever rise (trees aside, which a site may clear).
enum : uint8_t { kOccFree = 0, kOccRoad = 1, kOccBuilding = 2, kOccTree = 3, kOccBlocked = 4 };
// Largest tile edge, in metres, that gets a grid (and so off-street parking): one byte
// per square metre of a decoder-accepted 1e9 m tile could never be allocated.
inline constexpr double kOccMaxSize = 4096;

struct w3Occ {
  int64_t n = 0;
  std::vector<uint8_t> cell;  // n·n, row-major, row ⌊z⌋, column ⌊x⌋

  // The cell of (x, z); a point outside the grid counts as blocked.
  uint8_t at(double x, double z) const;
  // Raises the cells of the box (x0, z0, x1, z1) below v whose centre passes test to v.
  void mark(uint8_t v, const std::function<bool(double, double)>& test, std::array<double, 4> box);
};

struct w3Site {
  wl2P o{}, U{1, 0}, V{0, 1};
  double L = 0, D = 0;
  int acc = 0;
  w3Rd* accRd = nullptr;
  double accS = 0, accSide = 0, accLen = 0, accY = 0;
  bool garage = false, mapped = false;
  double aisle = 0;

  wl2P at(double u, double v) const { return {o[0] + U[0] * u + V[0] * v, o[1] + U[1] * u + V[1] * v}; }
  // The corners of the site grown by m on every side.
  std::array<wl2P, 4> corners(double m) const;
};

// The depth of a site's drive line from its v = 0 edge: half the depth, at most 9.25 m
// below a depth of 28 m.
double w3SiteAisle(double D);

// The rectangle fitted to a polygon along its longest edge; false when that edge is
// shorter than 5 m.
bool w3RectOf(const std::vector<wl2P>& poly, w3Site& out);

}  // namespace ov::tile
