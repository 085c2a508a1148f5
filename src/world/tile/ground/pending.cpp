// Terrain, land-use and decoration operations the tile build already calls; until they
// land each adds nothing.
#include "world/tile/ground/sheets.h"
#include "world/tile/ground/stages.h"
namespace ov::tile {
std::vector<std::string> lx3AddShared(wl3SharedSet&) { return {}; }
}  // namespace ov::tile

// Seams of the street stages of the decoration: each adds nothing.
#include "world/tile/streets/street_state.h"
namespace ov::tile {
void w3St::deco() {}
}  // namespace ov::tile

// Seams of the terrain pass, the land-use pass and the decoration inside the ground stage:
// each adds nothing.
#include "world/tile/ground/pass_seams.h"
namespace ov::tile {
void lx3Land(const wtTileIn&, const wtGround&, wg3Ground&, const NewMeshFn&, wl2Out&, double) {}
void wd3Stripes(wg3Ground&, const wl2Out&) {}
void wd3LawnPatches(wl2Out&, wg3Slots&, const wg3PatchFn&) {}
}  // namespace ov::tile
