// The shared water model pair (a car ferry, light beams, a barrier arm and its post),
// the sheets that paint it, and the colour cells of its flat-colour sheet.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "world/tile/kit/dds.h"
#include "world/tile/kit/geometry_kit.h"
#include "world/tile/kit/mesh.h"
namespace ov::tile {

// The model sheet, its glow map and the beam picture, painted on the first call.
struct wa3ModSheets {
  ddsImage mod, modlit, beam;
};
const wa3ModSheets& wa3ModTextures();
// The same three pictures painted afresh, one cell (a band of the beam) a job on
// wtWorkers() workers; the pixels never depend on the count.
wa3ModSheets wa3PaintModSheets();

// Middle of cell c of the 4 × 4 model sheet.
w3UV wmUV(int64_t c);
// A closed axis-aligned box of one flat model colour: six quads, 24 vertices.
void wmBox(wsMesh& m, int64_t cell, double x0, double x1, double y0, double y1, double z0, double z1);
// "wa3_ferry", "wa3_beam", "wa3_gate", "wa3_gatepost" (shapes 1 to 4), new on every call.
std::vector<std::shared_ptr<wsMesh>> wa3ModelMeshes();

}  // namespace ov::tile
