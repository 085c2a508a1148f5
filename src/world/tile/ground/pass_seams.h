// What the ground stage asks of the terrain pass, the land-use pass and the decoration.
#pragma once
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "world/tile/ground/cover.h"
#include "world/tile/ground/raster.h"
#include "world/tile/kit/stage_types.h"
namespace ov::tile {
struct wtTileIn;
struct wtGround;
struct wg3Paved;
struct wl3SharedSet;

// Terrain: climate, rock, scree, snow and golf classes over the raster (sets wg.sl).
void lx3GroundPass(const wtTileIn& t, const wtGround& g, wg3Ground& wg, double mpu);
// Terrain: the snow, dust and frost pictures of the ground.
void lx3SeasonPics(const wtTileIn& t, const wtGround& g, wg3Ground& wg, wl2Out& out, double mpu);
// Terrain: boulders on rocky and steep ground; the number of rocks built.
int lx3Boulders(const wtTileIn& t, const wtGround& g, wg3Ground& wg, const NewMeshFn& newMesh, wl2Out& out,
                double mpu);
// Terrain: the rock texture region of a tile point (0 .. 1048575) and its texture coordinates.
int lx3RegionAt(const wg3Ground& wg, double x, double z);
std::pair<double, double> lx3UVRegion(int region, bool vertical, double u, double v);
// Land use: fields, farms, wildlife and places.
void lx3Land(const wtTileIn& t, const wtGround& g, wg3Ground& wg, const NewMeshFn& newMesh, wl2Out& out, double mpu);
// Decoration: its paved quads join the grid, lawn stripes, lawn patches and its seasons part.
void wd3Paved(wg3Paved& pv, const wl2Out& out);
void wd3Stripes(wg3Ground& wg, const wl2Out& out);
void wd3LawnPatches(wl2Out& out, wg3Slots& cover, const wg3PatchFn& patch);
std::string wd3SeasonPart(const wtTileIn& t, const wl2Out& out, const wl3SharedSet* set);
}  // namespace ov::tile
