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
