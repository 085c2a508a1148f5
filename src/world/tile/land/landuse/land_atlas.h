// The land atlas: 8 × 8 cells of 128 pixels that every land structure, plant and land
// model maps its faces onto (cell n at column n mod 8, row n div 8 as drawn).
#pragma once
#include "world/tile/kit/dds.h"
namespace ov::tile {
// The stored atlas, rows reversed so that texture V runs down the cells as drawn;
// painted once per process, then shared read-only.
const ddsImage& lx3AtlasImg();
// A fresh atlas as drawn: cells 0..33 painted, the rest black, alpha 255, rows not reversed.
ddsImage lx3DrawAtlas();
// The palm-frond shape of cell 33 at cell-local (u, v).
struct lx3Frond {
  bool leaf = false, rib = false;
  double t = 0;
};
lx3Frond lx3FrondAt(double u, double v);
// Makes the pixels of cell 33 outside the frond transparent (picture as drawn).
void lx3PalmAlpha(ddsImage& img);
}  // namespace ov::tile
