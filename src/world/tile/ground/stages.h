// Terrain, land-use and decoration stages of the tile build.
#pragma once
#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>
#include "world/tile/stage_types.h"
#include "world/tile/tile_input.h"
namespace ov::tile {
wtTileIn lx3Prep(wtTileIn t, double mpu);
void wl2Green(wtTileIn& t, wtGround& grid, const NewMeshFn& newMesh, wl2Out& out, double mpu);
void wl3Grass(wtTileIn& t, wtGround& grid, const NewMeshFn& newMesh, wl2Out& out, double mpu);
// Decoration: the detail-3 tree and its texture.
void wl3AddTree(wsMesh& m, int64_t kind, int tier, double x, double y, double z, double height);
ddsImage wl3TreeTexture();
bool wd3Crowded(const wtTileIn& t, double mpu);
}  // namespace ov::tile
namespace ov::tile {
// The ground photo of a detail-3 tile.
struct wta3Photo {
  std::optional<ddsImage> photo;
  std::string state;  // "1", "0" or "w"
  std::string credit;
};
wta3Photo wta3Fetch(const std::filesystem::path& gameFolder, const wtTileIn& t, const shell::Config& c);
int wta3Trees(wtTileIn& t, double mpu);
bool wta3Stale(const std::filesystem::path& folder, std::string_view tileXml,
               std::chrono::system_clock::time_point written);
}  // namespace ov::tile
