// The street3, walk3 and lamp_lit sheets: where their cells and bands lie, and the
// painters that make them once per process.
#pragma once
#include <array>
#include <cstdint>

#include "world/tile/kit/dds.h"
#include "world/tile/kit/image_kit.h"
namespace ov::tile {

// Texture coordinate of (u, v) inside cell 0..15 of the street3 sheet, clamped to
// the cell's inset square.
std::array<float, 2> w3sUV(int cell, double u, double v);
// Texture v of t across band 0..3 of the walk3 sheet, clamped to the band's inset strip.
float w3wBand(int band, double t);

w3Img w3sImage();
w3Img w3wImage();
ddsImage w3sLitImage();
w3RGB w3sPlateCell(double u, double v);
double w3Oct(double x, double y);

// The three painted sheets of the process (painted on the first call, then shared).
struct w3Sheets {
  ddsImage street3, walk3, lampLit;
};
const w3Sheets& w3StreetSheets();

}  // namespace ov::tile
