// Operations of the tile framework that other units already call but that are
// not built yet, with their neutral behaviour.
#include "world/tile/collision.h"

namespace ov::tile {

// No collision blocks yet: solid shapes are written with the "no block" marker.
std::optional<std::string> wsSolidTM(wsMesh&) { return std::nullopt; }
std::optional<std::string> wsCollisionTM(const wsMesh&) { return std::nullopt; }

}  // namespace ov::tile
