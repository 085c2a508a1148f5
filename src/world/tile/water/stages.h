// Water stages of the tile build: the water model and what it adds.
#pragma once
#include <array>
#include <memory>
#include <string_view>
#include <vector>
#include "world/tile/kit/stage_types.h"
#include "world/tile/kit/tile_input.h"
#include "world/tile/water/model.h"
namespace ov::tile {
// The water model at generation 2 and detail 3; none otherwise.
std::shared_ptr<wl3Water> wl3WaterPrep(wtTileIn& t, wtGround& grid, double mpu);
void wl3ClearUnder(wtTileIn& t, wtGround& grid, bool shallow, double mpu);
void wa3Draw(wtTileIn& t, wtGround& grid, wl2Out& out, const NewMeshFn& newMesh, double mpu);
// The name of the mesh a movable-bridge leaf was cut from (leaves are named
// "ovwDraw_<span id>_<leaf>_<source>"); empty for any other name.
std::string_view wa3LeafSource(std::string_view name);
std::vector<wsNode> wl3WaterNodes(const wl3Water& model, int64_t material);
void wl3WaterTinted(const wtTileIn& t, const wl3Water& model, wsMaterial& m);
// The water material before any tint.
wsMaterial wl3WaterMaterial();
}  // namespace ov::tile
namespace ov::tile {
void wa3SandCheck(const shell::Config& c);
int wta3AddPonds(wtTileIn& t, double mpu);
}  // namespace ov::tile
namespace ov::tile {
// The water-life stage: the ramp plan and cuts inside the prep, the shore structures
// and the stage itself at the end of the extras stage.
// The planned slabs; each slab's strip joins the model's roads so carving leaves it alone.
std::vector<wa3Ramp> wa3RampPlan(const wtTileIn& t, const wtGround& grid, wl3Water& model, double mpu);
void wa3RampCut(wtGround& grid, const wl3Water& model);
void wl3Shores(const wtTileIn& t, const wtGround& grid, const wl3Water* model, wsMesh* mesh, double mpu);
void wa3Build(wtTileIn& t, wtGround& grid, wl2Out& out, const NewMeshFn& newMesh, const wl3Water* model,
              const std::shared_ptr<wsMesh>& ground, const std::vector<std::array<double, 3>>& beams, double mpu);
}  // namespace ov::tile
