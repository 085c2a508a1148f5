// The limits the generation-2 core and the detail-3 buildings both keep.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include "world/tile/kit/image_kit.h"
namespace ov::tile {

// Caps for hostile building records: such a building is skipped like any record
// that cannot be drawn.
inline constexpr int64_t kWl2MaxStoreys = 1000;
inline constexpr int64_t kWl2MaxBays = 10000;
// Most vertices one tile's meshes may hold in all; past it the build fails.
inline constexpr size_t kWl2MaxTileVerts = 16000000;

// Bays of a wall of length L: max(1, round(L / 4)).
inline int64_t wl2Bays(double L) { return std::max<int64_t>(1, w3RoundI(L * 0.25)); }

}  // namespace ov::tile
