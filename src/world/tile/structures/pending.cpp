// Structure operations the tile build already calls; until they land each adds nothing.
#include "world/tile/structures/stages.h"
namespace ov::tile {
// No landmark sites yet: wl2Build sees the input itself.
std::optional<wtTileIn> wl3MarkSites(const wtTileIn&, double) { return std::nullopt; }
}  // namespace ov::tile

// Seams of the extras stage: each adds nothing.
#include "world/tile/structures/extras.h"
namespace ov::tile {
std::vector<std::string> l3Landmarks(const wtTileIn&, const wtGround&, wsMesh&, wsMesh*, const wl3Water*,
                                     const NewMeshFn&, std::vector<std::array<double, 3>>&, double) {
  return {};
}
}  // namespace ov::tile
