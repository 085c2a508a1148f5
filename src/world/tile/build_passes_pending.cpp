// Passes the tile build already calls; until they land each leaves its input as it is.
#include "world/tile/build_passes.h"
namespace ov::tile {
void wu3Night(wtTileIn&, wtGround&, const NewMeshFn&, wl2Out&, double) {}
void wl3MiniMap(wtTileIn&, wl2Out&, double) {}
std::vector<std::string> wu3MoreXML(const wtTileIn&, const wl2Out*) { return {}; }
wtMatsNodes wl3EnvLook(wtTileIn&, const fs::path&, std::vector<wsMaterial> mats, std::vector<wsNode> nodes, double,
                       const NewMeshFn&) {
  return {std::move(mats), std::move(nodes)};
}
void wu3Finish(wtTileIn&, std::vector<wsNode>&) {}
wtMatsNodes wl3LitMerge(wtTileIn&, const fs::path&, wtTexTable&, std::vector<wsMaterial> mats, std::vector<wsNode> nodes) {
  return {std::move(mats), std::move(nodes)};
}
void wl3AtlasPack(wtTileIn&, const fs::path&, wtTexTable&, std::vector<wsMaterial>&, std::vector<wsNode>&) {}
}  // namespace ov::tile
