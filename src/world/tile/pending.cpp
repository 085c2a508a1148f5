// Operations of the tile framework that other units already call but that are
// not built yet, with their neutral behaviour.
#include "world/tile/collision.h"

namespace ov::tile {

// No collision blocks yet: solid shapes are written with the "no block" marker.
std::optional<std::string> wsSolidTM(wsMesh&) { return std::nullopt; }
std::optional<std::string> wsCollisionTM(const wsMesh&) { return std::nullopt; }

}  // namespace ov::tile

// The tile's extras record: none until the night extras land.
#include "world/tile/buildings/building_ops.h"
namespace ov::tile {
wu3Tile* wu3TileOf(const wtTileIn&, wl2Out&) { return nullptr; }
void wu3MarkDense(wu3Tile&, bool) {}
std::vector<std::string> wu3TakeProps(wu3Tile&) { return {}; }
}  // namespace ov::tile
