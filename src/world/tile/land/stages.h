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
// Decoration: the detail-3 tree and its texture. lift raises the crown (not a shrub's) on
// a longer trunk, its place in plan kept. Returns the first vertex of the crown: the one
// after the trunk (the tree's first for a shrub, which has none).
size_t wl3AddTree(wsMesh& m, int64_t kind, int tier, double x, double y, double z, double height, double lift = 0);
// A tree's crown as wl3AddTree builds it: how far it reaches in plan from the trunk's
// foot, its lowest point over the foot, and whether it stands on a trunk (a shrub does not).
struct wl3TreeCrown {
  double reach = 0, bottom = 0;
  bool trunk = true;
};
wl3TreeCrown wl3TreeCrownOf(int64_t kind, int tier, double x, double z, double height);
// A crown that reaches over a carriageway keeps this far above it (a lorry passes under).
inline constexpr double kWl3CrownClear = 4.5;
// How the tree standing at (x, y, z) is built so that its crown keeps kWl3CrownClear
// over every carriageway of the street model it reaches over: its crown lifted that far
// on a longer trunk, or (a shrub, or a tree that would have to be lifted more than its
// height) built smaller, so as to stand back from the carriageway; height 0 for a tree
// whose trunk stands within half a metre of a carriageway, which is not built. Without a
// street model, or reaching over none, the tree as it is (lift 0, its own height).
struct wl3CrownFit {
  double lift = 0, height = 0;
};
struct w3St;
wl3CrownFit wl3CrownOverRoads(const w3St* st, int64_t kind, int tier, double x, double y, double z, double height);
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
