// Water operations the tile build already calls; until they land each adds nothing.
#include "world/tile/water/sheets.h"
#include "world/tile/water/stages.h"
namespace ov::tile {
}  // namespace ov::tile
namespace ov::tile {
void wa3SandCheck(const shell::Config&) {}
}  // namespace ov::tile

// Seams of the water-life stage: no shore structures, nothing added.
namespace ov::tile {
void wl3Shores(const wtTileIn&, const wtGround&, const wl3Water*, wsMesh*, double) {}
}  // namespace ov::tile

