// Street operations the tile build already calls; until they land each adds nothing.
#include "world/tile/streets/sheets.h"
#include "world/tile/streets/lights.h"
#include "world/tile/streets/stages.h"
namespace ov::tile {
wtMatPass ws3Apply(const wtTileIn&, const wl3SharedSet&, std::vector<wsMaterial> mats, std::vector<wsNode> nodes) {
  return {std::move(mats), std::move(nodes), false};
}
void wl3RoadLife(wtTileIn&, wl2Out&, const NewMeshFn&) {}
std::vector<std::string> ws3AddShared(wtFiles&) { return {}; }
std::vector<std::string> rl3AddShared(wl3SharedSet&) { return {}; }
}  // namespace ov::tile

// Stages of the street pass that belong to the markings, furniture and parking
// subsystems: until they land each adds nothing.
#include "world/tile/streets/street_state.h"
namespace ov::tile {
void w3St::parking() {}
void w3St::parkedCars() {}
void w3St::roadLife() {}
}  // namespace ov::tile
