// What the generation-2 core asks of the water stage: the swimming pools.
#pragma once
#include "world/tile/kit/stage_types.h"
namespace ov::tile {
int64_t wta3BuildPools(const wtTileIn& t, wtGround& grid, const wl2GetFn& get, wl2Out& out, double mpu);
}  // namespace ov::tile
