// Terrain, land-use and decoration operations the tile build already calls; until they
// land each adds nothing.
#include "world/tile/ground/sheets.h"
#include "world/tile/ground/stages.h"
namespace ov::tile {
std::vector<std::string> lx3AddShared(wl3SharedSet&) { return {}; }
}  // namespace ov::tile

// Seams of the land-use pass inside the ground stage: each adds nothing.
#include "world/tile/ground/pass_seams.h"
namespace ov::tile {
void lx3Land(const wtTileIn&, const wtGround&, wg3Ground&, const NewMeshFn&, wl2Out&, double) {}
}  // namespace ov::tile
