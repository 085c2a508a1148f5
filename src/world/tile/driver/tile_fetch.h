// The Hub calls of the tile build: the kit decodes a tile's input (wtFetchTile) and the
// driver makes the call, through the Hub client; the far view reads its answers through
// the same call.
#pragma once
#include <cstdint>
#include <functional>

#include "shell/config.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {
// hub::hubDo for a GET with a result.
wtHubCall wtRealHubCall();
// The replaceable fetch the tile cache and the home-glow builder call: wtFetchTile
// through wtRealHubCall.
using wtFetchFn = std::function<wtTileIn(int64_t z, int64_t x, int64_t y, int64_t generation, shell::Config c)>;
wtFetchFn& wtFetchTileFn();
}  // namespace ov::tile
