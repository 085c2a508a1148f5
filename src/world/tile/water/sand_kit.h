// The clearance grid and the polygon pieces the beach sand is cut from: clearance to
// roads, buildings and taken spots, clipping to a triangle, triangulation, and cutting
// a polygon where a value its corners carry changes sign.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "world/tile/kit/tile_input.h"
namespace ov::tile {
struct wa3Out;

struct wa3ClrItem {
  wtPt a{0, 0}, b{0, 0};
  double hw = 0;
  int64_t bld = 0;  // footprint index + 1, 0 for roads and spots
  bool spot = false;
};
// Entries by 16 m cell; a query looks at the nine cells around its point.
struct wa3Clr {
  const wa3Out* o = nullptr;
  std::map<std::pair<int64_t, int64_t>, std::vector<wa3ClrItem>> grid;
  // Signed distance to the nearest road edge, building outline or spot rim, at most 16.
  double at(double x, double z) const;
};
wa3Clr wa3ClrGrid(const wa3Out& o);

// A polygon corner with the three values the sand cuts by.
struct wa3SV {
  wtPt p{0, 0};
  std::array<double, 3> f{0, 0, 0};
};

// The part of the polygon inside the triangle a, b, c.
wtPts wa3ClipTri(const wtPts& poly, wtPt a, wtPt b, wtPt c);
// A triangulation of a simple polygon, in its own winding.
std::vector<std::array<wtPt, 3>> wa3Tris(const wtPts& poly);
// The part where f[index] >= 0 (keep) or < 0 (not keep).
std::vector<wa3SV> wa3Cut(const std::vector<wa3SV>& poly, int index, bool keep);

}  // namespace ov::tile
