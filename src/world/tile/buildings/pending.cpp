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
wl3Fronts wl3FrontCover(const wtTileIn&, wtGround&, double) { return {}; }
void wl3Pieces(const wtTileIn&, wtGround&, const wl2GetFn&, wl2Out&, const std::vector<std::vector<wl2P>>&,
               const std::vector<double>&, int64_t, double, const std::vector<std::vector<double>>&) {}
}  // namespace ov::tile

// Seams of the second half of the buildings (roof choice, rooftop equipment, rooms,
// home glow, house numbers, mailboxes), the shops and the city blocks.
#include <cmath>

#include "world/tile/buildings/building_ctx.h"
namespace ov::tile {


void w3Ctx::awning3(int64_t, bool, const w3F&, double, double, double, double, double, double) {}
void w3Ctx::bladeSign(int64_t, const w3Cell&, const std::shared_ptr<wsMesh>&, int64_t, const w3F&, double, double,
                      double) {}
void w3Ctx::fasciaTrim(const w3Cell&, const w3F&, double, double, double, double) {}
void w3Ctx::goldLeaf(const w3B&, const std::string&, const std::string&, const w3F&, double, double, double, double,
                     double) {}
bool w3Ctx::shopSign(w3B&, int64_t, const std::string&, const std::string&, const w3F&, double, double, double, double,
                     const w3SignSt&, const w3Cell&) {
  return false;
}
void w3Ctx::signGlow(const w3B&, const std::string&, int64_t, const w3F&, double, double, double, double, double) {}
void w3Ctx::signLights(const w3F&, double, double, double) {}
w3SignSt w3Ctx::signStyle(const w3B&, int64_t, const std::string&, const std::string&, bool) { return {}; }
w3Ctx::AdPlan w3Ctx::w3AdPlan(const w3B&, const std::vector<bool>&, bool, bool, int64_t, double, double) { return {}; }
void w3Ctx::wallAd(const w3B&, int64_t, double, double, double, double) {}
void w3Ctx::windowAC(const w3B&, int64_t, const w3F&, double, double, double, double) {}
void w3Ctx::windowNeon(const std::string&, const std::string&, int64_t, int64_t, const std::shared_ptr<wsMesh>&,
                       const w3F&, double, double, double, double) {}
std::vector<std::array<double, 4>> w3B::plainWallPieces(const w3F&, double len, double y0, double y1, double) const {
  return {{0, len, y0, y1}};
}
w3B::Shop w3B::shopFront(int64_t) const { return {}; }
w3B::ShopLook w3B::shopStyle(int64_t, bool food, double r) const { return {food ? 1 : 0, r < 0.6, r < 0.25, false}; }

void w3Ctx::cityBuilding(w3B&) {}
void w3Ctx::cityHouse(w3B&) {}
// Until the city panes land: the frame cell alone, at every tier.
void w3Ctx::w3PaneIn(const w3Cell&, const w3Cell& fc, const w3F& f, double a0, double a1, double y0, double y1,
                     double off) {
  w3Pic(*parts(), fc[0], fc[1], fc[2], fc[3], 1024, 2048, f, a0, a1, y0, y1, off);
}

}  // namespace ov::tile

// Seams of the shop painters on the shared building sheets: until the shops land they
// paint nothing, so the sign sheet stays blank and the shop cells black.
#include "world/tile/buildings/shops/sign_painters.h"
namespace ov::tile {
void w3DrawShopCell(w3Img&, int64_t) {}
std::vector<std::function<void()>> w3DrawSignSheet(w3Img&) { return {}; }
void w3DrawFabrics(w3Img&) {}
void w3DrawAds(w3Img&) {}
}  // namespace ov::tile
