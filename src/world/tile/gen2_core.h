// The generation-2 core stage and what the shared sheets ask of it.
#pragma once
#include <string>
#include "world/tile/stage_types.h"
namespace ov::tile {
// Road ribbons, bridges, sidewalks, markings, lamps, power lines, signs and buildings
// of a generation-2 tile, through the getter; every later stage extends the result.
wl2Out wl2Build(const wtTileIn& t, wtGround& grid, const NewMeshFn& newMesh, double mpu);
// One generation-2 tree of that kind at that point.
void wl2AddTree(wsMesh& m, int64_t kind, double x, double y, double z, double height);
// A generation-2 road texture by name; an empty picture when there is none.
ddsImage wl2RoadTexture(const std::string& name);
}  // namespace ov::tile
