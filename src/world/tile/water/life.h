// Pieces the water-life steps share: the nearest-water search and small number helpers.
#pragma once
#include <algorithm>
#include <functional>
#include <utility>
#include "world/tile/water/model.h"
namespace ov::tile {

inline double clampF(double v, double lo, double hi) { return std::max(lo, std::min(hi, v)); }

// (sd, lvl) of the water at a point: signed shore distance (negative in water), level or NaN.
using wa3WaterFn = std::function<std::pair<double, double>(double x, double z)>;

struct wa3Near {
  bool found = false;
  double r = 0, dx = 0, dz = 0;  // whole metres out, unit direction toward the water
};
// The nearest water around (x, z) on rings of 1, 2, ... R metres in sixteen directions.
wa3Near wa3NearestWater(const wa3WaterFn& water, double R, double x, double z);

}  // namespace ov::tile
