// Passes the tile build already calls; until they land each leaves its input as it is.
#include "world/tile/build_passes.h"
namespace ov::tile {
wtMatsNodes wl3EnvLook(wtTileIn&, const fs::path&, std::vector<wsMaterial> mats, std::vector<wsNode> nodes, double,
                       const NewMeshFn&) {
  return {std::move(mats), std::move(nodes)};
}
}  // namespace ov::tile
