// Water stages of the tile build: the water model and what it adds.
#pragma once
#include <memory>
#include <vector>
#include "world/tile/stage_types.h"
#include "world/tile/tile_input.h"
namespace ov::tile {
struct wl3Water {
  // Finer ground triangles along shores; the grid vertices stay as they are.
  void refineGround(wsMesh& ground, const wtGround& grid) const;
  // The visible and collision water surfaces, through the getter.
  void meshes(const NewMeshFn& newMesh);
};
// The water model at generation 2 and detail 3; none otherwise.
std::shared_ptr<wl3Water> wl3WaterPrep(wtTileIn& t, wtGround& grid, double mpu);
void wl3ClearUnder(wtTileIn& t, wtGround& grid, bool shallow, double mpu);
void wa3Draw(wtTileIn& t, wtGround& grid, wl2Out& out, const NewMeshFn& newMesh, double mpu);
std::vector<wsNode> wl3WaterNodes(const wl3Water& model, int64_t material);
void wl3WaterTinted(const wtTileIn& t, const wl3Water& model, wsMaterial& m);
}  // namespace ov::tile
namespace ov::tile {
void wa3SandCheck(const shell::Config& c);
int wta3AddPonds(wtTileIn& t, double mpu);
}  // namespace ov::tile
