// The land-use pass of a detail-3 tile with the shared sheet set given, so that a test
// can choose the set the tile refers to (the stage's lx3Land asks the process's set).
#pragma once
#include "world/tile/kit/stage_types.h"
namespace ov::tile {
struct wtTileIn;
struct wtGround;
struct wg3Ground;
struct wl3SharedSet;
// set may be null (no shared folder: the crop stages travel with the tile).
void lx3LandWith(const wtTileIn& t, const wtGround& g, wg3Ground& wg, const NewMeshFn& newMesh, wl2Out& out,
                 double mpu, const wl3SharedSet* set);
}  // namespace ov::tile
