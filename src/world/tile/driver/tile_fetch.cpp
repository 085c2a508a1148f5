/*
 * Binds the tile fetch to the real Hub client and keeps it in one process-wide slot, which callers
 * use or replace through the returned reference.
 */
#include "world/tile/driver/tile_fetch.h"

#include <nlohmann/json.hpp>

#include "hub/hub_request.h"
namespace ov::tile {
wtHubCall wtRealHubCall() {
  return [](const shell::Config& c, std::string_view method, std::string_view path, nlohmann::json* result) {
    hub::hubDo(c, method, path, hub::NoBody{}, result);
  };
}

wtFetchFn& wtFetchTileFn() {
  static wtFetchFn fn = [](int64_t z, int64_t x, int64_t y, int64_t g, shell::Config c) {
    return wtFetchTile(z, x, y, g, std::move(c), wtRealHubCall());
  };
  return fn;
}
}  // namespace ov::tile
