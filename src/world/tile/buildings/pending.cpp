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
