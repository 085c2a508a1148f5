// Building-material operations the tile build already calls; until they land each adds nothing.
#include "world/tile/buildings/sheets.h"
#include "world/tile/buildings/stages.h"
namespace ov::tile {
void ctTextures(wtPictures&) {}
// Until the city facades land: their normal maps are flat.
wtPicture ctNormalSheetS(const std::string&, double s) {
  const int w = int(2048 / s), h = int(4096 / s);
  wtPicture p(w, h);
  for (size_t k = 0; k + 3 < p.Pix.size(); k += 4) p.Pix[k] = 128, p.Pix[k + 1] = 128, p.Pix[k + 2] = 255, p.Pix[k + 3] = 255;
  return p;
}
}  // namespace ov::tile

// Seams of the building pictures that the generation-2 texture pass calls.
#include "world/tile/buildings/material_ops.h"
#include "world/tile/gen1_content.h"
namespace ov::tile {
void ctTextures(std::map<std::string, ddsImage>&, const std::function<bool(const std::string&)>&) {}
}  // namespace ov::tile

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
