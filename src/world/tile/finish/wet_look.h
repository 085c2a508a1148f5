// The wet look of a tile asked for with the environment option: hidden puddles on the
// paved roads, sorted by how shaded each spot is.
#pragma once
#include <memory>
#include <vector>

#include "world/tile/kit/stage_types.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {
// The puddle meshes: shaded, partly shaded, in the sun; classes without puddles left out.
std::vector<std::shared_ptr<wsMesh>> wl3Puddles(const wtTileIn& t, const NewMeshFn& newMesh, double mpu);
}  // namespace ov::tile
