// Collision data at the end of a solid shape's record.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "world/tile/kit/mesh.h"
namespace ov::tile {
// The block of a Solid mesh (from its simplified twin when ColSimple), or nothing.
std::optional<std::string> wsSolidTM(wsMesh& m);
// The block of the mesh's own triangles, or nothing when it cannot have one.
std::optional<std::string> wsCollisionTM(const wsMesh& m);

// Whether the passes may read the mesh: equal list lengths and every index inside them.
// Passes leave other meshes alone; the shapes writer then refuses them with an error.
bool wl3MeshOK(const wsMesh& m);

// A collision twin with far fewer triangles (flat regions thinned), or a copy of the
// mesh when no triangle would remain.
std::shared_ptr<wsMesh> wl3ColSimplify(const wsMesh& m);

}  // namespace ov::tile
