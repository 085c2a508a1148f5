// The night extras of a detail-3 tile: the record that building, shop, decoration and
// landmark stages fill while the tile is built (kit/night.cpp), which the finish's night
// pass turns into output.
#pragma once
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "world/tile/kit/geometry_kit.h"
#include "world/tile/kit/stage_types.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {

struct wu3Quad {
  std::array<w3V3, 4> p{};
  w3V3 n{0, 0, 0};
};

struct wu3Hol {
  int lights = 0, wreaths = 0, pumpkins = 0, lit = 0;
};
struct wu3Home {
  bool found = false;
  w3V3 porch{0, 0, 0};
  bool has = false;
};
struct wd3Notes;  // the decoration stage's own notes

struct wu3Tile {
  bool ultra = false;
  int units = 0;
  int cap = 70;
  std::vector<wu3Quad> washes, halos;
  wu3Hol hol;
  int roofs = 0;
  std::vector<std::string> props;  // rooftop-unit lines of tile.xml, at most 3000
  bool dense = false;
  wu3Home home;
  int smokes = 0;
  std::shared_ptr<wd3Notes> wd;
};

// The tile's record, made on the first call; none below detail 3.
wu3Tile* wu3TileOf(const wtTileIn& t, wl2Out& out);
// Whether the tile was asked for in ultra mode.
bool wu3On(const wtTileIn& t);

// Recorders; each does nothing on no record, so stages need not test the detail.
void roofProp(wu3Tile* x, int k, double ry, w3V3 p);
void wash(wu3Tile* x, const w3F& f, double a0, double a1, double y0, double y1, double off, w3V3 n);
void halo(wu3Tile* x, const w3F& f, double a0, double a1, double y0, double y1, double off);

// The buildings framework marks a dense tile and moves the held rooftop lines into
// tile.xml when it finishes.
void wu3MarkDense(wu3Tile& ex, bool dense);
std::vector<std::string> wu3TakeProps(wu3Tile& ex);

}  // namespace ov::tile
