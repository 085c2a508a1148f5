// Terrain, land-use and decoration stages of the tile build.
#pragma once
#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>
#include "world/tile/kit/stage_types.h"
#include "world/tile/kit/stroke_font.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {
wtTileIn lx3Prep(wtTileIn t, double mpu);
void wl2Green(wtTileIn& t, wtGround& grid, const NewMeshFn& newMesh, wl2Out& out, double mpu);
void wl3Grass(wtTileIn& t, wtGround& grid, const NewMeshFn& newMesh, wl2Out& out, double mpu);
// Decoration: the detail-3 tree and its texture.
void wl3AddTree(wsMesh& m, int64_t kind, int tier, double x, double y, double z, double height);
// Room in m for n more trees of wl3AddTree (of any kind and tier; n counted up to 20 000),
// so that a tile's trees are added without the mesh's arrays moving on the way.
void wl3ReserveTrees(wsMesh& m, int64_t n);
ddsImage wl3TreeTexture();
bool wd3Crowded(const wtTileIn& t, double mpu);
// Distance from (x, z) to the segment a–b, in the plane.
inline double wg3SegDist(double x, double z, double ax, double az, double bx, double bz) {
  return w3SegDist(x, z, ax, az, bx, bz);
}
// The detail-3 ground stage runs: generation 2 or later at detail 3 or more.
bool wg3On(const wtTileIn& t);
// The tile's ground texture name, "ground_X_Y".
std::string groundNameFor(const wtTileIn& t);
// The land-use pass runs for the tile.
bool lx3On(const wtTileIn& t);
// The land-use look of the puddles: may give the "wt3_puddle" material its texture,
// written into the tile folder; returns the materials in every case.
std::vector<wsMaterial> lx3PuddleLook(const std::filesystem::path& dir, std::vector<wsMaterial> mats,
                                      const std::vector<wsNode>& nodes, const wsMesh& puddles);
// Buildings the land-use pass adds that the minimap draws: farm buildings, then cooling towers.
std::vector<wtBldIn> lx3MapBuildings(const wtTileIn& t);
}  // namespace ov::tile
namespace ov::tile {
// The ground photo of a detail-3 tile.
// What the ground-photo service answers for a tile.
struct wta3Fetched {
  std::optional<ddsImage> photo;
  std::string state;  // "1", "0" or "w"
  std::string credit;
};
wta3Fetched wta3Fetch(const std::filesystem::path& gameFolder, const wtTileIn& t, const shell::Config& c);
int wta3Trees(wtTileIn& t, double mpu);
bool wta3Stale(const std::filesystem::path& folder, std::string_view tileXml,
               std::chrono::system_clock::time_point written);
}  // namespace ov::tile
