// Street stages of the tile build and their shared sheets.
#pragma once
#include <string>
#include <vector>
#include "world/tile/kit/shared_sets.h"
#include "world/tile/kit/stage_types.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {
// Street fitting pre-pass: the input itself or an adjusted copy.
wtTileIn wl3TileFor(wtTileIn t, double mpu);
void wl3FitGround(wtTileIn& t, wtGround& grid, double mpu);
void wl3WalkFix(wtTileIn& t, wl2Out& out, double mpu);
int wl3RoadFold(wtTileIn& t, wtGround& grid, wl2Out& out);
int wl3RoadGaps(wtTileIn& t, wtGround& grid, wl2Out& out);
void wl3SpotsOffRoads(wl2Out& out, const wl3Water* water);
// folderName: the set folder the tile names; empty for the set's own.
wtMatPass ws3Apply(const wtTileIn& t, const wl3SharedSet& set, std::vector<wsMaterial> mats, std::vector<wsNode> nodes,
                   std::string_view folderName = {});
// Markings and signs.
void wl3HwySigns(wtTileIn& t, wtGround& grid, wl2Out& out, const NewMeshFn& newMesh, double mpu);
void wl3BorderSigns(wtTileIn& t, wtGround& grid, wl2Out& out, const NewMeshFn& newMesh, double mpu);
// Street furniture and lights.
int wl3LampPools(wtTileIn& t, wtGround& grid, const NewMeshFn& newMesh, wl2Out& out, double mpu);
// Parking and road life.
void wl3RoadLife(wtTileIn& t, wl2Out& out, const NewMeshFn& newMesh);
}  // namespace ov::tile
