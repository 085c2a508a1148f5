// The barrier sheets: eight material rows painted as a physically based sheet, the
// see-through fabric picture, their per-tile reductions, and the material pass.
#pragma once
#include <array>
#include "world/tile/kit/material_map.h"
#include "world/tile/kit/shared_sets.h"
namespace ov::tile {
// Material of sheet row i at u metres along (0..8) and t metres above the row's foot.
m3Px bwPx(int row, double u, double t);
// Fabric of fabric row i: coverage and colour at u metres along, height fraction t.
std::array<double, 4> bwFabAt(int row, double u, double t);
// The barrier sheet's files and its colour picture, painted afresh on every call (the
// rows on the build's workers): the step that bwSheet keeps once per process.
struct bwPaintedSheet {
  wtFiles files;
  wtPicture colour;
};
bwPaintedSheet bwPaintSheet();
// "m3_bar", "m3_bar_n", "m3_bar_g", painted on the first call.
const wtFiles& bwSheet();
// The painted colour picture (rows top to bottom, row 0 brick at the top).
const wtPicture& bwSheetColour();
// The fabric picture, 1024 × 512 with alpha, painted on the first call.
const wtPicture& bwFabPicture();
// {"m3_barfab": the fabric picture stored upside down, BC3}.
wtFiles bwFabShared();
// Per-tile "bar3" (256 × 256) and "barfab3" (256 × 128), rows in the stored order of
// the shared files so that the meshes' texture points sample both alike.
wtPicture bwTileTexture();
wtPicture bwFabTileTexture();
}  // namespace ov::tile
