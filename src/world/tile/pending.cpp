// Operations of the tile framework that other units already call but that are
// not built yet, with their neutral behaviour.

// The tile's extras record: none until the night extras land.
#include "world/tile/buildings/building_ops.h"
namespace ov::tile {
wu3Tile* wu3TileOf(const wtTileIn&, wl2Out&) { return nullptr; }
void wu3MarkDense(wu3Tile&, bool) {}
std::vector<std::string> wu3TakeProps(wu3Tile&) { return {}; }
}  // namespace ov::tile
