// Structure operations the tile build already calls; until they land each adds nothing.
#include "world/tile/structures/sheets.h"
#include "world/tile/structures/stages.h"
namespace ov::tile {
wtTileIn bwPrep(wtTileIn t, double) { return t; }
int wl3Barriers(wtTileIn&, wtGround&, wl2Out&, const NewMeshFn&, double) { return 0; }
wtMatPass bw3Apply(const wtTileIn&, const wl3SharedSet*, std::vector<wsMaterial> mats, std::vector<wsNode> nodes) {
  return {std::move(mats), std::move(nodes), false};
}
std::vector<wl3Tun> wl3TunnelPrep(wtTileIn&, wtGround&, double) { return {}; }
bool wl3TunnelCovers(const std::vector<wl3Tun>&, double, double, double) { return false; }
// No landmark sites yet: wl2Build sees the input itself.
std::optional<wtTileIn> wl3MarkSites(const wtTileIn&, double) { return std::nullopt; }
std::vector<std::string> bwAddShared(wtFiles&) { return {}; }
}  // namespace ov::tile

// Seams of the detail-3 power lines that the generation-2 core calls.
#include "world/tile/structures/power_ops.h"
namespace ov::tile {
wl3PowerFlags wl3PowerKeep(const wtTileIn&, double) { return {}; }
void wl3PowerLines(const wtTileIn&, wtGround&, const wl2GetFn&, wl2Out&, const std::vector<std::vector<bool>>&, double,
                   const std::vector<std::vector<bool>>&) {}
ddsImage wl3PoleWood() { return {}; }
}  // namespace ov::tile

// Seams of the tunnel-hole map: no tunnel registers a hole yet.
#include "world/tile/structures/tunnel_holes.h"
namespace ov::tile {
std::optional<wl3HoleTest> wl3HoleOf(const wtGround&) { return std::nullopt; }
void wl3HoleDrop(const wtGround&) {}
}  // namespace ov::tile

// Seams of the extras stage: each adds nothing.
#include "world/tile/structures/extras.h"
namespace ov::tile {
void wl3Tunnels(wtTileIn&, wtGround&, wl2Out&, const NewMeshFn&, const std::vector<wl3Tun>&, wsMesh*) {}
std::vector<std::string> l3Landmarks(const wtTileIn&, const wtGround&, wsMesh&, wsMesh*, const wl3Water*,
                                     const NewMeshFn&, std::vector<std::array<double, 3>>&, double) {
  return {};
}
}  // namespace ov::tile
