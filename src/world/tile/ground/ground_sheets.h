// The material maps of the eleven ground sheets the detail-3 ground cover wears: four
// grass sheets, soil, gravel, and the rock, red rock, scree and rock-face sheets. Every
// painter is a pure function of the position and fixed seeds and repeats with its sheet.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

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
// Paints ground sheet i (7 to 11, the rock sheets) of P metres into m, row by row: the
// pixels of the painters above at each pixel centre.
void m3DrawRockSheet(m3Map& m, int i, double P);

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
// m3Blades along one row of points at a fixed y: the grid's cells that can reach the row
// and their blades' roots, lengths and hashes worked out once for all its points, so
// that a point tries only the blades of its own columns that reach its row. at(x, ...)
// gives m3Blades(seed, x, y, ...) bit for bit; a grid whose reach the row does not
// cover (a point off the sheet, blades longer than a few cells) goes to m3Blades itself.
// One m3BladeRow serves row after row (row(y) sets the row), keeping its buffers. Each
// painting thread holds its own, so a busy machine only makes it slower, never other;
// it lives in memory only (nothing to lose at a power cut), and the user gets the same
// grass sheets as before, painted in less time.
//
// A painter whose rows all sample the same points xs[0..n) (evenly spaced, rising) names
// them once with points(); every row(y) then also lists, for each point, the blades
// that reach it in the cells' order, so that at(xs[i], ...) only tries those. Any other
// x is still answered as above. The lists live with the object (a few entries a point,
// in memory only) and give the hits of m3Blades bit for bit: the same lawns, sooner.
class m3BladeRow {
 public:
  m3BladeRow(int64_t seed, double P, double pix, double cs, double len0, double len1, double width, double spread);
  void points(const double* xs, size_t n);
  void row(double y);
  m3BladeHit at(double x, double density, double angle) const;

 private:
  struct Root {
    double rx, dy, dyy, L, lim, h3, h4, h5, h6;
    int row;  // the cell row, 0 .. 2r
    // The blade's own turn off the point's angle, its cosine and sine, and 1 / L: for the
    // lists' quick test of whether the blade comes near a point (close, not exact).
    double cb, sb, invL;
  };
  // The cosines and sines of the own turns of a row of cells (by wrapped column), kept
  // for the rows of cells the last rows read.
  struct Turns {
    int64_t ky = -1;
    std::vector<double> cs;  // column k: cos at 2k, sin at 2k + 1
  };
  const double* turnsOf(int64_t ky, int64_t slot, const std::array<double, 7>* hashes);
  std::array<Turns, 16> turns_;
  void listRow();
  m3BladeHit listed(size_t i, double x, double density, double angle) const;
  // The points named, their cell columns, and whether at() answers each from the lists.
  std::vector<double> xs_;
  std::vector<int64_t> cx_;
  double x0_ = 0, dxs_ = 0;
  bool listed_ = false;                  // this row's lists are set
  std::vector<uint32_t> first_, list_;   // point i's blades: list_[first_[i]] .. list_[first_[i + 1]]
  std::vector<int32_t> lo_, hi_;         // per root, the points it reaches (lo > hi: none)
  std::vector<uint32_t> fill_, next_;    // listRow's buffers
  std::vector<int32_t> steps_;
  int64_t seed_;
  double y_ = 0, P_, pix_, cs_, len0_, len1_, width_, spread_;
  bool whole_ = false;  // false: every point goes to m3Blades
  int64_t n_ = 0, r_ = 0, c0_ = 0, c1_ = 0;  // the unwrapped cell columns c0 <= c < c1 held
  double q_ = 0, a_ = 0;
  std::vector<Root> roots_;    // by column, then by cell row
  std::vector<uint32_t> at_;   // column c's roots: at_[c - c0] .. at_[c - c0 + 1]
};
// The leaf of a rosette weed (at most one per cell) that covers (x, y), if any.
struct m3RosetteHit {
  double coverage = 0, rho = 0, tint = 0;
};
m3RosetteHit m3Rosette(bool broad, int64_t seed, double x, double y, double P, double cell, double prob, double radius);
// m3Rosette along one row of points at a fixed y: the rosettes that can reach the row,
// found once for all its points (most points meet none). at(x) gives m3Rosette(broad,
// seed, x, y, ...) bit for bit. One m3RosetteRow serves row after row (row(y) sets the
// row), keeping its buffer; each painting thread holds its own, so a busy machine only
// makes it slower, and it lives in memory only: the same weeds as before, sooner.
class m3RosetteRow {
 public:
  m3RosetteRow(bool broad, int64_t seed, double P, double cell, double prob, double radius);
  void row(double y);
  m3RosetteHit at(double x) const;
  // The same with a share of its own at this point, at most the row's: m3Rosette(broad,
  // seed, x, y, P, cell, prob, radius).
  m3RosetteHit at(double x, double prob) const;

 private:
  struct Near {
    int64_t c, kx, ky;  // the cell's column (unwrapped) and its wrapped column and row
    double lo, hi;      // no point outside reaches the rosette
    double h[7];
    int i;  // the cell row beside the point's, -1 .. 1
  };
  bool broad_;
  int64_t seed_, n_ = 1, cy_ = 0;
  double y_ = 0, P_, cell_, prob_, radius_, q_ = 0;
  bool whole_ = false;  // false: every point goes to m3Rosette
  std::vector<Near> near_;  // in the cells' order: by cell row, then by column
};
// Tileable fractal noise in [0, 1) with px base cells across the sheet and py down it.
double lx3Aniso(int64_t px, int64_t py, int64_t octaves, int64_t seed, double u, double v, double size);

}  // namespace ov::tile
