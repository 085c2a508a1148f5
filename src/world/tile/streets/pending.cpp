// Street operations the tile build already calls; until they land each adds nothing.
#include "world/tile/streets/sheets.h"
#include "world/tile/streets/lights.h"
#include "world/tile/streets/stages.h"
namespace ov::tile {
void wl3RoadLife(wtTileIn&, wl2Out&, const NewMeshFn&) {}
std::vector<std::string> rl3AddShared(wl3SharedSet&) { return {}; }
}  // namespace ov::tile

// Stages of the street pass that belong to the markings, furniture and parking
// subsystems: until they land each adds nothing.
#include "world/tile/streets/street_state.h"
namespace ov::tile {
void w3St::roadLife() {}
}  // namespace ov::tile
