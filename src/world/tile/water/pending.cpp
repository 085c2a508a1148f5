// Water operations the tile build already calls; until they land each adds nothing.
#include "world/tile/water/sheets.h"
#include "world/tile/water/stages.h"
namespace ov::tile {
void wa3Draw(wtTileIn&, wtGround&, wl2Out&, const NewMeshFn&, double) {}
std::vector<std::string> wa3AddShared(wl3SharedSet&) { return {}; }
}  // namespace ov::tile
namespace ov::tile {
void wa3SandCheck(const shell::Config&) {}
}  // namespace ov::tile

// Seams of the water-life stage: no shore structures, nothing added.
namespace ov::tile {
void wl3Shores(const wtTileIn&, const wtGround&, const wl3Water*, wsMesh*, double) {}
void wa3Build(wtTileIn&, wtGround&, wl2Out&, const NewMeshFn&, const wl3Water*, const std::shared_ptr<wsMesh>&,
              const std::vector<std::array<double, 3>>&, double) {}
}  // namespace ov::tile

