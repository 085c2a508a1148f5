// Road surface kinds of a detail-3 tile: the kind table, the tag normaliser, the mesh
// kind and tile.xml attributes of a road, the flat fallback textures of the kinds, the
// shared surface sheet (one cell per kind) and the pass that moves the kind meshes onto it.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "world/tile/kit/material_map.h"
#include "world/tile/kit/mesh.h"
#include "world/tile/kit/shared_sets.h"
#include "world/tile/kit/stage_types.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {

struct ws3Kind {
  const char* name;
  double across, along;  // metres of ground one sheet cell covers (u, v)
  bool unpaved;
  std::array<uint8_t, 3> flat;  // fallback colour
};
// The eight kinds in their fixed order: a kind's position is its index everywhere.
const std::array<ws3Kind, 8>& ws3Kinds();
// The index of a kind name, or -1.
int ws3KindIndex(std::string_view kind);
// The kind a surface tag stands for ("" for none: plain asphalt).
std::string ws3Norm(std::string_view tag);

// The surface sheet: kind k owns pixel columns 256k .. 256k + 255 of "m3_surf" (2048 × 1024),
// "m3_surf_n" (the same) and of half that in "m3_surf_g". Painted once per process.
const wtFiles& ws3SharedFiles();
// The three files painted and encoded afresh (what ws3SharedFiles keeps).
wtFiles ws3PaintSharedFiles();
// One kind's cell, W × H pixels, painted with the kind's painter.
m3Map ws3Draw(int kind, int W, int H);
// Copies every row of src into dst from column x on (clipped to dst).
void ws3Blit(ddsImage& dst, const ddsImage& src, int x);
// The same into a W × H picture at pix (4 bytes a pixel, rows packed), src's top row
// into the bottom row: the row order of the files.
void ws3BlitFlipped(uint8_t* pix, int W, int H, const ddsImage& src, int x);
// The painters: (seed, x, y metres inside the cell, cell across and along) → pixel.
struct ws3Unit {
  double across, along;
  int shift;  // 0: random per row, 1: half a unit on odd rows, 2: a tenth on odd rows
  double joint, spread, crown, smooth;
  w3RGB unit, jointCol;
};
const ws3Unit& ws3UnitOf(int kind);  // paving_stones, bricks or sett
m3Px ws3Units(const ws3Unit& u, int64_t seed, double x, double y, double cu, double cv);
m3Px ws3AsphaltBad(int64_t seed, double x, double y, double cu, double cv);
m3Px ws3Concrete(int64_t seed, double x, double y, double cu, double cv, bool worn);
m3Px ws3Unpaved(int64_t seed, double x, double y, double cu, double cv, bool dirt);

// The surface material pass and its pieces.
struct ws3V {
  std::array<float, 3> p, n;
  double u = 0, v = 0;
};
using ws3Poly = std::vector<ws3V>;
ws3V ws3Lerp(const ws3V& a, const ws3V& b, double t);
ws3Poly ws3ClipHalf(const ws3Poly& poly, const std::function<double(const ws3V&)>& f);
void ws3ClipCells(const ws3Poly& poly, const std::function<void(const ws3Poly&, int64_t)>& emit);
void ws3Remap(const wsMesh& src, int kind, wsMesh& dst);
wtMatPass ws3DropUnused(std::vector<wsMaterial> mats, std::vector<wsNode> nodes);

}  // namespace ov::tile
