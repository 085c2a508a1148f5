// The detail-3 ground stage with its land use and decoration, as the build and the
// passes after it call them.
#pragma once
#include <filesystem>
#include <string>
#include <vector>
#include "world/tile/kit/shared_sets.h"
#include "world/tile/kit/stage_types.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {
void wl3Grass(wtTileIn& t, wtGround& grid, const NewMeshFn& newMesh, wl2Out& out, double mpu);
// Decoration: the detail-3 tree and its texture.
void wl3AddTree(wsMesh& m, int64_t kind, int tier, double x, double y, double z, double height);
// Room in m for n more trees of wl3AddTree (of any kind and tier; n counted up to 20 000),
// so that a tile's trees are added without the mesh's arrays moving on the way.
void wl3ReserveTrees(wsMesh& m, int64_t n);
ddsImage wl3TreeTexture();
bool wd3Crowded(const wtTileIn& t, double mpu);
// The land-use look of the puddles: may give the "wt3_puddle" material its texture,
// written into the tile folder; returns the materials in every case.
std::vector<wsMaterial> lx3PuddleLook(const std::filesystem::path& dir, std::vector<wsMaterial> mats,
                                      const std::vector<wsNode>& nodes, const wsMesh& puddles);
// What the land use and the decoration give the shared sheet set.
std::vector<std::string> lx3AddShared(wl3SharedSet& set);
std::vector<std::string> wd3AddShared(wl3SharedSet& set);
}  // namespace ov::tile
