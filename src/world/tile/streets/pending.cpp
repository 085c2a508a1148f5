// Street operations the tile build already calls; until they land each adds nothing.
#include "world/tile/streets/sheets.h"
#include "world/tile/streets/stages.h"
namespace ov::tile {
wtTileIn wl3TileFor(wtTileIn t, double) { return t; }
void wl3FitGround(wtTileIn&, wtGround&, double) {}
void wl3WalkFix(wtTileIn&, wl2Out&, double) {}
int wl3RoadFold(wtTileIn&, wtGround&, wl2Out&) { return 0; }
int wl3RoadGaps(wtTileIn&, wtGround&, wl2Out&) { return 0; }
void wl3SpotsOffRoads(wl2Out&, const wl3Water*) {}
wtMatPass ws3Apply(const wtTileIn&, const wl3SharedSet&, std::vector<wsMaterial> mats, std::vector<wsNode> nodes) {
  return {std::move(mats), std::move(nodes), false};
}
void wl3HwySigns(wtTileIn&, wtGround&, wl2Out&, const NewMeshFn&, double) {}
void wl3BorderSigns(wtTileIn&, wtGround&, wl2Out&, const NewMeshFn&, double) {}
int wl3LampPools(wtTileIn&, wtGround&, const NewMeshFn&, wl2Out&, double) { return 0; }
void wl3RoadLife(wtTileIn&, wl2Out&, const NewMeshFn&) {}
void wl3StreetTextures(wtPictures&) {}
std::vector<std::string> ws3AddShared(wtFiles&) { return {}; }
std::vector<std::string> rl3AddShared(wl3SharedSet&) { return {}; }
}  // namespace ov::tile
