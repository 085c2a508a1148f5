/*
 * Adds up the cross products of neighbouring corners, with the modulo joining the last corner to
 * the first.
 */
#include "world/tile/kit/poly_area.h"
namespace ov::tile {

double w3Area(const std::vector<wl2P>& poly) {
  double a = 0;
  for (size_t i = 0; i < poly.size(); i++) {
    const wl2P &p = poly[i], &q = poly[(i + 1) % poly.size()];
    a += p[0] * q[1] - q[0] * p[1];
  }
  return a / 2;
}

}  // namespace ov::tile
