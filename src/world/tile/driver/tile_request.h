// The mod's World tile requests: worldTileNeed and worldArea (the far kinds are the far
// view's own rows, far/bus_handlers.h). handleWorldBus itself is declared in
// bus_handlers.h for the dispatcher.
#pragma once
#include <string>
#include <string_view>
#include "world/tile/driver/bus_handlers.h"
namespace ov::tile {
// A game texture path the mod may name as an override.
bool wtBaseTexPathOK(std::string_view path);

// The parsed worldTileNeed request.
struct wtTileAsk {
  int64_t x = 0, y = 0;
  double mpu = 0;
  int64_t generation = 1, detail = 0;
  std::map<std::string, std::string> options;
  bool ultraAsked = false;
};
// Throws "bad tile request" for a malformed or out-of-range position or scale.
wtTileAsk wtParseTileNeed(const bridge::Request& req);
}  // namespace ov::tile
