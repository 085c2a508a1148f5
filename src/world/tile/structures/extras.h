// The steps of the extras stage that other units fill.
#pragma once
#include <array>
#include <string>
#include <vector>
#include "world/tile/kit/ground.h"
#include "world/tile/kit/stage_types.h"
#include "world/tile/structures/stages.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {
// The tunnels' meshes and road lines, lamps into the lit mesh.
void wl3Tunnels(wtTileIn& t, wtGround& g, wl2Out& out, const NewMeshFn& newMesh, const std::vector<wl3Tun>& tun,
                wsMesh* lit);
// The landmark sites into the landmark mesh (light into the lit mesh, lamp points into
// the beam list, the fountains' water into the water model's lake mesh, made when the
// model has none); the sign texts for the atlas plates, at most four.
std::vector<std::string> l3Landmarks(const wtTileIn& t, const wtGround& g, wsMesh& lm, wsMesh* lit, wl3Water* w,
                                     const NewMeshFn& newMesh,
                                     std::vector<std::array<double, 3>>& beams, double mpu);
}  // namespace ov::tile
