// Building-material operations the tile build already calls; until they land each adds nothing.
#include "world/tile/buildings/sheets.h"
#include "world/tile/buildings/stages.h"
namespace ov::tile {
wtMatPass wm3Apply(const wtTileIn&, const wl3SharedSet&, std::vector<wsMaterial> mats, std::vector<wsNode> nodes) {
  return {std::move(mats), std::move(nodes), false};
}
void wm3Prune(const std::filesystem::path&, const std::vector<wsMaterial>&) {}  // keeps every file
void wl3Textures(wtPictures&) {}
void ctTextures(wtPictures&) {}
std::vector<std::string> wm3AddShared(wtFiles&) { return {}; }
std::vector<wm3Sheet> wm3OwnSheets(int) { return {}; }
wtFiles wm3Encode(const wm3Sheet&, const wtPicture&) { return {}; }
}  // namespace ov::tile

// Seams of the building pictures that the generation-2 texture pass calls.
#include "world/tile/buildings/material_ops.h"
namespace ov::tile {
std::optional<ddsImage> w3RealMetalWall(int64_t) { return std::nullopt; }
ddsImage w3SolarTex() { return {}; }
ddsImage w3HouseNumTex() { return {}; }
void wl3Textures(std::map<std::string, ddsImage>&, const std::function<bool(const std::string&)>&) {}
void ctTextures(std::map<std::string, ddsImage>&, const std::function<bool(const std::string&)>&) {}
}  // namespace ov::tile

// Seams of the detail-3 building generator, game models, shops and city plans.
#include "world/tile/buildings/building_ops.h"
namespace ov::tile {
int64_t wl3PlanTier(const wtTileIn&, double) { return 0; }
int64_t wu3HomeBI(const wtTileIn&, double) { return -1; }
void wl3Building(const wl2GetFn&, wtGround&, wl3In&) {}
std::vector<std::vector<double>> wl3CityPlan(const wtTileIn&, wtGround&, double) { return {}; }
wl3Fronts wl3FrontCover(const wtTileIn&, wtGround&, double) { return {}; }
void wl3Pieces(const wtTileIn&, wtGround&, const wl2GetFn&, wl2Out&, const std::vector<std::vector<wl2P>>&,
               const std::vector<double>&, int64_t, double, const std::vector<std::vector<double>>&) {}
std::optional<gbFit> gbPick(const std::vector<wl2P>&, int64_t, int64_t, const gbRequest&) { return std::nullopt; }
}  // namespace ov::tile
