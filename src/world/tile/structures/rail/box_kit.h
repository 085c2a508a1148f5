// Boxes, upright panels and flat-coloured lenses of the rail, crossing and strip meshes,
// each sampling a sheet 512 pixels wide.
#pragma once
#include "world/tile/kit/geometry_kit.h"
namespace ov::tile {
// An upright quad showing the pixel cell (inset by one pixel) upright to a viewer in
// front of it; a normal straight up or down gives a zero-width panel.
void sl3Panel(wsMesh& m, int px, int py, int pw, int ph, double width, double height, w3V3 centre, w3V3 normal);
// An open-bottomed box in the cell's centre colour: half extents ea along axisA and eb
// along axisB around base, rising by height.
void sl3Box(wsMesh& m, int px, int py, int pw, int ph, double ea, double eb, double height, w3V3 base, w3V3 axisA,
            w3V3 axisB);
// A square of side size showing the one sample (u, v).
void sl3Lens(wsMesh& m, double size, w3V3 centre, w3V3 normal, float u, float v);
}  // namespace ov::tile
