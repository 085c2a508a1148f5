// What the detail-3 ground stage (land/stage.cpp) asks of the land-use pass and the
// decoration; the ground reaches the decoration's lawn patches and seasons part through
// its hooks (ground/cover.h, ground/seasons.h), which the build driver fills.
#pragma once
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "world/tile/ground/cover.h"
#include "world/tile/ground/raster.h"
#include "world/tile/ground/terrain.h"
#include "world/tile/kit/stage_types.h"
namespace ov::tile {
struct wtTileIn;
struct wtGround;
struct wg3Paved;
struct wl3SharedSet;

// Land use: fields, farms, wildlife and places.
void lx3Land(const wtTileIn& t, const wtGround& g, wg3Ground& wg, const NewMeshFn& newMesh, wl2Out& out, double mpu);
// Decoration: its paved quads join the grid, lawn stripes, lawn patches and its seasons part.
void wd3Paved(wg3Paved& pv, const wl2Out& out);
void wd3Stripes(wg3Ground& wg, const wl2Out& out);
void wd3LawnPatches(wl2Out& out, wg3Slots& cover, const wg3PatchFn& patch);
std::string wd3SeasonPart(const wtTileIn& t, const wl2Out& out, const wl3SharedSet* set);
}  // namespace ov::tile
