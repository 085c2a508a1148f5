// Street operations the tile build already calls; until they land each adds nothing.
#include "world/tile/streets/sheets.h"
#include "world/tile/streets/lights.h"
#include "world/tile/streets/stages.h"
#include "world/tile/streets/markings/lane_plans.h"
namespace ov::tile {
// Lane widths come first; the street fitting passes after them have not landed.
wtTileIn wl3TileFor(wtTileIn t, double) {
  wl3LaneWidths(t);
  return t;
}
void wl3FitGround(wtTileIn&, wtGround&, double) {}
void wl3WalkFix(wtTileIn&, wl2Out&, double) {}
int wl3RoadFold(wtTileIn&, wtGround&, wl2Out&) { return 0; }
int wl3RoadGaps(wtTileIn&, wtGround&, wl2Out&) { return 0; }
void wl3SpotsOffRoads(wl2Out&, const wl3Water*) {}
wtMatPass ws3Apply(const wtTileIn&, const wl3SharedSet&, std::vector<wsMaterial> mats, std::vector<wsNode> nodes) {
  return {std::move(mats), std::move(nodes), false};
}
void wl3RoadLife(wtTileIn&, wl2Out&, const NewMeshFn&) {}
std::vector<std::string> ws3AddShared(wtFiles&) { return {}; }
std::vector<std::string> rl3AddShared(wl3SharedSet&) { return {}; }
}  // namespace ov::tile

// Seams of the detail-3 street pass that the generation-2 core calls.
#include "world/tile/streets/road_ops.h"
namespace ov::tile {
std::string ws3SurfOf(const wtTileIn&, int64_t) { return ""; }
std::string ws3XMLRough(const wtTileIn&, int64_t) { return ""; }
std::string ws3XMLSurf(const wtTileIn& t, int64_t road) {
  if (road < 0 || size_t(road) >= t.Roads.size()) return "";
  const auto& sf = t.Roads[size_t(road)].Surface;
  if (t.detail() < 3 || !sf.empty()) return sf;  // no normalised detail-3 surface yet
  return "asphalt";
}
void ws3Textures(std::map<std::string, ddsImage>&, const wl2Has&) {}
}  // namespace ov::tile

// Stages of the street pass that belong to the markings, furniture and parking
// subsystems: until they land each adds nothing.
#include "world/tile/streets/street_state.h"
namespace ov::tile {
void w3St::parking() {}
void w3St::streetFx() {}
void w3St::parkedCars() {}
void w3St::roadLife() {}
}  // namespace ov::tile
