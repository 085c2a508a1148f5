// The material maps of the eleven ground sheets the detail-3 ground cover wears: four
// grass sheets, soil, gravel, and the rock, red rock, scree and rock-face sheets. Every
// painter is a pure function of the position and fixed seeds and repeats with its sheet.
#pragma once
#include <array>
#include <cstdint>

#include "world/tile/kit/material_map.h"
namespace ov::tile {

// One set of grass parameters (colours 0..255; lengths in metres).
struct m3GrassP {
  w3RGB lush, dry, soil;
  double dryAmt = 0, density = 0, clover = 0, stripes = 0, litter = 0;
  int64_t seed = 0;
  double bladeCs = 0, spread = 0, thatch = 0, weeds = 0;
  std::array<double, 2> bladeL{};
  double pix = 0;  // metres per pixel of the sheet
};
// The stored set of sheet i: 2, 3 and 4 their own, every other index the default.
m3GrassP m3GrassParams(int i);

// The map of ground sheet i (1..11), painted and matched to its mean colour; an empty
// map for any other index.
m3Map m3Grass(int i);

// Painters at the pixel centre (x, y) in metres of a sheet P metres across.
m3Px m3GrassPx(double x, double y, double P, const m3GrassP& p);
m3Px m3SoilPx(double x, double y, double P);
m3Px m3GravelPx(double x, double y, double P);
m3Px m3RockPx(bool red, double u, double v, double size);
m3Px m3RockFacePx(bool red, double u, double v, double size);
m3Px m3ScreePx(double u, double v, double size);

// The blade of a grid of one blade per cell that covers (x, y), if any.
struct m3BladeHit {
  double coverage = 0, tint = 0, along = 0;
};
m3BladeHit m3Blades(int64_t seed, double x, double y, double P, double pix, double cs, double len0, double len1,
                    double width, double spread, double density, double angle);
// The same search as it reads: every cell of the reach in turn, every hash where it is
// read. m3Blades finds the same hit, from hashes kept per row of cells where the reach
// fits its cache, and falls back on this one where it does not.
m3BladeHit m3BladesCellByCell(int64_t seed, double x, double y, double P, double pix, double cs, double len0,
                              double len1, double width, double spread, double density, double angle);
// The leaf of a rosette weed (at most one per cell) that covers (x, y), if any.
struct m3RosetteHit {
  double coverage = 0, rho = 0, tint = 0;
};
m3RosetteHit m3Rosette(bool broad, int64_t seed, double x, double y, double P, double cell, double prob, double radius);
// Tileable fractal noise in [0, 1) with px base cells across the sheet and py down it.
double lx3Aniso(int64_t px, int64_t py, int64_t octaves, int64_t seed, double u, double v, double size);

}  // namespace ov::tile
