// What the land preparation of a detail-3 tile decided, carried with the prepared input
// (wtTileIn::lx3) for the land-use stage, the litter and the minimap: tree species,
// the desert plants and the farm buildings and cooling towers taken off the lists.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "world/tile/kit/tile_input.h"
namespace ov::tile {

// A tree row built as a plant (palm, cactus, joshua tree, dry-country bush).
struct lx3Tree {
  double x = 0, z = 0, h = 0;  // tile metres; the row's height value
  int64_t kind = 0;
  std::string sp;
};

struct lx3TileState {
  std::shared_ptr<const lx3In> in;  // never null: an empty block when the input has none
  std::vector<std::string> sp;      // species of each kept tree inside the tile, in tree order
  std::vector<lx3Tree> plants;
  std::vector<wtBldIn> farmB, coolB;
};

// Species by climate; r in 0..1 picks among the weighted choices.
std::string lx3SpeciesFor(int64_t kind, bool builtUp, double lon, double lat, double alt, double dry, double r);
// Species built as plants instead of trees.
bool lx3Hot(const std::string& sp, double dry);
// Even-odd point-in-polygon test in input units.
bool lx3InPolyU(const wtPts& poly, double u, double v);
// `  <treeSp s="…"/>`, one letter per species; "" without state or species.
std::string lx3TreeSpLine(const lx3TileState* st);

}  // namespace ov::tile
