// The brick of the city facades, also used by the shops' back walls: running-bond
// courses of 0.2032 × 0.0677 m bricks whose columns repeat across a given width.
#pragma once
#include <cstdint>

#include "world/tile/kit/image_kit.h"
namespace ov::tile {
struct ctBrickOut {
  bool mortar = false;
  w3RGB c;
};
// At (x, y) metres, brick colours varied by ±variation/2 and repeating every width metres
// (to the nearest whole brick).
ctBrickOut ctBrick(int64_t seed, double x, double y, double variation, double width, w3RGB brick, w3RGB mortar);
}  // namespace ov::tile
