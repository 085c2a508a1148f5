// The decoration sheet "deco3": seven planting bands and a band of mulch and hard
// materials, painted in five season looks once per process, and the texture
// coordinates every decoration mesh takes from it.
#pragma once
#include <array>
#include <map>
#include <string>
#include <vector>
#include "world/tile/kit/dds.h"
#include "world/tile/kit/shared_sets.h"
#include "world/tile/kit/stage_types.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {

// Variants in order: summer, then "fall", "winter", "snow", "dust".
const std::vector<std::string>& wd3Variants();
// "deco3" for the summer look, else "deco3_" + the variant.
std::string wd3SheetName(const std::string& variant);
// One look painted on its own (1024 × 1024, alpha 255). Ends with ov::Error("stopped")
// between its bands once the calling thread's stop is set (wtPoolStopOn).
ddsImage wd3Draw(const std::string& variant);
// The five looks painted side by side, raw pixels by sheet name; the tasks take the
// calling thread's stop and end at it.
wtFiles wd3PaintAll();
// The five sheets by name, painted on the first call; read-only, shared by every caller.
const std::map<std::string, ddsImage>& wd3Sheets();
// The five sheets for one tile: the shared pictures, or 512-pixel copies for a tile
// that may not share.
std::map<std::string, ddsImage> wd3TileSheets(const wtTileIn& in);

// Band 0..6 at u cells (128 pixels each, repeating) and height h inside the band.
std::array<float, 2> wd3UV(int band, double u, double h);
// The mulch half of band 7, d measured down from the band's top.
std::array<float, 2> wd3MulchUV(double u, double d);
// The hard half of band 7 (concrete 0..3, pavers 3..5, grate 5..5.5, rubber 5.5..8),
// h measured up from the sheet's bottom.
std::array<float, 2> wd3HardUV(double u, double h);

}  // namespace ov::tile
