// Seams of the detail-3 building generator, shops and city plans.
#include "world/tile/buildings/building_ops.h"
namespace ov::tile {
std::vector<std::vector<double>> wl3CityPlan(const wtTileIn&, wtGround&, double) { return {}; }
void wl3Pieces(const wtTileIn&, wtGround&, const wl2GetFn&, wl2Out&, const std::vector<std::vector<wl2P>>&,
               const std::vector<double>&, int64_t, double, const std::vector<std::vector<double>>&) {}
}  // namespace ov::tile

// Seams of the second half of the buildings (roof choice, rooftop equipment, rooms,
// home glow, house numbers, mailboxes), the shops and the city blocks.
#include <cmath>

#include "world/tile/buildings/building_ctx.h"
namespace ov::tile {



void w3Ctx::cityBuilding(w3B&) {}
void w3Ctx::cityHouse(w3B&) {}
// Until the city panes land: the frame cell alone, at every tier.
void w3Ctx::w3PaneIn(const w3Cell&, const w3Cell& fc, const w3F& f, double a0, double a1, double y0, double y1,
                     double off) {
  w3Pic(*parts(), fc[0], fc[1], fc[2], fc[3], 1024, 2048, f, a0, a1, y0, y1, off);
}

}  // namespace ov::tile
