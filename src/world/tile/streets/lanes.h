// The lane plan of a road as the street stages read it.
#pragma once
#include <cstdint>
namespace ov::tile {
struct wtTileIn;
struct w3Lanes {
  int64_t nF = 0, nB = 0, nC = 0;  // forward, backward and centre lanes
  double pL = 0, pR = 0;           // parking strip widths
  double gut = 0;                  // gutter width
};
w3Lanes w3PlanOf(const wtTileIn& t, int64_t road);
}  // namespace ov::tile
