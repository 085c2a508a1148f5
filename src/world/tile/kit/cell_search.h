// The nearest-cell search of the kit's cellular noise, for painters that place the
// cells' feature points themselves.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "world/tile/kit/image_kit.h"

namespace ov::tile {

// m3Cell's search over the three by three cells around (x, y), given their feature points
// (fx, fy) and ids: the nearest distance, the next one and the nearest cell's id of the
// search that takes the root of every distance in turn (a tie keeps the earlier cell).
// The square root keeps the order of the squares, so the two smallest squares give f1 and
// f2, and only where a root equals f1 does the cell's own root decide the id. (Inline:
// the painters search for every sample.)
inline m3CellOut m3NearestOfNine(double x, double y, const double* fx, const double* fy, const double* id) {
  double d2[9];
  bool odd = false;  // a distance that is not a number
  for (size_t k = 0; k < 9; k++) {
    const double ex = x - fx[k], ey = y - fy[k];
    d2[k] = ex * ex + ey * ey;
    odd |= !(d2[k] == d2[k]);
  }
  double m1 = INFINITY, m2 = INFINITY;
  for (size_t k = 0; k < 9; k++) {
    const double v = d2[k];
    m2 = v < m1 ? m1 : std::min(m2, v);
    m1 = std::min(m1, v);
  }
  m3CellOut r{std::sqrt(m1), 0, std::sqrt(m2)};
  if (odd || !(m1 < INFINITY)) {  // distances that are not numbers, or none finite: the search itself
    r = {INFINITY, 0, INFINITY};
    for (size_t k = 0; k < 9; k++) {
      const double d = std::sqrt(d2[k]);
      if (d < r.f1) {
        r.f2 = r.f1;
        r.f1 = d;
        r.id = id[k];
      } else {
        r.f2 = std::min(r.f2, d);
      }
    }
    return r;
  }
  for (size_t k = 0; k < 9; k++)
    if (d2[k] == m1 || (r.f2 == r.f1 && std::sqrt(d2[k]) == r.f1)) {
      r.id = id[k];
      break;
    }
  return r;
}

}  // namespace ov::tile
