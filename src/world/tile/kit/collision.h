// Collision data at the end of a solid shape's record.
#pragma once
#include <optional>
#include <string>

#include "world/tile/kit/mesh.h"
namespace ov::tile {
// The block of a Solid mesh (from its simplified twin when ColSimple), or nothing.
std::optional<std::string> wsSolidTM(wsMesh& m);
// The block of the mesh's own triangles, or nothing when it cannot have one.
std::optional<std::string> wsCollisionTM(const wsMesh& m);
}  // namespace ov::tile
