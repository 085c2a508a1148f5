// The roof a building gets: the facts that decide it, the shape and pitch they call
// for, and the rectangular wings an orthogonal footprint is cut into for cross roofs.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>
#include "world/tile/buildings/building_ctx.h"
namespace ov::tile {

struct w3RoofQ {
  std::string kind, rsm, roof;
  double area = 0;
  int64_t levels = 1;
  bool rect = false, ortho = false;
  double aspect = 0, r = 0, hipShare = 0;
  bool attached = false;
};

// Roof shape codes.
enum : int64_t { kRoofFlat = 0, kRoofGable, kRoofHip, kRoofSkillion, kRoofCrossGable, kRoofCrossHip, kRoofTent };

struct w3RoofPick {
  int64_t shape = kRoofFlat;
  double pitch = 0;  // rise per metre; 0: the caller's default
};
w3RoofPick w3RoofChoice(const w3RoofQ& q);

struct w3Rects {
  std::vector<std::vector<wl2P>> rects;  // 4 corners each, wound like the footprint
  bool ok = false;
};
// Overlapping maximal rectangles of an orthogonal footprint of 6 to 12 corners, the
// widest first.
w3Rects w3OrthoRects(const std::vector<wl2P>& poly);

struct w3Wing {
  std::vector<wl2P> r;
  int64_t e = 0;
  std::array<bool, 2> cut{};
};
// The wings of a cross roof, later wings pulled back out of earlier ones.
std::vector<w3Wing> w3CrossPlan(const std::vector<std::vector<wl2P>>& rects);
// Every point inside poly or within 0.05 m of its boundary.
bool w3RectIn(const std::vector<wl2P>& pts, const std::vector<wl2P>& poly);

}  // namespace ov::tile
