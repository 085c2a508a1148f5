// What the ground stage lays on the terrain: cover meshes per ground class, wear patches
// and road strips, the grass line, the cover sheet names and the placeholder textures.
#pragma once
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "world/tile/ground/raster.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/mesh.h"
#include "world/tile/kit/stage_types.h"
namespace ov::tile {
struct wtGround;

using wg3Slots = std::array<std::shared_ptr<wsMesh>, kG3Classes>;
// Cover meshes of the tile's ground, 0.04 m over the terrain and clipped off paving, their edge
// laid on the paving's own (its corners onto its edge, split at its corners).
wg3Slots wg3Cover(const wg3Ground& wg, const wtGround& g, const NewMeshFn& newMesh);
// Places one patch of a ground class on the mesh, or nothing: (mesh, class, x, z, size, seed).
using wg3PatchFn = std::function<void(wsMesh&, int, double, double, double, double)>;
// Wear patches under trees and at the decoration's lawn marks, and strips along roads.
void wg3Patches(const wtTileIn& t, const wg3Ground& wg, const wtGround& g, const NewMeshFn& newMesh, wl2Out& out,
                wg3Slots& cover, double mpu);
// Splits the triangles of the cover and the layers laid on it (after the patches) at each
// other's vertices inside their edges where the two meet at one height, so no edge runs
// past a vertex of a piece beside it.
void wg3CloseLayerSeams(wg3Slots& slots, double cell);
// The tile.xml line of open grass by 1 m cells, without a line break.
std::string wg3GrassLine(const wg3Ground& wg);
// A grass line of cells of `cell` metres over a tile of `size` metres; grass(cx, cz) at
// each cell centre inside the tile.
std::string wg3GrassRuns(double size, double cell, const std::function<bool(double, double)>& grass);
// The shared sheet that replaces a cover placeholder texture name ("lawn3_N"); "" else.
std::string wg3SheetOf(const std::string& name);
// The materials without the cover placeholders that no node uses, nodes renumbered.
std::pair<std::vector<wsMaterial>, std::vector<wsNode>> wg3DropUnused(std::vector<wsMaterial> mats,
                                                                      std::vector<wsNode> nodes);
// The 128-pixel placeholder texture of ground sheet i (1..11).
ddsImage wg3SmallTexture(int i);
// The mean colour ground sheet i (1..11) is matched to; black for any other index.
w3RGB wg3SheetTarget(int i);
// The decoration's lawn patches (land/decoration, wd3LawnPatches), cut with the cover's
// own patches; the build driver fills the hook (wtInstallStages), and without it the
// patches fail.
std::function<void(wl2Out&, wg3Slots&, const wg3PatchFn&)>& wg3LawnPatchesHook();
}  // namespace ov::tile
