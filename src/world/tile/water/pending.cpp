// Water operations the tile build already calls; until they land each adds nothing.
#include "world/tile/water/sheets.h"
#include "world/tile/water/stages.h"
namespace ov::tile {
void wl3Water::refineGround(wsMesh&, const wtGround&) const {}
void wl3Water::meshes(const NewMeshFn&) {}
std::shared_ptr<wl3Water> wl3WaterPrep(wtTileIn&, wtGround&, double) { return nullptr; }
void wl3ClearUnder(wtTileIn&, wtGround&, bool, double) {}
void wa3Draw(wtTileIn&, wtGround&, wl2Out&, const NewMeshFn&, double) {}
std::vector<wsNode> wl3WaterNodes(const wl3Water&, int64_t) { return {}; }
void wl3WaterTinted(const wtTileIn&, const wl3Water&, wsMaterial&) {}
std::vector<std::string> wa3AddShared(wl3SharedSet&) { return {}; }
}  // namespace ov::tile
namespace ov::tile {
void wa3SandCheck(const shell::Config&) {}
int wta3AddPonds(wtTileIn&, double) { return 0; }
}  // namespace ov::tile

// Seam of the swimming pools that the generation-2 core calls.
#include "world/tile/water/pool_ops.h"
namespace ov::tile {
int64_t wta3BuildPools(const wtTileIn&, wtGround&, const wl2GetFn&, wl2Out&, double) { return 0; }
}  // namespace ov::tile
