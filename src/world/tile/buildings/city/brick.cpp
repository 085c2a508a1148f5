/*
 * Colours one point of a running-bond wall: it finds the course and column, returns slightly
 * varied mortar inside a joint, and otherwise a brick tint hashed from course and column with fine
 * grain on top.
 */
#include "world/tile/buildings/city/brick.h"

#include <algorithm>
#include <cmath>
namespace ov::tile {

ctBrickOut ctBrick(int64_t seed, double x, double y, double variation, double width, w3RGB brick, w3RGB mortar) {
  const double cy = y / 0.0677, cf = std::floor(cy), fy = cy - cf;
  const int64_t c = w3FloorI(cf);
  const double bx = (x + (w3Mod(c, 2) == 1 ? 0.1016 : 0)) / 0.2032, bf = std::floor(bx), fx = bx - bf;
  const int64_t n = std::max<int64_t>(1, w3RoundI(width / 0.2032));
  const int64_t bw = w3Mod(w3FloorI(bf), n);
  // 0.14 of a course and 0.05 of a brick length both come to about 10 mm of joint.
  if (fy < 0.14 || fx < 0.05) return {true, w3Add(10 * (w3Hash1(c, bw, seed + 5) - 0.5), mortar)};
  const double t = w3Hash1(bw, c, seed);
  w3RGB col = w3Mul(1 + variation * (t - 0.5), brick);
  if (t > 0.93) col = w3Mul(0.78, col);
  col = w3Add(9 * (w3Hash1(w3FloorI(180 * x), w3FloorI(180 * y), seed + 9) - 0.5), col);
  return {false, col};
}

}  // namespace ov::tile
